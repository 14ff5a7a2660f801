// Full screen on and off again, as the options menu's switch and Alt+Enter ask for it, on a
// display without a window manager: nobody acts on the window's request for full screen there,
// so the window takes the whole desktop itself. The quiet_harbour game (1024 x 768, water over
// all of it) is stretched over a 1280 x 1024 desktop (the player has turned the kept proportions
// off).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "compat/d3d9/D3D9.h"
#include "compat/win32/Win32Dialogs.h"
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

namespace {
// What the screen held as the box about the missing sound card came up.
struct AtTheBox {
    int boxes = 0;
    bool fullScreen = false;
    int presents = 0, resets = 0;
    int presentsAfterLastFrame = 0;  // once the last frame drawn before the box was presented
    Screen lastFrame;
};
AtTheBox atTheBox;
EngineHarness* boxHarness = nullptr;
int presentsAfterLastFrame = 0;
void noteTheBox(const char*, const char* text) {
    if (std::string(text) != "Sound card is disabled or not available")
        return;
    ++atTheBox.boxes;
    atTheBox.fullScreen = boxHarness->window() && boxHarness->window()->isFullScreen();
    atTheBox.presents = compat::d3d9::getDeviceCounters().presents;
    atTheBox.resets = compat::d3d9::getDeviceCounters().resets;
    atTheBox.presentsAfterLastFrame = presentsAfterLastFrame;
    atTheBox.lastFrame = lastScreen;
}

// Runs without a sound device, and puts the driver and the box hook back as a test leaves.
struct WithoutASoundDevice {
    WithoutASoundDevice() {
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        saved = driver ? driver : "";
        setenv("SDL_AUDIODRIVER", "vy_no_such_driver", 1);
    }
    ~WithoutASoundDevice() {
        compat::setMessageBoxHook(nullptr);
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    }
    std::string saved;
};
}  // namespace

// The first sound the game needs finds no sound card: the warning box comes up over the game as
// the screen shows it, in full screen, and the game stays in full screen.
TEST(FullScreen, TheBoxAboutAMissingSoundCardShowsOverTheGameInFullScreen) {
    WithoutASoundDevice noSound;
    EngineHarness harness;
    compat::win32::setDesktopSize(1280, 1024);
    ASSERT_TRUE(harness.useFixtureGame("quiet_harbour"));
    harness.writeState("options.cfg", "fullscreen=1\nfixed_aspect_ratio=0\n", "QuietHarbour");
    // The lighthouse rings a bell: the first sound of the game, loaded as the scene comes in.
    std::ifstream in(harness.dataFolder() + "/data/scenes/lighthouse/lighthouse.script");
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string entered = " add ##lighthouse_entered 1\n";
    const std::size_t at = script.find(entered);
    ASSERT_NE(at, std::string::npos);
    harness.writeData(
        "data/scenes/lighthouse/lighthouse.script",
        script.substr(0, at + entered.size()) + " sound bell 0.8 0 0 1\n" + script.substr(at + entered.size()));
    harness.writeData("data/sounds/bell.ogg", "never read without a sound card");
    VyGame* game = harness.boot();
    ASSERT_NE(game, nullptr);
    harness.runUntil([game] { return rootScript(game) != nullptr; }, 600);
    runAndReadScreen(harness, 2);
    ASSERT_TRUE(gameFillsTheDesktop());

    boxHarness = &harness;
    atTheBox = AtTheBox{};
    compat::setMessageBoxHook(&noteTheBox);
    const int resets = compat::d3d9::getDeviceCounters().resets;
    // Every frame is read as drawn, before it is presented.
    harness.onFrameDrawn([&] {
        readScreen(harness);
        presentsAfterLastFrame = compat::d3d9::getDeviceCounters().presents + 1;
    });
    VyContent* content = game->engine()->currentContent;
    VyScene* lighthouse = content->findScene("lighthouse");
    ASSERT_NE(lighthouse, nullptr);
    content->gotoScene(lighthouse, nullptr);
    harness.runUntil([&] { return content->mainScene == lighthouse && content->transitionState == 0; }, 600);
    harness.onFrameDrawn(nullptr);
    ASSERT_EQ(content->mainScene, lighthouse);

    ASSERT_EQ(atTheBox.boxes, 1);
    EXPECT_TRUE(atTheBox.fullScreen);
    // Nothing was shown between the game's last frame and the box: no reset, no blank frames.
    EXPECT_EQ(atTheBox.resets, resets);
    EXPECT_EQ(atTheBox.presents, atTheBox.presentsAfterLastFrame);
    // That frame is the game's picture: the quay's water over the whole desktop.
    lastScreen = atTheBox.lastFrame;
    EXPECT_TRUE(gameFillsTheDesktop());
    EXPECT_TRUE(harness.window()->isFullScreen());
}
