// The engine in the game's frame loop: made in the frame the splash ends, announced, quit and
// restarted through its flags, paused and resumed with the game, and the survey link at quit.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compat/win32/Win32Input.h"
#include "compat/win32/Win32Shell.h"
#include "platform/sound/KSound.h"
#include "platform/sound/KSoundSystem.h"
#include "platform/window/KInput.h"
#include "source/core/base/ENotificationCenter.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/services/VySound.h"
#include "source/core/engine/VySplash.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyEditText.h"
#include "platform/text/KTextFace.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "platform/window/KInputEvent.h"
#include "tests/core/engine/game/StandInWindow.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/GraphicPicture.h"
#include "tests/support/LogText.h"
#include "tests/support/RecordingGraphic.h"
#include "tests/support/OggFile.h"

namespace {

class SteppedGame : public VyGame {
public:
    void startSplash() { m_splash = new VySplash(this); }
    StandInWindow* standIn() { return static_cast<StandInWindow*>(m_window); }
};

// The events posted on the game's centre: (key, engine).
std::vector<std::pair<int, void*>> events;
void noteInstalled(void*, void* engine) {
    events.emplace_back(GAME_EVENT_ENGINE_INSTALLED, engine);
}
void noteReplaced(void*, void* engine) {
    events.emplace_back(GAME_EVENT_ENGINE_REPLACED, engine);
}

class EngineLifecycleTest : public EngineTest {
protected:
    void SetUp() override {
        writeData("game.xml",
                  "<Game><GameName>Lantern Test</GameName><SafeGameName>LanternTest</SafeGameName>"
                  "<WideScreen>0</WideScreen><ScreenWidth>1024</ScreenWidth><ScreenHeight>768</ScreenHeight>"
                  "</Game>");
        events.clear();
        gameEventCenter.addEventCallback(GAME_EVENT_ENGINE_INSTALLED, noteInstalled);
        gameEventCenter.addEventCallback(GAME_EVENT_ENGINE_REPLACED, noteReplaced);
    }
    void TearDown() override {
        gameEventCenter.removeEventCallback(GAME_EVENT_ENGINE_INSTALLED, noteInstalled);
        gameEventCenter.removeEventCallback(GAME_EVENT_ENGINE_REPLACED, noteReplaced);
        delete nextWindow;
        nextWindow = nullptr;
        mouseEnabled = true;
        pointerSpeed = 1.0f;
        setRestartTarget("");
    }
    // A game of two locations that starts at the second; its root script quits, restarts at
    // the first location, and restarts with no scene.
    void writeScriptedGame() {
        writeData("data/content.cfg", "main=main\n");
        writeData("data/game.cfg", "startup=loc2\n");
        writeData("data/main/scenes.cfg", "loc1=data/scenes/loc1/loc1\nloc2=data/scenes/loc2/loc2\n");
        writeData("data/game.script",
                  "fun leave {\n  quit\n}\n"
                  "fun again_at_loc1 {\n  restart loc1\n}\n"
                  "fun again {\n  restart 5\n}\n");
    }
    static void callRoot(VyEngine* engine, const char* function) {
        ASSERT_TRUE(engine && engine->currentContent && engine->currentContent->rootScene);
        VyScriptContext* script = engine->currentContent->rootScene->scriptContext;
        ASSERT_NE(script, nullptr);
        script->findOrCreateFunction(internString(function))->call(false, nullptr);
    }
    static const char* mainSceneOf(VyEngine* engine) {
        VyContent* content = engine ? engine->currentContent : nullptr;
        return content && content->mainScene ? content->mainScene->fullName : "none";
    }
    // A game on a stand-in window whose frames last a second, its splash started.
    SteppedGame* startGame() {
        nextWindow = new StandInWindow();
        nextWindow->frameTime = 1000.0;
        setGameWindowFactory(makeNextWindow);
        // The harness deletes the game (the process-wide one) when it resets.
        auto* game = new SteppedGame();
        game->loadOptionsAndWindow();
        game->startSplash();
        return game;
    }
    // Frames until the splash is gone; the engine is made in that frame.
    void passSplash(SteppedGame* game) {
        for (int frame = 0; frame < 10 && game->getSplash(); frame++)
            ASSERT_TRUE(game->frame());
        ASSERT_EQ(game->getSplash(), nullptr);
    }
    // Past the splash and one frame more: the running content with its main scene, or null.
    VyContent* runToMainScene(SteppedGame* game) {
        passSplash(game);
        if (testing::Test::HasFatalFailure() || !game->frame())
            return nullptr;
        VyContent* content = game->engine() ? game->engine()->currentContent : nullptr;
        return content && content->mainScene ? content : nullptr;
    }
};

TEST_F(EngineLifecycleTest, TheEngineIsMadeAndAnnouncedInTheFrameTheSplashEnds) {
    writeData("data/content.cfg", "main=main\n");
    SteppedGame* game = startGame();
    for (int frame = 1; frame <= 3; frame++) {
        ASSERT_TRUE(game->frame());
        ASSERT_NE(game->getSplash(), nullptr);
        EXPECT_EQ(game->engine(), nullptr);
    }
    game->standIn()->calls.clear();
    ASSERT_TRUE(game->frame());
    EXPECT_EQ(game->getSplash(), nullptr);
    VyEngine* engine = game->engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(getEngine(), engine);
    EXPECT_TRUE(engine->ready);
    EXPECT_TRUE(engine->running);
    EXPECT_EQ(engine->contentList.count(), 1);
    // Updated in that frame too: the content ran its single first tick, though the frame lasted
    // a second.
    ASSERT_NE(engine->currentContent, nullptr);
    EXPECT_EQ(engine->currentContent->tickCounter, 1);
    // The loading time makes no burst of ticks.
    const auto& calls = game->standIn()->calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "resetFrameTiming"), calls.end());
    EXPECT_EQ(game->getLag(), 0.0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (std::pair<int, void*>{GAME_EVENT_ENGINE_INSTALLED, engine}));
    // The engine stays from then on.
    ASSERT_TRUE(game->frame());
    EXPECT_EQ(game->engine(), engine);
}

TEST_F(EngineLifecycleTest, QuitEndsTheLoopThroughTheCleanUp) {
    writeData("data/content.cfg", "main=main\n");
    SteppedGame* game = startGame();
    passSplash(game);
    ASSERT_NE(game->engine(), nullptr);
    game->engine()->quitRequested = true;
    EXPECT_FALSE(game->frame());
    EXPECT_EQ(game->engine(), nullptr);
    EXPECT_EQ(getEngine(), nullptr);
    EXPECT_EQ(game->getWindow(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(stateFolder("LanternTest") + "/options.cfg"));
    // A game that ran and quit ended well.
    EXPECT_FALSE(game->hasStartFailed());
}

TEST_F(EngineLifecycleTest, AnEmptyContentListQuitsInTheFrameTheEngineIsMade) {
    writeData("data/content.cfg", "");
    SteppedGame* game = startGame();
    testing::internal::CaptureStderr();
    bool running = true;
    for (int frame = 0; frame < 10 && running; frame++)
        running = game->frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Loading error: No content to load\n");
    EXPECT_FALSE(running);
    EXPECT_EQ(game->getSplash(), nullptr);
    EXPECT_EQ(game->engine(), nullptr);
    EXPECT_TRUE(logHas("Loading error: No content to load"));
    // A game with nothing to start has failed its start.
    EXPECT_TRUE(game->hasStartFailed());
}

TEST_F(EngineLifecycleTest, RestartMakesANewEngineInTheNextFrameAnnouncedAsAReplacement) {
    writeData("data/content.cfg", "main=main\n");
    SteppedGame* game = startGame();
    passSplash(game);
    VyEngine* first = game->engine();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(events.size(), 1u);

    first->quitRequested = true;
    first->restartRequested = true;
    ASSERT_TRUE(game->frame());
    EXPECT_EQ(game->engine(), nullptr);
    EXPECT_EQ(getEngine(), nullptr);
    EXPECT_FALSE(game->standIn()->quit);
    ASSERT_EQ(events.size(), 1u);

    ASSERT_TRUE(game->frame());
    VyEngine* second = game->engine();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->ready);
    EXPECT_FALSE(second->quitRequested);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1], (std::pair<int, void*>{GAME_EVENT_ENGINE_INSTALLED, second}));
    EXPECT_EQ(events[2], (std::pair<int, void*>{GAME_EVENT_ENGINE_REPLACED, second}));
}

TEST_F(EngineLifecycleTest, PauseStopsTheEngineAndResumeStartsItWithTheMouseSettings) {
    writeData("data/content.cfg", "main=main\n");
    writeData("data/game.cfg", "disable_mouse=1\ncursor_speed=2.5\nparticle_multiplier=3\n");
    SteppedGame* game = startGame();
    passSplash(game);
    VyEngine* engine = game->engine();
    ASSERT_NE(engine, nullptr);
    game->pause();
    EXPECT_FALSE(engine->running);
    game->pause();  // repeated every frame while unfocused
    EXPECT_FALSE(engine->running);

    game->standIn()->focus = false;
    game->resume();  // without focus: nothing
    EXPECT_FALSE(engine->running);

    VyContent* content = engine->currentContent;
    ASSERT_NE(content, nullptr);
    content->forcedTickCount = 0;
    content->particleMultiplier = 0.5f;
    game->standIn()->focus = true;
    game->standIn()->calls.clear();
    game->resume();
    EXPECT_TRUE(engine->running);
    // One tick in the next frame, and the particle multiplier read again (clamped to 1).
    EXPECT_EQ(content->forcedTickCount, 1);
    EXPECT_FLOAT_EQ(content->particleMultiplier, 1.0f);
    EXPECT_FALSE(mouseEnabled);
    EXPECT_FLOAT_EQ(pointerSpeed, 2.5f);
    EXPECT_EQ(game->getLag(), 0.0);
    const auto& calls = game->standIn()->calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "resetFrameTiming"), calls.end());
}

TEST_F(EngineLifecycleTest, ASurveyGameOpensItsSurveyLinkAtQuit) {
    for (bool survey : {false, true}) {
        SCOPED_TRACE(survey ? "survey" : "no survey");
        writeData("data/content.cfg", "main=main\n");
        writeData("data/game.cfg", survey ? "game.is_survey=1\n" : "game.is_survey=0\n");
        writeData("links.cfg", "survey_link=https://example.org/survey\n");
        SteppedGame* game = startGame();
        passSplash(game);
        std::vector<std::vector<std::string>> started;
        compat::setSpawnHook([&](const std::vector<std::string>& arguments) {
            started.push_back(arguments);
            return true;
        });
        game->engine()->quitRequested = true;
        EXPECT_FALSE(game->frame());
        compat::setSpawnHook(nullptr);
        if (survey) {
            ASSERT_EQ(started.size(), 1u);
            EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", "https://example.org/survey"}));
        } else {
            EXPECT_TRUE(started.empty());
        }
        resetProcessState();
    }
}

}  // namespace

TEST_F(EngineLifecycleTest, NetworkEventsReachTheActiveScenesScript) {
    writeData("data/content.cfg", "main=main\n");
    SteppedGame* game = startGame();
    passSplash(game);
    VyContent* content = game->engine() ? game->engine()->currentContent : nullptr;
    ASSERT_NE(content, nullptr);
    content->activeScene = content->rootScene;
    ASSERT_NE(content->activeScene, nullptr);
    VyScriptContext* script = content->activeScene->scriptContext;
    ASSERT_NE(script, nullptr);

    struct Row {
        int kind;
        float noInternet;
        const char* signal;
    };
    for (const Row& row : {Row{116, 1.0f, "ios_network_disabled"}, Row{117, 0.0f, "ios_network_enabled"}}) {
        KInputEvent event{};
        event.kind = row.kind;
        EXPECT_TRUE(VyGame::onWindowEvent(&event));
        VyScriptVariable* variable = script->findVariable(internString("##ios_no_internet"));
        ASSERT_TRUE(variable && variable->value) << row.kind;
        EXPECT_EQ(variable->value->type, vtNumber) << row.kind;
        EXPECT_EQ(variable->value->payload.number, row.noInternet) << row.kind;
        VyScriptSignal* signal = script->signals.find(internString(row.signal));
        EXPECT_TRUE(signal && signal->firePending) << row.kind;
    }
}

TEST_F(EngineLifecycleTest, TheQuitCommandEndsTheLoopThroughTheCleanUp) {
    writeScriptedGame();
    SteppedGame* game = startGame();
    passSplash(game);
    ASSERT_NE(game->engine(), nullptr);
    setRestartTarget("loc1");
    callRoot(game->engine(), "leave");
    EXPECT_TRUE(game->engine()->quitRequested);
    EXPECT_FALSE(game->engine()->restartRequested);
    EXPECT_STREQ(getRestartTarget(), "");
    EXPECT_FALSE(game->frame());
    EXPECT_EQ(game->engine(), nullptr);
    EXPECT_EQ(game->getWindow(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(stateFolder("LanternTest") + "/options.cfg"));
    ASSERT_EQ(events.size(), 1u);
}

TEST_F(EngineLifecycleTest, TheRestartCommandMakesANewEngineAtItsSceneInTheNextFrame) {
    writeScriptedGame();
    SteppedGame* game = startGame();
    passSplash(game);
    VyEngine* first = game->engine();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(game->frame());
    EXPECT_STREQ(mainSceneOf(first), "loc2");

    callRoot(first, "again_at_loc1");
    EXPECT_STREQ(getRestartTarget(), "loc1");
    ASSERT_TRUE(game->frame());
    EXPECT_EQ(game->engine(), nullptr);
    EXPECT_FALSE(game->standIn()->quit);
    ASSERT_EQ(events.size(), 1u);

    ASSERT_TRUE(game->frame());
    VyEngine* second = game->engine();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1], (std::pair<int, void*>{GAME_EVENT_ENGINE_INSTALLED, second}));
    EXPECT_EQ(events[2], (std::pair<int, void*>{GAME_EVENT_ENGINE_REPLACED, second}));
    ASSERT_TRUE(game->frame());
    EXPECT_STREQ(mainSceneOf(second), "loc1");

    // Anything but a scene restarts at the normal start scene.
    callRoot(second, "again");
    EXPECT_STREQ(getRestartTarget(), "");
    ASSERT_TRUE(game->frame());
    ASSERT_TRUE(game->frame());
    VyEngine* third = game->engine();
    ASSERT_NE(third, nullptr);
    ASSERT_TRUE(game->frame());
    EXPECT_STREQ(mainSceneOf(third), "loc2");
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[4], (std::pair<int, void*>{GAME_EVENT_ENGINE_REPLACED, third}));
}

namespace {

// The system as the display step reads it: Alt held (or down for a number of reads), and Enter
// down for a number of reads.
int enterReadsLeft = 0;
int altReadsLeft = 0;
bool altHeld = false;
const VyInputReader displayKeys{
    [](int virtualKey) -> unsigned {
        if (virtualKey == VK_MENU) {
            if (altReadsLeft > 0) {
                altReadsLeft--;
                return KEY_READ_HELD;
            }
            return altHeld ? KEY_READ_HELD : 0u;
        }
        if (virtualKey == VK_RETURN && enterReadsLeft > 0) {
            enterReadsLeft--;
            return KEY_READ_HELD;
        }
        return 0u;
    },
    [](int) { return false; },
    [] { return false; },
};

}  // namespace

TEST_F(EngineLifecycleTest, AltEnterInTheTicksFlipsFullScreenOncePerPress) {
    writeData("data/content.cfg", "main=main\n");
    writeState("options.cfg", "fullscreen=0\n", "LanternTest");
    SteppedGame* game = startGame();
    passSplash(game);
    ASSERT_NE(game->engine(), nullptr);
    ASSERT_FALSE(game->isFullScreenOptionOn());
    setEngineInputReader(&displayKeys);
    altHeld = true;
    // Seen down by the poll, then held through two reads of the step's wait.
    enterReadsLeft = 4;
    game->standIn()->calls.clear();
    ASSERT_TRUE(game->frame());
    const auto& calls = game->standIn()->calls;
    // A frame of a second runs many ticks; the press flips the option once.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "toggleFullScreen(1)"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "toggleFullScreen(0)"), 0);
    EXPECT_TRUE(game->isFullScreenOptionOn());
    EXPECT_TRUE(game->standIn()->fullScreen);

    // Alt alone changes nothing; a failed switch back puts the option back.
    ASSERT_TRUE(game->frame());
    EXPECT_TRUE(game->isFullScreenOptionOn());
    game->standIn()->toggleSucceeds = false;
    enterReadsLeft = 3;
    ASSERT_TRUE(game->frame());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "toggleFullScreen(0)"), 1);
    EXPECT_TRUE(game->isFullScreenOptionOn());
    setEngineInputReader(nullptr);
    altHeld = false;
}

TEST_F(EngineLifecycleTest, AltEnterTappedBetweenTwoPollsFlipsFullScreenOnce) {
    writeData("data/content.cfg", "main=main\n");
    writeState("options.cfg", "fullscreen=0\n", "LanternTest");
    SteppedGame* game = startGame();
    passSplash(game);
    ASSERT_NE(game->engine(), nullptr);
    ASSERT_FALSE(game->isFullScreenOptionOn());
    setEngineInputReader(&displayKeys);
    // Both keys were down and up again before the frame's poll: the poll is the one read that
    // finds them down (as the system's press since the last read).
    altReadsLeft = 1;
    enterReadsLeft = 1;
    game->standIn()->calls.clear();
    ASSERT_TRUE(game->frame());
    const auto& calls = game->standIn()->calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "toggleFullScreen(1)"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "toggleFullScreen(0)"), 0);
    EXPECT_TRUE(game->isFullScreenOptionOn());
    ASSERT_TRUE(game->frame());
    EXPECT_TRUE(game->isFullScreenOptionOn());

    // Tapped before a frame that runs no tick: the next frame's poll finds both keys up again,
    // and its tick still switches back, once.
    StandInWindow* window = game->standIn();
    const double frameTime = window->frameTime;
    altReadsLeft = 1;
    enterReadsLeft = 1;
    window->frameTime = 0.0;
    ASSERT_TRUE(game->frame());
    window->frameTime = frameTime;
    ASSERT_TRUE(game->frame());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "toggleFullScreen(0)"), 1);
    EXPECT_FALSE(game->isFullScreenOptionOn());

    // A chord spread over two frames' polls: Alt seen down by one (and at its tick), Enter by the
    // next, which finds Alt let go already.
    altReadsLeft = 1;
    ASSERT_TRUE(game->frame());
    EXPECT_FALSE(game->isFullScreenOptionOn());
    enterReadsLeft = 1;
    ASSERT_TRUE(game->frame());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "toggleFullScreen(1)"), 2);
    EXPECT_TRUE(game->isFullScreenOptionOn());
    // Enter alone, later, does nothing.
    ASSERT_TRUE(game->frame());
    enterReadsLeft = 1;
    ASSERT_TRUE(game->frame());
    EXPECT_TRUE(game->isFullScreenOptionOn());
    setEngineInputReader(nullptr);
}

TEST_F(EngineLifecycleTest, TheTicksGiveTheLoopingSoundsTheVolumeOptionsAgain) {
    writeData("data/content.cfg", "main=main\n");
    std::vector<std::uint8_t> tone = fixtures::makeOgg(std::vector<std::int16_t>(8000, 0), 1, 22050);
    writeData("data/sounds/hum.ogg", std::string(tone.begin(), tone.end()));
    writeState("options.cfg", "sfx=0.5\n", "LanternTest");
    SteppedGame* game = startGame();
    passSplash(game);
    VyEngine* engine = game->engine();
    ASSERT_NE(engine, nullptr);
    if (!isSoundDeviceAvailable()) {
        startSoundSystem();
        if (!isSoundDeviceAvailable())
            GTEST_SKIP() << "no sound device (SDL's dummy audio driver is expected)";
    }
    VyResourceManager* manager = engine->resourceManager;
    VySound* hum = manager->getSound("data/sounds/hum@", true);
    ASSERT_TRUE(hum && hum->looping && hum->soundObject);
    // The running content lets it play: instance 0.8 x sfx 0.5.
    hum->play(manager, false, false, 0.0f, 1.0f, 0.8f);
    EXPECT_EQ(hum->soundObject->volume, 40);
    manager->loopingSounds().append(hum);

    // A script turns the sound option down: the playing sound follows at the next tick.
    game->getOption(OPTION_SFX)->setNumber(0.25f);
    EXPECT_EQ(hum->soundObject->volume, 40);
    ASSERT_TRUE(game->frame());
    EXPECT_EQ(hum->soundObject->volume, 20);
    manager->stopLoopingSounds();
    manager->release(hum);
}

namespace {

// The content's white picture, recording the fills made with it.
struct DimGraphic : fixtures::RecordingGraphic {
    std::vector<std::array<float, 8>> fills;
    void fillRect(float x1, float y1, float x2, float y2, float r, float g, float b, float a) override {
        fills.push_back({x1, y1, x2, y2, r, g, b, a});
    }
};
struct WhitePicture : fixtures::GraphicPicture {
    DimGraphic graphic;
    WhitePicture() : GraphicPicture(&graphic) {}
};

std::vector<ESceneElement*> dropped;
void noteDrop(ESceneElement* element) {
    dropped.push_back(element);
}

}  // namespace

TEST_F(EngineLifecycleTest, PausingPutsTheCarriedElementBackAndDimsUnderThePauseMenu) {
    for (bool withMenu : {true, false}) {
        SCOPED_TRACE(withMenu ? "with a pause menu" : "without a pause menu");
        writeData("data/content.cfg", "main=main\n");
        writeData("data/game.cfg", "startup=loc1\n");
        writeData("data/main/scenes.cfg", withMenu ? "loc1=data/scenes/loc1/loc1\nmenu=data/menus/paused_menu\n"
                                                   : "loc1=data/scenes/loc1/loc1\n");
        writeData("data/scenes/loc1/loc1.scene", "O box\nW 10\nH 10\n");
        SteppedGame* game = startGame();
        VyContent* content = runToMainScene(game);
        ASSERT_NE(content, nullptr);
        VyEngine* engine = game->engine();
        ESceneElement* box = content->mainScene->findElementByText("box");
        ASSERT_NE(box, nullptr);
        WhitePicture white;
        content->whitePicture = &white;
        content->interaction.carriedElement = box;
        content->interaction.dropFunction = noteDrop;
        dropped.clear();

        game->pause();
        EXPECT_FALSE(engine->running);
        EXPECT_EQ(content->interaction.carriedElement, nullptr);
        EXPECT_EQ(dropped, std::vector<ESceneElement*>{box});
        if (withMenu) {
            ASSERT_EQ(white.graphic.fills.size(), 1u);
            const std::array<float, 8> dim{0, 0, game->getGameInfo().wideScreenWidth, screenHeight, 0, 0, 0, 0.75f};
            EXPECT_EQ(white.graphic.fills[0], dim);
            EXPECT_EQ(white.graphic.sourceFactor, K_BLEND_SOURCE_ALPHA);
            EXPECT_EQ(white.graphic.destinationFactor, K_BLEND_ONE_MINUS_SOURCE_ALPHA);
        } else {
            EXPECT_TRUE(white.graphic.fills.empty());
        }
        // Repeated while the window stays unfocused: nothing more is put back.
        game->pause();
        EXPECT_EQ(dropped.size(), 1u);
        content->whitePicture = nullptr;
        resetProcessState();
    }
}

namespace {

KInputEvent characterEvent(int code) {
    KInputEvent event{};
    event.kind = K_EVENT_CHARACTER;
    event.character = code;
    return event;
}

}  // namespace

TEST_F(EngineLifecycleTest, TypingGoesToTheFocusedFieldOfTheActiveSceneOnly) {
    // Font 1 (the fields' font) made by the font tool into the default language folder.
    const std::string texts = dataFolder() + "/data/texts";
    std::filesystem::create_directories(texts);
    const std::string command = std::string(VY_TOOLS_BIN_DIR) +
                                "/fontgen/fontgen /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 16 " + texts +
                                "/font_1_0 >/dev/null";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "the font tool could not make a font";
    std::filesystem::rename(texts + "/font_1_0.ktext", texts + "/font_1.ktext");
    writeData("data/texts/fonts.cfg", "Sans=16");
    writeData("data/content.cfg", "main=main\n");
    writeData("data/game.cfg", "startup=loc1\n");
    writeData("data/main/scenes.cfg", "loc1=data/scenes/loc1/loc1\n");
    writeData("data/scenes/loc1/loc1.scene",
              "O KUIEdit_name\nW 200\nH 40\nX 1\nK 300\nY 1\nK 200\nO KUIEdit_email\nW 200\nH 40\n"
              "O plain\nW 10\nH 10\n");
    SteppedGame* game = startGame();
    VyContent* content = runToMainScene(game);
    ASSERT_NE(content, nullptr);
    VyEngine* engine = game->engine();
    engine->retainFont(1, true);
    ASSERT_NE(engine->getTextFace(1), nullptr);
    VyScene* scene = content->mainScene;
    content->activeScene = scene;
    ESceneElement* name = scene->findElementByText("KUIEdit_name");
    ESceneElement* email = scene->findElementByText("KUIEdit_email");
    ASSERT_TRUE(name && name->editField && email && email->editField);
    EXPECT_EQ(scene->findElementByText("plain")->editField, nullptr);
    VyEditText* nameField = name->editField;
    VyEditText* emailField = email->editField;
    EXPECT_EQ(nameField->maximumCharacters, 12);
    EXPECT_EQ(emailField->maximumCharacters, 255);
    auto type = [](const char* text) {
        for (const char* c = text; *c; c++) {
            KInputEvent event = characterEvent(static_cast<unsigned char>(*c));
            EXPECT_TRUE(VyGame::onWindowEvent(&event));
        }
    };

    // No field has the focus: nothing takes the typing.
    type("abc");
    EXPECT_EQ(scene->findFocusedEditElement(), nullptr);
    EXPECT_STREQ(nameField->text, "");
    EXPECT_STREQ(emailField->text, "");

    // The focused name field keeps letters and digits, up to 12 of them.
    nameField->focused = true;
    EXPECT_EQ(scene->findFocusedEditElement(), name);
    type("a-B");
    EXPECT_STREQ(nameField->text, "aB");
    EXPECT_EQ(nameField->caret, 2);
    EXPECT_TRUE(nameField->changed);
    clearLogBuffer();
    KInputEvent enter = characterEvent(13);
    VyGame::onWindowEvent(&enter);
    EXPECT_TRUE(nameField->returnPressed);
    EXPECT_TRUE(logHas("RETURN KEY"));
    type("cdefghijklmn");
    EXPECT_STREQ(nameField->text, "aBcdefghijkl");
    EXPECT_EQ(nameField->caret, 12);
    // The editing keys: back, Backspace deletes before the caret, Delete at it.
    KInputEvent key{};
    key.kind = K_EVENT_KEY_PRESSED;
    for (int code : {KEY_CODE_LEFT, KEY_CODE_LEFT, KEY_CODE_BACKSPACE, KEY_CODE_DELETE}) {
        key.keyCode = code;
        VyGame::onWindowEvent(&key);
    }
    EXPECT_STREQ(nameField->text, "aBcdefghil");
    EXPECT_EQ(nameField->caret, 9);
    EXPECT_EQ(nameField->characterCount, 10);
    // A left press places the caret on the character under it (the element's "text_offset_x" of
    // 0 is the margin; the box as the field's tick takes it); other buttons do nothing.
    nameField->updateFromElement();
    ASSERT_EQ(nameField->boxLeft, 200.0f);
    const float firstWidth = engine->getTextFace(1)->getStringWidthN("a", 1, 0.0f, 1.0f);
    ASSERT_GT(firstWidth, 2.0f);
    KInputEvent press{};
    press.kind = K_EVENT_BUTTON_PRESSED;
    press.y = 200;
    struct PressRow {
        int x;
        int button;
        int caret;
    };
    for (const PressRow& row : {PressRow{201, K_BUTTON_RIGHT, 9}, PressRow{201, K_BUTTON_LEFT, 0},
                                PressRow{200 + int(firstWidth) + 1, K_BUTTON_LEFT, 1}}) {
        press.x = row.x;
        press.button = row.button;
        VyGame::onWindowEvent(&press);
        EXPECT_EQ(nameField->caret, row.caret) << row.x << " " << row.button;
    }
    EXPECT_STREQ(emailField->text, "");

    // The e-mail field takes address characters and refuses Return.
    nameField->focused = false;
    emailField->focused = true;
    type("a.b@c-d!");
    KInputEvent emailEnter = characterEvent(13);
    VyGame::onWindowEvent(&emailEnter);
    EXPECT_STREQ(emailField->text, "a.b@c-d!");
    EXPECT_FALSE(emailField->returnPressed);

    // A scene that is not the active one gets nothing.
    content->activeScene = content->rootScene;
    type("zz");
    EXPECT_STREQ(emailField->text, "a.b@c-d!");
    engine->retainFont(1, false);
}

namespace {

float rootNumber(VyEngine* engine, const char* name) {
    VyScriptContext* script = engine->currentContent->rootScene->scriptContext;
    VyScriptVariable* variable = script->findOrCreateVariable(internString(name));
    return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number : -1.0f;
}

}  // namespace

TEST_F(EngineLifecycleTest, TheGameCallsTheRootScriptAtResumeForcedFullScreenAndCleanUp) {
    writeData("data/content.cfg", "main=main\n");
    writeData("data/game.script",
              "fun on_resume {\n  add ##resumes 1\n}\n"
              "fun on_forced_fullscreen_mode {\n  add ##forced 1\n}\n"
              "fun on_cleanup {\n  set ##music_volume 0.125\n}\n");
    writeState("options.cfg", "fullscreen=0\n", "LanternTest");
    SteppedGame* game = startGame();
    // A desktop too small for a window of 800 x 600.
    game->standIn()->desktopWidth = 800;
    game->standIn()->desktopHeight = 600;
    passSplash(game);
    VyEngine* engine = game->engine();
    ASSERT_TRUE(engine && engine->currentContent && engine->currentContent->rootScene);

    game->pause();
    game->resume();
    EXPECT_EQ(rootNumber(engine, "##resumes"), 1.0f);

    // The scripts' check forces full screen and the handler hears of it once; a second check
    // finds the option on and does nothing.
    callRoot(engine, "check_fullscreen_mode");
    EXPECT_TRUE(game->isFullScreenOptionOn());
    EXPECT_EQ(rootNumber(engine, "##forced"), 1.0f);
    callRoot(engine, "check_fullscreen_mode");
    EXPECT_EQ(rootNumber(engine, "##forced"), 1.0f);

    // The clean-up runs "on_cleanup" before the options are written.
    engine->quitRequested = true;
    EXPECT_FALSE(game->frame());
    std::ifstream options(stateFolder("LanternTest") + "/options.cfg");
    const std::string written((std::istreambuf_iterator<char>(options)), std::istreambuf_iterator<char>());
    EXPECT_NE(written.find("music=0.125"), std::string::npos) << written;
}
