// A state folder that cannot be written (a file lies where the game's folder should be): the
// game runs, and the player is told once, through the HUD's message, that progress cannot be
// saved and where the folder is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "compat/win32/Win32Window.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyServices.h"
#include "source/game/VyContent.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/LogText.h"

namespace {

VyContent* runningContent(VyGame* game) {
    return game && game->engine() ? game->engine()->currentContent : nullptr;
}

}  // namespace

TEST(StateFolder, APlayerWhoseProgressCannotBeSavedIsToldOnceThroughTheHud) {
    EngineHarness harness;
    ASSERT_TRUE(harness.useFixtureGame("quiet_harbour"));
    // No options can be read from the folder: the game starts full screen, on a small desktop.
    compat::win32::setDesktopSize(1024, 768);
    const std::string state = harness.stateFolder("QuietHarbour");
    std::filesystem::remove_all(state);
    std::ofstream(state) << "in the way";
    VyGame* game = harness.boot();
    ASSERT_NE(game, nullptr);
    harness.runUntil([game] { return runningContent(game) != nullptr; }, 600);
    VyContent* content = runningContent(game);
    ASSERT_NE(content, nullptr);
    const std::string told = "Progress cannot be saved: the folder " + state + " cannot be written";
    EXPECT_EQ(content->messageShown, told);
    EXPECT_TRUE(content->hudMessage.showing);
    const std::string logged = "Game: state path " + state + " cannot be written";
    const std::string log = logText();
    ASSERT_NE(log.find(logged), std::string::npos) << log;
    EXPECT_EQ(log.find(logged, log.find(logged) + 1), std::string::npos) << "logged once\n" << log;
    harness.runTicks(50);
    EXPECT_TRUE(content->hudMessage.showing);

    // Once: the engine made anew by a restart (two frames later) does not tell it again.
    requestEngineRestart("");
    harness.runFrames(5);
    VyContent* restarted = runningContent(game);
    ASSERT_NE(restarted, nullptr);
    EXPECT_EQ(restarted->messageShown, "");
    EXPECT_FALSE(restarted->hudMessage.showing);
}
