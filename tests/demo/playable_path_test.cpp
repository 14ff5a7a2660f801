// The demo played from the harbour to the lit lantern by clicks: the crate's close-up grows out
// of the crate and gives the crowbar, the crowbar pries the boathouse hatch open, the boathouse's
// hidden-object rounds and riddle are played and its key opens the lighthouse door; at the
// lighthouse's foot the cabinet gives the lens and the empty lantern stands on the workbench; at
// the bench's end the lantern's frame lies open, and in the workbench's close-up the parts of its
// works are found and fitted, which gives the mended frame; the lantern's close-up takes the frame
// and the lens; up the stair the mended lantern is set on its mount and lit, and the closing
// scene follows with its music.
// Items are taken from the inventory bar as a player takes them: the pointer goes down to the
// bottom of the screen, the bar slides in, and a click on the item's slot puts it on the pointer.
#include <gtest/gtest.h>

#include <functional>

#include "compat/win32/Win32Input.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/game/hidden_object/VySceneIho.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/DemoGameTest.h"
#include "tests/support/LogText.h"

namespace {

class DemoPath : public DemoGameTest {
protected:
    void SetUp() override {
        DemoGameTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A new player, as a player meets the game: a name on the players page, then Play (the
        // story's opening runs on to the quay). The game is kept under that name, so Continue
        // finds it after the end.
        VyContent* menus = bootToMenu();
        ASSERT_NE(menus, nullptr);
        VyScene* menu = menus->findScene("main_menu");
        ASSERT_NE(menu, nullptr);
        press(menu, "button_profiles");
        typeText("Ann");
        runTicks(5);
        press(menu, "profiles_create");
        press(menu, "profiles_back");
        press(menu, "button_play");
        content = waitForContent("chapter", "harbour");
        ASSERT_NE(content, nullptr) << logText();
        ASSERT_NE(content->inventory, nullptr);
    }
    void press(VyScene* scene, const char* name) {
        ESceneElement* button = scene->findElementByText(name);
        ASSERT_NE(button, nullptr) << name;
        clickScene(button->transform.absX.payload.number, button->transform.absY.payload.number);
        runTicks(20);
    }

    ESceneElement* element(VyScene* scene, const char* name) { return scene->findElementByText(name); }
    // The same for what takes longer: a round of finds played out (about 1,500 ticks at most).
    bool longWaitFor(const std::function<bool()>& done) {
        runUntil(done, 1000);
        return done();
    }
    // Shown and not faded out by its own alpha track: what "show" reveals is seen.
    static bool drawn(const ESceneElement* shown) {
        return shown->visible && shown->aValue.type == vtNumber && shown->aValue.payload.number > 0.0f &&
               shown->alphaValue.type == vtNumber && shown->alphaValue.payload.number > 0.0f;
    }
    bool noMiniScene() { return content->bottomLayer.isEmpty() && content->topLayer.isEmpty(); }
    bool settledIn(VyScene* scene) { return content->mainScene == scene && content->transitionState == 0; }
    float sceneNumber(VyScene* scene, const char* name) {
        VyScriptVariable* variable = scene->scriptContext->findVariable(internString(name));
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : -999.0f;
    }
};

TEST_F(DemoPath, FromTheHarbourToTheLitLantern) {
    VyScene* harbour = content->findScene("harbour");
    VyScene* crate = content->findScene("harbour_zz_crate");
    VyScene* base = content->findScene("lighthouse_base");
    VyScene* lanternCloseUp = content->findScene("lantern");
    VyScene* lanternRoom = content->findScene("lantern_room");
    VyScene* finale = content->findScene("finale");
    auto* boathouse = dynamic_cast<VySceneHo*>(content->findScene("harbour_ho_boathouse"));
    auto* bench = dynamic_cast<VySceneIho*>(content->findScene("lighthouse_base_iho_workbench"));
    ASSERT_TRUE(harbour && crate && base && lanternCloseUp && lanternRoom && finale && boathouse && bench);
    ASSERT_TRUE(crate->isZoomZone);
    ASSERT_TRUE(finale->isCutscene);

    // The crate's close-up grows out of the crate: small and near the crate at first.
    ESceneElement* crateSpot = element(harbour, "zz_crate");
    ASSERT_NE(crateSpot, nullptr);
    clickScene(298.0f, 620.0f);
    ASSERT_TRUE(waitFor([&] { return !content->bottomLayer.isEmpty(); }));
    EMiniSceneInfo* record = content->bottomLayer[0];
    EXPECT_EQ(record->scene, crate);
    EXPECT_EQ(record->sourceElement, crateSpot);
    runFrames(3);
    ASSERT_NE(crate->camera, nullptr);
    EXPECT_LT(crate->camera->zoom, 0.95f);
    EXPECT_GT(record->progress, 0.0f);
    ASSERT_TRUE(waitFor([&] { return isMiniSceneOpen(content, crate); }));
    EXPECT_FLOAT_EQ(crate->camera->zoom, 1.0f);
    EXPECT_EQ(content->activeScene, crate);
    {
        // The crate's inside (#6b4a31) fills the middle of the screen.
        const std::uint32_t pixel = sceneAt(nextFrame(), 640.0f, 300.0f);
        EXPECT_NEAR(CapturedFrame::channel(pixel, 0), 0x6b, 6);
        EXPECT_NEAR(CapturedFrame::channel(pixel, 1), 0x4a, 6);
        EXPECT_NEAR(CapturedFrame::channel(pixel, 2), 0x31, 6);
    }

    // The crowbar is picked and lands in the inventory.
    VyInventoryItem* crowbar = item("crowbar");
    ASSERT_FALSE(crowbar->isPicked());
    clickScene(560.0f, 400.0f);
    ASSERT_TRUE(waitFor([&] { return crowbar->isPicked(); }));
    EXPECT_EQ(crowbar->getCount(), 1);
    EXPECT_FALSE(element(crate, "crowbar")->visible);
    runFrames(5);
    clickScene(916.0f, 198.0f);
    ASSERT_TRUE(waitFor([&] { return noMiniScene(); }));
    EXPECT_EQ(content->activeScene, harbour);

    // The locked door does not open yet.
    runFrames(2);
    clickScene(958.0f, 427.0f);
    runFrames(20);
    EXPECT_EQ(content->gotoTarget, nullptr);
    EXPECT_EQ(content->mainScene, harbour);

    // The crowbar pries the hatch open; the way into the boathouse lies behind it.
    carry(crowbar);
    clickScene(200.0f, 562.0f);
    ASSERT_TRUE(waitFor([&] { return crowbar->isUsed(); }));
    EXPECT_FALSE(element(harbour, "hatch")->visible);
    EXPECT_TRUE(drawn(element(harbour, "hatch_open")));
    EXPECT_FALSE(element(harbour, "key")->visible);
    EXPECT_EQ(content->interaction.carriedItem, nullptr);
    VyInventoryItem* key = item("key");
    EXPECT_FALSE(key->isPicked());

    // In the boathouse two rounds of four things are found by clicks, then the riddle's answer,
    // the key; the game ends and the harbour gives the key, which flies into the bar.
    // The same spot as the hatch: a pause first, or the click is a double click.
    runFrames(60);
    clickScene(200.0f, 562.0f);
    ASSERT_TRUE(waitFor([&] { return settledIn(boathouse); }));
    ASSERT_TRUE(boathouse->started);
    const struct {
        const char* name;
        float x, y;
    } rounds[2][4] = {
        {{"ho_net", 300, 125}, {"ho_oar", 722, 518}, {"ho_compass", 1068, 318}, {"ho_anchor", 1046, 560}},
        {{"ho_bucket", 246, 578}, {"ho_bell", 810, 118}, {"ho_boot", 950, 615}, {"ho_flag", 404, 222}},
    };
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round + 1);
        ASSERT_TRUE(
            longWaitFor([&] { return boathouse->currentIteration == round + 1 && !boathouse->objects.isEmpty(); }));
        ASSERT_EQ(boathouse->objects.count(), 4);
        EXPECT_EQ(boathouse->findObject("ho_key"), nullptr);
        for (const auto& thing : rounds[round]) {
            VySceneHOItem* object = boathouse->findObject(thing.name);
            ASSERT_NE(object, nullptr) << thing.name;
            runFrames(3);
            clickScene(thing.x, thing.y);
            ASSERT_TRUE(waitFor([&] { return object->lastFoundIndex == 1; })) << thing.name;
        }
    }
    ASSERT_TRUE(longWaitFor([&] { return boathouse->riddleStarted; }));
    ASSERT_EQ(boathouse->objects.count(), 1);
    EXPECT_STREQ(boathouse->objects[0]->name, "ho_key");
    EXPECT_FALSE(boathouse->finished);
    runFrames(3);
    clickScene(246.0f, 416.0f);
    ASSERT_TRUE(longWaitFor([&] { return boathouse->finished; }));
    ASSERT_TRUE(longWaitFor([&] { return settledIn(harbour); }));
    ASSERT_TRUE(waitFor([&] { return key->isPicked(); }));
    EXPECT_FALSE(element(harbour, "ho_boathouse")->visible);

    // The key opens the door, and the door leads to the lighthouse's foot.
    runFrames(2);
    carry(key);
    clickScene(958.0f, 427.0f);
    ASSERT_TRUE(waitFor([&] { return key->isUsed(); }));
    EXPECT_EQ(sceneNumber(harbour, "#door_open"), 1.0f);
    // Open, the door offers the way in.
    pointTo(958.0f, 427.0f);
    runTicks(30);
    runFrames(2);
    EXPECT_EQ(content->pointer.shape, 6);
    // A second click at the same spot soon after the first is a double click: a pause first.
    runFrames(60);
    clickScene(958.0f, 427.0f);
    ASSERT_TRUE(waitFor([&] { return settledIn(base); }));

    // The cabinet is locked: its lock takes the code from the logbook, typed, and Return opens
    // it; then the cabinet opens on the lens; lens, frame and lantern are picked.
    clickScene(330.0f, 430.0f);
    ESceneElement* codeField = element(base, "KUIEdit_code");
    ASSERT_NE(codeField, nullptr);
    ASSERT_TRUE(waitFor([&] { return codeField->visible && base->findFocusedEditElement() == codeField; }));
    EXPECT_FALSE(element(base, "lens")->visible);
    typeText("1847");
    pressKey(VK_RETURN);
    ASSERT_TRUE(waitFor([&] { return !codeField->visible; }));
    EXPECT_FALSE(element(base, "lens")->visible);
    runFrames(60);
    clickScene(330.0f, 430.0f);
    ASSERT_TRUE(waitFor([&] { return element(base, "lens")->visible; }));
    EXPECT_TRUE(drawn(element(base, "lens")) && drawn(element(base, "cabinet_open")));
    VyInventoryItem* lens = item("lens");
    VyInventoryItem* frame = item("frame");
    VyInventoryItem* lantern = item("lantern");
    runFrames(2);
    clickScene(330.0f, 400.0f);
    ASSERT_TRUE(waitFor([&] { return lens->isPicked(); }));
    runFrames(2);
    clickScene(860.0f, 500.0f);
    ASSERT_TRUE(waitFor([&] { return lantern->isPicked(); }));

    // Beside the lantern the frame lies open, its works in pieces: at the workbench close up the
    // gear's two halves, the spring and the lens clip are found, each taken from the bar and
    // fitted; back at the foot of the lighthouse the mended frame flies into the bar.
    runFrames(2);
    clickScene(945.0f, 505.0f);
    ASSERT_TRUE(waitFor([&] { return settledIn(bench); }));
    playWorkbench();
    if (HasFatalFailure())
        return;

    // At the workbench the lantern's close-up opens; frame, then lens are fitted there.
    runFrames(2);
    clickScene(860.0f, 600.0f);
    ASSERT_TRUE(waitFor([&] { return isMiniSceneOpen(content, lanternCloseUp); }));
    carry(frame);
    clickScene(640.0f, 384.0f);
    ASSERT_TRUE(waitFor([&] { return frame->isUsed(); }));
    runFrames(60);
    carry(lens);
    clickScene(640.0f, 384.0f);
    ASSERT_TRUE(waitFor([&] { return lens->isUsed(); }));
    runFrames(2);
    clickScene(940.0f, 200.0f);
    ASSERT_TRUE(waitFor([&] { return noMiniScene(); }));

    // Up the stair too early: the mended lantern does not go on its mount while the works above
    // are broken, and the mount says so; the lantern goes back into the bag.
    runFrames(2);
    clickScene(190.0f, 560.0f);
    ASSERT_TRUE(waitFor([&] { return settledIn(lanternRoom); }));
    carry(lantern);
    clickScene(640.0f, 420.0f);
    runTicks(30);
    EXPECT_EQ(sceneNumber(lanternRoom, "#lit"), 0.0f);
    EXPECT_FALSE(lantern->isUsed());
    EXPECT_FALSE(element(lanternRoom, "lantern_lit")->visible);
    ASSERT_NE(content->messageText, nullptr);
    EXPECT_EQ(content->messageText->textKeyValue.payload.text, internString("msg_works_broken"));
    runFrames(60);
    clickScene(220.0f, 680.0f);
    ASSERT_TRUE(waitFor([&] { return settledIn(base); }));

    // Up the shaft the hoist's ropes are untangled, and the hoist leads back down by itself.
    runFrames(2);
    clickScene(190.0f, 290.0f);
    VyScene* ropes = content->findScene("mg_untangle");
    ASSERT_TRUE(waitFor([&] { return settledIn(ropes); }));
    runFrames(5);
    untangleRopes();
    ASSERT_TRUE(waitFor([&] { return settledIn(base); }, 400));

    // Up in the vault the works' puzzle is long: after a minute the skip mends them, and leads
    // back down.
    runFrames(2);
    clickScene(640.0f, 90.0f);
    VyScene* works = content->findScene("match3_lamp");
    ASSERT_TRUE(waitFor([&] { return settledIn(works); }));
    ESceneElement* skip = content->hudScene->findElementByText("skip_button");
    ASSERT_NE(skip, nullptr);
    runTicks(6100);
    ASSERT_TRUE(skip->visible);
    runFrames(2);
    clickScene(220.0f, 723.0f);
    ASSERT_TRUE(waitFor([&] { return settledIn(base); }));

    // Up the stair again, the lantern is set on its mount and lit; the closing scene follows with
    // its music.
    runFrames(2);
    clickScene(190.0f, 560.0f);
    ASSERT_TRUE(waitFor([&] { return settledIn(lanternRoom); }));
    carry(lantern);
    clickScene(640.0f, 420.0f);
    ASSERT_TRUE(waitFor([&] { return sceneNumber(lanternRoom, "#lit") == 1.0f; }));
    EXPECT_TRUE(lantern->isUsed());
    EXPECT_TRUE(drawn(element(lanternRoom, "lantern_lit")));
    EXPECT_TRUE(element(lanternRoom, "glow")->visible);
    // The lighthouse shines again: the harbour shows it lit from now on.
    EXPECT_EQ(sceneNumber(content->rootScene, "##lantern_lit"), 1.0f);
    runUntil([&] { return settledIn(finale); }, 1200);
    ASSERT_TRUE(settledIn(finale));
    EXPECT_NE(content->currentMusic, nullptr);

    // After the credits, Continue leads back to the quay with all the work done: the hint says
    // so rather than sending the player to look around.
    runFrames(30);
    clickScene(640.0f, 500.0f);
    VyContent* menus = waitForContent("main", "credits");
    ASSERT_NE(menus, nullptr) << logText();
    runFrames(30);
    clickScene(640.0f, 500.0f);
    menus = waitForContent("main", "main_menu");
    ASSERT_NE(menus, nullptr) << logText();
    ESceneElement* onward = menus->findScene("main_menu")->findElementByText("button_continue");
    ASSERT_TRUE(onward && onward->visible);
    runFrames(30);
    press(menus->findScene("main_menu"), "button_continue");
    content = waitForContent("chapter", "harbour", 600);
    ASSERT_NE(content, nullptr) << logText();
    harbour = content->findScene("harbour");
    ASSERT_TRUE(waitFor([&] { return settledIn(harbour); }, 600));
    runFrames(30);
    clickScene(1060.0f, 723.0f);
    ASSERT_TRUE(waitFor([&] { return content->hudMessage.showing; })) << "the hint says nothing";
    ASSERT_NE(content->messageText, nullptr);
    ASSERT_EQ(content->messageText->textKeyValue.type, vtText);
    EXPECT_STREQ(content->messageText->textKeyValue.payload.text, "msg_hint_finished");
    EXPECT_FALSE(content->scriptError) << logText();
}

// The closing scene is the game's end, not a place to play: the HUD's buttons are not drawn over
// it, and a click on it rolls the credits (in the menus' content, again without the HUD), which
// end on the main menu.
TEST_F(DemoPath, TheFinaleShowsNoHudAndAClickRollsTheCredits) {
    VyScene* finale = content->findScene("finale");
    ASSERT_NE(finale, nullptr);
    // The hint button's bulb, as the HUD draws it over the harbour.
    runFrames(5);
    const float bulbX = 1060.0f, bulbY = 716.0f;
    const std::uint32_t bulb = sceneAt(nextFrame(), bulbX, bulbY);

    content->gotoScene(finale, nullptr);
    ASSERT_TRUE(waitFor([&] { return settledIn(finale); }, 600));
    runFrames(5);
    EXPECT_GT(colourDistance(sceneAt(nextFrame(), bulbX, bulbY), bulb), 100)
        << "the hint button is drawn over the finale";

    runFrames(30);
    clickScene(640.0f, 500.0f);
    VyContent* menus = waitForContent("main", "credits");
    ASSERT_NE(menus, nullptr) << logText();
    // The roll has no HUD over it either.
    runFrames(5);
    EXPECT_GT(colourDistance(sceneAt(nextFrame(), bulbX, bulbY), bulb), 100)
        << "the hint button is drawn over the credits";
    EXPECT_FALSE(menus->scriptError) << logText();
}

}  // namespace
