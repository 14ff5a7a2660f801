#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "compat/win32/Win32.h"
#include "source/core/base/EProcessLocks.h"
#include "source/core/services/VyPicturePrefetch.h"
#include "tests/core/engine/game/StandInWindow.h"
#include "tests/core/services/resources/ResourceManagerFixture.h"
#include "tests/support/LogText.h"

namespace {

int chainLength(VyResourceManager& manager) {
    int n = 0;
    for (VyResource* r = manager.firstResource(); r; r = r->listNext)
        ++n;
    return n;
}

// A picture whose files decode only once the test says so.
struct PickyGraphic : fixtures::RecordingGraphic {
    static inline bool decodes = false;
    bool loadPicture(const char* fileName, int mode) override {
        return RecordingGraphic::loadPicture(fileName, mode) && decodes;
    }
};

}  // namespace

TEST_F(ResourceManagerTest, ConstructionReadsTheVolumeTable) {
    // Without the file the table is retained and stays empty.
    EXPECT_EQ(manager->getVolumeTable()->referenceCount, 1);
    EXPECT_FALSE(manager->getVolumeTable()->isLoaded());

    mount({{"data/sounds/volumes.cfg", "door=50\n", false, "", false}});
    manager = std::make_unique<VyResourceManager>(settings);
    VyConfiguration* volumes = manager->getVolumeTable();
    ASSERT_NE(volumes, nullptr);
    EXPECT_STREQ(volumes->name, "data/sounds/volumes.cfg");
    EXPECT_EQ(volumes->referenceCount, 1);
    ASSERT_TRUE(volumes->isLoaded());
    EXPECT_EQ(volumes->findValue("door")->intValue, 50);
    EXPECT_EQ(volumes->values().growStep(), 50);
    EXPECT_EQ(manager->resourceCount(), 1);
    EXPECT_EQ(manager->find("data/sounds/volumes.cfg"), volumes);
}

TEST_F(ResourceManagerTest, GettersShareOneResourcePerNameAndKind) {
    VyTexture* texture = manager->getTexture("pictures/a.png");
    EXPECT_EQ(manager->getTexture("pictures/a.png"), texture);
    EXPECT_EQ(manager->getTexture(std::string("pictures/a.png").c_str(), true), texture);
    EXPECT_EQ(texture->kind, RESOURCE_KIND_TEXTURE);
    EXPECT_EQ(texture->referenceCount, 0);
    EXPECT_EQ(texture->picture, nullptr);
    // The path is a copy in the manager's buffer, not the interned name.
    EXPECT_STREQ(texture->path, "pictures/a.png");
    EXPECT_NE(texture->path, texture->name);
    EXPECT_EQ(manager->find("pictures/a.png"), texture);
    EXPECT_EQ(manager->find("pictures/b.png"), nullptr);

    // A plain-only request for a name held by an atlas texture makes a second, plain resource,
    // which find answers from then on; the atlas texture is still what atlas requests get.
    VyAtlasTexture* atlas = manager->getAtlasTexture("hud/button");
    EXPECT_EQ(manager->getTexture("hud/button"), atlas);  // not plain-only: the atlas one will do
    VyTexture* plain = manager->getTexture("hud/button", true);
    EXPECT_NE(plain, atlas);
    EXPECT_EQ(plain->kind, RESOURCE_KIND_TEXTURE);
    EXPECT_EQ(manager->find("hud/button"), plain);
    EXPECT_EQ(manager->getAtlasTexture("hud/button"), atlas);
    EXPECT_EQ(manager->getTexture("hud/button"), plain);

    // Creation order: the volume table, then the three made here.
    EXPECT_EQ(manager->resourceCount(), 4);
    EXPECT_EQ(chainLength(*manager), 4);
    VyResource* r = manager->firstResource();
    EXPECT_EQ(r->kind, RESOURCE_KIND_CONFIGURATION);
    EXPECT_EQ(r->listNext, texture);
    EXPECT_EQ(r->listNext->listNext, atlas);
    EXPECT_EQ(r->listNext->listNext->listNext, plain);
    EXPECT_EQ(logText().find("clash"), std::string::npos);  // pictures of one name are no clash
}

TEST_F(ResourceManagerTest, AGetterNeverHandsBackAnotherClass) {
    VyConfiguration* configuration = manager->getConfiguration("data/shared.name");
    clearLogBuffer();
    VyTexture* texture = manager->getTexture("data/shared.name");
    ASSERT_NE(static_cast<VyResource*>(texture), static_cast<VyResource*>(configuration));
    EXPECT_EQ(texture->kind, RESOURCE_KIND_TEXTURE);
    EXPECT_NE(logText().find("Resource name clash: \"data/shared.name\" is a configuration, wanted a texture"),
              std::string::npos)
        << logText();
    // Both stay reachable through their own getters; no second clash, no third resource.
    clearLogBuffer();
    EXPECT_EQ(manager->getConfiguration("data/shared.name"), configuration);
    EXPECT_EQ(manager->getTexture("data/shared.name"), texture);
    EXPECT_EQ(manager->resourceCount(), 3);
    EXPECT_EQ(logText().find("clash"), std::string::npos);

    VyConfiguration* fromPicture = manager->getConfiguration("pictures/x.png");
    (void)fromPicture;
    clearLogBuffer();
    VyAtlasTexture* atlas = manager->getAtlasTexture("pictures/x.png");
    EXPECT_EQ(atlas->kind, RESOURCE_KIND_ATLAS_TEXTURE);
    EXPECT_NE(logText().find("is a configuration, wanted a atlas texture"), std::string::npos) << logText();
}

TEST_F(ResourceManagerTest, ManyResourcesKeepTheNewerOfANameFirstAsTheTableGrows) {
    // Enough names to pass the table's first bucket count twice over.
    auto fill = [this](int from, int count) {
        for (int i = from; i < from + count; ++i)
            manager->getTexture(("pictures/many/p" + std::to_string(i) + ".png").c_str());
    };
    VyAtlasTexture* atlas = manager->getAtlasTexture("hud/button");
    fill(0, RESOURCE_TABLE_BUCKETS);
    VyTexture* plain = manager->getTexture("hud/button", true);
    ASSERT_NE(plain, atlas);
    fill(RESOURCE_TABLE_BUCKETS, 2 * RESOURCE_TABLE_BUCKETS);
    EXPECT_EQ(manager->find("hud/button"), plain);
    EXPECT_EQ(manager->getAtlasTexture("hud/button"), atlas);
    EXPECT_EQ(manager->getTexture("hud/button"), plain);
    for (int i : {0, RESOURCE_TABLE_BUCKETS - 1, 3 * RESOURCE_TABLE_BUCKETS - 1}) {
        const std::string name = "pictures/many/p" + std::to_string(i) + ".png";
        VyResource* found = manager->find(name.c_str());
        ASSERT_NE(found, nullptr) << name;
        EXPECT_STREQ(found->name, name.c_str());
    }
    EXPECT_EQ(manager->find("pictures/many/absent.png"), nullptr);
    EXPECT_EQ(manager->resourceCount(), 3 * RESOURCE_TABLE_BUCKETS + 3);
    EXPECT_EQ(chainLength(*manager), 3 * RESOURCE_TABLE_BUCKETS + 3);
}

TEST_F(ResourceManagerTest, ReferencesLoadOnTheFirstAndUnloadOnTheLast) {
    std::string file = writeLoose("a.png", "x", 1000000000);
    VyTexture* texture = manager->getTexture(file.c_str());
    manager->retain(texture);
    ASSERT_NE(texture->picture, nullptr);
    EXPECT_EQ(recorded(texture)->loads, std::vector<std::string>{file});
    EXPECT_TRUE(recorded(texture)->linearFilter);
    EXPECT_EQ(recorded(texture)->wrapMode, 0);
    EXPECT_EQ(texture->width, 64);
    EXPECT_EQ(texture->height, 32);
    EXPECT_EQ(texture->fileStamp, 1000000000);
    KGraphic* picture = texture->picture;

    manager->retain(texture);  // no second load
    EXPECT_EQ(texture->picture, picture);
    EXPECT_EQ(recorded(texture)->loads.size(), 1u);
    manager->release(texture);
    EXPECT_EQ(texture->referenceCount, 1);
    EXPECT_EQ(texture->picture, picture);

    manager->release(texture);
    EXPECT_EQ(texture->referenceCount, 0);
    EXPECT_EQ(texture->picture, nullptr);
    EXPECT_EQ(texture->width, 0);
    EXPECT_FALSE(texture->fileStamp.has_value());
    EXPECT_EQ(fixtures::RecordingGraphic::liveCount(), 0);
    manager->release(texture);  // an extra release stays at 0
    EXPECT_EQ(texture->referenceCount, 0);

    // Null is ignored both ways.
    manager->retain(nullptr);
    manager->release(nullptr);
}

// A picture shown by tens of thousands of figures keeps its count: it once wrapped at 32,768
// retains and read below 0, so the next release unloaded it under the figures still drawing it.
// At the very top the count holds (the picture then stays loaded) with a log line.
TEST_F(ResourceManagerTest, ReferenceCountsHoldPastThirtyTwoThousandAndStopAtTheTop) {
    VyTexture* texture = manager->getTexture(writeLoose("many.png", "x", 1000000000).c_str());
    constexpr int many = 40000;
    for (int i = 0; i < many; i++)
        manager->retain(texture);
    EXPECT_EQ(texture->referenceCount, many);
    EXPECT_EQ(recorded(texture)->loads.size(), 1u);
    for (int i = 1; i < many; i++)
        manager->release(texture);
    EXPECT_EQ(texture->referenceCount, 1);
    EXPECT_NE(texture->picture, nullptr);
    manager->release(texture);
    EXPECT_EQ(texture->picture, nullptr);

    manager->retain(texture);
    {
        KSysLockAutoRelease guard(&resourceLock);
        texture->referenceCount = std::numeric_limits<decltype(texture->referenceCount)>::max();
    }
    clearLogBuffer();
    manager->retain(texture);
    EXPECT_EQ(texture->referenceCount, std::numeric_limits<decltype(texture->referenceCount)>::max());
    EXPECT_TRUE(logHas("has too many references")) << logText();
    EXPECT_NE(texture->picture, nullptr);
}

TEST_F(ResourceManagerTest, APictureThatDoesNotLoadLeavesTheTextureEmptyWithAClearedStamp) {
    VyTexture* texture = manager->getTexture((folder + "/absent.png").c_str());
    manager->retain(texture);
    EXPECT_EQ(texture->referenceCount, 1);
    EXPECT_EQ(texture->picture, nullptr);
    EXPECT_FALSE(texture->fileStamp.has_value());
    // Appearing later, it loads on the reload pass (the HD switch's second half).
    std::string file = writeLoose("absent.png", "x", 1000000000);
    manager->reloadTextures();
    EXPECT_NE(texture->picture, nullptr);
    manager->release(texture);

    // A file that is found but does not decode clears the stamp too: the reload pass tries it
    // again although its time has not changed (a pack put back with its old file times).
    setTexturePictureFactory([]() -> KGraphic* { return new PickyGraphic; });
    PickyGraphic::decodes = false;
    VyTexture* broken = manager->getTexture(writeLoose("broken.png", "x", 1000000000).c_str());
    manager->retain(broken);
    EXPECT_EQ(broken->picture, nullptr);
    EXPECT_FALSE(broken->fileStamp.has_value());
    PickyGraphic::decodes = true;
    manager->reloadTextures();
    EXPECT_NE(broken->picture, nullptr);
    EXPECT_EQ(broken->fileStamp, 1000000000);
    manager->release(broken);
}

TEST_F(ResourceManagerTest, TheHdSwitchReloadsReferencedPicturesWhoseFilesExist) {
    std::string kept = writeLoose("kept.png", "x", 1000000000);
    std::string gone = writeLoose("gone.png", "x", 1000000000);
    VyTexture* keptTexture = manager->getTexture(kept.c_str());
    VyTexture* goneTexture = manager->getTexture(gone.c_str());
    VyTexture* unused = manager->getTexture(writeLoose("unused.png", "x", 1000000000).c_str());
    manager->retain(keptTexture);
    manager->retain(goneTexture);

    // Unchanged files are not loaded again while referenced.
    manager->reloadTextures();
    EXPECT_EQ(recorded(keptTexture)->loads.size(), 1u);

    manager->unloadTextures();
    EXPECT_EQ(keptTexture->picture, nullptr);
    EXPECT_FALSE(keptTexture->fileStamp.has_value());
    EXPECT_EQ(keptTexture->referenceCount, 1);  // counts kept
    std::remove(gone.c_str());
    manager->reloadTextures();
    EXPECT_NE(keptTexture->picture, nullptr);
    EXPECT_EQ(keptTexture->fileStamp, 1000000000);
    EXPECT_EQ(goneTexture->picture, nullptr);  // time 0 equals the cleared stamp
    EXPECT_EQ(unused->picture, nullptr);       // not referenced: not loaded

    // A changed file time reloads on the next pass.
    writeLoose("kept.png", "x", 1000000500);
    manager->reloadTextures();
    EXPECT_EQ(keptTexture->fileStamp, 1000000500);
    manager->release(keptTexture);
    manager->release(goneTexture);
}

TEST_F(ResourceManagerTest, RetainingConfigurationsReadsThemOnce) {
    mount({{"data/one.cfg", "a=1\n", false, "", false}});
    VyConfiguration* configuration = manager->getConfiguration("data/one.cfg", true);
    EXPECT_EQ(configuration->referenceCount, 1);
    ASSERT_TRUE(configuration->isLoaded());
    EXPECT_EQ(configuration->findValue("a")->intValue, 1);
    // An existing configuration is handed back without another reference.
    EXPECT_EQ(manager->getConfiguration("data/one.cfg", true), configuration);
    EXPECT_EQ(configuration->referenceCount, 1);
    manager->release(configuration);
    EXPECT_FALSE(configuration->isLoaded());
}

// ---- The focus wait --------------------------------------------------------------------------

class FocusWaitTest : public ResourceManagerTest {
protected:
    void SetUp() override {
        ResourceManagerTest::SetUp();
        compat::setManualClock(true);
        manager->settings().window = &window;
        file = writeLoose("focus.png", "x", 1000000000);
    }
    void TearDown() override {
        compat::setManualClock(false);
        ResourceManagerTest::TearDown();
    }
    StandInWindow window;
    std::string file;
};

TEST_F(FocusWaitTest, AMinimisedWindowHoldsTheFirstRetainUntilFocusReturns) {
    window.focus = false;
    int pumps = 0;
    window.onProcessEvents = [&] {
        if (++pumps == 3)
            window.focus = true;
    };
    // Sounds never wait, neither made with their reference nor retained later.
    VySound* sound = manager->getSound("data/sounds/wait", true);
    manager->retain(manager->getSound("data/sounds/later", false));
    EXPECT_EQ(pumps, 0);
    EXPECT_EQ(sound->referenceCount, 1);

    VyTexture* texture = manager->getTexture(file.c_str());
    manager->retain(texture);
    EXPECT_EQ(pumps, 3);
    EXPECT_NE(texture->picture, nullptr);
    // Later retains do not wait.
    window.focus = false;
    manager->retain(texture);
    EXPECT_EQ(pumps, 3);
    manager->release(texture);
    manager->release(texture);
}

TEST_F(FocusWaitTest, AQuitRequestTakesTheReferenceWithoutLoading) {
    window.focus = false;
    window.quit = true;
    VyTexture* texture = manager->getTexture(file.c_str());
    manager->retain(texture);
    EXPECT_EQ(texture->referenceCount, 1);
    EXPECT_EQ(texture->picture, nullptr);
    window.focus = true;
    manager->retain(texture);  // not a first reference: still nothing loads
    EXPECT_EQ(texture->picture, nullptr);
    EXPECT_EQ(texture->referenceCount, 2);
}

TEST_F(FocusWaitTest, AConfigurationReadAtOnceWaitsForFocusFirst) {
    mount({{"data/late.cfg", "a=1\n", false, "", false}, {"data/quit.cfg", "a=1\n", false, "", false}});
    window.focus = false;
    int pumps = 0;
    window.onProcessEvents = [&] {
        if (++pumps == 2)
            window.focus = true;
    };
    VyConfiguration* late = manager->getConfiguration("data/late.cfg", true);
    EXPECT_EQ(pumps, 2);
    EXPECT_TRUE(late->isLoaded());
    EXPECT_EQ(late->referenceCount, 1);

    // Quitting while minimised: the reference is taken, nothing is read.
    window.focus = false;
    window.quit = true;
    VyConfiguration* quit = manager->getConfiguration("data/quit.cfg", true);
    EXPECT_EQ(quit->referenceCount, 1);
    EXPECT_FALSE(quit->isLoaded());
    EXPECT_EQ(manager->find("data/quit.cfg"), quit);
}

namespace {

// A window whose focus flag another thread may watch; pumping is recorded with its thread.
class FlagWindow : public StandInWindow {
public:
    std::atomic<bool> flag{false};
    std::atomic<int> pumpsOffMain{0};
    std::thread::id mainThread = std::this_thread::get_id();
    bool hasFocus() override { return flag.load(); }
    bool isQuitRequested() override { return false; }
    void processEvents() override {
        if (std::this_thread::get_id() != mainThread)
            ++pumpsOffMain;
    }
};

}  // namespace

TEST_F(FocusWaitTest, TheLoaderThreadSleepsOnTheFocusFlagWithoutPumping) {
    FlagWindow flagWindow;
    manager->settings().window = &flagWindow;
    compat::setManualClock(false);  // the loader really sleeps while the main thread decides
    VyTexture* texture = manager->getTexture(file.c_str());
    std::atomic<bool> done{false};
    std::thread loader([&] {
        manager->retain(texture);
        done = true;
    });
    // The main thread can still use the manager while the loader waits (the wait holds no lock).
    VyTexture* other = manager->getTexture(writeLoose("other.png", "x", 1000000000).c_str());
    EXPECT_FALSE(done.load());
    flagWindow.flag = true;
    loader.join();
    EXPECT_NE(texture->picture, nullptr);
    EXPECT_EQ(flagWindow.pumpsOffMain.load(), 0);
    EXPECT_NE(other, nullptr);
    manager->release(texture);
}

// ---- Pictures made ahead ---------------------------------------------------------------------

TEST_F(ResourceManagerTest, LoadsTakeThePicturesAPrefetchMadeAndTheUntakenAreDeleted) {
    if (!VyPicturePrefetch::hasWorkers())
        GTEST_SKIP() << "one processor: nothing is made ahead";
    std::vector<VyTexture*> textures;
    std::vector<std::string> files;
    for (const char* name : {"a.png", "b.png", "c.png", "held.png"}) {
        files.push_back(writeLoose(name, "x", 1000000000));
        textures.push_back(manager->getTexture(files.back().c_str()));
    }
    VyTexture* missing = manager->getTexture((folder + "/missing.png").c_str());
    VyTexture* held = textures[3];
    manager->retain(held);  // loaded already: nothing to make ahead
    const int live = fixtures::RecordingGraphic::liveCount();
    const std::thread::id here = std::this_thread::get_id();
    {
        VyPicturePrefetch prefetch;
        for (VyTexture* texture : {textures[0], textures[1], textures[0], textures[2], held, missing})
            prefetch.add(texture);
        prefetch.start();
        // The workers have made all three pictures before any load asks (a load that asks
        // first makes its own on its thread, as it would without the prefetch).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (fixtures::RecordingGraphic::liveCount() < live + 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        for (VyTexture* texture : {textures[0], textures[1], missing, held})
            manager->retain(texture);
        for (int i : {0, 1}) {
            ASSERT_NE(textures[size_t(i)]->picture, nullptr);
            EXPECT_EQ(recorded(textures[size_t(i)])->loads, std::vector<std::string>{files[size_t(i)]});
            EXPECT_NE(recorded(textures[size_t(i)])->loadThread, here);
            // The rest of the load is the load's own, as without the prefetch.
            EXPECT_TRUE(recorded(textures[size_t(i)])->linearFilter);
            EXPECT_EQ(textures[size_t(i)]->width, 64);
            EXPECT_EQ(textures[size_t(i)]->fileStamp, 1000000000);
        }
        EXPECT_EQ(missing->picture, nullptr);
        EXPECT_FALSE(missing->fileStamp.has_value());
        EXPECT_EQ(recorded(held)->loads.size(), 1u);
    }
    // c's picture was made but no load took it: it went with the prefetch.
    EXPECT_EQ(fixtures::RecordingGraphic::liveCount(), live + 2);
    EXPECT_EQ(textures[2]->picture, nullptr);
    manager->retain(textures[2]);
    ASSERT_NE(textures[2]->picture, nullptr);
    EXPECT_EQ(recorded(textures[2])->loadThread, here);
    for (VyTexture* texture : {textures[0], textures[1], textures[2], held, missing})
        manager->release(texture);
    manager->release(held);
}

// ---- Two threads at once ---------------------------------------------------------------------

TEST_F(ResourceManagerTest, LoaderAndMainThreadsKeepCountsAndTableConsistent) {
    constexpr int NAMES = 40;
    constexpr int ROUNDS = 300;
    std::vector<std::string> files;
    for (int i = 0; i < NAMES; ++i)
        files.push_back(writeLoose("t" + std::to_string(i) + ".png", "x", 1000000000 + i));
    auto work = [&](int seed) {
        for (int round = 0; round < ROUNDS; ++round) {
            // Both threads make, retain and release the same names in different orders.
            int i = (round * 7 + seed * 13) % NAMES;
            VyTexture* texture = manager->getTexture(files[size_t(i)].c_str());
            manager->retain(texture);
            VyTexture* again = manager->getTexture(files[size_t((i + 1) % NAMES)].c_str());
            manager->retain(again);
            manager->release(texture);
            manager->release(again);
        }
    };
    std::thread loader(work, 1);
    work(2);
    loader.join();

    // One resource per name, every count back at 0, every picture unloaded.
    EXPECT_EQ(manager->resourceCount(), NAMES + 1);
    EXPECT_EQ(chainLength(*manager), NAMES + 1);
    for (const std::string& f : files) {
        VyResource* resource = manager->find(f.c_str());
        ASSERT_NE(resource, nullptr);
        EXPECT_EQ(resource->referenceCount, 0);
        EXPECT_EQ(static_cast<VyTexture*>(resource)->picture, nullptr);
        EXPECT_FALSE(resource->fileStamp.has_value());
    }
    EXPECT_EQ(fixtures::RecordingGraphic::liveCount(), 0);
}

TEST_F(ResourceManagerTest, ALoadInProgressIsNeverUndoneByTheOtherThread) {
    // The main thread holds a reference while the loader takes and drops its own, many times:
    // the picture must stay loaded throughout, and a count never drops below what is held.
    std::string file = writeLoose("held.png", "x", 1000000000);
    VyTexture* texture = manager->getTexture(file.c_str());
    manager->retain(texture);
    KGraphic* picture = texture->picture;
    std::thread loader([&] {
        for (int i = 0; i < 2000; ++i) {
            manager->retain(texture);
            manager->release(texture);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        manager->retain(texture);
        manager->release(texture);
    }
    loader.join();
    EXPECT_EQ(texture->referenceCount, 1);
    EXPECT_EQ(texture->picture, picture);
    manager->release(texture);
    EXPECT_EQ(texture->picture, nullptr);
}
