// A state folder that cannot be written (a file lies where the game's folder should be): the
// game runs, and the player is told once, through the HUD's message of the first scene that shows
// the HUD, that progress cannot be saved and where the folder is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "compat/win32/Win32Window.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyServices.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/PackFixtures.h"
#include "tests/support/ScratchFolder.h"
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
    // A HUD with a message line, and a quay that starts without the HUD, as a menu does.
    const std::string scenes = fixtures::readFile(harness.dataFolder() + "/data/main/scenes.cfg");
    harness.writeData("data/main/scenes.cfg", scenes + "hud=data/main/hud/hud\n");
    harness.writeData("data/main/hud/hud.scene", "O msg_text\nW 660\nH 30\nX 1\nK 512\nY 1\nK 700\nZ 1\nK 6\n");
    const std::string quay = harness.dataFolder() + "/data/scenes/quay/quay.script";
    std::string script = fixtures::readFile(quay);
    ASSERT_EQ(script.rfind("init {\n", 0), 0u);
    harness.writeData("data/scenes/quay/quay.script", "init {\n set #no_hud 1\n" + script.substr(8));
    // The player's home holds the per-user data folder: the message names the folder from "~".
    const std::string home = harness.dataHome().substr(0, harness.dataHome().rfind('/'));
    ScopedEnv homeFolder("HOME", home.c_str());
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
    const std::string logged = "Game: state path " + state + " cannot be written";
    const std::string log = logText();
    ASSERT_NE(log.find(logged), std::string::npos) << log;
    EXPECT_EQ(log.find(logged, log.find(logged) + 1), std::string::npos) << "logged once\n" << log;

    // Not while the HUD is hidden: the message would pass unseen.
    harness.runTicks(50);
    ASSERT_FALSE(content->showsHud());
    EXPECT_EQ(content->messageShown, "");
    EXPECT_FALSE(content->hudMessage.showing);
    // The HUD shows: the message with it, and it lasts.
    VyScriptVariable* noHud = content->mainScene->scriptContext->findVariable(internString("#no_hud"));
    ASSERT_TRUE(noHud && noHud->value);
    noHud->value->setNumber(0.0f);
    harness.runFrames(1);
    ASSERT_TRUE(content->showsHud());
    EXPECT_EQ(content->messageShown, "Progress cannot be saved in ~" + state.substr(home.size()));
    EXPECT_TRUE(content->hudMessage.showing);
    harness.runTicks(100);
    EXPECT_TRUE(content->hudMessage.showing);

    // Once: the engine made anew by a restart (two frames later) does not tell it again.
    requestEngineRestart("");
    harness.runFrames(5);
    VyContent* restarted = runningContent(game);
    ASSERT_NE(restarted, nullptr);
    ASSERT_NE(restarted->mainScene, nullptr);
    noHud = restarted->mainScene->scriptContext->findVariable(internString("#no_hud"));
    ASSERT_TRUE(noHud && noHud->value);
    noHud->value->setNumber(0.0f);
    harness.runTicks(10);
    EXPECT_TRUE(restarted->showsHud());
    EXPECT_EQ(restarted->messageShown, "");
    EXPECT_FALSE(restarted->hudMessage.showing);
}
