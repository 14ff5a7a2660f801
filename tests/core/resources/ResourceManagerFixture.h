// A resource manager on its own string table, with a temporary folder kept whole by
// makeDataPath, no pack mounted unless the test mounts one, and pictures that record instead
// of reaching a device.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/core/VyResourceManager.h"
#include "source/core/VyStringTable.h"
#include "source/core/VyTexture.h"
#include "tests/support/PackFixtures.h"
#include "tests/support/RecordingGraphic.h"
#include "tests/support/LogText.h"
#include "tests/support/ScratchFolder.h"

class ResourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previousTable = setStringTable(&table);
        removeResourceArchives();
        createFallbackArchive();
        folder = scratch.path();
        setStateFolder(folder.c_str());
        setTexturePictureFactory([]() -> KGraphic* { return new fixtures::RecordingGraphic; });
        clearLogBuffer();
        manager = std::make_unique<VyResourceManager>(settings);
    }
    void TearDown() override {
        manager.reset();
        setTexturePictureFactory(nullptr);
        removeResourceArchives();
        setStateFolder("");
        setStringTable(m_previousTable);
    }
    void mount(const std::vector<fixtures::ZipItem>& items, const std::string& name = "pack.zip") {
        std::string pack = folder + "/" + name;
        fixtures::writeFile(pack, fixtures::makeZip(items));
        ASSERT_EQ(addResourceArchive(pack.c_str()), K_RESOURCE_OK);
    }
    // A loose file under the test folder with the given modification time; its full path.
    std::string writeLoose(const std::string& name, std::int64_t time, const std::string& text = "x") {
        std::string file = folder + "/" + name;
        fixtures::writeFile(file, text);
        timespec times[2] = {{static_cast<time_t>(time), 0}, {static_cast<time_t>(time), 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        return file;
    }
    static fixtures::RecordingGraphic* recorded(VyTexture* texture) {
        return static_cast<fixtures::RecordingGraphic*>(texture->picture);
    }

    VyStringTable table;
    ScratchFolder scratch;
    std::string folder;
    VyResourceSettings settings;  // no window: no focus wait
    std::unique_ptr<VyResourceManager> manager;

private:
    VyStringTable* m_previousTable = nullptr;
};
