// The inventory commands and the action handler rows, in each of the three passes, and the use
// of a carried item on nothing.
#include <gtest/gtest.h>

#include <string>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/game/VyContent.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/save/VySaveStream.h"
#include "tests/support/ScratchFolder.h"
#include "tests/game/inventory/InventoryTestSupport.h"

namespace {

class InventoryCommands : public InventoryTest {
protected:
    void call(const char* function) {
        harness.context()->findOrCreateFunction(harness.intern(function))->call(true, nullptr);
    }
    float var(const char* name) { return number(harness.variable(name)); }
    std::string text(const char* name) {
        EValue* value = harness.variable(name);
        return value && value->type == vtText && value->payload.text ? value->payload.text : "(none)";
    }
    VyScriptTask* task(const char* name) { return harness.context()->tasks.find(harness.intern(name)); }
    // One tick of the scripts in the marking pass, the hint pass or the normal pass.
    void markingTick() {
        content()->pointerPass = true;
        harness.tick();
        content()->pointerPass = false;
    }
    void hintTick() {
        content()->hintPass = true;
        harness.tick();
        content()->hintPass = false;
    }
};

}  // namespace

TEST_F(InventoryCommands, UseCountsDownAndPutsAwayOrUsesUp) {
    struct Case {
        int count, maxCount, used;
        int countAfter, maxAfter;
        bool picked, isUsed;
    };
    const Case cases[] = {
        {3, 3, 1, 2, 2, true, false},    // stays on the bar
        {3, 3, 5, 0, 0, true, true},     // cut to 3: used up
        {1, 3, 1, 0, 2, false, false},   // put away, can be picked again
        {2, 2, 0, 2, 2, true, false},    // nothing used
        {-2, 3, 1, -2, 3, true, false},  // a count below 0 has nothing to use: no count is given back
    };
    auto* key = add(new VyInventoryItem(inventory.get(), "key"));
    harness.load("fun spend_0 {\n use key 0\n}\nfun spend_1 {\n use key 1\n}\nfun spend_5 {\n use key 5\n}\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.maxCount) + " n=" + std::to_string(c.used));
        key->used.setNumber(0.0f);
        key->VyInventoryItemBase::picked.setNumber(1.0f);
        key->count.setNumber(float(c.count));
        key->maxCount.setNumber(float(c.maxCount));
        key->totalCount.setNumber(float(c.maxCount));
        inventory->addToBar(key);
        call(("spend_" + std::to_string(c.used)).c_str());
        EXPECT_EQ(key->getCount(), c.countAfter);
        EXPECT_EQ(number(&key->maxCount), float(c.maxAfter));
        EXPECT_EQ(key->isPicked(), c.picked);
        EXPECT_EQ(key->isUsed(), c.isUsed);
        EXPECT_EQ(inventory->bar.indexOf(key) >= 0, c.picked && !c.isUsed);
        inventory->removeFromBar(key);
    }
    EXPECT_FALSE(content()->scriptError) << harness.messageText();
}

TEST_F(InventoryCommands, UseWithoutAnItemTakesTheOneReleasedThisTick) {
    auto* key = add(new VyInventoryItem(inventory.get(), "key"));
    key->VyInventoryItemBase::picked.setNumber(1.0f);
    key->count.setNumber(2.0f);
    key->maxCount.setNumber(2.0f);
    harness.load("fun spend {\n use\n}\n");
    call("spend");
    EXPECT_EQ(key->getCount(), 2);
    content()->interaction.itemToUse = key;
    call("spend");
    EXPECT_EQ(key->getCount(), 1);
}

TEST_F(InventoryCommands, InventoryStateTakesOnlyTheFourStates) {
    harness.load(
        "fun a {\n inventory_state 2.9\n}\nfun b {\n inventory_state 4\n}\nfun c {\n inventory_state open\n}\n"
        "fun d {\n inventory_state 0\n}\n");
    VyInventoryBar bar(content());
    content()->inventoryBar = &bar;
    call("a");
    EXPECT_EQ(bar.state, 2);
    call("b");
    EXPECT_EQ(bar.state, 2);
    call("c");
    EXPECT_EQ(bar.state, 2);
    call("d");
    EXPECT_EQ(bar.state, 0);
    content()->inventoryBar = nullptr;
}

TEST_F(InventoryCommands, PickSendsTheElementsItemOnceAndPicksAnItemAtOnce) {
    auto* crowbar = add(new VyInventoryItem(inventory.get(), "crowbar"));
    auto* rope = add(new VyInventoryItem(inventory.get(), "rope"));
    ESceneElement* element = harness.addElement("crowbar_in_crate");
    element->inventoryValue.setPointer(vtInventoryItem, crowbar);
    harness.load(
        "fun e_on_pick %element {\n add ##picks 1\n}\n"
        "fun take {\n pick $crowbar_in_crate\n}\n"
        "fun rope {\n pick #^rope\n}\n");
    call("take");
    EXPECT_EQ(var("##picks"), 1.0f);
    EXPECT_TRUE(element->isPickable);
    EXPECT_EQ(number(&element->activeValue), 0.0f);
    EXPECT_TRUE(element->savedState);
    // Picked again (the script made it active again): the active flag clears, nothing else.
    element->activeValue.setNumber(1.0f);
    crowbar->VyInventoryItemBase::picked.setNumber(0.0f);
    call("take");
    EXPECT_EQ(var("##picks"), 2.0f);
    EXPECT_EQ(number(&element->activeValue), 0.0f);
    EXPECT_FALSE(crowbar->isPicked());
    // An item itself goes into the inventory at once, without a flight.
    call("rope");
    EXPECT_TRUE(rope->isPicked());
    EXPECT_EQ(rope->getCount(), 1);
    EXPECT_FALSE(content()->scriptError) << harness.messageText();
}

// A game saved after the pick and loaded again knows the element was picked: its item put away
// since then is not sent again by a second "pick".
TEST_F(InventoryCommands, ThePickedElementStaysPickedThroughASave) {
    ScratchFolder folder;
    auto* crowbar = add(new VyInventoryItem(inventory.get(), "crowbar"));
    ESceneElement* element = harness.addElement("crowbar_in_crate");
    ESceneElement* loaded = harness.addElement("crowbar_loaded");
    for (ESceneElement* e : {element, loaded})
        e->inventoryValue.setPointer(vtInventoryItem, crowbar);
    harness.load("fun take {\n pick $crowbar_loaded\n}\n");
    element->isPickable = 1;
    const std::string path = folder.at("picked.sav");
    {
        VySaveStream stream(content());
        ASSERT_TRUE(stream.beginWrite());
        ASSERT_TRUE(element->serializeBinary(&stream));
        ASSERT_TRUE(stream.openWrite(path.c_str()) && stream.close());
    }
    VySaveStream stream(content());
    ASSERT_TRUE(stream.openRead(path.c_str()));
    ASSERT_TRUE(loaded->serializeBinary(&stream));
    EXPECT_TRUE(loaded->isPickable);
    loaded->activeValue.setNumber(1.0f);
    call("take");
    EXPECT_EQ(number(&loaded->activeValue), 0.0f);
    EXPECT_EQ(content()->pickingAnimations.get(), nullptr) << "the item was sent a second time";
}

TEST_F(InventoryCommands, HandlerRowsMarkOfferAndRunInTheirPasses) {
    VyScene* attic = registerScene("attic");
    VyScene* closeUp = registerScene("zz_box");
    ESceneElement* sign = harness.addElement("sign");
    ESceneElement* box = harness.addElement("box");
    ESceneElement* door = harness.addElement("door");
    ESceneElement* knob = harness.addElement("knob");
    ESceneElement* rail = harness.addElement("rail");
    box->zoomScene = closeUp;
    door->portalScene = attic;
    harness.load(
        "task read $sign {\n init {\n  enable\n }\n on_look 2 {\n  add #looked 1\n  complete\n }\n"
        " on_pick {\n  add #picked 1\n }\n on_hint {\n }\n}\n"
        "action peek $box {\n init {\n  enable\n }\n on_goto 3 {\n  add #opened 1\n }\n}\n"
        "action leave $door {\n init {\n  enable\n }\n on_goto {\n  add #left 1\n }\n}\n"
        "action slide $knob {\n init {\n  enable\n }\n on_move $rail 1 6 {\n  add #moved 1\n }\n"
        " on_start_move {\n  add #started 1\n }\n on_end_move {\n  add #ended 1\n }\n}\n");

    // Marking: each element learns its action and its pointer shape.
    markingTick();
    EXPECT_TRUE(sign->markLook);
    EXPECT_TRUE(sign->markPick);
    EXPECT_EQ(int(sign->cursorChoice), 255);  // on_pick without a shape came last
    EXPECT_TRUE(box->markGoto);
    EXPECT_EQ(int(box->cursorChoice), 3);
    EXPECT_TRUE(knob->markMove);
    EXPECT_EQ(knob->moveBox, rail);
    EXPECT_EQ(knob->moveMode, 1);
    EXPECT_EQ(int(knob->cursorChoice), 6);
    EXPECT_EQ(var("#looked"), -999.0f);

    // Hint pass: the task offers its element when "##show_hint" is above 0, "on_hint" collects
    // its task, the close-up becomes an open route and the door a pending one.
    harness.context()->setShowHint(1.0f);
    hintTick();
    EXPECT_GE(content()->hintCandidates.indexOf(sign), 0);
    EXPECT_GE(content()->hintTasks.indexOf(task("read")), 0);
    ASSERT_EQ(content()->openRoutes.count(), 1);
    EXPECT_EQ(content()->openRoutes[0]->portal, box);
    EXPECT_EQ(content()->openRoutes[0]->scene, closeUp);
    ASSERT_EQ(content()->pendingRoutes.count(), 1);
    EXPECT_EQ(content()->pendingRoutes[0]->scene, attic);
    // While a route is probed its portal stands in: "on_hint" then collects no task.
    content()->hintTasks.removeAll();
    VyContent::ScenePortal route{door, attic};
    content()->currentRoute = &route;
    hintTick();
    content()->currentRoute = nullptr;
    EXPECT_TRUE(content()->hintTasks.isEmpty());
    EXPECT_GE(content()->routePortals.indexOf(door), 0);
    EXPECT_EQ(var("#opened"), -999.0f);

    // Normal pass: the recorded element's block runs.
    VyInteractionState& input = content()->interaction;
    input.pressedGoto = box;
    harness.tick();
    input.pressedGoto = nullptr;
    EXPECT_EQ(var("#opened"), 1.0f);
    EXPECT_EQ(var("#left"), -999.0f);
    EXPECT_EQ(task("peek")->state, TASK_ENABLED);
    input.dragStartedElement = knob;
    input.pressedMove = knob;
    input.moveTarget = knob;
    harness.tick();
    input.dragStartedElement = nullptr;
    input.dragEndedElement = knob;
    input.pressedMove = nullptr;
    input.moveTarget = nullptr;
    harness.tick();
    input.dragEndedElement = nullptr;
    EXPECT_EQ(var("#started"), 1.0f);
    EXPECT_EQ(var("#moved"), 1.0f);
    EXPECT_EQ(var("#ended"), 1.0f);
    input.pressedLook = sign;
    harness.tick();
    input.pressedLook = nullptr;
    EXPECT_EQ(var("#looked"), 1.0f);
    EXPECT_GE(task("read")->state, TASK_COMPLETED);
    EXPECT_FALSE(content()->scriptError) << harness.messageText();
}

TEST_F(InventoryCommands, OnUseRunsForTheReleasedItemAndADummyUseOtherwise) {
    auto* key = add(new VyInventoryItem(inventory.get(), "key"));
    key->VyInventoryItemBase::picked.setNumber(1.0f);
    key->count.setNumber(1.0f);
    ESceneElement* door = harness.addElement("door");
    harness.load(
        "fun on_generic_dummy_use %key {\n set ##dummy %key\n}\n"
        "action door $door {\n init {\n  enable\n }\n on_use #^key 5 {\n  add #opened 1\n }\n}\n");
    markingTick();
    EXPECT_GE(key->targetElements.indexOf(door), 0);
    markingTick();
    EXPECT_EQ(key->targetElements.count(), 1);

    VyInteractionState& input = content()->interaction;
    // The key released on the door.
    input.pressedDrop = door;
    input.itemToUse = key;
    input.carriedItem = key;
    harness.tick();
    EXPECT_EQ(var("#opened"), 1.0f);
    EXPECT_TRUE(content()->useHandled);
    EXPECT_EQ(int(door->cursorChoice), 5);
    // A click on the door with nothing carried: a dummy use. No text exists for
    // "test_scene_dummy_use_door", so the key is "msg_dummy_use".
    input.pressedDrop = nullptr;
    input.itemToUse = nullptr;
    input.carriedItem = nullptr;
    content()->useHandled = false;
    input.pressedUse = door;
    harness.tick();
    EXPECT_EQ(var("#opened"), 1.0f);
    EXPECT_EQ(text("##dummy"), "msg_dummy_use");
    EXPECT_TRUE(content()->useHandled);
    // Hovered with nothing released: the item usable there is remembered.
    input.pressedUse = nullptr;
    input.useTarget = door;
    harness.tick();
    EXPECT_EQ(content()->itemUsableHere, key);
}

// In a close-up the dummy use is answered by the text of the scene it belongs to: the key is
// "<parent scene>_dummy_use_<task>" while a text exists for it.
TEST_F(InventoryCommands, ADummyUseInACloseUpTakesTheTextKeyOfItsParentScene) {
    harness.mountFiles(
        {{"data/texts/Localization.xml",
          "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
          " <Row><Cell><Data>kitchen_dummy_use_door</Data></Cell><Cell><Data>Locked.</Data></Cell></Row>\n"
          "</Table></Worksheet></Workbook>\n"}});
    harness.engine()->loadLocalization();
    harness.scene()->parentScene = harness.addScene("kitchen");
    ESceneElement* door = harness.addElement("door");
    harness.load(
        "fun on_generic_dummy_use %key {\n set ##dummy %key\n}\n"
        "action door $door {\n init {\n  enable\n }\n on_use $door 5 {\n  add #opened 1\n }\n}\n");
    content()->interaction.pressedUse = door;
    harness.tick();
    EXPECT_EQ(text("##dummy"), "kitchen_dummy_use_door");
    EXPECT_EQ(var("#opened"), -999.0f);
    harness.scene()->parentScene = nullptr;
}

TEST_F(InventoryCommands, OnDummyUseAnswersOnceOrLeavesTheAnswerToTheRoot) {
    harness.addElement("door");
    ESceneElement* door = harness.scene()->findElementByText("door");
    harness.load(
        "fun on_unique_dummy {\n add ##unique 1\n}\n"
        "action door $door {\n init {\n  enable\n }\n on_dummy_use {\n  add #answers 1\n }\n}\n");
    content()->interaction.pressedUse = door;
    // "##unique_dummy" never set: the block answers.
    harness.tick();
    EXPECT_EQ(var("#answers"), 1.0f);
    EXPECT_EQ(var("##unique"), -999.0f);
    // 0: the block runs with "msg" switched off, then the root's one answer.
    harness.context()->findOrCreateVariable("##unique_dummy")->value->setNumber(0.0f);
    harness.tick();
    EXPECT_EQ(var("#answers"), 2.0f);
    EXPECT_EQ(var("##unique"), 1.0f);
    EXPECT_FALSE(content()->messagesSuppressed);
    // Not a number: the block answers on its own again.
    harness.context()->findOrCreateVariable("##unique_dummy")->value->setText(harness.intern("yes"));
    harness.tick();
    EXPECT_EQ(var("#answers"), 3.0f);
    EXPECT_EQ(var("##unique"), 1.0f);
    // With an item carried there is no dummy use.
    auto* key = add(new VyInventoryItem(inventory.get(), "key"));
    content()->interaction.carriedItem = key;
    harness.tick();
    EXPECT_EQ(var("#answers"), 3.0f);
    content()->interaction.carriedItem = nullptr;
}

TEST_F(InventoryCommands, ACarriedItemUsedOnNothingGoesBackAndTheRootHearsTheMissKey) {
    auto* key = add(new VyInventoryItem(inventory.get(), "key"));
    key->VyInventoryItemBase::picked.setNumber(1.0f);
    key->count.setNumber(1.0f);
    inventory->addToBar(key);
    harness.load("fun on_invalid_use %key {\n set ##miss %key\n add ##misses 1\n}\n");
    content()->rootFunctions[VyContent::ON_INVALID_USE] =
        harness.context()->findOrCreateFunction(harness.intern("on_invalid_use"));
    VyInteractionState& input = content()->interaction;
    input.carriedItem = key;
    // Without the missed-use flag nothing happens.
    content()->handleMissedUse();
    EXPECT_EQ(input.carriedItem, key);
    input.missedUse = true;
    content()->handleMissedUse();
    EXPECT_EQ(input.carriedItem, nullptr);
    EXPECT_EQ(text("##miss"), "key_miss");
    EXPECT_TRUE(key->isPicked());
    EXPECT_GE(inventory->bar.indexOf(key), 0);
    // A click that an action took is no miss.
    input.carriedItem = key;
    input.pressedGoto = harness.addElement("door");
    content()->handleMissedUse();
    EXPECT_EQ(input.carriedItem, key);
    EXPECT_EQ(var("##misses"), 1.0f);
    input.pressedGoto = nullptr;
    input.missedUse = false;
    input.carriedItem = nullptr;
}
