// The demo's players and their progress, played by clicks and keys: Play without a player asks
// for a name on the players page; the game runs in its own content and keeps the player's
// progress at scene changes; back on the main menu (through the paused menu), Continue arrives
// where that player left off with the bag as it was, and another player starts afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "compat/videokit/TheoraVideoManager.h"
#include "platform/graphics/KGraphic.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/engine/VyGame.h"
#include "source/core/engine/VySplash.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyVideo.h"
#include "source/game/VyContent.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/minigames/match3/VyScenesMatch3.h"
#include "source/minigames/untangle/VySceneUntangle.h"
#include "source/save/profiles/VyProfileList.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/DemoGameTest.h"
#include "tests/support/LogText.h"

namespace {

class DemoPlayers : public DemoGameTest {
protected:
    bool waitFor(const std::function<bool()>& done, int frames = 200) {
        runUntil(done, frames);
        return done();
    }
    // A click on an element's centre, then time for the script to answer.
    void press(VyScene* scene, const char* name) {
        ESceneElement* button = scene ? scene->findElementByText(name) : nullptr;
        ASSERT_NE(button, nullptr) << name;
        clickScene(button->transform.absX.payload.number, button->transform.absY.payload.number);
        runTicks(20);
    }
    static VyInventoryItem* item(VyContent* content, const char* name) {
        return content->inventory ? content->inventory->findItem(internString(name)) : nullptr;
    }
    // On the players page of the menu, a new player of that name, who then plays.
    void createPlayer(VyContent* menus, const char* name) {
        VyScene* menu = menus->findScene("main_menu");
        ASSERT_NE(menu, nullptr);
        press(menu, "button_profiles");
        typeText(name);
        runTicks(5);
        press(menu, "profiles_create");
        press(menu, "profiles_back");
    }
    // The crate's close-up on the quay gives the crowbar; the close-up is closed again.
    void takeCrowbar(VyContent* chapter) {
        VyScene* crate = chapter->findScene("harbour_zz_crate");
        ASSERT_NE(crate, nullptr);
        clickScene(298.0f, 620.0f);
        ASSERT_TRUE(waitFor([&] { return isMiniSceneOpen(chapter, crate); }));
        clickScene(560.0f, 400.0f);
        ASSERT_TRUE(waitFor([&] { return item(chapter, "crowbar")->isPicked(); }));
        runFrames(5);
        clickScene(916.0f, 198.0f);
        ASSERT_TRUE(waitFor([&] { return chapter->bottomLayer.isEmpty(); }));
    }
    // The paused menu's Main menu, from the game back to the menu's content.
    VyContent* toMainMenu(VyContent* chapter) {
        VyScene* hud = chapter->findScene("hud");
        VyScene* paused = chapter->findScene("paused_menu");
        if (!hud || !paused)
            return nullptr;
        press(hud, "hud_menu");
        if (!waitFor([&] { return isMiniSceneOpen(chapter, paused); }))
            return nullptr;
        press(paused, "paused_main_menu");
        return waitForContent("main", "main_menu");
    }
    // Ann plays: named on the players page (Play asks for a name first), takes the crowbar,
    // goes on to the lighthouse's foot and lights the keeper's lamp, then leaves for the main
    // menu.
    VyContent* annPlaysToTheLighthouse() {
        VyContent* menus = bootToMenu();
        VyScene* menu = menus ? menus->findScene("main_menu") : nullptr;
        EXPECT_NE(menu, nullptr);
        if (!menu)
            return nullptr;
        press(menu, "button_play");
        EXPECT_EQ(menus->findScene("main_menu"), menus->mainScene) << "no player: Play stays on the menu";
        EXPECT_TRUE(menu->findElementByText("KUIEdit_name")->visible) << "the players page asks for a name";
        press(menu, "profiles_back");
        createPlayer(menus, "Ann");
        EXPECT_EQ(menus->mainScene, menu) << "a player made from the players button stays on the menu";
        press(menu, "button_play");
        VyContent* chapter = waitForContent("chapter", "harbour");
        EXPECT_NE(chapter, nullptr) << logText();
        if (!chapter)
            return nullptr;
        takeCrowbar(chapter);
        VyScene* base = chapter->findScene("lighthouse_base");
        chapter->gotoScene(base, nullptr);
        EXPECT_NE(waitForContent("chapter", "lighthouse_base"), nullptr);
        runTicks(20);
        // Lit, the lamp's clip shows its frames (decoded on their own thread, waited for).
        ESceneElement* lamp = base->findElementByText("lamp");
        EXPECT_TRUE(lamp && lamp->video && lamp->video->clip);
        if (!lamp || !lamp->video || !lamp->video->clip)
            return nullptr;
        clickScene(640.0f, 344.0f);
        EXPECT_TRUE(waitFor([&] {
            lamp->video->clip->waitForPrecachedFrames();
            return lamp->video->frameNumber > 0.0f;
        }));
        EXPECT_FALSE(chapter->scriptError) << logText();
        return toMainMenu(chapter);
    }
};

TEST_F(DemoPlayers, ContinueArrivesWhereThePlayerLeftOffWithTheBagAsItWas) {
    VyContent* menus = annPlaysToTheLighthouse();
    ASSERT_NE(menus, nullptr);
    VyScene* menu = menus->findScene("main_menu");
    ASSERT_TRUE(menu->findElementByText("button_continue")->visible);
    press(menu, "button_continue");
    VyContent* chapter = waitForContent("chapter", "lighthouse_base");
    ASSERT_NE(chapter, nullptr) << logText();
    VyInventoryItem* crowbar = item(chapter, "crowbar");
    ASSERT_NE(crowbar, nullptr);
    EXPECT_TRUE(crowbar->isPicked());
    EXPECT_EQ(crowbar->getCount(), 1);
    EXPECT_FALSE(item(chapter, "key")->isPicked());
    EXPECT_FALSE(chapter->findScene("harbour_zz_crate")->findElementByText("crowbar")->visible)
        << "the crate keeps no second crowbar";
    EXPECT_FALSE(chapter->scriptError) << logText();
}

TEST_F(DemoPlayers, ASecondPlayerStartsAfreshAndTheFirstKeepsHerProgress) {
    VyContent* menus = annPlaysToTheLighthouse();
    ASSERT_NE(menus, nullptr);
    createPlayer(menus, "Bo");
    VyScene* menu = menus->findScene("main_menu");
    press(menu, "button_play");
    VyContent* chapter = waitForContent("chapter", "harbour");
    ASSERT_NE(chapter, nullptr) << logText();
    EXPECT_FALSE(item(chapter, "crowbar")->isPicked());
    EXPECT_TRUE(chapter->findScene("harbour_zz_crate")->findElementByText("crowbar")->visible);

    // Back on the menu, Ann is chosen again and continues at the lighthouse with her crowbar.
    menus = toMainMenu(chapter);
    ASSERT_NE(menus, nullptr);
    menu = menus->findScene("main_menu");
    press(menu, "button_profiles");
    press(menu, "profile_slot_01");
    press(menu, "profiles_back");
    press(menu, "button_continue");
    chapter = waitForContent("chapter", "lighthouse_base");
    ASSERT_NE(chapter, nullptr) << logText();
    EXPECT_TRUE(item(chapter, "crowbar")->isPicked());
    EXPECT_FALSE(chapter->scriptError) << logText();
}

// Play with no player asks for a name, and the player made there goes straight into the game
// (one made on the page the players button opens stays on the menu: see Ann's start above).
TEST_F(DemoPlayers, APlayerNamedAfterPlayGoesStraightIntoTheGame) {
    VyContent* menus = bootToMenu();
    ASSERT_NE(menus, nullptr);
    VyScene* menu = menus->findScene("main_menu");
    press(menu, "button_play");
    ASSERT_TRUE(menu->findElementByText("KUIEdit_name")->visible) << "the players page asks for a name";
    typeText("Eve");
    runTicks(5);
    press(menu, "profiles_create");
    VyContent* chapter = waitForContent("chapter", "harbour");
    ASSERT_NE(chapter, nullptr) << logText();
    ASSERT_NE(chapter->profiles->current(), nullptr);
    EXPECT_STREQ(chapter->profiles->current()->nameText(), "Eve");
    EXPECT_FALSE(chapter->scriptError) << logText();
}

// A new game opens with the story, told in the game's own picture and words: the harbour light
// gone dark with a storm coming, the old keeper, and the player his apprentice, three lines that
// fade in one after the other; the harbour follows by itself.
TEST_F(DemoPlayers, ANewGameOpensWithTheStoryAndGoesOnToTheHarbour) {
    VyContent* menus = bootToMenu();
    ASSERT_NE(menus, nullptr);
    VyScene* menu = menus->findScene("main_menu");
    createPlayer(menus, "Cy");
    press(menu, "button_play");
    VyContent* chapter = waitForContent("chapter", "intro");
    ASSERT_NE(chapter, nullptr) << logText();
    VyScene* intro = chapter->mainScene;
    const char* lines[] = {"intro_line_1", "intro_line_2", "intro_line_3"};
    ESceneElement* first = intro->findElementByText(lines[0]);
    ESceneElement* last = intro->findElementByText(lines[2]);
    ASSERT_TRUE(first && last);
    EXPECT_TRUE(first->visible);
    EXPECT_FALSE(last->visible) << "the lines come one after the other";
    runTicks(450);
    for (const char* key : lines) {
        SCOPED_TRACE(key);
        ESceneElement* line = intro->findElementByText(key);
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->visible);
        EXPECT_EQ(line->textKeyValue.payload.text, internString(key));
    }
    EXPECT_EQ(waitForContent("chapter", "harbour"), chapter);
    EXPECT_FALSE(chapter->scriptError) << logText();
}

// Play for a player whose game is under way asks first: Back keeps the menu, Continue goes back
// to where she left off, New game starts again in the harbour with an empty bag and the keeper's
// lamp unlit.
TEST_F(DemoPlayers, PlayAsksAPlayerWithAGameUnderWayWhetherToContinueOrStartAnew) {
    VyContent* menus = annPlaysToTheLighthouse();
    ASSERT_NE(menus, nullptr);
    VyScene* menu = menus->findScene("main_menu");
    press(menu, "button_play");
    EXPECT_EQ(menus->mainScene, menu) << "Play asks before it starts anything";
    ASSERT_TRUE(menu->findElementByText("new_game_start")->visible);
    EXPECT_FALSE(menu->findElementByText("button_play")->visible);
    press(menu, "new_game_back");
    EXPECT_FALSE(menu->findElementByText("new_game_start")->visible);
    ASSERT_TRUE(menu->findElementByText("button_play")->visible);

    press(menu, "button_play");
    press(menu, "new_game_continue");
    VyContent* chapter = waitForContent("chapter", "lighthouse_base");
    ASSERT_NE(chapter, nullptr) << logText();
    EXPECT_TRUE(item(chapter, "crowbar")->isPicked());

    menus = toMainMenu(chapter);
    ASSERT_NE(menus, nullptr);
    menu = menus->findScene("main_menu");
    press(menu, "button_play");
    press(menu, "new_game_start");
    chapter = waitForContent("chapter", "harbour");
    ASSERT_NE(chapter, nullptr) << logText();
    EXPECT_FALSE(item(chapter, "crowbar")->isPicked());
    EXPECT_TRUE(chapter->findScene("harbour_zz_crate")->findElementByText("crowbar")->visible);
    VyScene* base = chapter->findScene("lighthouse_base");
    chapter->gotoScene(base, nullptr);
    ASSERT_NE(waitForContent("chapter", "lighthouse_base"), nullptr);
    runTicks(20);
    ESceneElement* lamp = base->findElementByText("lamp");
    ASSERT_TRUE(lamp && lamp->video);
    EXPECT_FALSE(lamp->video->started);
    EXPECT_FALSE(lamp->video->picture && lamp->video->picture->getWidth() > 0.0f)
        << "the lamp shows a frame of its flicker";
    EXPECT_FALSE(chapter->scriptError) << logText();
}

// The game ended and started again: the menu comes up with the player who played last.
TEST_F(DemoPlayers, AtTheNextStartThePlayerWhoPlayedLastIsSelectedAndContinues) {
    VyContent* menus = annPlaysToTheLighthouse();
    ASSERT_NE(menus, nullptr);
    createPlayer(menus, "Bo");
    VyScene* menu = menus->findScene("main_menu");
    press(menu, "button_profiles");
    press(menu, "profile_slot_01");
    press(menu, "profiles_back");
    resetProcessState();

    // From the first frame of the menu's fade-in on, the column names her and offers Continue.
    VyGame* game = boot();
    ASSERT_NE(game, nullptr);
    VySplash::setPrimaryButtonSource([] { return true; });
    runUntil([&] { return game->getSplash() == nullptr; }, 2000);
    VySplash::setPrimaryButtonSource(nullptr);
    menus = game->engine() ? game->engine()->currentContent : nullptr;
    ASSERT_NE(menus, nullptr);
    menu = menus->findScene("main_menu");
    ASSERT_NE(menu, nullptr);
    runUntil([&] { return menus->mainScene == menu; }, 300);
    ASSERT_EQ(menus->mainScene, menu);
    runFrames(1);
    EXPECT_NE(menus->transitionState, 0) << "still fading in";
    ESceneElement* name = menu->findElementByText("player_name");
    ASSERT_NE(name, nullptr);
    ASSERT_EQ(name->textValue.type, vtText) << "a player is selected";
    EXPECT_STREQ(name->textValue.payload.text, "Ann");
    EXPECT_TRUE(menu->findElementByText("button_continue")->visible);
    runUntil([&] { return menus->transitionState == 0; }, 300);
    press(menu, "button_continue");
    VyContent* chapter = waitForContent("chapter", "lighthouse_base");
    ASSERT_NE(chapter, nullptr) << logText();
    EXPECT_TRUE(item(chapter, "crowbar")->isPicked());
}

// Bob, who plays, is deleted: Ann plays in his place, and she is still the one who plays at the
// next start, with her game to continue.
TEST_F(DemoPlayers, AfterThePlayerWhoPlaysIsDeletedTheOneInHisPlacePlaysAtTheNextStart) {
    VyContent* menus = bootToMenu();
    ASSERT_NE(menus, nullptr);
    VyScene* menu = menus->findScene("main_menu");
    press(menu, "button_play");
    typeText("Ann");
    runTicks(5);
    press(menu, "profiles_create");
    VyContent* chapter = waitForContent("chapter", "harbour");
    ASSERT_NE(chapter, nullptr) << logText();
    menus = toMainMenu(chapter);
    ASSERT_NE(menus, nullptr);
    createPlayer(menus, "Bob");
    menu = menus->findScene("main_menu");
    ESceneElement* name = menu->findElementByText("player_name");
    ASSERT_TRUE(name && name->textValue.type == vtText);
    ASSERT_STREQ(name->textValue.payload.text, "Bob");

    press(menu, "button_profiles");
    press(menu, "profiles_delete");
    press(menu, "delete_yes");
    press(menu, "profiles_back");
    ASSERT_EQ(name->textValue.type, vtText);
    EXPECT_STREQ(name->textValue.payload.text, "Ann");
    EXPECT_TRUE(menu->findElementByText("button_continue")->visible);
    EXPECT_FALSE(menus->scriptError) << logText();
    resetProcessState();

    menus = bootToMenu();
    ASSERT_NE(menus, nullptr);
    menu = menus->findScene("main_menu");
    ASSERT_TRUE(waitFor([&] { return menus->mainScene == menu && menus->transitionState == 0; }, 300));
    name = menu->findElementByText("player_name");
    ASSERT_EQ(name->textValue.type, vtText);
    EXPECT_STREQ(name->textValue.payload.text, "Ann");
    ASSERT_TRUE(menu->findElementByText("button_continue")->visible);
    press(menu, "button_continue");
    chapter = waitForContent("chapter", "harbour");
    ASSERT_NE(chapter, nullptr) << logText();
    ASSERT_NE(chapter->profiles->current(), nullptr);
    EXPECT_STREQ(chapter->profiles->current()->nameText(), "Ann");
}

// The game ended in the middle of a scene without the menu (the window closed, as a desktop
// closes it at log-out): at the next start Continue brings back what she did there.
TEST_F(DemoPlayers, ClosingTheWindowMidSceneKeepsWhatThePlayerDidThere) {
    VyContent* menus = bootToMenu();
    ASSERT_NE(menus, nullptr);
    createPlayer(menus, "Ann");
    press(menus->findScene("main_menu"), "button_play");
    VyContent* chapter = waitForContent("chapter", "harbour");
    ASSERT_NE(chapter, nullptr) << logText();
    takeCrowbar(chapter);
    ASSERT_TRUE(item(chapter, "crowbar")->isPicked());
    requestClose();
    runToEnd(100);
    ASSERT_FALSE(isRunning());
    resetProcessState();

    menus = bootToMenu();
    ASSERT_NE(menus, nullptr);
    VyScene* menu = menus->findScene("main_menu");
    ASSERT_TRUE(waitFor([&] { return menus->mainScene == menu && menus->transitionState == 0; }, 300));
    ASSERT_TRUE(menu->findElementByText("button_continue")->visible);
    press(menu, "button_continue");
    chapter = waitForContent("chapter", "harbour");
    ASSERT_NE(chapter, nullptr) << logText();
    EXPECT_TRUE(item(chapter, "crowbar")->isPicked());
    EXPECT_FALSE(chapter->findScene("harbour_zz_crate")->findElementByText("crowbar")->visible);
    EXPECT_FALSE(chapter->scriptError) << logText();
}

// The keeper's lamp she lit stays lit: the window closed at the lighthouse's foot, Continue at the
// next start finds the lamp flickering there; held still by a click before the next close, it
// comes back held, showing a frame of its flicker but not running on.
TEST_F(DemoPlayers, TheLampSheLitIsStillLitAfterCloseAndContinue) {
    VyContent* menus = annPlaysToTheLighthouse();
    ASSERT_NE(menus, nullptr);
    press(menus->findScene("main_menu"), "button_continue");
    VyContent* chapter = waitForContent("chapter", "lighthouse_base");
    ASSERT_NE(chapter, nullptr) << logText();
    auto closeAndContinue = [&]() -> ESceneElement* {
        requestClose();
        runToEnd(100);
        EXPECT_FALSE(isRunning());
        resetProcessState();
        VyContent* restarted = bootToMenu();
        if (!restarted)
            return nullptr;
        VyScene* menu = restarted->findScene("main_menu");
        waitFor([&] { return restarted->mainScene == menu && restarted->transitionState == 0; }, 300);
        press(menu, "button_continue");
        chapter = waitForContent("chapter", "lighthouse_base");
        if (!chapter)
            return nullptr;
        runTicks(30);
        return chapter->findScene("lighthouse_base")->findElementByText("lamp");
    };
    ESceneElement* lamp = closeAndContinue();
    ASSERT_TRUE(lamp && lamp->video && lamp->video->clip) << logText();
    EXPECT_TRUE(lamp->video->started) << "the lamp is unlit again";
    EXPECT_TRUE(waitFor([&] {
        lamp->video->clip->waitForPrecachedFrames();
        return lamp->video->frameNumber > 0.0f;
    })) << "the lamp's flicker does not run";

    // Held: a click stops the flicker where it is.
    clickScene(640.0f, 344.0f);
    runTicks(20);
    lamp = closeAndContinue();
    ASSERT_TRUE(lamp && lamp->video && lamp->video->clip) << logText();
    EXPECT_TRUE(waitFor([&] { return lamp->video->picture && lamp->video->picture->getWidth() > 0.0f; }, 60))
        << "the held lamp is unlit again";
    runTicks(30);
    const float held = lamp->video->frameNumber;
    runTicks(60);
    EXPECT_EQ(lamp->video->frameNumber, held) << "the held flicker runs on";
    EXPECT_FALSE(chapter->scriptError) << logText();
}

// Ann meets the cabinet's lock without its code, mends the lantern's works at the bench, takes the
// lantern and fits its frame; the lock is then the only work left at the lighthouse's foot, and
// its code is in the logbook on the quay: the hint is the way to the harbour. She leaves through
// the paused menu's Main menu; after Continue her bag is as she left it and the hints still lead
// there: from the lighthouse's foot the way to the harbour, and on the quay the logbook.
TEST_F(DemoPlayers, AfterContinueTheHintsStillLeadToTheLogbook) {
    VyContent* menus = bootToMenu();
    ASSERT_NE(menus, nullptr);
    createPlayer(menus, "Ann");
    press(menus->findScene("main_menu"), "button_play");
    content = waitForContent("chapter", "harbour");
    ASSERT_NE(content, nullptr) << logText();
    VyScene* base = content->findScene("lighthouse_base");
    ASSERT_NE(base, nullptr);
    content->gotoScene(base, nullptr);
    ASSERT_NE(waitForContent("chapter", "lighthouse_base"), nullptr);

    // The lock, met without the code and put away again.
    runFrames(2);
    clickScene(330.0f, 430.0f);
    ESceneElement* codeField = base->findElementByText("KUIEdit_code");
    ASSERT_TRUE(codeField && waitFor([&] { return codeField->visible; }));
    runFrames(2);
    clickScene(740.0f, 450.0f);
    ASSERT_TRUE(waitFor([&] { return !codeField->visible; }));
    // The works mended at the bench's end, and the lantern taken.
    runFrames(30);
    clickScene(945.0f, 505.0f);
    playWorkbench();
    if (HasFatalFailure())
        return;
    runFrames(30);
    clickScene(860.0f, 506.0f);
    ASSERT_TRUE(waitFor([&] { return item(content, "lantern")->isPicked(); }));
    // In the lantern's close-up the frame is fitted; the lens is still locked away.
    runFrames(30);
    clickScene(860.0f, 600.0f);
    VyScene* closeUp = content->findScene("lantern");
    ASSERT_TRUE(waitFor([&] { return isMiniSceneOpen(content, closeUp); }));
    carry(item(content, "frame"));
    clickScene(640.0f, 384.0f);
    ASSERT_TRUE(waitFor([&] { return item(content, "frame")->isUsed(); }));
    runFrames(5);
    clickScene(940.0f, 200.0f);
    ASSERT_TRUE(waitFor([&] { return content->bottomLayer.isEmpty(); }));
    runFrames(30);

    auto hudValue = [&](const char* name) -> EValue* {
        VyScriptVariable* variable = content->hudScene->scriptContext->findVariable(internString(name));
        return variable ? variable->value : nullptr;
    };
    auto hintedElement = [&]() -> const char* {
        runFrames(2);
        clickScene(1060.0f, 723.0f);
        runFrames(3);
        EValue* hinted = hudValue("#hint_element");
        return hinted && hinted->type == vtElement ? static_cast<ESceneElement*>(hinted->payload.pointer)->name
                                                   : "(none)";
    };
    EXPECT_STREQ(hintedElement(), "portal_harbour") << "before leaving";

    menus = toMainMenu(content);
    ASSERT_NE(menus, nullptr);
    press(menus->findScene("main_menu"), "button_continue");
    content = waitForContent("chapter", "lighthouse_base");
    ASSERT_NE(content, nullptr) << logText();
    // What she did since arriving at the lighthouse's foot is kept too.
    EXPECT_TRUE(item(content, "lantern")->isPicked());
    EXPECT_TRUE(item(content, "frame")->isUsed());
    runFrames(30);
    EXPECT_STREQ(hintedElement(), "portal_harbour");
    EValue* shown = hudValue("#hint_shown");
    ASSERT_TRUE(shown && shown->type == vtNumber);
    EXPECT_EQ(shown->payload.number, 2.0f);

    VyScene* harbour = content->findScene("harbour");
    content->gotoScene(harbour, nullptr);
    ASSERT_NE(waitForContent("chapter", "harbour"), nullptr);
    runFrames(30);
    EXPECT_STREQ(hintedElement(), "logbook");
    EXPECT_FALSE(content->scriptError) << logText();
}

// The end of the game and Continue after it. The mended lantern is set on its mount and lit (the
// works and the ropes taken as done, the lantern's parts as fitted), the closing scene follows,
// a click rolls the credits and a click ends them on the main menu. Continue then does not play
// the closing scene again: it leads to the quay, where the lighthouse now shines, its light
// turning behind the lantern glass and its beam cutting the fog, and the player walks on from
// there. Play asks whether to visit the finished voyage again.
TEST_F(DemoPlayers, AfterTheEndContinueLeadsToTheQuayUnderTheLitLighthouse) {
    VyContent* menus = bootToMenu();
    ASSERT_NE(menus, nullptr);
    createPlayer(menus, "Ann");
    press(menus->findScene("main_menu"), "button_play");
    content = waitForContent("chapter", "harbour");
    ASSERT_NE(content, nullptr) << logText();
    VyScene* harbour = content->findScene("harbour");
    ASSERT_NE(harbour, nullptr);
    ESceneElement* light = harbour->findElementByText("lamp_light");
    ASSERT_NE(light, nullptr);
    EXPECT_FALSE(light->visible) << "the lighthouse is dark before the lantern is lit";

    for (const char* done : {"##lamp_mechanism_repaired", "##hoist_ropes_free"})
        content->rootScene->scriptContext->findOrCreateVariable(internString(done))->value->setNumber(1.0f);
    item(content, "lantern")->picked(1, 0);
    for (const char* part : {"frame", "lens"}) {
        item(content, part)->picked(1, 0);
        item(content, part)->useUp();
    }
    VyScene* lanternRoom = content->findScene("lantern_room");
    content->gotoScene(lanternRoom, nullptr);
    ASSERT_NE(waitForContent("chapter", "lantern_room"), nullptr);
    runFrames(10);
    carry(item(content, "lantern"));
    clickScene(640.0f, 420.0f);
    ASSERT_NE(waitForContent("chapter", "finale", 1200), nullptr) << logText();
    runFrames(30);
    clickScene(640.0f, 500.0f);
    menus = waitForContent("main", "credits");
    ASSERT_NE(menus, nullptr) << logText();
    runFrames(30);
    clickScene(640.0f, 500.0f);
    menus = waitForContent("main", "main_menu");
    ASSERT_NE(menus, nullptr) << logText();

    VyScene* menu = menus->findScene("main_menu");
    // Play asks whether to visit the finished voyage again, not whether to go on with it.
    press(menu, "button_play");
    const ESceneElement* question = menu->findElementByText("new_game_question");
    ASSERT_TRUE(question && question->visible);
    ASSERT_EQ(question->textKeyValue.type, vtText);
    EXPECT_STREQ(question->textKeyValue.payload.text, "menu_new_game_question_finished");
    press(menu, "new_game_back");
    ASSERT_TRUE(menu->findElementByText("button_continue")->visible);
    press(menu, "button_continue");
    content = waitForContent("chapter", "harbour", 600);
    ASSERT_NE(content, nullptr) << "Continue does not lead to the quay: " << logText();
    harbour = content->findScene("harbour");
    runTicks(100);
    EXPECT_NE(content->mainScene, content->findScene("finale")) << "the closing scene plays again";
    // The light turns behind the lantern glass, bright there; the beam shines through the fog.
    light = harbour->findElementByText("lamp_light");
    ASSERT_TRUE(light && light->visible);
    EXPECT_FALSE(light->effects.isEmpty());
    const std::uint32_t glass = sceneAt(nextFrame(), 958.0f, 169.0f);
    EXPECT_GT(std::max({CapturedFrame::channel(glass, 0), CapturedFrame::channel(glass, 1),
                        CapturedFrame::channel(glass, 2)}),
              150)
        << std::hex << glass;
    ESceneElement* fog = harbour->findElementByText("fog_bank");
    ASSERT_NE(fog, nullptr);
    EXPECT_FALSE(fog->effects.isEmpty()) << "the beam cuts no shape from the fog";
    EXPECT_FALSE(content->scriptError) << logText();
}

// The minigames up the lighthouse's stair after Continue: their scripts set them up at the start
// of a game, before the saved game is read into it, and what a save holds must not undo that.
// Ann moves a peg of the hoist's ropes, looks into the lantern's works and leaves from there
// through the menu; Continue brings her back into the works, whose tray is set up and filled;
// the ropes are as she left them; and after a second Continue, at the lighthouse's foot, the
// works set up again when she climbs to them.
TEST_F(DemoPlayers, AfterContinueTheWorksAndTheRopesSetUp) {
    VyContent* menus = bootToMenu();
    ASSERT_NE(menus, nullptr);
    createPlayer(menus, "Ann");
    press(menus->findScene("main_menu"), "button_play");
    VyContent* chapter = waitForContent("chapter", "harbour");
    ASSERT_NE(chapter, nullptr) << logText();
    auto climb = [&](const char* name) -> VyScene* {
        VyScene* scene = chapter->findScene(name);
        if (!scene)
            return nullptr;
        chapter->gotoScene(scene, nullptr);
        if (!waitForContent("chapter", name, 600))
            return nullptr;
        runFrames(5);
        return scene;
    };
    // The tray set up, every socket filled, the count beside it at 0.
    auto expectTraySetUp = [&](VyScene* scene) {
        auto* works = dynamic_cast<VyScenesMatch3*>(scene);
        ASSERT_NE(works, nullptr);
        waitFor([&] { return works->configured; }, 30);
        ASSERT_TRUE(works->configured) << logText();
        EXPECT_EQ(works->kinds.size(), 17u);
        runFrames(60);
        int filled = 0;
        for (const VyScenesMatch3::Cell& cell : works->cells)
            filled += cell.hasFigure && cell.figure ? 1 : 0;
        EXPECT_EQ(filled, 64);
        ESceneElement* count = works->findElementByText("progress_count");
        ASSERT_TRUE(count && count->textValue.type == vtText && count->textValue.payload.text);
        EXPECT_STREQ(count->textValue.payload.text, "0/150");
    };

    ASSERT_NE(climb("lighthouse_base"), nullptr);
    auto* ropes = dynamic_cast<VySceneUntangle*>(climb("mg_untangle"));
    ASSERT_NE(ropes, nullptr);
    dragScene(860, 330, 480, 600);  // peg 4 to the lower left
    runFrames(5);
    ESceneElement* peg = ropes->findElementByText("untangle_pin_4");
    ASSERT_NE(peg, nullptr);
    const float pegX = peg->xValue.payload.number, pegY = peg->yValue.payload.number;
    ASSERT_NEAR(pegX, 480.0f, 2.0f);
    ASSERT_NE(climb("lighthouse_base"), nullptr);
    VyScene* works = climb("match3_lamp");
    ASSERT_NE(works, nullptr);
    expectTraySetUp(works);

    menus = toMainMenu(chapter);
    ASSERT_NE(menus, nullptr);
    press(menus->findScene("main_menu"), "button_continue");
    chapter = waitForContent("chapter", "match3_lamp");
    ASSERT_NE(chapter, nullptr) << logText();
    {
        SCOPED_TRACE("arrived in the works");
        expectTraySetUp(chapter->findScene("match3_lamp"));
    }
    ASSERT_NE(climb("lighthouse_base"), nullptr);
    ropes = dynamic_cast<VySceneUntangle*>(climb("mg_untangle"));
    ASSERT_NE(ropes, nullptr);
    EXPECT_TRUE(ropes->active);
    EXPECT_EQ(ropes->pins.count(), 5);
    EXPECT_EQ(ropes->strings.count(), 5) << "the ropes are tied once";
    peg = ropes->findElementByText("untangle_pin_4");
    ASSERT_NE(peg, nullptr);
    EXPECT_NEAR(peg->xValue.payload.number, pegX, 1.0f);
    EXPECT_NEAR(peg->yValue.payload.number, pegY, 1.0f);
    ASSERT_NE(climb("lighthouse_base"), nullptr);

    menus = toMainMenu(chapter);
    ASSERT_NE(menus, nullptr);
    press(menus->findScene("main_menu"), "button_continue");
    chapter = waitForContent("chapter", "lighthouse_base");
    ASSERT_NE(chapter, nullptr) << logText();
    works = climb("match3_lamp");
    ASSERT_NE(works, nullptr);
    {
        SCOPED_TRACE("climbed to the works");
        expectTraySetUp(works);
    }
    EXPECT_FALSE(chapter->scriptError) << logText();
}

}  // namespace
