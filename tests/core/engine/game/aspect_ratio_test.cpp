// The "fixed_aspect_ratio" option reaches the full-screen window: read from the options file at
// start, and changed by a script through its game-wide variable (alone, or followed by the
// "update_aspect_ratio" built-in). With it the game keeps its shape between black bars; without
// it the game is stretched over the desktop. The quiet_harbour game (1024 x 768, water over all
// of it) runs full screen on a wide and on a tall desktop.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "compat/win32/Win32Window.h"
#include "platform/window/KWindowD3D9.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/core/engine/game/ScreenReading.h"
#include "tests/support/EngineHarness.h"

TEST(AspectRatio, TheOptionLetterBoxesTheFullScreenGameAtStartAndWhenAScriptChangesIt) {
    struct Case {
        const char* name;
        int desktopWidth, desktopHeight;
        int barX, barY;    // a point of a bar with the aspect correction
        int gameX, gameY;  // a point of the game beside that bar
    };
    const Case cases[] = {
        // 1440 x 1080 in the middle, bars of 240 at the sides.
        {"wide", 1920, 1080, 120, 540, 250, 540},
        // 1280 x 960 in the middle, bars of 32 above and below.
        {"tall", 1280, 1024, 640, 16, 640, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness harness;
        compat::win32::setDesktopSize(c.desktopWidth, c.desktopHeight);
        ASSERT_TRUE(harness.useFixtureGame("quiet_harbour"));
        harness.writeState("options.cfg", "fullscreen=1\nfixed_aspect_ratio=1\n", "QuietHarbour");
        VyGame* game = harness.boot();
        ASSERT_NE(game, nullptr);
        harness.runUntil([game] { return rootScript(game) != nullptr; }, 600);
        runAndReadScreen(harness, 2);
        ASSERT_EQ(lastScreen.width, c.desktopWidth);
        ASSERT_EQ(lastScreen.height, c.desktopHeight);
        EXPECT_TRUE(lastScreen.isBlack(c.barX, c.barY));
        EXPECT_TRUE(lastScreen.isWater(c.gameX, c.gameY));

        // A script turns the option off, as "set ##fixed_aspect_ratio 0" does: the next ticks
        // stretch the game over the whole screen.
        VyScriptVariable* option = rootScript(game)->findVariable(internString("##fixed_aspect_ratio"));
        ASSERT_TRUE(option && option->value);
        option->value->setNumber(0.0f);
        runAndReadScreen(harness, 2);
        EXPECT_TRUE(lastScreen.isWater(c.barX, c.barY));
        EXPECT_FALSE(harness.window()->isScaledFullScreen());

        // On again, and the menus' "update_aspect_ratio": the window takes it before any tick.
        option->value->setNumber(1.0f);
        rootScript(game)->findOrCreateFunction(internString("update_aspect_ratio"))->call(true, nullptr);
        EXPECT_TRUE(harness.window()->isScaledFullScreen());
        EXPECT_TRUE(harness.window()->getOffsetX() > 0 || harness.window()->getOffsetY() > 0);
        runAndReadScreen(harness, 2);
        EXPECT_TRUE(lastScreen.isBlack(c.barX, c.barY));
        EXPECT_TRUE(lastScreen.isWater(c.gameX, c.gameY));
    }
}
