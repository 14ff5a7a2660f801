// Contents built on the loader thread and handed over on the main thread: the hand-over waits
// for the running content's fade-out, one load runs at a time, pushed contents come back as the
// same object, and what concerns the running content is done by the main thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "compat/videokit/TheoraVideoManager.h"
#include "platform/system/KSystem.h"
#include "source/core/base/EProcessLocks.h"

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/ENotificationCenter.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyVideo.h"
#include "source/game/VyContent.h"
#include "source/save/profiles/VyProfile.h"
#include "source/save/profiles/VyProfileList.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/core/engine/EngineFixture.h"
#include "tests/support/RecordingGraphic.h"
#include "tests/support/VideoClipEncoder.h"

namespace {

class EngineContentsTest : public GameEngineTest {
protected:
    // An engine started on a content list of three; the main content's root scene is its
    // active scene, so that the "content_loaded" mark can be seen.
    VyEngine& startEngine(const char* gameCfg = "") {
        writeData("data/game.cfg", gameCfg);
        writeData("data/content.cfg", "main=main\nbonus=bonus\nse=se\n");
        VyEngine& made = makeEngine();
        made.init();
        VyContent* main = made.currentContent;
        if (main)
            main->activeScene = main->rootScene;
        return made;
    }
    // A load on the loader thread, waited for.
    bool load(const char* name) {
        const bool started = engine->startContentLoader(name);
        engine->waitForContentLoader();
        return started;
    }
    static bool contentLoadedMarked(VyContent* content) {
        VyScene* scene = content->activeScene;
        VyScriptSignal* signal = scene && scene->scriptContext
                                     ? scene->scriptContext->signals.find(internString("content_loaded"))
                                     : nullptr;
        return signal && signal->firePending;
    }
};

}  // namespace

TEST_F(EngineContentsTest, TheStartMakesTheMainContentWithASingleFirstTick) {
    VyEngine& started = startEngine();
    ASSERT_NE(started.currentContent, nullptr);
    EXPECT_STREQ(started.currentContent->contentName, "main");
    EXPECT_EQ(started.currentContent->engine, &started);
    EXPECT_TRUE(started.currentContent->initialised);
    EXPECT_EQ(started.currentContent->forcedTickCount, 1);
    EXPECT_FALSE(started.quitRequested);
    // The pictures' helpers the engine owns.
    EXPECT_NE(started.spriteBatch, nullptr);
    EXPECT_NE(started.atlasList, nullptr);
    EXPECT_NE(started.hoverList, nullptr);
    EXPECT_NE(started.videoManager, nullptr);
}

TEST_F(EngineContentsTest, AListWithoutMainIsALoadingErrorThatQuits) {
    writeData("data/content.cfg", "bonus=bonus\n");
    VyEngine& started = makeEngine();
    started.init();
    EXPECT_EQ(started.currentContent, nullptr);
    EXPECT_TRUE(started.quitRequested);
    EXPECT_FALSE(started.restartRequested);
    EXPECT_TRUE(logHas("Loading error: No content \"main\""));
}

TEST_F(EngineContentsTest, TheHandOverWaitsForTheFadeOutAndOneLoadRunsAtATime) {
    VyEngine& started = startEngine();
    VyContent* main = started.currentContent;
    ASSERT_NE(main, nullptr);

    ASSERT_TRUE(load("bonus"));
    VyContent* bonus = started.nextContent();
    ASSERT_NE(bonus, nullptr);
    EXPECT_STREQ(bonus->contentName, "bonus");
    EXPECT_TRUE(bonus->initialised);
    EXPECT_FALSE(started.isLoading());
    // The loader left the running content alone: its signal is marked by the main thread.
    EXPECT_FALSE(contentLoadedMarked(main));

    // Still fading out: the loaded content waits, and no second load starts meanwhile.
    for (int state : {0, 1, 4}) {
        main->transitionState = state;
        started.update();
        EXPECT_EQ(started.currentContent, main) << state;
        EXPECT_EQ(started.nextContent(), bonus) << state;
    }
    EXPECT_TRUE(contentLoadedMarked(main));
    clearLogBuffer();
    EXPECT_FALSE(started.startContentLoader("se"));
    EXPECT_TRUE(logHas("Content \"se\" not loaded: another content is still loading"));
    EXPECT_EQ(started.nextContent(), bonus);

    main->transitionState = 2;
    started.update();
    EXPECT_EQ(started.currentContent, bonus);
    EXPECT_EQ(started.nextContent(), nullptr);
    EXPECT_EQ(bonus->transitionState, 2);

    // With the slot free the next load starts; the one left waiting goes with the engine.
    EXPECT_TRUE(load("se"));
    ASSERT_NE(started.nextContent(), nullptr);
    engine.reset();
}

TEST_F(EngineContentsTest, PushThenPopBringsBackTheSameContent) {
    // The contents keep their profile list in a state folder of the test's own.
    const std::string state = dataFolder() + "/state";
    std::filesystem::create_directories(state);
    setStateFolder(state.c_str());
    struct ForgetState {
        ~ForgetState() { setStateFolder(""); }
    } forget;
    VyEngine& started = startEngine();
    VyContent* main = started.currentContent;
    ASSERT_NE(main, nullptr);

    started.pushContent("bonus");
    started.waitForContentLoader();
    EXPECT_EQ(started.pushedContent, main);
    main->transitionState = 2;
    started.update();
    VyContent* bonus = started.currentContent;
    ASSERT_NE(bonus, main);
    EXPECT_STREQ(bonus->contentName, "bonus");
    // Kept, not deleted, while the other one runs.
    EXPECT_EQ(started.pushedContent, main);

    // While it runs, a player is made in the shared profile list.
    ASSERT_FALSE(bonus->profiles->saveFolder().empty());
    ASSERT_NE(bonus->profiles->slot(3), nullptr);
    bonus->profiles->slot(3)->setName(internString("Wren"));
    ASSERT_TRUE(bonus->saveProfileList());
    EXPECT_EQ(main->profiles->slot(3)->nameText(), nullptr);

    // Its own scene change (not run here) takes it out of the hand-over state.
    bonus->transitionState = 0;
    bonus->activeScene = bonus->rootScene;
    started.popContent();
    started.waitForContentLoader();
    EXPECT_EQ(started.nextContent(), main);
    started.update();
    EXPECT_TRUE(contentLoadedMarked(bonus));
    EXPECT_EQ(started.pushedContent, nullptr);
    EXPECT_EQ(started.currentContent, bonus);
    // Taken back, the content has read the list again.
    ASSERT_NE(main->profiles->slot(3)->nameText(), nullptr);
    EXPECT_STREQ(main->profiles->slot(3)->nameText(), "Wren");

    bonus->transitionState = 2;
    started.update();
    EXPECT_EQ(started.currentContent, main);
    EXPECT_EQ(started.nextContent(), nullptr);
    EXPECT_EQ(started.pushedContent, nullptr);
}

TEST_F(EngineContentsTest, UnknownNamesAndTheRunningContentBuildNothing) {
    VyEngine& started = startEngine();
    VyContent* main = started.currentContent;
    ASSERT_NE(main, nullptr);

    started.pushContent("nowhere");
    EXPECT_TRUE(logHas("ERROR: The requested content \"nowhere\" does not exist!"));
    EXPECT_EQ(started.pushedContent, nullptr);
    EXPECT_FALSE(started.isContentLoadPending());

    clearLogBuffer();
    EXPECT_EQ(started.loadContent("elsewhere"), -1);
    EXPECT_TRUE(logHas("ERROR: The requested content \"elsewhere\" does not exist!"));
    EXPECT_EQ(started.loadContent(nullptr), -1);

    // Asking for the content that runs only tells it that it is loaded.
    EXPECT_EQ(started.loadContent("main"), 0);
    EXPECT_EQ(started.nextContent(), nullptr);
    started.update();
    EXPECT_TRUE(contentLoadedMarked(main));
    EXPECT_EQ(started.currentContent, main);
    EXPECT_FALSE(started.isContentLoadPending());

    // Pushing the running content keeps nothing aside either: a later change goes away from it
    // for good, and a later push keeps it as usual.
    main->activeScene->scriptContext->signals.find(internString("content_loaded"))->firePending = false;
    started.pushContent("main");
    started.waitForContentLoader();
    started.update();
    EXPECT_TRUE(contentLoadedMarked(main));
    EXPECT_EQ(started.pushedContent, nullptr);
    EXPECT_EQ(started.currentContent, main);
    started.pushContent("bonus");
    started.waitForContentLoader();
    EXPECT_EQ(started.pushedContent, main);
}

TEST_F(EngineContentsTest, TheRunningContentFadesOutWhenTheLoaderStartsIfTheGameAsks) {
    struct Row {
        const char* gameCfg;
        bool fades;
    };
    const Row rows[] = {
        {"scenes.transition.on_content_change=1\n", true},
        {"scenes.transition.on_content_change=0\n", false},
        {"", false},
    };
    for (const Row& row : rows) {
        VyEngine& started = startEngine(row.gameCfg);
        VyContent* main = started.currentContent;
        ASSERT_NE(main, nullptr);
        main->transitionState = 0;
        main->transitionFade = 0.25f;
        ASSERT_TRUE(load("bonus"));
        EXPECT_EQ(main->transitionState, row.fades ? 4 : 0) << row.gameCfg;
        EXPECT_EQ(main->transitionFade, row.fades ? 1.0f : 0.25f) << row.gameCfg;
    }
}

namespace {

// An observer of the shared centre counting the notifications of one name.
struct CountingHandler : ENotificationHandler {
    explicit CountingHandler(int* count) : count(count) {}
    void invoke() override { (*count)++; }
    int* count;
};

}  // namespace

TEST_F(EngineContentsTest, AnSeContentTakingOverIsAnnouncedToTheObserversOfTheSharedCentre) {
    VyEngine& started = startEngine();
    VyContent* main = started.currentContent;
    ASSERT_NE(main, nullptr);
    int announced = 0;
    NotificationListner observer;
    ENotificationCenter::instance()->addObserver(&observer, NOTIFICATION_SE_CONTENT_LOADED,
                                                 new CountingHandler(&announced));

    // Another type of content is not announced.
    ASSERT_TRUE(load("bonus"));
    main->transitionState = 2;
    started.update();
    ASSERT_STREQ(started.currentContent->contentName, "bonus");
    EXPECT_EQ(announced, 0);

    // The "se" content: not while it waits, once when it takes over, not again later.
    VyContent* bonus = started.currentContent;
    bonus->transitionState = 0;
    ASSERT_TRUE(load("se"));
    started.update();
    EXPECT_EQ(announced, 0);
    bonus->transitionState = 2;
    started.update();
    ASSERT_STREQ(started.currentContent->contentName, "se");
    EXPECT_EQ(announced, 1);
    started.update();
    EXPECT_EQ(announced, 1);

    ENotificationCenter::instance()->removeObserver(&observer);
    EXPECT_TRUE(observer.handlers.empty());
    EXPECT_EQ(ENotificationCenter::instance()->observerCount(), 0);
}

TEST_F(EngineContentsTest, WhileAContentLoadsTheActiveSceneSeesTheLoadingPercentage) {
    VyEngine& started = startEngine();
    VyContent* main = started.currentContent;
    ASSERT_NE(main, nullptr);
    VyScriptContext* script = main->activeScene->scriptContext;
    ASSERT_NE(script, nullptr);
    // Still playing: the loaded content waits.
    main->transitionState = 0;
    auto shown = [&] {
        VyScriptVariable* variable = script->findVariable(internString("#e_content_loading_percentage"));
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : -1.0f;
    };
    {
        // The loader is held at its first resource while the main thread updates.
        KSysLockAutoRelease holdResources(&resourceLock);
        ASSERT_TRUE(started.startContentLoader("bonus"));
        while (!started.isLoading())
            std::this_thread::yield();
        started.addLoadingPercentage(37.0f);
        started.update();
        EXPECT_EQ(shown(), 37.0f);
    }
    started.waitForContentLoader();
    EXPECT_FALSE(started.isLoading());
    EXPECT_NE(started.nextContent(), nullptr);
    // Loaded: the scene keeps the last value it was shown.
    started.addLoadingPercentage(10.0f);
    started.update();
    EXPECT_EQ(shown(), 37.0f);
}

namespace {

// A video's picture without a device: it holds a frame once one is given.
struct FramePicture : fixtures::RecordingGraphic {
    bool makePictureFromArray(const std::uint32_t*, int width, int height, bool, bool) override {
        loaded = true;
        pictureWidth = float(width);
        pictureHeight = float(height);
        return true;
    }
};

}  // namespace

// A content that goes while a scene of it is shown gives back that scene's resources: the
// resource table outlives it, and a clip kept would come back in the next content's scene
// showing the frame the player left it at.
TEST_F(EngineContentsTest, TheContentThatGoesGivesBackTheResourcesOfTheSceneItShows) {
    setVideoPictureFactory([]() -> KGraphic* { return new FramePicture; });
    struct ForgetFactory {
        ~ForgetFactory() { setVideoPictureFactory(nullptr); }
    } forget;
    TestVideoSettings settings;
    settings.frames = 8;
    std::string error;
    const std::vector<std::uint8_t> bytes = encodeFlatColourVideo(settings, {0xFF204060}, false, error);
    if (bytes.empty())
        GTEST_SKIP() << "no clip could be made: " << error;
    writeData("data/scenes/niche/niche.scene", "O lamp:flicker.ogv\nW 32\nH 16\n");
    writeData("data/scenes/niche/flicker.ogv", std::string(bytes.begin(), bytes.end()));
    for (const char* folder : {"main", "bonus"})
        writeData((std::string("data/") + folder + "/scenes.cfg").c_str(), "niche=data/scenes/niche/niche\n");
    VyEngine& started = startEngine();
    VyContent* main = started.currentContent;
    ASSERT_NE(main, nullptr);

    // The niche is shown and its lamp lit: its clip started and a frame taken into its picture.
    VyScene* niche = main->findScene("niche");
    ASSERT_NE(niche, nullptr);
    main->setMainScene(niche);
    niche->activate();
    ESceneElement* lamp = niche->findElementByText("lamp");
    ASSERT_TRUE(lamp && lamp->video);
    VyVideo* video = lamp->video;
    ASSERT_NE(video->clip, nullptr);
    video->play();
    video->clip->waitForPrecachedFrames();
    video->uploadFrame();
    ASSERT_TRUE(video->picture && video->picture->getWidth() > 0.0f);

    ASSERT_TRUE(load("bonus"));
    main->transitionState = 2;
    started.update();
    ASSERT_STREQ(started.currentContent->contentName, "bonus");
    EXPECT_EQ(started.resourceManager->find("data/scenes/niche/flicker.ogv"), video);
    EXPECT_EQ(video->referenceCount, 0);
    EXPECT_EQ(video->clip, nullptr) << "the clip is unloaded with its last reference";
    EXPECT_EQ(video->picture, nullptr);

    // The other content's niche starts with the lamp unlit.
    VyScene* again = started.currentContent->findScene("niche");
    ASSERT_NE(again, nullptr);
    again->activate();
    ESceneElement* unlit = again->findElementByText("lamp");
    ASSERT_TRUE(unlit && unlit->video == video);
    EXPECT_EQ(video->referenceCount, 1);
    ASSERT_NE(video->clip, nullptr);
    EXPECT_FALSE(video->started);
    EXPECT_FALSE(video->picture && video->picture->getWidth() > 0.0f) << "no frame shown yet";
}
