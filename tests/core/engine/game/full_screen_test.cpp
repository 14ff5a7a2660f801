// Full screen on and off again, as the options menu's switch and Alt+Enter ask for it, on a
// display without a window manager: nobody acts on the window's request for full screen there,
// so the window takes the whole desktop itself. The quiet_harbour game (1024 x 768, water over
// all of it) is stretched over a 1280 x 1024 desktop (the player has turned the kept proportions
// off).
#include <gtest/gtest.h>

#include "compat/win32/Win32Input.h"
#include "compat/win32/Win32Window.h"
#include "source/core/base/VyStringTable.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/core/engine/game/ScreenReading.h"
#include "tests/support/EngineHarness.h"

namespace {

// The whole desktop shows the game: water in its four corners.
::testing::AssertionResult gameFillsTheDesktop() {
    if (lastScreen.width != 1280 || lastScreen.height != 1024)
        return ::testing::AssertionFailure() << "the screen is " << lastScreen.width << "x" << lastScreen.height;
    for (auto [x, y] : {std::pair{1, 1}, {1278, 1}, {1, 1022}, {1278, 1022}, {640, 512}})
        if (!lastScreen.isWater(x, y))
            return ::testing::AssertionFailure() << "no water at " << x << "," << y;
    return ::testing::AssertionSuccess();
}

// Alt+Enter as a quick tap: both keys down and up again before the game's next frame.
void tapAltEnter() {
    compat::win32::pushKey(VK_LMENU, true);
    compat::win32::pushKey(VK_RETURN, true);
    compat::win32::pushKey(VK_RETURN, false);
    compat::win32::pushKey(VK_LMENU, false);
}

}  // namespace

TEST(FullScreen, TheOptionAndAltEnterFillTheDesktopAgainWithoutAWindowManager) {
    EngineHarness harness;
    compat::win32::setDesktopSize(1280, 1024);
    compat::win32::runWithoutWindowManager(true);
    ASSERT_TRUE(harness.useFixtureGame("quiet_harbour"));
    harness.writeState("options.cfg", "fullscreen=1\nfixed_aspect_ratio=0\n", "QuietHarbour");
    VyGame* game = harness.boot();
    ASSERT_NE(game, nullptr);
    harness.runUntil([game] { return rootScript(game) != nullptr; }, 600);
    runAndReadScreen(harness, 2);
    EXPECT_TRUE(gameFillsTheDesktop());

    // The options menu's switch sets the option through its game-wide variable: off, then on.
    VyScriptVariable* option = rootScript(game)->findVariable(internString("##fullscreen_mode"));
    ASSERT_TRUE(option && option->value);
    option->value->setNumber(0.0f);
    runAndReadScreen(harness, 2);
    EXPECT_EQ(lastScreen.width, 1024);
    EXPECT_EQ(lastScreen.height, 768);
    option->value->setNumber(1.0f);
    runAndReadScreen(harness, 2);
    EXPECT_TRUE(gameFillsTheDesktop());

    // Alt+Enter, tapped: windowed, and full screen again.
    tapAltEnter();
    runAndReadScreen(harness, 2);
    EXPECT_EQ(lastScreen.width, 1024);
    EXPECT_EQ(lastScreen.height, 768);
    EXPECT_EQ(game->getOptionInt(OPTION_FULLSCREEN), 0);
    tapAltEnter();
    runAndReadScreen(harness, 2);
    EXPECT_TRUE(gameFillsTheDesktop());
    EXPECT_EQ(game->getOptionInt(OPTION_FULLSCREEN), 1);
}
