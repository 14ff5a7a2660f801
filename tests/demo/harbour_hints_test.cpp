// The hint button on the harbour's path: at every step it points at what to do next (the
// crate's close-up, the crowbar in it, the hatch with the crowbar in hand, the way into the
// boathouse behind the hatch, in the boathouse a thing still on the list, the door with the
// key), and once the door is open, the way into the lighthouse. The ring shows where the hint
// points.
#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <functional>

#include "compat/win32/Win32Input.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/DemoGameTest.h"
#include "tests/support/LogText.h"

namespace {

class HarbourHints : public DemoGameTest {
protected:
    void SetUp() override {
        DemoGameTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        content = bootToHarbour();
        ASSERT_NE(content, nullptr);
        harbour = content->findScene("harbour");
        ASSERT_NE(harbour, nullptr);
    }

    EValue* hud(const char* name) {
        VyScriptVariable* variable = content->hudScene->scriptContext->findVariable(internString(name));
        return variable ? variable->value : nullptr;
    }
    float hudNumber(const char* name) {
        EValue* value = hud(name);
        return value && value->type == vtNumber ? value->payload.number : -999.0f;
    }
    template <class T>
    T* hudPointer(const char* name, EValueType type) {
        EValue* value = hud(name);
        return value && value->type == type ? static_cast<T*>(value->payload.pointer) : nullptr;
    }
    // The player presses the hint button; the answer is there once the click is taken.
    void askHint() {
        runFrames(2);
        clickScene(1060.0f, 723.0f);
        runFrames(3);
    }
    // The hint names the element, and the ring lies over it.
    void expectHint(const char* name, float shown) {
        SCOPED_TRACE(name);
        EXPECT_EQ(hudNumber("#hint_shown"), shown);
        ESceneElement* hinted = hudPointer<ESceneElement>("#hint_element", vtElement);
        ASSERT_NE(hinted, nullptr);
        EXPECT_STREQ(hinted->name, name);
        ESceneElement* ring = content->hudScene->findElementByText("hint_ring");
        ASSERT_NE(ring, nullptr);
        EXPECT_TRUE(ring->visible);
        EXPECT_NEAR(ring->cxValue.payload.number, hudNumber("#hint_x"), 1.0f);
        EXPECT_NEAR(ring->cyValue.payload.number, hudNumber("#hint_y"), 1.0f);
    }
    // An open close-up with nothing left: the hint is a task of its close button, and the ring
    // lies over that button.
    void expectCloseHint(VyScene* closeUp, const char* button) {
        SCOPED_TRACE(button);
        EXPECT_EQ(hudNumber("#hint_shown"), 3.0f);
        VyScriptTask* task = hudPointer<VyScriptTask>("#hint_element", vtTask);
        ASSERT_NE(task, nullptr);
        ESceneElement* close = closeUp->findElementByText(button);
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(task->element, close);
        ESceneElement* ring = content->hudScene->findElementByText("hint_ring");
        ASSERT_NE(ring, nullptr);
        EXPECT_TRUE(ring->visible);
        EXPECT_NEAR(ring->cxValue.payload.number, close->cxValue.payload.number, 2.0f);
        EXPECT_NEAR(ring->cyValue.payload.number, close->cyValue.payload.number, 2.0f);
    }
    // The hint names an item of the bag: the bar comes up and a ring marks the item's slot.
    void expectSlotMarked(VyInventoryItem* named) {
        ESceneElement* ring = content->hudScene->findElementByText("slot_ring");
        ASSERT_NE(ring, nullptr);
        EXPECT_TRUE(ring->visible);
        EXPECT_NEAR(ring->cxValue.payload.number, named->xValue.payload.number, 1.0f);
        EXPECT_NEAR(ring->cyValue.payload.number, named->yValue.payload.number, 1.0f);
        auto* bar = dynamic_cast<VyInventoryBar*>(content->inventory);
        ASSERT_NE(bar, nullptr);
        EXPECT_NE(bar->state, VyInventoryBar::HIDDEN);
    }
    VyScene* harbour = nullptr;
};

}  // namespace

TEST_F(HarbourHints, TheHintButtonLeadsAlongTheHarbour) {
    VyScene* crate = content->findScene("harbour_zz_crate");
    VyScene* base = content->findScene("lighthouse_base");
    ASSERT_TRUE(crate && base);

    askHint();
    expectHint("zz_crate", 1.0f);

    // In the close-up, the crowbar.
    clickScene(298.0f, 620.0f);
    ASSERT_TRUE(waitFor(
        [&] { return content->activeScene == crate && content->bottomLayer[0]->state == EMiniSceneInfo::OPEN; }));
    askHint();
    expectHint("crowbar", 1.0f);
    VyInventoryItem* crowbar = item("crowbar");
    clickScene(560.0f, 400.0f);
    ASSERT_TRUE(waitFor([&] { return crowbar->isPicked(); }));
    // The crate is empty: the way out of its close-up.
    runFrames(60);
    askHint();
    expectCloseHint(crate, "close_crate");
    runFrames(5);
    clickScene(916.0f, 198.0f);
    ASSERT_TRUE(waitFor([&] { return content->bottomLayer.isEmpty(); }));

    // Back on the quay, the hatch, with the crowbar to use on it, marked on the bar.
    askHint();
    expectHint("hatch", 1.0f);
    EXPECT_EQ(hudPointer<VyInventoryItemBase>("#hint_element_item", vtInventoryItem), crowbar);
    expectSlotMarked(crowbar);
    carry(crowbar);
    clickScene(200.0f, 562.0f);
    ASSERT_TRUE(waitFor([&] { return crowbar->isUsed(); }));

    // Behind it, the way into the boathouse, not the door the key has still to open.
    auto* boathouse = dynamic_cast<VySceneHo*>(content->findScene("harbour_ho_boathouse"));
    ASSERT_NE(boathouse, nullptr);
    runFrames(60);
    askHint();
    expectHint("ho_boathouse", 1.0f);

    // The player looks in and comes back out before the end: the way in is still the hint.
    auto enterBoathouse = [&] {
        runFrames(60);
        clickScene(200.0f, 562.0f);
        return waitFor([&] { return content->mainScene == boathouse && content->transitionState == 0; });
    };
    ASSERT_TRUE(enterBoathouse());
    runFrames(60);
    clickScene(200.0f, 60.0f);
    ASSERT_TRUE(waitFor([&] { return content->mainScene == harbour && content->transitionState == 0; }));
    askHint();
    expectHint("ho_boathouse", 1.0f);

    // Inside, each hint names a thing still to find.
    ASSERT_TRUE(enterBoathouse());
    const struct {
        const char* name;
        float x, y;
    } things[] = {{"ho_net", 300, 125},     {"ho_oar", 722, 518},    {"ho_compass", 1068, 318},
                  {"ho_anchor", 1046, 560}, {"ho_bucket", 246, 578}, {"ho_bell", 810, 118},
                  {"ho_boot", 950, 615},    {"ho_flag", 404, 222},   {"ho_key", 246, 416}};
    for (const auto& thing : things) {
        SCOPED_TRACE(thing.name);
        ASSERT_TRUE(waitFor([&] { return boathouse->findObject(thing.name) != nullptr && !content->busy; }, 1000));
        askHint();
        ESceneElement* hinted = hudPointer<ESceneElement>("#hint_element", vtElement);
        ASSERT_NE(hinted, nullptr);
        EXPECT_NE(boathouse->findObject(hinted->name), nullptr) << hinted->name << " is not on the list";
        // The ring lies on the thing, wherever among the clutter it is.
        ESceneElement* ring = content->hudScene->findElementByText("hint_ring");
        ASSERT_NE(ring, nullptr);
        EXPECT_NEAR(ring->cxValue.payload.number, hinted->cxValue.payload.number, hinted->baseWidth / 2.0f);
        EXPECT_NEAR(ring->cyValue.payload.number, hinted->cyValue.payload.number, hinted->baseHeight / 2.0f);
        VySceneHOItem* object = boathouse->findObject(thing.name);
        runFrames(3);
        clickScene(thing.x, thing.y);
        ASSERT_TRUE(waitFor([&] { return object->lastFoundIndex == 1; }));
    }
    ASSERT_TRUE(waitFor([&] { return content->mainScene == harbour && content->transitionState == 0; }, 1000));

    // Back on the quay the key is in the bar; the door takes it. The boathouse, played, is no
    // work any more.
    VyInventoryItem* key = item("key");
    ASSERT_TRUE(waitFor([&] { return key->isPicked(); }));
    VyScriptTask* wayIn = harbour->scriptContext->findOrCreateTask(internString("ho_boathouse"));
    EXPECT_GE(wayIn->state, TASK_COMPLETED);
    askHint();
    // The door leads to another place: it is hinted as a way, found on the quay itself.
    expectHint("portal_lighthouse_base", 1.0f);
    carry(key);
    clickScene(958.0f, 427.0f);
    ASSERT_TRUE(waitFor([&] { return key->isUsed(); }));

    // Nothing is left on the quay: the hint is the way to the lighthouse's foot, where the
    // cabinet waits.
    runFrames(60);
    askHint();
    expectHint("portal_lighthouse_base", 2.0f);
    EXPECT_EQ(hudPointer<VyScene>("#hint_scene", vtScene), base);
    EXPECT_EQ(hudPointer<VyScene>("#hint_scene2", vtScene), base);
    EXPECT_FALSE(content->scriptError);
}

// The hoist's ropes offer a skip after a minute of play: the HUD's skip button shows, and a
// click on it frees the ropes and leads back to the lighthouse's foot.
TEST_F(HarbourHints, TheRingKeepsItsSizeWhenTheHintIsAskedAgainSoon) {
    // Three quick asks, each while the last ring still fades, then the fades run out: the ring is
    // back at its full size, and the next ask shows it whole.
    ESceneElement* ring = content->hudScene->findElementByText("hint_ring");
    ASSERT_NE(ring, nullptr);
    for (int i = 0; i < 3; i++) {
        askHint();
        runFrames(25);
    }
    runFrames(300);
    EXPECT_NEAR(ring->sxValue.payload.number, 1.0f, 1e-3f);
    EXPECT_NEAR(ring->syValue.payload.number, 1.0f, 1e-3f);
    askHint();
    expectHint("zz_crate", 1.0f);
}

TEST_F(HarbourHints, TheSkipButtonSkipsTheRopesAfterAMinute) {
    VyScene* ropes = content->findScene("mg_untangle");
    VyScene* base = content->findScene("lighthouse_base");
    ASSERT_TRUE(ropes && base);
    content->gotoScene(ropes, nullptr);
    ASSERT_TRUE(waitFor([&] { return content->mainScene == ropes && content->transitionState == 0; }));
    ESceneElement* skip = content->hudScene->findElementByText("skip_button");
    ASSERT_NE(skip, nullptr);
    EXPECT_FALSE(skip->visible);
    runTicks(3000);
    EXPECT_FALSE(skip->visible);
    runTicks(3100);
    ASSERT_TRUE(skip->visible);
    VyScriptVariable* enabled = ropes->scriptContext->findVariable(internString("#skip_enabled"));
    ASSERT_TRUE(enabled && enabled->value);
    EXPECT_EQ(enabled->value->payload.number, 1.0f);
    runFrames(2);
    clickScene(220.0f, 723.0f);
    ASSERT_TRUE(waitFor([&] { return content->mainScene == base && content->transitionState == 0; }));
    VyScriptVariable* free = ropes->scriptContext->findVariable(internString("#ropes_free"));
    ASSERT_TRUE(free && free->value);
    EXPECT_EQ(free->value->payload.number, 1.0f);
    EXPECT_FALSE(skip->visible);
    EXPECT_FALSE(content->scriptError);
}

// At the lighthouse's foot and above: the locked cabinet first, then the lens it gives; the
// lantern in the bag while a part is ready to fit in its close-up, and in the close-up the table
// with that part; once mended, the hoist's ropes and the works in the vault; then the stair up,
// and the mount the lantern goes on. Up the stair too early, the hint leads back down to the
// work left there.
TEST_F(HarbourHints, TheHintButtonLeadsThroughTheLighthouse) {
    VyScene* base = content->findScene("lighthouse_base");
    VyScene* closeUp = content->findScene("lantern");
    VyScene* room = content->findScene("lantern_room");
    ASSERT_TRUE(base && closeUp && room);
    auto settledIn = [&](VyScene* scene) {
        return waitFor([&] { return content->mainScene == scene && content->transitionState == 0; });
    };
    auto closeUpOpen = [&] {
        return waitFor([&] {
            for (EMiniSceneInfo* record : content->bottomLayer) {
                if (record && record->scene == closeUp && record->state == EMiniSceneInfo::OPEN)
                    return true;
            }
            return false;
        });
    };
    // The hint is an item of the bag, with nothing to point at on the screen.
    auto expectItemHint = [&](VyInventoryItem* expected) {
        EXPECT_EQ(hudNumber("#hint_shown"), 1.0f);
        EXPECT_EQ(hudPointer<ESceneElement>("#hint_element", vtElement), nullptr);
        EXPECT_EQ(hudPointer<VyInventoryItemBase>("#hint_element_item", vtInventoryItem), expected);
        expectSlotMarked(expected);
    };
    VyInventoryItem* lens = item("lens");
    VyInventoryItem* frame = item("frame");
    VyInventoryItem* lantern = item("lantern");

    content->gotoScene(base, nullptr);
    ASSERT_TRUE(settledIn(base));
    askHint();
    expectHint("cabinet", 1.0f);

    // Up the stair before anything is done: the way back down is the hint.
    clickScene(190.0f, 560.0f);
    ASSERT_TRUE(settledIn(room));
    askHint();
    expectHint("portal_lighthouse_base", 2.0f);
    EXPECT_EQ(hudPointer<VyScene>("#hint_scene", vtScene), base);
    runFrames(2);
    clickScene(220.0f, 680.0f);
    ASSERT_TRUE(settledIn(base));

    // The lock takes the code; the cabinet, open, gives the lens.
    runFrames(2);
    clickScene(330.0f, 430.0f);
    ESceneElement* codeField = base->findElementByText("KUIEdit_code");
    ASSERT_NE(codeField, nullptr);
    ASSERT_TRUE(waitFor([&] { return codeField->visible && base->findFocusedEditElement() == codeField; }));
    typeText("1847");
    pressKey(VK_RETURN);
    ASSERT_TRUE(waitFor([&] { return !codeField->visible; }));
    runFrames(60);
    askHint();
    expectHint("cabinet", 1.0f);
    clickScene(330.0f, 430.0f);
    ASSERT_TRUE(waitFor([&] { return base->findElementByText("lens")->visible; }));
    // Now the things lying about are the work, and the works in pieces on the bench: each hint
    // names one still there.
    bool benchPlayed = false;
    for (int left = 3; left > 0; left--) {
        runFrames(30);
        askHint();
        EXPECT_EQ(hudNumber("#hint_shown"), 1.0f);
        ESceneElement* hinted = hudPointer<ESceneElement>("#hint_element", vtElement);
        ASSERT_NE(hinted, nullptr);
        if (std::strcmp(hinted->name, "iho_workbench") == 0) {
            ASSERT_FALSE(benchPlayed);
            benchPlayed = true;
            clickScene(hinted->cxValue.payload.number, hinted->cyValue.payload.number);
            playWorkbench();
            if (HasFatalFailure())
                return;
            continue;
        }
        VyInventoryItem* thing = item(hinted->name);
        ASSERT_TRUE(thing == lens || thing == lantern) << hinted->name;
        EXPECT_FALSE(thing->isPicked());
        clickScene(hinted->cxValue.payload.number, hinted->cyValue.payload.number);
        ASSERT_TRUE(waitFor([&] { return thing->isPicked(); })) << hinted->name;
    }
    EXPECT_TRUE(benchPlayed);

    // Lens, frame and the empty lantern in the bag: the lantern's close-up has work.
    runFrames(30);
    askHint();
    expectItemHint(lantern);

    // In the close-up the table takes the frame, then the lens; then nothing is left there.
    runFrames(2);
    clickScene(860.0f, 600.0f);
    ASSERT_TRUE(closeUpOpen());
    askHint();
    expectHint("table", 1.0f);
    EXPECT_EQ(hudPointer<VyInventoryItemBase>("#hint_element_item", vtInventoryItem), frame);
    carry(frame);
    clickScene(640.0f, 384.0f);
    ASSERT_TRUE(waitFor([&] { return frame->isUsed(); }));
    runFrames(60);
    askHint();
    expectHint("table", 1.0f);
    EXPECT_EQ(hudPointer<VyInventoryItemBase>("#hint_element_item", vtInventoryItem), lens);
    carry(lens);
    clickScene(640.0f, 384.0f);
    ASSERT_TRUE(waitFor([&] { return lens->isUsed(); }));
    runFrames(30);
    askHint();
    expectCloseHint(closeUp, "close_lantern");
    clickScene(940.0f, 200.0f);
    ASSERT_TRUE(waitFor([&] { return content->bottomLayer.isEmpty(); }));

    // The lantern whole, the hoist's ropes and the works up in the vault are still the work: the
    // hints lead to them until they are done.
    runFrames(30);
    askHint();
    expectHint("portal_hoist", 1.0f);
    runFrames(2);
    clickScene(190.0f, 290.0f);
    VyScene* ropes = content->findScene("mg_untangle");
    ASSERT_TRUE(settledIn(ropes));
    runFrames(5);
    untangleRopes();
    ASSERT_TRUE(waitFor([&] { return content->mainScene == base && content->transitionState == 0; }, 400));
    runFrames(30);
    askHint();
    expectHint("hatch_works", 1.0f);
    // The works mended (as their puzzle leaves them when won), and back down by the hatch.
    runFrames(2);
    clickScene(640.0f, 90.0f);
    VyScene* works = content->findScene("match3_lamp");
    ASSERT_TRUE(settledIn(works));
    VyScriptVariable* repaired = content->rootScene->scriptContext->findOrCreateVariable("##lamp_mechanism_repaired");
    ASSERT_TRUE(repaired && repaired->value);
    repaired->value->setNumber(1.0f);
    runFrames(2);
    clickScene(1120.0f, 675.0f);
    ASSERT_TRUE(settledIn(base));

    // Mended: the stair up, and up there the mount with the lantern in hand.
    runFrames(30);
    askHint();
    expectHint("portal_lantern_room", 2.0f);
    EXPECT_EQ(hudPointer<VyScene>("#hint_scene2", vtScene), room);
    clickScene(190.0f, 560.0f);
    ASSERT_TRUE(settledIn(room));
    askHint();
    expectHint("mount", 1.0f);
    EXPECT_EQ(hudPointer<VyInventoryItemBase>("#hint_element_item", vtInventoryItem), lantern);
    EXPECT_FALSE(content->scriptError);
}

// The cabinet's code is in the logbook on the quay. Met without it, the lock sends the hints back
// to the harbour and onto the logbook; its page turned, the hints lead to the cabinet again.
TEST_F(HarbourHints, TheLockedCabinetSendsTheHintsToTheLogbook) {
    VyScene* base = content->findScene("lighthouse_base");
    ASSERT_NE(base, nullptr);
    auto settledIn = [&](VyScene* scene) {
        return waitFor([&] { return content->mainScene == scene && content->transitionState == 0; });
    };
    content->gotoScene(base, nullptr);
    ASSERT_TRUE(settledIn(base));
    askHint();
    expectHint("cabinet", 1.0f);

    // The lock, met without the code, and put away again.
    runFrames(2);
    clickScene(330.0f, 430.0f);
    ESceneElement* codeField = base->findElementByText("KUIEdit_code");
    ASSERT_NE(codeField, nullptr);
    ASSERT_TRUE(waitFor([&] { return codeField->visible; }));
    EXPECT_FALSE(content->scriptError) << logText();
    runFrames(2);
    clickScene(740.0f, 450.0f);
    ASSERT_TRUE(waitFor([&] { return !codeField->visible; }));
    // The cabinet is no work until the code is known; the workbench beside it still is.
    runFrames(30);
    askHint();
    EXPECT_NE(hudPointer<ESceneElement>("#hint_element", vtElement), base->findElementByText("cabinet"));

    // On the quay, the logbook; its page turned, the way back to the cabinet.
    content->gotoScene(harbour, nullptr);
    ASSERT_TRUE(settledIn(harbour));
    askHint();
    expectHint("logbook", 1.0f);
    clickScene(210.0f, 706.0f);
    ASSERT_TRUE(waitFor([&] {
        const EValue* page = harbour->scriptContext->findOrCreateVariable("#logbook_page")->value;
        return page && page->type == vtNumber && page->payload.number == 2.0f;
    }));
    runFrames(30);
    askHint();
    EXPECT_NE(hudPointer<ESceneElement>("#hint_element", vtElement), harbour->findElementByText("logbook"));
    content->gotoScene(base, nullptr);
    ASSERT_TRUE(settledIn(base));
    askHint();
    expectHint("cabinet", 1.0f);
    EXPECT_FALSE(content->scriptError) << logText();
}
