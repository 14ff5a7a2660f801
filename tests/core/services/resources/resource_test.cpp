#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/core/base/EProcessLocks.h"
#include "source/core/base/EProducer.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyResource.h"
#include "source/core/base/VyStringTable.h"
#include "tests/core/services/resources/ResourceManagerFixture.h"
#include "tests/support/PackFixtures.h"

namespace {

// A resource that counts its loads and notes whether resourceLock was held during them.
class CountingResource : public VyResource {
public:
    explicit CountingResource(int source) : m_source(source) {}
    int sourceKind() override { return m_source; }
    void load(VyResourceManager* manager) override {
        loads++;
        lastManager = manager;
        std::thread other([this] {
            BOOL entered = TryEnterCriticalSection(&resourceLock);
            if (entered)
                LeaveCriticalSection(&resourceLock);
            lockHeldDuringLoad = !entered;
        });
        other.join();
    }
    void unload() override { unloads++; }

    int loads = 0;
    int unloads = 0;
    VyResourceManager* lastManager = nullptr;
    bool lockHeldDuringLoad = false;

private:
    int m_source;
};

using ResourceTest = ResourceFolderTest;

}  // namespace

TEST_F(ResourceTest, InitInternsTheNameAndClearsTheResourcePart) {
    CountingResource first(RESOURCE_SOURCE_FILE);
    first.bucketNext = &first;
    first.listNext = &first;
    first.referenceCount = 3;
    first.fileStamp = 99;
    std::string text = "data/sounds/volumes.cfg";
    int entries = table.entryCount();
    first.init(nullptr, text.c_str(), RESOURCE_KIND_FONT);
    ASSERT_NE(first.name, nullptr);
    EXPECT_NE(first.name, text.c_str());  // a stored copy, not the caller's text
    EXPECT_STREQ(first.name, "data/sounds/volumes.cfg");
    EXPECT_EQ(first.name, findInternedString("data/sounds/volumes.cfg"));
    EXPECT_EQ(first.path, first.name);
    EXPECT_EQ(first.bucketNext, nullptr);
    EXPECT_EQ(first.listNext, nullptr);
    EXPECT_EQ(first.referenceCount, 0);
    EXPECT_EQ(first.kind, RESOURCE_KIND_FONT);
    EXPECT_FALSE(first.fileStamp.has_value());
    EXPECT_EQ(table.entryCount(), entries + 1);

    // A text the table already holds gives the table's pointer and adds no entry.
    CountingResource second(RESOURCE_SOURCE_FILE);
    std::string sameText = text;
    second.init(nullptr, sameText.c_str(), RESOURCE_KIND_SOUND);
    EXPECT_EQ(second.name, first.name);
    EXPECT_EQ(table.entryCount(), entries + 1);

    // A constant entered as it stands is the name itself.
    static const char constantName[] = "picked";
    table.addString(constantName);
    CountingResource third(RESOURCE_SOURCE_FILE);
    third.init(nullptr, std::string("picked").c_str(), RESOURCE_KIND_TEXTURE);
    EXPECT_EQ(third.name, constantName);

    CountingResource nameless(RESOURCE_SOURCE_FILE);
    nameless.init(nullptr, nullptr, RESOURCE_KIND_TEXTURE);
    EXPECT_EQ(nameless.name, nullptr);
    EXPECT_EQ(nameless.path, nullptr);
}

TEST_F(ResourceTest, ConfigurationIsAFileBackedResource) {
    VyConfiguration named("data/game.cfg");
    EXPECT_EQ(named.kind, RESOURCE_KIND_CONFIGURATION);
    EXPECT_EQ(named.sourceKind(), RESOURCE_SOURCE_FILE);
    EXPECT_EQ(named.name, findInternedString("data/game.cfg"));
    EXPECT_EQ(named.path, named.name);
    EXPECT_EQ(named.getPath(), named.name);
    EXPECT_FALSE(named.isLoaded());

    // As a pool hands it out, then prepared as a resource and used through the base.
    mount({{"data/pooled.cfg", "a=1\nb=2\n", false, "", false}});
    EProducer<VyConfiguration> pool;
    VyConfiguration* pooled = pool.produce();
    EXPECT_EQ(pooled->name, nullptr);
    pooled->init(nullptr, "data/pooled.cfg", RESOURCE_KIND_CONFIGURATION);
    VyResource* resource = pooled;
    resource->load(nullptr);
    ASSERT_TRUE(pooled->isLoaded());
    EXPECT_EQ(pooled->values().count(), 2);
    resource->dispose();  // nothing for a configuration
    EXPECT_EQ(pooled->findValue("b")->intValue, 2);
    resource->unload();
    EXPECT_FALSE(pooled->isLoaded());
    EXPECT_EQ(pooled->values().count(), 0);
}

TEST_F(ResourceTest, LoadIfChangedFollowsTheSourceKind) {
    std::string file = folder + "/thing.dat";
    writeLoose(file, "x", 1000000000);
    auto* manager = reinterpret_cast<VyResourceManager*>(&table);  // only passed through

    CountingResource never(RESOURCE_SOURCE_NEVER);
    never.init(nullptr, file.c_str(), RESOURCE_KIND_TEXTURE);
    never.loadIfChanged(manager);
    EXPECT_EQ(never.loads, 0);
    EXPECT_FALSE(never.fileStamp.has_value());

    CountingResource always(RESOURCE_SOURCE_ALWAYS);
    always.init(nullptr, (folder + "/missing.dat").c_str(), RESOURCE_KIND_ATLAS_TEXTURE);
    always.loadIfChanged(manager);
    always.loadIfChanged(manager);
    EXPECT_EQ(always.loads, 2);
    EXPECT_FALSE(always.fileStamp.has_value());
    EXPECT_EQ(always.lastManager, manager);
    EXPECT_TRUE(always.lockHeldDuringLoad);
}

TEST_F(ResourceTest, FileBackedResourcesLoadWhenTheFileTimeChanges) {
    std::string file = folder + "/picture.png";
    CountingResource resource(RESOURCE_SOURCE_FILE);
    resource.init(nullptr, file.c_str(), RESOURCE_KIND_TEXTURE);

    // No file: no time, as the stamp of nothing loaded, so nothing loads.
    resource.loadIfChanged(nullptr);
    EXPECT_EQ(resource.loads, 0);

    writeLoose(file, "x", 1000000000);
    resource.loadIfChanged(nullptr);
    EXPECT_EQ(resource.loads, 1);
    EXPECT_EQ(resource.fileStamp, 1000000000);
    EXPECT_TRUE(resource.lockHeldDuringLoad);
    resource.loadIfChanged(nullptr);
    EXPECT_EQ(resource.loads, 1);  // unchanged file

    writeLoose(file, "y", 1000000100);
    resource.loadIfChanged(nullptr);
    EXPECT_EQ(resource.loads, 2);
    EXPECT_EQ(resource.fileStamp, 1000000100);

    // A cleared stamp (an unload through the manager) loads the same file again.
    resource.fileStamp.reset();
    resource.loadIfChanged(nullptr);
    EXPECT_EQ(resource.loads, 3);
    EXPECT_EQ(resource.fileStamp, 1000000100);

    // A file that went away differs from the last stamp: the load runs (and finds nothing),
    // and the stamp becomes none.
    std::remove(file.c_str());
    resource.loadIfChanged(nullptr);
    EXPECT_EQ(resource.loads, 4);
    EXPECT_FALSE(resource.fileStamp.has_value());
    resource.loadIfChanged(nullptr);
    EXPECT_EQ(resource.loads, 4);

    CountingResource nameless(RESOURCE_SOURCE_FILE);
    nameless.init(nullptr, nullptr, RESOURCE_KIND_TEXTURE);
    nameless.loadIfChanged(nullptr);
    EXPECT_EQ(nameless.loads, 0);
}

// A file whose time is 0 (as Flatpak and OSTree install every file) is a file like any other:
// "not loaded" is no time a file can have, so it loads once and then stays.
TEST_F(ResourceTest, FilesOfTimeZeroLoadOnceLooseAndInATar) {
    const std::string file = writeLoose("epoch.png", "x", 0);
    CountingResource loose(RESOURCE_SOURCE_FILE);
    loose.init(nullptr, file.c_str(), RESOURCE_KIND_TEXTURE);
    loose.loadIfChanged(nullptr);
    loose.loadIfChanged(nullptr);
    EXPECT_EQ(loose.loads, 1);
    EXPECT_EQ(loose.fileStamp, 0);
    loose.fileStamp.reset();  // unloaded through the manager
    loose.loadIfChanged(nullptr);
    EXPECT_EQ(loose.loads, 2);

    fixtures::TarItem item{"data/epoch.cfg", "answer=42\n"};
    item.time = 0;
    const std::string pack = folder + "/epoch.tar";
    fixtures::writeFile(pack, fixtures::makeTar({item}));
    ASSERT_EQ(addResourceArchive(pack.c_str()), K_RESOURCE_OK);
    VyConfiguration configuration("data/epoch.cfg");
    configuration.loadIfChanged(nullptr);
    ASSERT_TRUE(configuration.isLoaded());
    EXPECT_EQ(configuration.findValue("answer")->intValue, 42);
}

TEST_F(ResourceTest, ConfigurationsLoadByThePackFileTime) {
    // The zip fixtures carry 2021-06-15 13:45:30, local time.
    std::tm packTime = {};
    packTime.tm_year = 2021 - 1900;
    packTime.tm_mon = 5;
    packTime.tm_mday = 15;
    packTime.tm_hour = 13;
    packTime.tm_min = 45;
    packTime.tm_sec = 30;
    packTime.tm_isdst = -1;
    std::int64_t expected = std::mktime(&packTime);

    mount({{"data/game.cfg", "answer=42\n", true, "", false}});
    VyConfiguration configuration("data/game.cfg");
    configuration.loadIfChanged(nullptr);
    ASSERT_TRUE(configuration.isLoaded());
    EXPECT_EQ(configuration.fileStamp, expected);
    EXPECT_EQ(configuration.findValue("answer")->intValue, 42);

    // Unchanged: no second read, so a value added since stays.
    configuration.addValue("added")->setText("1");
    configuration.loadIfChanged(nullptr);
    EXPECT_NE(configuration.findValue("added"), nullptr);

    // Unloaded with its stamp cleared, as a last release does: the next first reference
    // reads the file again.
    configuration.unload();
    configuration.fileStamp.reset();
    configuration.loadIfChanged(nullptr);
    ASSERT_TRUE(configuration.isLoaded());
    EXPECT_EQ(configuration.values().count(), 1);
    EXPECT_EQ(configuration.findValue("added"), nullptr);
}
