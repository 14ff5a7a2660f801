// The inventory item: its values as scripts see them, picking and piece flags, its place and
// motion on the bar (slot moves, visibility at the window's edges, wobble, the arc, the
// carried pulse), its hover callbacks, and the bar's list and slots it relies on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/KSystem.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/core/services/VyParticleSystem.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/script/VyScriptContext.h"
#include "tests/game/inventory/InventoryTestSupport.h"
#include "tests/support/LogText.h"

namespace {

using InventoryItem = InventoryTest;

TEST_F(InventoryItem, AFreshItemIsOffTheBarAndItsValuesAreReadable) {
    auto* key = add(new VyInventoryItem(inventory.get(), "key"));
    EXPECT_EQ(key->barSlot, -1);
    EXPECT_EQ(value(key, "index"), -1.0f);
    EXPECT_EQ(value(key, "picked"), 0.0f);
    EXPECT_EQ(value(key, "used"), 0.0f);
    EXPECT_EQ(value(key, "hover_pointer"), 4.0f);
    // On a flat bar "y" is the slot's middle above the screen's bottom at once.
    EXPECT_EQ(value(key, "y"), 768.0f - 38.0f);
    EValue* nameValue = key->getValue(harness.intern("name"));
    ASSERT_NE(nameValue, nullptr);
    EXPECT_EQ(nameValue->payload.text, harness.intern("key"));
    // An unknown name is no value of the item's own (scripts keep it as a free property).
    EXPECT_EQ(key->getValue(harness.intern("colour")), nullptr);
    // Scripts reach the item through "#^key".
    EValue* variable = harness.variable("#^key");
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->type, vtInventoryItem);
    EXPECT_EQ(variable->payload.pointer, static_cast<VyInventoryItemBase*>(key));
}

TEST_F(InventoryItem, ScriptsReadAndWriteItsValuesAndProperties) {
    add(new VyInventoryItem(inventory.get(), "key"));
    harness.load(
        "set #n ^key.max_count\n"
        "set ^key.count 2\n"
        "set ^key.colour \"red\"\n"
        "set #c ^key.colour\n");
    harness.tick();
    EXPECT_EQ(number(harness.variable("#n")), 0.0f);
    auto* key = inventory->findItem(harness.intern("key"));
    EXPECT_EQ(value(key, "count"), 2.0f);
    ENamedValue* colour = key->customProperties.findOrAdd(harness.intern("colour"), false);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(harness.text(harness.variable("#c")), "\"red\"");
}

TEST_F(InventoryItem, PickedCountsAndPieceFlags) {
    struct Step {
        int count;
        int piece;
    };
    struct Case {
        const char* what;
        float total;
        float max;
        bool pieces;
        std::vector<Step> steps;
        float count;
        float totalAfter;
        int flagsSet;
    };
    const Case cases[] = {
        {"first pick of an item without a total", 0, 0, false, {{1, 0}}, 1, 1, 0},
        {"a negative sum leaves no count", 2, 2, false, {{1, 0}, {-5, 0}}, 0, 2, 0},
        {"more than the most it can hold", 2, 2, false, {{5, 0}}, 2, 2, 0},
        {"pieces one by one up to the most: all flags", 3, 3, true, {{1, 1}, {1, 2}, {1, 3}}, 3, 3, 16},
        {"two pieces of three", 3, 3, true, {{1, 1}, {1, 3}}, 2, 3, 2},
        // Piece numbers beyond the flags come from "_NN" names or scripts: ignored.
        {"pieces beyond the flags", 20, 20, true, {{1, 20}, {1, 99}, {1, 17}}, 3, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VyInventoryItem item(inventory.get(), "chart");
        item.totalCount.setNumber(c.total);
        item.maxCount.setNumber(c.max);
        item.hasPieces = c.pieces;
        for (const Step& step : c.steps)
            item.picked(step.count, step.piece);
        EXPECT_EQ(value(&item, "picked"), 1.0f);
        EXPECT_EQ(value(&item, "count"), c.count);
        EXPECT_EQ(value(&item, "total_count"), c.totalAfter);
        int set = 0;
        for (bool flag : item.piecePicked)
            set += flag ? 1 : 0;
        EXPECT_EQ(set, c.flagsSet);
        for (VyTexture* picture : item.piecePictures)
            EXPECT_EQ(picture, nullptr);
        inventory->removeFromBar(&item);
    }
}

TEST_F(InventoryItem, TheBarKeepsSlotsAndTheDisplayedSlotFollows) {
    auto* a = add(new VyInventoryItem(inventory.get(), "a"));
    auto* b = add(new VyInventoryItem(inventory.get(), "b"));
    auto* c = add(new VyInventoryItem(inventory.get(), "c"));
    harness.load(
        "fun on_picked_inventory_item %at { set #at %at }\n"
        "fun on_use_inventory %left { set #left %left }\n");
    for (VyInventoryItem* item : {a, b, c})
        item->picked(1, 0);
    EXPECT_EQ(c->barSlot, 2);
    EXPECT_EQ(number(harness.variable("#at")), 2.0f);
    EXPECT_EQ(number(harness.variable("##inventory_items")), 3.0f);
    // The first item used up while on the pointer: the others move down one slot each, 0.04
    // slots per tick, and nothing is carried any more.
    content()->interaction.carriedItem = a;
    a->useUp();
    EXPECT_EQ(content()->interaction.carriedItem, nullptr);
    EXPECT_EQ(number(harness.variable("#left")), 2.0f);
    EXPECT_EQ(a->barSlot, -1);
    EXPECT_EQ(inventory->lastRemovedSlot, 0);
    EXPECT_EQ(c->barSlot, 1);
    tick(c, 24);
    EXPECT_NEAR(c->displayedSlot, 2.0f - 0.96f, 1e-4f);
    tick(c, 1);
    EXPECT_EQ(c->displayedSlot, 1.0f);
    EXPECT_EQ(value(c, "index"), 1.0f);

    // Two slots away: 50 ticks.
    c->barSlot = 3;
    tick(c, 49);
    EXPECT_LT(c->displayedSlot, 3.0f);
    tick(c, 1);
    EXPECT_EQ(c->displayedSlot, 3.0f);
    // Put away from the pointer: off the bar, not used, not carried.
    content()->interaction.carriedItem = b;
    b->unpick();
    EXPECT_EQ(content()->interaction.carriedItem, nullptr);
    EXPECT_EQ(value(b, "picked"), 0.0f);
    EXPECT_EQ(b->barSlot, -1);
    EXPECT_EQ(value(b, "used"), 0.0f);

    // On a scrolled bar the picked item's place is told from the first visible position.
    auto* d = add(new VyInventoryItem(inventory.get(), "d"));
    inventory->scrollPosition = 0.5f;
    d->picked(1, 0);
    EXPECT_EQ(d->displayedSlot, 1.0f);
    EXPECT_EQ(number(harness.variable("#at")), 0.5f);
}

// With "item_tooltip.visible" set, a pick shows the item's tooltip for the configured seconds,
// held to 0..10 s with one log line however many items read it (1e30 seconds kept the tooltip
// up for ever).
TEST_F(InventoryItem, APickShowsTheItemTooltipWhenTheGameAsks) {
    const std::string huge = "1" + std::string(30, '0');
    struct TooltipInventory : VyInventory {
        using VyInventory::VyInventory;
        void showItemTooltip(VyInventoryItem* item, int ticks) override {
            shown = item;
            shownTicks = ticks;
        }
        VyInventoryItem* shown = nullptr;
        int shownTicks = -1;
    };
    const struct {
        const char* visible;
        const char* seconds;
        int ticks;
        bool said;
    } cases[] = {{"0", "3", -1, false},      {"1", nullptr, 200, false},      {"1", "1.5", 150, false},
                 {"0.5", "0.004", 0, false}, {"1", huge.c_str(), 1000, true}, {"1", "-3", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.visible) + " " + (c.seconds ? c.seconds : "-"));
        // The first of repeated keys counts: each case rewrites the line.
        for (const auto& [key, text] : {std::pair<const char*, const char*>{"item_tooltip.visible", c.visible},
                                        {"item_tooltip.plane.show_time", c.seconds ? c.seconds : "2"}}) {
            if (VyConfigurationValue* line = configuration->findValue(key))
                line->setText(text);
            else
                set(key, text);
        }
        TooltipInventory bar(content());
        clearLogBuffer();
        VyInventoryItem item(&bar, "key");
        VyInventoryItem other(&bar, "lamp");
        EXPECT_EQ(logCount("\"item_tooltip.plane.show_time\""), c.said ? 1 : 0) << logText();
        item.picked(1, 0);
        EXPECT_EQ(bar.shownTicks, c.ticks);
        EXPECT_EQ(bar.shown, c.ticks >= 0 ? &item : nullptr);
        bar.removeFromBar(&item);
    }
}

TEST_F(InventoryItem, VisibilityAtTheEdgesOfTheVisibleWindow) {
    auto* item = add(new VyInventoryItem(inventory.get(), "key"));
    struct Case {
        float j;
        float visibility;
    };
    const Case cases[] = {{-1.0f, 0.0f}, {-0.5f, 0.0f}, {-0.25f, 0.5f}, {0.0f, 1.0f},
                          {7.0f, 1.0f},  {7.25f, 0.5f}, {7.5f, 0.0f},   {9.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.j);
        item->barSlot = 3;
        item->displayedSlot = 3.0f;
        inventory->scrollPosition = 3.0f - c.j;
        item->update();
        EXPECT_FLOAT_EQ(item->visibility, c.visibility);
    }
}

TEST_F(InventoryItem, PlainBarPlacesTheItemBySlot) {
    set("hud.inventory.bound1", "5");
    set("hud.inventory.bound2", "5");
    auto* item = add(new VyInventoryItem(inventory.get(), "key"));
    ESceneElement* bar = addElement(harness.scene(), "inventory_background", 500, 700, 600, 100);
    bar->updateTransform();
    inventory->barElement = bar;
    item->barSlot = 2;
    item->displayedSlot = 2.0f;
    item->update();
    // Origin (200, 650): the slot's corner is 2 x 76 + 5 to the right and 5 down.
    EXPECT_FLOAT_EQ(item->left, 200.0f + 152.0f + 5.0f);
    EXPECT_FLOAT_EQ(item->top, 655.0f);
    EXPECT_FLOAT_EQ(item->drawnWidth, 66.0f);
    EXPECT_FLOAT_EQ(value(item, "x"), 357.0f + 33.0f);
}

// The centred bar: a lone item stands at the bar's centre, a short row is centred on it and
// slides 3 pixels a tick toward its place after a pick or a removal, a full row slides left into
// place (its last item at once), and a longer one is laid out as the plain bar.
TEST_F(InventoryItem, TheCentredBarCentresShortRowsAndSlidesThemIntoPlace) {
    set("hud.inventory.center_pick", "1");
    set("hud.inventory.visible_items", "4");
    ESceneElement* bar = addElement(harness.scene(), "inventory_background", 500, 700, 600, 100);
    bar->updateTransform();
    inventory->barElement = bar;
    std::vector<VyInventoryItem*> items;
    for (const char* name : {"a", "b", "c", "d", "e"})
        items.push_back(add(new VyInventoryItem(inventory.get(), name)));
    // As the bar leaves an item when items come or go: at that place, its slide to start again.
    auto place = [](VyInventoryItem* item, float left) {
        item->displayedSlot = float(item->barSlot);
        item->left = left;
        item->restartSlide = true;
    };

    // One item: the bar's centre x less half the drawn width (55), plus bound2 (11).
    items[0]->picked(1, 0);
    place(items[0], 0.0f);
    items[0]->update();
    EXPECT_FLOAT_EQ(items[0]->left, 500.0f - 27.5f + 11.0f);

    // Three: slot x 76 from 500 - (27.5 + 11) x 3. Nothing removed: a new pick slides the items
    // already on the bar left 3 pixels a tick, the last step landing on the place; one to the
    // left of its place takes it at once, and so does the new item.
    items[1]->picked(1, 0);
    items[2]->picked(1, 0);
    ASSERT_EQ(inventory->lastRemovedSlot, -1);
    const float row0 = 500.0f - 38.5f * 3.0f;
    const float row1 = row0 + 76.0f;
    const float row2 = row0 + 152.0f;
    EXPECT_FLOAT_EQ(items[2]->left, row2);
    place(items[1], row1 + 10.0f);
    std::vector<float> lefts;
    for (int i = 0; i < 4; i++) {
        items[1]->update();
        lefts.push_back(items[1]->left);
    }
    EXPECT_EQ(lefts, (std::vector<float>{row1 + 7.0f, row1 + 4.0f, row1 + 1.0f, row1}));
    place(items[0], 100.0f);
    items[0]->update();
    EXPECT_FLOAT_EQ(items[0]->left, row0);

    // After a removal at slot 2, an item before it slides right, and the bar then forgets the
    // slot.
    inventory->lastRemovedSlot = 2;
    place(items[0], row0 - 5.0f);
    items[0]->update();
    EXPECT_FLOAT_EQ(items[0]->left, row0 - 2.0f);
    EXPECT_EQ(inventory->lastRemovedSlot, 2);
    items[0]->update();
    EXPECT_FLOAT_EQ(items[0]->left, row0);
    EXPECT_EQ(inventory->lastRemovedSlot, -1);
    // While the bar holds the slides, the place is taken at once.
    place(items[2], row2 + 10.0f);
    items[2]->noSlide = true;
    items[2]->update();
    EXPECT_FLOAT_EQ(items[2]->left, row2);

    // Four, as many as the slots: the plain bar's places, reached 3 pixels a tick, the last slot
    // at once.
    items[3]->picked(1, 0);
    const float origin = 500.0f - 300.0f + 10.0f;
    place(items[1], origin + 76.0f + 5.0f);
    place(items[3], origin + 3.0f * 76.0f + 50.0f);
    items[1]->update();
    items[3]->update();
    EXPECT_FLOAT_EQ(items[1]->left, origin + 76.0f + 2.0f);
    EXPECT_FLOAT_EQ(items[3]->left, origin + 3.0f * 76.0f);
    items[1]->update();
    EXPECT_FLOAT_EQ(items[1]->left, origin + 76.0f);

    // Five, more than the slots: the plain bar.
    items[4]->picked(1, 0);
    place(items[1], 0.0f);
    items[1]->update();
    EXPECT_FLOAT_EQ(items[1]->left, origin + 76.0f);
}

TEST_F(InventoryItem, TheCarriedItemPulsesAndTheHoveredGrows) {
    auto* carried = add(new VyInventoryItem(inventory.get(), "key"));
    content()->interaction.carriedItem = carried;
    carried->hoverFactor = -1.0f;
    int ticks = 0;
    while (carried->hoverFactor != -1.0f || ticks == 0) {
        carried->update();
        if (++ticks > 400)
            break;
    }
    EXPECT_EQ(ticks, 200);
    content()->interaction.carriedItem = nullptr;

    auto* hovered = add(new VyInventoryItem(inventory.get(), "lens"));
    inventory->hoveredItem = hovered;
    tick(hovered, 17);
    EXPECT_NEAR(hovered->hoverFactor, 0.51f, 1e-4f);
    EXPECT_TRUE(hovered->emitFlag);
    tick(hovered, 30);
    EXPECT_EQ(hovered->hoverFactor, 1.0f);
    inventory->hoveredItem = nullptr;
    tick(hovered, 1);
    EXPECT_NEAR(hovered->hoverFactor, 0.97f, 1e-4f);
    EXPECT_FALSE(hovered->emitFlag);
}

TEST_F(InventoryItem, WobbleMakesRoomAroundTheHoveredItem) {
    set("hud.inventory.wooble", "1");
    VyInventoryItem* items[3];
    const char* names[3] = {"a", "b", "c"};
    for (int i = 0; i < 3; i++) {
        items[i] = add(new VyInventoryItem(inventory.get(), names[i]));
        items[i]->picked(1, 0);
    }
    for (VyInventoryItem* item : items)
        tick(item, 1);
    inventory->hoveredItem = items[1];
    for (int t = 0; t < 40; t++)
        for (VyInventoryItem* item : items)
            item->update();
    // Speed 0.3 pixels per tick up to 10: the left one moves left, the right one right.
    EXPECT_FLOAT_EQ(items[0]->wobbleOffset, -10.0f);
    EXPECT_FLOAT_EQ(items[2]->wobbleOffset, 10.0f);
    EXPECT_FLOAT_EQ(items[1]->wobbleOffset, 0.0f);
    // The neighbours shrink down to -0.6, the hovered one grows.
    EXPECT_FLOAT_EQ(items[0]->hoverFactor, -0.6f);
    EXPECT_FLOAT_EQ(items[2]->hoverFactor, -0.6f);
    EXPECT_FLOAT_EQ(items[1]->hoverFactor, 1.0f);
    // Nothing hovered: back toward 0 from either side, never past it.
    inventory->hoveredItem = nullptr;
    for (int t = 0; t < 100; t++)
        for (VyInventoryItem* item : items)
            item->update();
    for (VyInventoryItem* item : items) {
        EXPECT_FLOAT_EQ(item->wobbleOffset, 0.0f);
        EXPECT_FLOAT_EQ(item->hoverFactor, 0.0f);
    }
}

// game.cfg's growth speeds are held to 0..100 (100 is a whole step a tick) with one log line each:
// a negative speed grew the hovered item, and pushed its wobbling neighbours, without end, and a
// negative carried speed grew the item the pointer carries without end.
TEST_F(InventoryItem, HoverWobbleAndPulseStayInRangeWhateverSpeedTheGameSets) {
    struct Case {
        const char* upscale;
        const char* taken;
        float hovered;  // the hovered item's factor once settled
        bool said;
    };
    const Case cases[] = {{"3", "1", 1.0f, false}, {"-3", "-1", 0.0f, true}, {"1000", "1000", 1.0f, true}};
    set("hud.inventory.wooble", "1");
    set("hud.inventory.upscale_speed", "3");
    set("hud.inventory.taken_upscale_speed", "1");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.upscale) + " / " + c.taken);
        configuration->findValue("hud.inventory.upscale_speed")->setText(c.upscale);
        configuration->findValue("hud.inventory.taken_upscale_speed")->setText(c.taken);
        clearLogBuffer();
        VyInventoryItem* items[3];
        for (VyInventoryItem*& item : items) {
            item = add(new VyInventoryItem(inventory.get(), ("item" + std::to_string(n++)).c_str()));
            item->picked(1, 0);
        }
        auto settle = [&](int ticks) {
            for (int t = 0; t < ticks; t++)
                for (VyInventoryItem* item : items)
                    item->update();
            for (VyInventoryItem* item : items) {
                EXPECT_GE(item->hoverFactor, -1.0f);
                EXPECT_LE(item->hoverFactor, 1.0f);
                EXPECT_GE(item->wobbleOffset, -10.0f);
                EXPECT_LE(item->wobbleOffset, 10.0f);
            }
        };
        inventory->hoveredItem = items[1];
        settle(300);
        EXPECT_FLOAT_EQ(items[1]->hoverFactor, c.hovered);
        inventory->hoveredItem = nullptr;
        settle(300);
        content()->interaction.carriedItem = items[0];
        settle(300);
        content()->interaction.carriedItem = nullptr;
        const std::string log = logText();
        for (const char* key : {"\"hud.inventory.upscale_speed\"", "\"hud.inventory.taken_upscale_speed\""}) {
            const size_t first = log.find(key);
            EXPECT_EQ(first != std::string::npos, c.said) << key << "\n" << log;
            if (first != std::string::npos) {
                EXPECT_EQ(log.find(key, first + 1), std::string::npos) << log;
            }
        }
    }
}

TEST_F(InventoryItem, RoundedBarPutsItemsOnAnArc) {
    set("hud.inventory.rounded_shape", "1");
    set("hud.inventory.rounded_delta", "0.01");
    auto* item = add(new VyInventoryItem(inventory.get(), "key"));
    ESceneElement* background = addElement(harness.scene(), "_hud_inventory_background", 500, 700, 600, 100);
    background->updateTransform();
    background->refresh();
    inventory->hudBackground = background;
    const float cy = number(&background->cyValue);
    auto topAt = [&](float slot) {
        item->barSlot = int(slot);
        item->displayedSlot = slot;
        item->update();
        return item->top;
    };
    // a 5, b 3, k = 3: the middle slot is highest, the arc symmetric around it.
    const float middle = topAt(3.0f);
    EXPECT_FLOAT_EQ(middle, cy - (3.0f * 5.0f / 5.0f - 3.0f * 4.0f / 5.0f) * 2.0f);
    EXPECT_FLOAT_EQ(topAt(0.0f), cy);
    EXPECT_FLOAT_EQ(topAt(2.0f), topAt(4.0f));
    EXPECT_LT(middle, topAt(2.0f));
    // "y" follows the arc.
    topAt(3.0f);
    EXPECT_FLOAT_EQ(value(item, "y"), middle + item->drawnHeight / 2.0f);

    // A slot count no bar has puts the middle of the arc far away: every slot lies on its flat
    // end.
    set("hud.inventory.visible_items", "-2147483648");
    auto* far = add(new VyInventoryItem(inventory.get(), "far"));
    ASSERT_EQ(far->settings.visibleItems, -2147483647 - 1);
    far->barSlot = 2;
    far->displayedSlot = 2.0f;
    far->update();
    EXPECT_FLOAT_EQ(far->top, cy);

    // An arc without a radius is flat: the items keep a place on the screen.
    set("hud.inventory.visible_items", "8");
    const struct {
        const char* a;
        const char* b;
    } flat[] = {{"0", "0"}, {"0", "-3"}, {"-0", "0"}};
    for (const auto& c : flat) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        set("hud.inventory.rounded_param_a", c.a);
        set("hud.inventory.rounded_param_b", c.b);
        auto* flatItem = add(new VyInventoryItem(inventory.get(), (std::string("flat") + c.b + c.a).c_str()));
        flatItem->barSlot = 2;
        flatItem->displayedSlot = 2.0f;
        flatItem->update();
        EXPECT_FLOAT_EQ(flatItem->top, cy);
        EXPECT_FLOAT_EQ(value(flatItem, "y"), cy + flatItem->drawnHeight / 2.0f);
    }
}

TEST_F(InventoryItem, HoverCallbacksReceiveTheItem) {
    auto* key = add(new VyInventoryItem(inventory.get(), "key"));
    harness.load(
        "fun hover %i { set #in %i.name }\n"
        "fun hovering %i { add #during 1 }\n"
        "fun out %i { set #out 1 }\n"
        "set #during 0\n"
        "set ^key.on_hover &hover\n"
        "set ^key.on_hovering &hovering\n"
        "set ^key.on_mouse_out &out\n");
    harness.tick();
    inventory->tooltipTimer = 50.0f;
    inventory->hoveredItem = key;
    tick(key, 3);
    EXPECT_EQ(harness.text(harness.variable("#in")), "key");
    EXPECT_EQ(number(harness.variable("#during")), 2.0f);
    EXPECT_EQ(inventory->tooltipTimer, 0.0f);
    // The pointer leaves while the content is busy: the leave waits for it.
    inventory->hoveredItem = nullptr;
    content()->busy = true;
    tick(key, 1);
    EXPECT_EQ(harness.variable("#out")->type, vtNone);
    content()->busy = false;
    tick(key, 1);
    EXPECT_EQ(number(harness.variable("#out")), 1.0f);
}

// A hover callback of a scene that has since unloaded is no callback any more: hovering the
// item calls nothing.
TEST_F(InventoryItem, AHoverCallbackOfAnUnloadedSceneIsNotCalled) {
    auto* key = add(new VyInventoryItem(inventory.get(), "key"));
    VyScene* shed = harness.addScene("shed");
    for (EValue* callback : {&key->onHoverValue, &key->onHoveringValue, &key->onMouseOutValue}) {
        VyScriptFunction* function = shed->scriptContext->findOrCreateFunction(harness.intern("shed_hover"));
        EValue::copy(callback, &function->selfValue);
    }
    shed->unloadContent();
    inventory->hoveredItem = key;
    tick(key, 2);
    inventory->hoveredItem = nullptr;
    tick(key, 1);
    EXPECT_FALSE(key->hovered);
}

}  // namespace

namespace {

// The root scene's "inventory_hover" emitter: one instance per item, placed at the item's
// centre, emitting only while the item is hovered far enough.
TEST_F(InventoryItem, TheHoverParticleEmitsWhileHovered) {
    VyParticleSystem system;
    system.readText("Q 0 0 1 3\nE 0\nC 1\nL 0.02\n", "data/particles/", nullptr);
    ESceneElement* hover = addElement(harness.scene(), "inventory_hover", 0, 0, 8, 8);
    hover->particleSystem = &system;
    auto* key = add(new VyInventoryItem(inventory.get(), "key"));
    key->loadImages();
    ASSERT_NE(key->hoverParticle, nullptr);
    tick(key, 5);
    EXPECT_EQ(key->hoverParticle->liveParticleCount(), 0);
    EXPECT_EQ(key->hoverParticle->emitterX, key->centreX());
    inventory->hoveredItem = key;
    tick(key, 16);
    EXPECT_FALSE(key->emitFlag);
    tick(key, 5);
    EXPECT_TRUE(key->emitFlag);
    EXPECT_GT(key->hoverParticle->liveParticleCount(), 0);
    inventory->hoveredItem = nullptr;
    content()->releaseRunningParticles();
}

}  // namespace
