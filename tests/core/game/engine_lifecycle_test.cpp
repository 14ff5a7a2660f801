// The engine in the game's frame loop: made in the frame the splash ends, announced, quit and
// restarted through its flags, paused and resumed with the game, and the survey link at quit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "compat/win32/Win32Shell.h"
#include "platform/window/KInput.h"
#include "source/core/ENotificationCenter.h"
#include "source/core/VyEngine.h"
#include "source/core/VySplash.h"
#include "tests/core/game/StandInWindow.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/LogText.h"

namespace {

// The window that the next makeWindow() call hands out. Ownership passes with that call; TearDown
// deletes a window that was not taken.
StandInWindow* nextWindow = nullptr;
KWindow* makeWindow() {
    StandInWindow* window = nextWindow ? nextWindow : new StandInWindow();
    nextWindow = nullptr;
    return window;
}

// Opens the game's inner members to the tests, which then step it one frame() at a time. The cast
// in standIn() is unchecked: it holds only while the window came from makeWindow().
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

// The tests write their data files first, then call startGame(), and then run frames by hand. The
// two callbacks record the engine events in the order they are posted.
class EngineLifecycleTest : public EngineTest {
protected:
    void SetUp() override {
        writeData("game.xml",
                  "<Game><GameName>Lantern Test</GameName><SafeGameName>LanternTest</SafeGameName>"
                  "<WideScreen>0</WideScreen><ScreenWidth>1024</ScreenWidth><ScreenHeight>768</ScreenHeight>"
                  "</Game>");
        // The list is global and outlives a test, so old entries would upset the exact counts
        // checked below.
        events.clear();
        gameEventCenter.addEventCallback(GAME_EVENT_ENGINE_INSTALLED, noteInstalled);
        gameEventCenter.addEventCallback(GAME_EVENT_ENGINE_REPLACED, noteReplaced);
    }
    void TearDown() override {
        // The event centre is global too: callbacks left on it would still be there when the next
        // test adds them again.
        gameEventCenter.removeEventCallback(GAME_EVENT_ENGINE_INSTALLED, noteInstalled);
        gameEventCenter.removeEventCallback(GAME_EVENT_ENGINE_REPLACED, noteReplaced);
        delete nextWindow;
        nextWindow = nullptr;
        // The pause test ends with the mouse disabled and the pointer speed at 2.5. Both are
        // process-wide, so they go back to their normal values here.
        mouseEnabled = true;
        pointerSpeed = 1.0f;
    }
    // A game on a stand-in window whose frames last a second, its splash started.
    SteppedGame* startGame() {
        nextWindow = new StandInWindow();
        nextWindow->frameTime = 1000.0;
        setGameWindowFactory(makeWindow);
        // The harness deletes the game (the process-wide one) when it resets.
        auto* game = new SteppedGame();
        game->loadOptionsAndWindow();
        game->startSplash();
        return game;
    }
    // Frames until the splash is gone; the engine is made in that frame.
    void passSplash(SteppedGame* game) {
        // The limit of ten frames makes a splash that never ends a failure, not an endless loop.
        // With frames of a second, four are enough.
        for (int frame = 0; frame < 10 && game->getSplash(); frame++)
            ASSERT_TRUE(game->frame());
        ASSERT_EQ(game->getSplash(), nullptr);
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
    // Forgets the calls of the first three frames, so a "resetFrameTiming" found below belongs to
    // the frame that made the engine.
    game->standIn()->calls.clear();
    ASSERT_TRUE(game->frame());
    EXPECT_EQ(game->getSplash(), nullptr);
    VyEngine* engine = game->engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(getEngine(), engine);
    EXPECT_TRUE(engine->ready);
    EXPECT_TRUE(engine->running);
    EXPECT_EQ(engine->contentList.count(), 1);
    // The loading time makes no burst of ticks.
    const auto& calls = game->standIn()->calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "resetFrameTiming"), calls.end());
    EXPECT_EQ(game->getLag(), 0.0);
    // The first engine posts the installed event alone; the replaced event comes only with a
    // restart.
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
    // The flag is acted on within the next frame(): that one call removes the engine and the
    // window, writes the options and returns false. The game object itself remains, so it can
    // still be asked.
    game->engine()->quitRequested = true;
    EXPECT_FALSE(game->frame());
    EXPECT_EQ(game->engine(), nullptr);
    EXPECT_EQ(getEngine(), nullptr);
    EXPECT_EQ(game->getWindow(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(stateFolder("LanternTest") + "/options.cfg"));
}

TEST_F(EngineLifecycleTest, AnEmptyContentListQuitsInTheFrameTheEngineIsMade) {
    writeData("data/content.cfg", "");
    SteppedGame* game = startGame();
    testing::internal::CaptureStderr();
    // passSplash() does not fit here, since it expects true from each frame, and the frame that
    // ends this splash already returns false.
    bool running = true;
    for (int frame = 0; frame < 10 && running; frame++)
        running = game->frame();
    // The whole of the error output is compared, so one extra line fails the test. The log words
    // the same error slightly differently.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Loading error.: No content to load\n");
    EXPECT_FALSE(running);
    EXPECT_EQ(game->getSplash(), nullptr);
    EXPECT_EQ(game->engine(), nullptr);
    EXPECT_TRUE(logHas("Loading error: No content to load"));
}

TEST_F(EngineLifecycleTest, RestartMakesANewEngineInTheNextFrameAnnouncedAsAReplacement) {
    writeData("data/content.cfg", "main=main\n");
    SteppedGame* game = startGame();
    passSplash(game);
    VyEngine* first = game->engine();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(events.size(), 1u);

    // With both flags set, restart wins over quit: frame() returns true and the window is not told
    // to quit.
    first->quitRequested = true;
    first->restartRequested = true;
    ASSERT_TRUE(game->frame());
    // For one whole frame there is no engine, and getEngine() gives null. No event marks that gap;
    // the count stays at 1 until the new engine is made.
    EXPECT_EQ(game->engine(), nullptr);
    EXPECT_EQ(getEngine(), nullptr);
    EXPECT_FALSE(game->standIn()->quit);
    ASSERT_EQ(events.size(), 1u);

    ASSERT_TRUE(game->frame());
    VyEngine* second = game->engine();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->ready);
    EXPECT_FALSE(second->quitRequested);
    // One event from the first start and two from the restart: installed, then replaced, both
    // carrying the new engine.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1], (std::pair<int, void*>{GAME_EVENT_ENGINE_INSTALLED, second}));
    EXPECT_EQ(events[2], (std::pair<int, void*>{GAME_EVENT_ENGINE_REPLACED, second}));
}

TEST_F(EngineLifecycleTest, PauseStopsTheEngineAndResumeStartsItWithTheMouseSettings) {
    writeData("data/content.cfg", "main=main\n");
    writeData("data/game.cfg", "disable_mouse=1\ncursor_speed=2.5\n");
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

    game->standIn()->focus = true;
    game->standIn()->calls.clear();
    game->resume();
    EXPECT_TRUE(engine->running);
    EXPECT_FALSE(mouseEnabled);
    EXPECT_FLOAT_EQ(pointerSpeed, 2.5f);
    // The time spent paused must not be made up in a burst of ticks, so the lag is zero and the
    // frame timing starts afresh.
    EXPECT_EQ(game->getLag(), 0.0);
    const auto& calls = game->standIn()->calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "resetFrameTiming"), calls.end());
}

TEST_F(EngineLifecycleTest, ASurveyGameOpensItsSurveyLinkAtQuit) {
    for (bool survey : {false, true}) {
        SCOPED_TRACE(survey ? "survey" : "no survey");
        writeData("data/content.cfg", "main=main\n");
        writeData("data/game.cfg", survey ? "game.is_survey=1\n" : "game.is_survey=0\n");
        // The link is there in both rounds, so only the game.is_survey flag decides whether it
        // opens.
        writeData("links.cfg", "survey_link=https://example.org/survey\n");
        SteppedGame* game = startGame();
        passSplash(game);
        std::vector<std::vector<std::string>> started;
        // Takes the place of starting a program, so no browser opens during the test. The hook
        // holds a reference to the local list "started" and must not outlive it.
        compat::setSpawnHook([&](const std::vector<std::string>& arguments) {
            started.push_back(arguments);
            return true;
        });
        game->engine()->quitRequested = true;
        EXPECT_FALSE(game->frame());
        // Removed before the checks, because a failing ASSERT returns at once and would leave the
        // hook pointing at a list that is gone.
        compat::setSpawnHook(nullptr);
        if (survey) {
            ASSERT_EQ(started.size(), 1u);
            EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", "https://example.org/survey"}));
        } else {
            EXPECT_TRUE(started.empty());
        }
        // The game is process-wide, so the first round's game has to go before the second round
        // makes its own.
        resetProcessState();
    }
}

}  // namespace
