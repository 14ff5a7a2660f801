// Fixtures of the resource tests: a string table and a temporary folder of their own, and a
// resource manager whose pictures record instead of reaching a device.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyTexture.h"
#include "tests/support/PackFixtures.h"
#include "tests/support/RecordingGraphic.h"
#include "tests/support/LogText.h"
#include "tests/support/ScratchFolder.h"

// Each test has its own string table, a temporary folder kept whole by makeDataPath, and no
// mounted pack unless it mounts one.
class ResourceFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previousTable = setStringTable(&table);
        removeResourceArchives();
        createFallbackArchive();
        folder = scratch.path();
        setStateFolder(folder.c_str());
    }
    void TearDown() override {
        removeResourceArchives();
        setStateFolder("");
        setStringTable(m_previousTable);
    }
    void mount(const std::vector<fixtures::ZipItem>& items, const std::string& name = "pack.zip") {
        std::string pack = folder + "/" + name;
        fixtures::writeFile(pack, fixtures::makeZip(items));
        ASSERT_EQ(addResourceArchive(pack.c_str()), K_RESOURCE_OK);
    }
    // A loose file (a full path, or a name in the test folder) with the given modification
    // time; its full path.
    std::string writeLoose(const std::string& file, const std::string& text, std::int64_t time) {
        std::string path = file[0] == '/' ? file : folder + "/" + file;
        fixtures::writeFile(path, text);
        timespec times[2] = {{static_cast<time_t>(time), 0}, {static_cast<time_t>(time), 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        return path;
    }

    VyStringTable table;
    ScratchFolder scratch;
    std::string folder;

private:
    VyStringTable* m_previousTable = nullptr;
};

// A manager on the test's table, with pictures that record instead of reaching a device.
class ResourceManagerTest : public ResourceFolderTest {
protected:
    void SetUp() override {
        ResourceFolderTest::SetUp();
        setTexturePictureFactory([]() -> KGraphic* { return new fixtures::RecordingGraphic; });
        clearLogBuffer();
        manager = std::make_unique<VyResourceManager>(settings);
    }
    void TearDown() override {
        manager.reset();
        setTexturePictureFactory(nullptr);
        ResourceFolderTest::TearDown();
    }
    static fixtures::RecordingGraphic* recorded(VyTexture* texture) {
        return static_cast<fixtures::RecordingGraphic*>(texture->picture);
    }

    VyResourceSettings settings;  // no window: no focus wait
    std::unique_ptr<VyResourceManager> manager;
};
