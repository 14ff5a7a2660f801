// The HUD on a small content: the bar's arithmetic and its slide in and out, the message's fades,
// the pointer's shapes and cursors, the tooltip's typing and place, and the pick-up flights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "compat/win32/Win32Cursor.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/VySceneElementHoInfo.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/services/VyParticleSystem.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/game/inventory/VyInventoryIhoItem.h"
#include "source/game/inventory/VyPlusInventoryItem.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/game/hud/VyHudMessage.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/game/hud/VyPickingAnimation.h"
#include "source/game/hud/VyPointer.h"
#include "source/script/VyScriptRecords.h"
#include "tests/game/inventory/InventoryTestSupport.h"
#include "tests/support/LogText.h"

namespace {

// A picture of one texture cut into frames 10 pixels wide side by side, one a tick in a cycle of
// 20 ticks: the frame shown at a time is its tick within the cycle.
struct StripPicture : VyRenderable {
    explicit StripPicture(VyTexture* shown) : texture(shown) {}
    VyTexture* texture = nullptr;
    VyTexture* currentTexture() override { return texture; }
    KGraphic* currentGraphic() override { return texture ? texture->picture : nullptr; }
    void frameRect(int time, float* x0, float* y0, float* x1, float* y1) override {
        *x0 = float(time % 20) * 10.0f;
        *y0 = 0.0f;
        *x1 = *x0 + 10.0f;
        *y1 = 10.0f;
    }
    bool frameAt(int time, int* position) override {
        *position = time % 20;
        return true;
    }
    void acquireTextures() override {}
    void releaseTextures() override {}
    void draw(ESceneElement*, float, const float*, const float*) override {}
    void collectTextures(EArray<const char*>*) override {}
};

// game.cfg numbers a game cannot mean: 1e30 written out, and one past a float's range.
const std::string huge = "1" + std::string(30, '0');
const std::string endless = "1" + std::string(40, '0');

class Hud : public InventoryTest {
protected:
    Hud() {
        savedWideWidth = wideScreenWidth;
        wideScreenWidth = 1024.0f;
        set("scenes.paths.inventory", "inventory/");
        harness.load(
            "fun on_inventory_slidein {\n set #slid_in 1\n}\n"
            "fun on_take_inventory_item %item {\n set #taken %item\n}\n"
            "fun on_hover_inventory_item %item {\n set #hovered %item\n}\n");
        bar = std::make_unique<VyInventoryBar>(content());
        bar->contentName = harness.intern("main");
        main = registerScene("harbour");
        main->setUpAfterLoad();
        content()->mainScene = main;
        content()->activeScene = main;
    }
    ~Hud() override {
        content()->mainScene = nullptr;
        content()->activeScene = nullptr;
        clearPointerRecords();
        content()->interaction.carriedItem = nullptr;
        flights.reset();
        bar.reset();
        wideScreenWidth = savedWideWidth;
    }

    // The records the pointer's shape is chosen from.
    void clearPointerRecords() {
        VyInteractionState& input = content()->interaction;
        input.lookTarget = input.pickTarget = input.useTarget = input.gotoElement = input.dropTarget = nullptr;
        input.moveTarget = input.hoveredElement = input.slideTarget = nullptr;
        input.overClickPenalty = 0;
    }
    // A 40 x 40 element "cup" of a "kitchen" scene showing the picture, which the test owns so
    // that it can end it mid-flight.
    std::unique_ptr<ESceneElement> ownedCup(VyRenderable* picture) {
        auto cup = std::make_unique<ESceneElement>();
        cup->init(registerScene("kitchen"), "cup");
        cup->baseWidth = cup->baseHeight = 40.0f;
        cup->picture = picture;
        return cup;
    }
    // A flight that picks the element into the first slot of a bar of one item not yet picked,
    // the element shrinking away first; null where it did not start.
    VyPickingAnimation* flyToFirstSlot(ESceneElement* element) {
        fillBar(1);
        VyInventoryItem* item = bar->bar[0];
        item->VyInventoryItemBase::picked.setNumber(0.0f);
        flights = std::make_unique<VyPickingAnimations>(content(), bar.get());
        flights->scaleAllowed = 1.0f;
        return flights->start(VyPickingAnimation::TO_SLOT, element, item, nullptr);
    }
    // n items on the bar, named item0.., picked.
    void fillBar(int n) {
        for (int i = 0; i < n; i++) {
            const std::string name = "item" + std::to_string(i);
            auto* item = new VyInventoryItem(bar.get(), name.c_str());
            bar->addItem(item);
            item->VyInventoryItemBase::picked.setNumber(1.0f);
            bar->addToBar(item);
        }
    }
    // A new bar of one item that reads the settings twice, with key set to value; the log is
    // cleared before the reads.
    void barOfOneReadingTwice(const char* key, const char* value) {
        set(key, value);
        bar = std::make_unique<VyInventoryBar>(content());
        bar->contentName = harness.intern("main");
        fillBar(1);
        clearLogBuffer();
        bar->readSettings(configuration.get());
        bar->readSettings(configuration.get());
    }
    void pointerAt(float x, float y) {
        content()->interaction.pointerX = x;
        content()->interaction.pointerY = y;
    }
    // A loaded texture of the mounted file, given the size.
    VyTexture* texture(const char* path, float width, float height) {
        VyTexture* loaded = getPictureTexture(path, false);
        if (!loaded)
            return nullptr;
        manager->retain(loaded);
        loaded->width = width;
        loaded->height = height;
        return loaded;
    }
    float savedWideWidth = 0.0f;

    // The value a test points the bar's force setting at: it outlives the bar.
    EValue barForce;
    std::unique_ptr<VyInventoryBar> bar;
    std::unique_ptr<VyPickingAnimations> flights;
    VyScene* main = nullptr;
};

TEST_F(Hud, RemovingASlotScrollsBackAndAPickScrollsToItsSlot) {
    fillBar(10);
    bar->firstVisibleSlot = 2;
    bar->scrollPosition = 2.0f;
    bar->removeFromBar(bar->bar[3]);
    EXPECT_EQ(bar->firstVisibleSlot, 1);
    EXPECT_EQ(bar->lastRemovedSlot, 3);
    EXPECT_EQ(bar->bar.count(), 9);
    EXPECT_EQ(bar->bar[3]->barSlot, 3);

    // A pick that lands in slot 12 of a bar showing 0..7 makes slot 12 the last visible one,
    // at 0.025 slots per tick for each slot to go.
    auto fresh = std::make_unique<VyInventoryBar>(content());
    bar = std::move(fresh);
    fillBar(13);
    bar->lastPicked = bar->bar[12];
    bar->scroll();
    EXPECT_EQ(bar->firstVisibleSlot, 5);
    EXPECT_FLOAT_EQ(bar->scrollStep, 0.125f);
    EXPECT_FLOAT_EQ(bar->scrollPosition, 0.125f);
    EXPECT_EQ(bar->lastPicked, nullptr);
    for (int t = 1; t < 40; t++)
        bar->scroll();
    EXPECT_FLOAT_EQ(bar->scrollPosition, 5.0f);
    EXPECT_EQ(bar->scrollStep, 0.0f);
    // A visible item's slot leaves the first visible slot where it is.
    bar->lastPicked = bar->bar[9];
    bar->scroll();
    EXPECT_EQ(bar->firstVisibleSlot, 5);
    // The slot rectangle follows the scroll: slot 5 is the first on screen.
    float left = -1, top = -1, width = -1, height = -1;
    ASSERT_TRUE(bar->slotRectangle(5, &left, &top, &width, &height));
    EXPECT_FLOAT_EQ(left, 10.0f);
    EXPECT_FLOAT_EQ(width, 76.0f - 21.0f);
    EXPECT_FALSE(bar->slotRectangle(13, &left, &top, &width, &height));

    // A configured count of visible slots past any bar is held at a million, so that the
    // sums of slots the scroll forms stay in range.
    set("hud.inventory.visible_items", "2147483647");
    bar->readSettings(configuration.get());
    EXPECT_EQ(bar->visibleSlots, 1000000);
    bar->lastPicked = bar->bar[12];
    bar->scroll();
    bar->updateArrows();
    EXPECT_EQ(bar->firstVisibleSlot, 5);
    // A count below none is none: the last picked slot lies just past a bar that shows nothing.
    configuration->findValue("hud.inventory.visible_items")->setText("-2147483648");
    bar->readSettings(configuration.get());
    EXPECT_EQ(bar->visibleSlots, 0);
    bar->lastPicked = bar->bar[12];
    bar->scroll();
    EXPECT_EQ(bar->firstVisibleSlot, 13);
}

// The first visible slot steps back only when the slot removed lay at or before the last one
// in view, and never below the start of the bar.
TEST_F(Hud, RemovingASlotScrollsBackOnlyWhenItLayInView) {
    struct Case {
        int first;
        int removed;
        int firstAfter;
    };
    const Case cases[] = {{2, 3, 1}, {2, 9, 1}, {2, 10, 2}, {2, 11, 2}, {0, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        bar = std::make_unique<VyInventoryBar>(content());
        fillBar(12);
        bar->firstVisibleSlot = c.first;
        bar->removeFromBar(bar->bar[c.removed]);
        EXPECT_EQ(bar->firstVisibleSlot, c.firstAfter);
        EXPECT_EQ(number(harness.variable("##inventory_items")), 11.0f);
    }
}

// The arrows move the bar by one slot within it and tell the scripts when it reaches an end.
TEST_F(Hud, TheArrowsScrollOneSlotWithinTheBarAndTellItsEnds) {
    harness.load(
        "fun on_scroll_inventory {\n add #scrolls 1\n}\n"
        "fun on_scroll_inventory_begin {\n add #begins 1\n}\n"
        "fun on_scroll_inventory_end {\n add #ends 1\n}\n");
    VyScene* hud = registerScene("hud");
    bar->leftArrow = addElement(hud, "_hud_inventory_left");
    bar->rightArrow = addElement(hud, "_hud_inventory_right");
    fillBar(10);
    struct Step {
        bool right;
        int first;
        float scrolls, begins, ends;
    };
    const Step steps[] = {{true, 1, 1, -999, -999}, {true, 2, 2, -999, 1}, {true, 2, 3, -999, 2},
                          {false, 1, 4, -999, 2},   {false, 0, 5, 1, 2},   {false, 0, 6, 2, 2}};
    for (const Step& s : steps) {
        bar->tooltipCountdown = 10.0f;
        bar->handleInput(s.right ? bar->rightArrow : bar->leftArrow);
        EXPECT_EQ(bar->firstVisibleSlot, s.first);
        EXPECT_EQ(bar->tooltipCountdown, 0.0f);
        EXPECT_EQ(number(harness.variable("#scrolls")), s.scrolls);
        EXPECT_EQ(number(harness.variable("#begins")), s.begins);
        EXPECT_EQ(number(harness.variable("#ends")), s.ends);
    }
    bar->leftArrow = bar->rightArrow = nullptr;
}

// A hover callback run by the bar's update may pick another item: the bar grows while its
// items are being updated.
TEST_F(Hud, AnItemPickedFromAHoverCallbackJoinsTheBarThatIsBeingUpdated) {
    harness.load("fun grow %item {\n pick #^extra\n}\n");
    content()->mainScene = main;
    fillBar(10);
    auto* extra = new VyInventoryItem(bar.get(), "extra");
    bar->addItem(extra);
    VyScriptFunction* grow = harness.context()->findOrCreateFunction(harness.intern("grow"));
    bar->bar[0]->onHoverValue.setPointer(vtFunction, grow);
    bar->hoveredItem = bar->bar[0];
    bar->scroll();
    ASSERT_EQ(bar->bar.count(), 11);
    EXPECT_EQ(bar->bar[10], extra);
    EXPECT_TRUE(bar->bar[0]->hovered);
    EXPECT_FALSE(content()->scriptError) << harness.messageText();
}

// The inventory list: a line's form makes its kind; a value beginning with ';' is no item.
TEST_F(Hud, TheListMakesItemsByTheLinesFormAndSkipsCommentedValues) {
    VyConfiguration list(nullptr);
    const char* const lines[] = {"lamp:group", "lens:glass", ";torch", "anchor", "oar_s01"};
    int n = 0;
    for (const char* line : lines)
        list.addValue(std::to_string(n++).c_str())->setText(line);
    struct Row {
        const char* name;
        int kind;
    };
    const Row rows[] = {{"lamp", ITEM_GROUP}, {"lens", ITEM_APARATUS}, {"anchor", ITEM_PLAIN}, {"oar_s01", ITEM_PLAIN}};
    bar->loadList(&list, nullptr, "main");
    ASSERT_EQ(bar->items.count(), 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(bar->items[i]->name, rows[i].name);
        EXPECT_EQ(bar->items[i]->kind, rows[i].kind);
    }
    // Every plain line makes an apparatus item when the game asks for it.
    set("hud.inventory.aparatus_background", "1");
    auto other = std::make_unique<VyInventoryBar>(content());
    other->loadList(&list, nullptr, "main");
    ASSERT_EQ(other->items.count(), 4);
    EXPECT_EQ(other->items[2]->kind, ITEM_APARATUS);
    EXPECT_EQ(other->items[0]->kind, ITEM_GROUP);
}

// Frame offsets of the slide at the ends of the integers are held, so that the slide's
// negated offsets stay in range.
TEST_F(Hud, TheSlidesFrameOffsetsAreHeldInRange) {
    set("hud.inventory.animate_from", "-2147483648");
    set("hud.inventory.animate_to", "-2147483648");
    bar->readSettings(configuration.get());
    ESceneElement* background = addElement(registerScene("hud"), "inventory_background", 512, 730, 1024, 76);
    bar->barElement = background;
    bar->resetForScene();
    EXPECT_EQ(background->frameFrom, 1000000);
    bar->state = VyInventoryBar::HIDDEN;
    bar->forceValue = &barForce;
    barForce.setNumber(1.0f);
    bar->stepSlide(false);
    EXPECT_EQ(bar->state, VyInventoryBar::SLIDING_IN);
    EXPECT_EQ(background->frameTo, 1000000);
    bar->forceValue = nullptr;
}

// The menus' "scroll_inventory": the first visible slot becomes the number, truncated, and the
// bar scrolls there at 0.025 slots per tick for each slot of the jump from the slot it showed.
TEST_F(Hud, AScriptScrollsTheBarToASlotAtASpeedFromTheJump) {
    fillBar(20);
    content()->inventoryBar = bar.get();
    struct Case {
        const char* argument;
        int from;
        int first;
        float step;
    };
    const Case cases[] = {
        {"8", 0, 8, 0.2f},      // a jump of 8 slots
        {"2.9", 8, 2, 0.15f},   // truncated, backwards
        {"-0.5", 2, 0, 0.05f},  // truncated toward 0
        {"3", 3, 3, 0.0f},      // no jump, no speed
        {"1", 0, 1, 0.025f},    // one slot
        {"far", 5, 5, 0.5f},    // not a number: nothing changes
        {"", 5, 5, 0.5f},       // no number: nothing changes
    };
    std::string script;
    for (size_t i = 0; i < std::size(cases); i++)
        script += "fun row_" + std::to_string(i) + " {\n call &&scroll_inventory " + cases[i].argument + "\n}\n";
    harness.load(script);
    content()->bindScriptGlobals();
    // Loading a script leaves no main scene behind; the bar scrolls only under one.
    content()->mainScene = main;
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string("scroll_inventory ") + c.argument);
        bar->firstVisibleSlot = c.from;
        bar->scrollPosition = float(c.from);
        bar->scrollStep = 0.5f;
        harness.context()
            ->findOrCreateFunction(harness.intern(("row_" + std::to_string(i)).c_str()))
            ->call(true, nullptr);
        EXPECT_EQ(bar->firstVisibleSlot, c.first);
        EXPECT_FLOAT_EQ(bar->scrollStep, c.step);
    }
    // The jump of 8 is walked at 0.2 slots a tick: 40 ticks to the slot, then the speed is spent.
    bar->firstVisibleSlot = 0;
    bar->scrollPosition = 0.0f;
    harness.context()->findOrCreateFunction(harness.intern("row_0"))->call(true, nullptr);
    bar->scroll();
    EXPECT_FLOAT_EQ(bar->scrollPosition, 0.2f);
    int ticks = 1;
    while (bar->scrollPosition != 8.0f && ticks < 100) {
        bar->scroll();
        ticks++;
    }
    EXPECT_NEAR(ticks, 40, 1);
    EXPECT_EQ(bar->scrollStep, 0.0f);
    EXPECT_FALSE(content()->scriptError) << harness.messageText();
    content()->inventoryBar = nullptr;
}

// The engine's built-in functions sit in the scripts whose menus call them: the settings, bar
// and profile ones in the root script, the hint ones in the HUD's, the location check in the
// journal's; elsewhere the name is an undefined function.
TEST_F(Hud, BuiltInFunctionsAreInstalledInTheScriptsThatCallThem) {
    VyScene* hud = registerScene("hud");
    VyScene* journal = registerScene("journal");
    ASSERT_TRUE(hud && hud->scriptContext && journal && journal->scriptContext);
    content()->hudScene = hud;
    content()->journalScene = journal;
    content()->bindScriptGlobals();
    VyScriptContext* root = harness.context();
    struct Case {
        VyScriptContext* script;
        const char* name;
        bool native;
    };
    const Case cases[] = {
        {root, "check_fullscreen_mode", true},
        {root, "update_hardware_cursor", true},
        {root, "update_aspect_ratio", true},
        {root, "update_hd_graphics", true},
        {root, "save_settings", true},
        {root, "scroll_inventory", true},
        {root, "reset_profile", true},
        {root, "delete_profile", true},
        {root, "load_profile", true},
        {root, "select_profile", true},
        {root, "delete_savegame", true},
        {root, "load_quicksave", true},
        {root, "save_profile", true},
        {root, "save_profiles", true},
        {root, "check_profile_name", true},
        {hud->scriptContext, "engine_request_hint", true},
        {hud->scriptContext, "engine_request_glitter_hint", true},
        {hud->scriptContext, "e_reset_custom_tooltip", true},
        {journal->scriptContext, "check_location_tasks", true},
        {root, "engine_request_hint", false},
        {root, "check_location_tasks", false},
        {hud->scriptContext, "scroll_inventory", false},
    };
    for (const Case& c : cases) {
        VyScriptFunction* function = c.script->findOrCreateFunction(harness.intern(c.name));
        EXPECT_EQ(function->nativeCallback != nullptr, c.native) << c.name;
    }
    content()->hudScene = nullptr;
    content()->journalScene = nullptr;
}

// The bar's items are laid out from the HUD's "inventory_background": its left and top edges
// (its anchor less half its size); without that element the bar starts at 0, 0.
TEST_F(Hud, TheBarStartsAtTheEdgesOfTheHudsInventoryBackground) {
    VyScene* hud = registerScene("hud");
    ASSERT_NE(hud, nullptr);
    content()->hudScene = hud;
    content()->bindScriptGlobals();
    EXPECT_FLOAT_EQ(content()->inventoryBarLeft, 0.0f);
    EXPECT_FLOAT_EQ(content()->inventoryBarTop, 0.0f);
    ESceneElement* background = addElement(hud, "inventory_background", 512.0f, 700.0f, 800.0f, 100.0f);
    background->updateTransform();
    content()->bindScriptGlobals();
    EXPECT_FLOAT_EQ(content()->inventoryBarLeft, 112.0f);
    EXPECT_FLOAT_EQ(content()->inventoryBarTop, 650.0f);
    content()->hudScene = nullptr;
}

TEST_F(Hud, TheBarSlidesInNearTheBottomAndOutASecondAfterThePointerLeft) {
    fillBar(2);
    pointerAt(500.0f, 300.0f);
    bar->stepSlide(false);
    EXPECT_EQ(bar->state, VyInventoryBar::HIDDEN);
    // Into the band (40 pixels while hidden): without a bar element the bar is out at once.
    pointerAt(500.0f, 750.0f);
    bar->stepSlide(false);
    EXPECT_EQ(bar->state, VyInventoryBar::SHOWN);
    EXPECT_EQ(number(harness.variable("#slid_in")), 1.0f);
    // Shown, the band is 140 pixels high: 650 still holds it.
    pointerAt(500.0f, 650.0f);
    for (int t = 0; t < 50; t++)
        bar->stepSlide(false);
    EXPECT_EQ(bar->state, VyInventoryBar::SHOWN);
    int ticks = 0;
    pointerAt(500.0f, 300.0f);
    while (bar->state == VyInventoryBar::SHOWN && ticks < 500) {
        bar->stepSlide(false);
        ticks++;
    }
    // The slide-out timer of 1 s: the hide countdown starts and ends on its last tick.
    EXPECT_EQ(ticks, 100);
    EXPECT_EQ(bar->state, VyInventoryBar::HIDDEN);

    // A flight on its way brings the bar out wherever the pointer is.
    bar->stepSlide(true);
    EXPECT_EQ(bar->state, VyInventoryBar::SHOWN);
    // In a hidden-object main scene the bar never leaves.
    main->isHiddenObject = true;
    for (int t = 0; t < 300; t++)
        bar->stepSlide(false);
    EXPECT_EQ(bar->state, VyInventoryBar::SHOWN);
}

// The slide-out timeout comes from game.cfg in seconds and is held to 0..10 s where the bar
// reads it, with one log line however often it is read: a time of 1e30 would keep the bar out
// for ever after the pointer left.
TEST_F(Hud, TheBarSlidesOutWithinTenSecondsWhateverTheGameSets) {
    struct Case {
        std::string seconds;
        int hiddenAfter;  // ticks after the pointer left
        bool said;
    };
    const Case cases[] = {{"2", 200, false}, {huge, 1000, true}, {endless, 1000, true}, {"-1", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        barOfOneReadingTwice("hud.inventory.slideout_timeout", c.seconds.c_str());
        EXPECT_EQ(logCount("\"hud.inventory.slideout_timeout\""), c.said ? 1 : 0) << logText();
        pointerAt(500.0f, 750.0f);
        bar->stepSlide(false);
        ASSERT_EQ(bar->state, VyInventoryBar::SHOWN);
        pointerAt(500.0f, 300.0f);
        int ticks = 0;
        while (bar->state == VyInventoryBar::SHOWN && ticks < 5000) {
            bar->stepSlide(false);
            ticks++;
        }
        EXPECT_EQ(ticks, c.hiddenAfter);
    }
}

// The bar scrolls toward its first visible slot by "hud.inventory.scroll_speed" slots a tick (0
// or less jumps there): a speed too small to move the scroll position in a float (1e-7 at slot
// 8) never arrived, and "on_inventory_scrolling" ran every tick. It is held to a thousandth of a
// slot a tick at least (a slot in 10 s), with one log line.
TEST_F(Hud, TheBarScrollArrivesWhateverSpeedTheGameSets) {
    struct Case {
        const char* speed;
        int arrivesAfter;  // ticks
        bool said;
    };
    const Case cases[] = {{"0.04", 200, false}, {"0.0000001", 8000, true}, {"0", 1, false}, {"-1", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        barOfOneReadingTwice("hud.inventory.scroll_speed", c.speed);
        EXPECT_EQ(logCount("\"hud.inventory.scroll_speed\""), c.said ? 1 : 0) << logText();
        bar->scrollPosition = 8.0f;
        bar->firstVisibleSlot = 0;
        int ticks = 0;
        while (bar->scrollPosition != 0.0f && ticks < 100000) {
            bar->scroll();
            ticks++;
        }
        EXPECT_NEAR(ticks, c.arrivesAfter, 1);
    }
}

TEST_F(Hud, ClickingABarItemTakesItOntoThePointerAndAgainPutsItBack) {
    fillBar(3);
    ESceneElement* background =
        addElement(content()->hudScene = registerScene("hud"), "inventory_background", 512, 730, 1024, 76);
    background->updateTransform();
    bar->barElement = background;
    bar->state = VyInventoryBar::SHOWN;
    for (VyInventoryItem* item : bar->bar)
        item->update();
    VyInventoryItem* second = bar->bar[1];
    pointerAt(second->left + 5.0f, second->top + 5.0f);
    content()->interaction.pressEdge = true;
    EXPECT_TRUE(bar->handleInput(nullptr));
    EXPECT_EQ(bar->hoveredItem, second);
    EXPECT_EQ(content()->interaction.carriedItem, second);
    EValue* taken = harness.variable("#taken");
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->payload.pointer, static_cast<VyInventoryItemBase*>(second));
    bar->handleInput(nullptr);
    EXPECT_EQ(content()->interaction.carriedItem, nullptr);
    // A flight still on its way makes the item hovered but not takeable.
    second->runningPickups = 1;
    bar->handleInput(nullptr);
    EXPECT_EQ(bar->hoveredItem, second);
    EXPECT_EQ(bar->takeableItem, nullptr);
    second->runningPickups = 0;
    // Under a hidden-object main scene the bar's items are not taken.
    main->isHiddenObject = true;
    EXPECT_FALSE(bar->handleInput(nullptr));
    EXPECT_EQ(content()->interaction.carriedItem, nullptr);
    main->isHiddenObject = false;
    // A right click drops the carried item, without a script call.
    content()->interaction.pressEdge = false;
    content()->interaction.carriedItem = second;
    harness.engine()->input.buttonPressed[1] = 1;
    content()->handleHudInput();
    harness.engine()->input.buttonPressed[1] = 0;
    EXPECT_EQ(content()->interaction.carriedItem, nullptr);
    content()->hudScene = nullptr;
}

// At a scene switch the HUD shows the elements made for the new main scene's kind and the bar
// rests where that scene wants it: out in a hidden-object scene or when forced, else away.
TEST_F(Hud, AtASwitchTheHudShowsTheElementsOfTheScenesKindAndTheBarRestsInOrOut) {
    VyScene* hud = content()->hudScene = registerScene("hud");
    ESceneElement* plain = addElement(hud, "_hud_hint", 10, 10, 10, 10);
    ESceneElement* hidden = addElement(hud, "_ho_hud_list", 10, 10, 10, 10);
    ESceneElement* other = addElement(hud, "hint", 10, 10, 10, 10);
    other->visible = false;
    EValue& force = barForce;
    bar->forceValue = &force;
    struct Case {
        bool hiddenObject;
        float force;
        bool plainShown;
        std::int32_t state;
    };
    const Case cases[] = {{false, 0.0f, true, VyInventoryBar::HIDDEN},
                          {true, 0.0f, false, VyInventoryBar::SHOWN},
                          {false, 0.6f, true, VyInventoryBar::SHOWN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hiddenObject);
        main->isHiddenObject = c.hiddenObject;
        force.setNumber(c.force);
        bar->state = VyInventoryBar::SLIDING_OUT;
        bar->hideCountdown = bar->pickCountdown = bar->slideOutTimer = 5;
        bar->resetForScene();
        EXPECT_EQ(plain->visible, c.plainShown);
        EXPECT_EQ(hidden->visible, !c.plainShown);
        EXPECT_FALSE(other->visible);
        EXPECT_EQ(bar->state, c.state);
        EXPECT_EQ(bar->hideCountdown + bar->pickCountdown + bar->slideOutTimer, 0);
    }
    main->isHiddenObject = false;
    bar->forceValue = nullptr;
    content()->hudScene = nullptr;
}

TEST_F(Hud, AShortMessageOnlyFadesTheCurrentOneAndALongOneFadesInHoldsAndOut) {
    VyHudMessage message;
    VyScene* hud = registerScene("hud");
    ESceneElement* back = addElement(hud, "msg_back");
    ESceneElement* text = addElement(hud, "msg_text");
    message.bind(hud);
    message.readSettings(nullptr);
    ASSERT_EQ(message.fadeTicks, 50);

    auto alpha = [](ESceneElement* element) { return element->alphaValue.payload.number; };
    message.show("It's locked.", 600, false);
    EXPECT_EQ(text->textValue.payload.text, harness.intern("It's locked."));
    message.tick();
    EXPECT_FLOAT_EQ(alpha(text), 0.02f);
    for (int t = 1; t < 50; t++)
        message.tick();
    EXPECT_FLOAT_EQ(alpha(back), 1.0f);
    for (int t = 50; t < 550; t++)
        message.tick();
    EXPECT_FLOAT_EQ(alpha(text), 1.0f);
    message.tick();
    EXPECT_FLOAT_EQ(alpha(text), 49.0f / 50.0f);
    for (int t = 551; t < 600; t++)
        message.tick();
    EXPECT_FALSE(message.showing);
    EXPECT_EQ(alpha(back), 0.0f);

    // Mid-hold, a message of 0.3 s keeps the text and only fades the current one out.
    message.show("first", 600, false);
    for (int t = 0; t < 100; t++)
        message.tick();
    message.show("second", 30, false);
    EXPECT_EQ(text->textValue.payload.text, harness.intern("first"));
    message.tick();
    EXPECT_FLOAT_EQ(alpha(text), 49.0f / 50.0f);
    for (int t = 1; t < 50; t++)
        message.tick();
    EXPECT_FALSE(message.showing);
    // A new long message half way into a fade-in continues from its brightness.
    message.show("third", 600, false);
    for (int t = 0; t < 20; t++)
        message.tick();
    message.show("fourth", 600, true);
    EXPECT_EQ(message.elapsed, 20);
    EXPECT_TRUE(message.onTop);
}

// The back plate rests at its minimum once the message has faded, and the HUD hears of it once,
// at the tick it gets there.
TEST_F(Hud, TheMessagesBackPlateRestsAtItsMinimumAndTellsTheHudOnce) {
    static int hides = 0;
    hides = 0;
    VyScene* hud = registerScene("hud");
    ESceneElement* back = addElement(hud, "msg_back");
    hud->scriptContext->findOrCreateFunction(harness.intern("on_msg_hide"))->nativeCallback = [](VyScriptContext*,
                                                                                                 void*) { hides++; };
    set("hud.msg.min_alpha", "0.3");
    VyHudMessage message;
    message.bind(hud);
    message.readSettings(configuration.get());
    message.show("Ahoy.", 200, false);
    for (int t = 0; t < 300; t++)
        message.tick();
    EXPECT_FLOAT_EQ(back->alphaValue.payload.number, 0.3f);
    EXPECT_EQ(hides, 1);
    message.show("Again.", 200, false);
    for (int t = 0; t < 300; t++)
        message.tick();
    EXPECT_EQ(hides, 2);

    // A fade as long as the integers allow: a short message ends at once, never counting past.
    set("hud.msg.fade_time", "99999999");
    VyHudMessage endless;
    endless.readSettings(configuration.get());
    endless.show("Hush.", 30, false);
    endless.tick();
    EXPECT_FALSE(endless.showing);
}

// The message's fade and its back plate's lowest alpha come from game.cfg: the fade is held to
// 0..3 s (half the default six-second message, which so still shows whole) and the alpha to
// 0..1, each with one log line. A fade of 1e30 let no message show; a lowest alpha below 0 kept
// "on_msg_hide" from ever being heard, one above 1 drew the plate with an alpha the drawing
// cannot take.
TEST_F(Hud, TheMessagesFadeAndLowestAlphaStayWhatAMessageCanShow) {
    static int hides = 0;
    VyScene* hud = registerScene("hud");
    ESceneElement* back = addElement(hud, "msg_back");
    ESceneElement* text = addElement(hud, "msg_text");
    hud->scriptContext->findOrCreateFunction(harness.intern("on_msg_hide"))->nativeCallback = [](VyScriptContext*,
                                                                                                 void*) { hides++; };
    struct Case {
        std::string fade, lowest;
        int shownTicks;    // of a six-second message
        float brightest;   // the text's highest alpha
        float backAtRest;  // the plate's alpha once the message went
        int hidesHeard;
        bool fadeSaid, lowestSaid;
    };
    const Case cases[] = {
        {"0.5", "0.2", 600, 1.0f, 0.2f, 1, false, false}, {huge, "0", 600, 1.0f, 0.0f, 1, true, false},
        {endless, "0", 600, 1.0f, 0.0f, 1, true, false},  {"-2", "-0.5", 600, 1.0f, 0.0f, 1, true, true},
        {"0.5", "1.5", 600, 1.0f, 1.0f, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fade + " / " + c.lowest);
        set("hud.msg.fade_time", c.fade.c_str());
        set("hud.msg.min_alpha", c.lowest.c_str());
        clearLogBuffer();
        VyHudMessage message;
        message.bind(hud);
        message.readSettings(configuration.get());
        message.readSettings(configuration.get());
        EXPECT_EQ(logCount("\"hud.msg.fade_time\""), c.fadeSaid ? 1 : 0) << logText();
        EXPECT_EQ(logCount("\"hud.msg.min_alpha\""), c.lowestSaid ? 1 : 0) << logText();
        hides = 0;
        message.show("Ahoy.", 600, false);
        int shown = 0;
        float brightest = 0.0f;
        for (int t = 0; t < 800; t++) {
            message.tick();
            shown += message.showing ? 1 : 0;
            brightest = std::max(brightest, text->alphaValue.payload.number);
        }
        EXPECT_EQ(shown, c.shownTicks - 1);
        EXPECT_FLOAT_EQ(brightest, c.brightest);
        EXPECT_FLOAT_EQ(back->alphaValue.payload.number, c.backAtRest);
        EXPECT_EQ(hides, c.hidesHeard);
    }
}

TEST_F(Hud, PointerShapes) {
    VyPointer pointer(content());
    pointer.bar = bar.get();
    Hall hall = makeHall();
    EValue disabled;
    pointer.pointersDisabledValue = &disabled;
    VyInteractionState& input = content()->interaction;

    struct Case {
        const char* what;
        ELiveRef<ESceneElement>* slot;
        int own;
        int expected;
    };
    const Case cases[] = {
        {"look", &input.lookTarget, -1, 1},     {"pick", &input.pickTarget, -1, 4},
        {"use", &input.useTarget, -1, 5},       {"goto", &input.gotoElement, -1, 0},
        {"own shape", &input.pickTarget, 9, 9}, {"hover", &input.hoveredElement, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearPointerRecords();
        hall.door->cursorChoice = c.own < 0 ? ELEMENT_NO_POINTER : std::uint8_t(c.own);
        *c.slot = hall.door;
        pointer.chooseShape(false);
        EXPECT_EQ(pointer.shape, c.expected);
        EXPECT_EQ(pointer.alpha, 1.0f);
    }
    hall.door->cursorChoice = ELEMENT_NO_POINTER;

    // The penalty's shape comes before anything under the pointer.
    clearPointerRecords();
    input.pickTarget = hall.door;
    input.overClickPenalty = 10;
    pointer.chooseShape(false);
    EXPECT_EQ(pointer.shape, VyPointer::PENALTY_SHAPE);
    input.overClickPenalty = 0;

    // With an item carried, "##pointer_take" replaces whatever the scene offers.
    fillBar(1);
    EValue take;
    take.setNumber(8.0f);
    pointer.pointerTakeValue = &take;
    input.carriedItem = bar->bar[0];
    pointer.chooseShape(false);
    EXPECT_EQ(pointer.shape, 8);

    // Disabled pointers keep only the shapes 2, 3, 6 and 7.
    disabled.setNumber(1.0f);
    pointer.chooseShape(false);
    EXPECT_EQ(pointer.shape, 0);
    input.carriedItem = nullptr;
    clearPointerRecords();
    input.gotoElement = hall.door;
    hall.door->cursorChoice = 6;
    pointer.chooseShape(false);
    EXPECT_EQ(pointer.shape, 6);
    disabled.setNumber(0.0f);

    // The active scene may force a shape.
    VyScriptVariable* forced = main->scriptContext->findOrCreateVariable("#e_forced_pointer");
    forced->value->setNumber(3.0f);
    main->setUpAfterLoad();
    pointer.chooseShape(false);
    EXPECT_EQ(pointer.shape, 3);
    forced->value->setNumber(-1.0f);

    // While busy the plain pointer shows faintly; without a main scene it is not drawn.
    content()->busy = true;
    pointer.chooseShape(false);
    EXPECT_EQ(pointer.shape, 0);
    EXPECT_FLOAT_EQ(pointer.alpha, 0.33f);
    content()->busy = false;
    content()->mainScene = nullptr;
    pointer.chooseShape(false);
    EXPECT_EQ(pointer.alpha, 0.0f);
}

TEST_F(Hud, AMissingCursorFallsBackToCursorZeroAndWithoutItThePointerIsDrawn) {
    VyPointer pointer(content());
    EValue hardware;
    hardware.setNumber(1.0f);
    pointer.hardwareCursorValue = &hardware;
    auto* zero = reinterpret_cast<HCURSOR>(0x10);
    auto* five = reinterpret_cast<HCURSOR>(0x50);
    pointer.cursors[0] = zero;
    pointer.cursors[5] = five;
    EXPECT_EQ(pointer.hardwareCursor(5), five);
    EXPECT_EQ(pointer.hardwareCursor(7), zero);
    pointer.cursors[0] = nullptr;
    EXPECT_EQ(pointer.hardwareCursor(7), nullptr);

    // Both missing: the pointer is drawn (here from the pointers grid) and no cursor is set.
    files({{"data/pics/pointers.png", "x"}});
    VyScene* pointers = registerScene("pointers");
    ESceneElement* grid = addElement(pointers, "pointers");
    (void)grid;
    pointer.pointersPicture = nullptr;
    pointerAt(100.0f, 100.0f);
    batch->quads.clear();
    VyTexture* texture = getPictureTexture("data/pics/pointers.png", false);
    ASSERT_NE(texture, nullptr);
    manager->retain(texture);
    struct GridPicture : VyRenderable {
        VyTexture* texture = nullptr;
        VyTexture* currentTexture() override { return texture; }
        KGraphic* currentGraphic() override { return texture ? texture->picture : nullptr; }
        void frameRect(int, float*, float*, float*, float*) override {}
        bool frameAt(int, int*) override { return false; }
        void acquireTextures() override {}
        void releaseTextures() override {}
        void draw(ESceneElement*, float, const float*, const float*) override {}
        void collectTextures(EArray<const char*>*) override {}
    } picture;
    picture.texture = texture;
    pointer.pointersPicture = &picture;
    main->scriptContext->findOrCreateVariable("#e_forced_pointer")->value->setNumber(7.0f);
    main->setUpAfterLoad();
    pointer.draw(false);
    EXPECT_EQ(pointer.shape, 7);
    EXPECT_EQ(pointer.alpha, 1.0f);
    EXPECT_NE(texture->picture, nullptr);
    EXPECT_EQ(texture->width, 64.0f);
    EXPECT_EQ(pointer.cursorSet, nullptr);
    ASSERT_EQ(batch->quads.size(), 1u);
    // Cell 7 of the 4 x 4 grid of a 64 x 32 picture, centred on the pointer.
    const auto& quad = batch->quads[0];
    EXPECT_FLOAT_EQ(quad[0], 48.0f);
    EXPECT_FLOAT_EQ(quad[1], 8.0f);
    EXPECT_FLOAT_EQ(quad[8], 100.0f - 8.0f);
    EXPECT_FLOAT_EQ(quad[9], 100.0f - 4.0f);
    manager->release(texture);
}

TEST_F(Hud, FlightsArcIntoTheirSlotLandAndGiveTheirPiece) {
    files({{"data/main/inventory/chart.png", "x"}});
    flights = std::make_unique<VyPickingAnimations>(content(), bar.get());
    auto* chart = new VyInventoryItem(bar.get(), "chart");
    bar->addItem(chart);
    chart->totalCount.setNumber(3.0f);
    chart->maxCount.setNumber(3.0f);
    chart->hasPieces = true;
    chart->loadImages();
    ASSERT_NE(chart->mainPicture, nullptr);
    VyScene* scene = registerScene("hall");
    ESceneElement* piece = addElement(scene, "chart_03", 300, 500, 40, 40);
    piece->picture = nullptr;

    // A carried item flies back to its slot from the pointer (mode 4): 150 ticks, the arc 100
    // pixels above the straight line half way.
    chart->VyInventoryItemBase::picked.setNumber(1.0f);
    bar->addToBar(chart);
    chart->update();
    pointerAt(400.0f, 300.0f);
    VyPickingAnimation* back = flights->start(VyPickingAnimation::BACK_TO_SLOT, nullptr, chart, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->totalTicks, 150);
    for (int t = 0; t < 75; t++)
        EXPECT_EQ(flights->tick(), 1);
    batch->quads.clear();
    flights->draw();
    ASSERT_FALSE(batch->quads.empty());
    const auto& quad = batch->quads[0];
    const float centreY = (quad[9] + quad[13]) / 2.0f;
    const float lineY = (back->targetY - 300.0f) * 0.5f + 300.0f;
    EXPECT_NEAR(lineY - centreY, 100.0f, 0.01f);
    int ticks = 75;
    while (!back->delivered && ticks < 400) {
        flights->tick();
        ticks++;
    }
    EXPECT_EQ(ticks, 150);
    EXPECT_EQ(bar->pickCountdown, 200);

    // From a scene element (mode 1) the piece number of its name reaches the item, and a landing
    // of 79 ticks follows the flight.
    auto* signal = harness.context()->findOrCreateSignal(harness.intern("landed"));
    piece->picture = nullptr;
    struct OnePicture : VyRenderable {
        VyTexture* texture = nullptr;
        VyTexture* currentTexture() override { return texture; }
        KGraphic* currentGraphic() override { return texture ? texture->picture : nullptr; }
        void frameRect(int, float*, float*, float*, float*) override {}
        bool frameAt(int, int*) override { return false; }
        void acquireTextures() override {}
        void releaseTextures() override {}
        void draw(ESceneElement*, float, const float*, const float*) override {}
        void collectTextures(EArray<const char*>*) override {}
    } picture;
    picture.texture = chart->mainPicture;
    piece->picture = &picture;
    ESceneElement* flashBack = addElement(scene, "pickup_back");
    ESceneElement* flashFront = addElement(scene, "pickup_front");
    flashBack->visible = flashFront->visible = false;
    flights->pickupBack = flashBack;
    flights->pickupFront = flashFront;
    VyPickingAnimation* flight = flights->start(VyPickingAnimation::TO_SLOT, piece, chart, signal);
    ASSERT_NE(flight, nullptr);
    EXPECT_EQ(bar->lastPicked, chart);
    ticks = 0;
    while (flight->phase == VyPickingAnimation::FLYING && ticks < 400) {
        flights->tick();
        ticks++;
    }
    EXPECT_EQ(ticks, 150);
    EXPECT_TRUE(signal->firePending);
    EXPECT_TRUE(chart->piecePicked[2]);
    EXPECT_FALSE(chart->piecePicked[0]);
    // The landing flash sits on the slot: its front plays from frame 0 at once, its back waits
    // 25 frames (from frame -25) before it shows; both go when the landing ends.
    EXPECT_FLOAT_EQ(flashBack->currentFrameValue.payload.number, -25.0f);
    EXPECT_FLOAT_EQ(flashFront->currentFrameValue.payload.number, 0.0f);
    EXPECT_TRUE(flashFront->visible);
    EXPECT_FLOAT_EQ(flashFront->forcedX, chart->left + chart->drawnWidth / 2.0f);
    flights->tick();
    EXPECT_FALSE(flashBack->visible);
    flashBack->currentFrameValue.setNumber(0.0f);
    flights->tick();
    EXPECT_TRUE(flashBack->visible);
    ticks = 2;
    while (flight->mode != VyPickingAnimation::NONE && ticks < 400) {
        flights->tick();
        ticks++;
    }
    EXPECT_EQ(ticks, 79);
    EXPECT_FALSE(flashBack->visible);
    EXPECT_FALSE(flashFront->visible);
    // Its particles are gone: the record goes back to the free list and is the next one taken.
    flights->tick();
    EXPECT_TRUE(flights->running.isEmpty());
    ESceneElement* far = addElement(scene, "chart_20", 300, 500, 40, 40);
    far->picture = &picture;
    VyPickingAnimation* again = flights->start(VyPickingAnimation::TO_SLOT, far, chart, nullptr);
    EXPECT_EQ(again, flight);
    // A piece number beyond the item's sixteen flags reaches none of them.
    const int pickedBefore = int(std::count(std::begin(chart->piecePicked), std::end(chart->piecePicked), true));
    flights->deliver(again);
    EXPECT_EQ(int(std::count(std::begin(chart->piecePicked), std::end(chart->piecePicked), true)), pickedBefore);
    flights->releaseAll();
    piece->picture = nullptr;
    far->picture = nullptr;

    // The piece number is the two digits after the name's last '_' (an element without a
    // picture gives its pick at once, without a flight).
    auto* map = new VyInventoryItem(bar.get(), "map");
    bar->addItem(map);
    map->totalCount.setNumber(16.0f);
    map->maxCount.setNumber(16.0f);
    map->hasPieces = true;
    struct Named {
        const char* name;
        int flag;  // the piece flag set, -1 for none
    };
    for (const Named& c : {Named{"map_13", 12}, Named{"map_07", 6}, Named{"map", -1}, Named{"map_1", -1}}) {
        SCOPED_TRACE(c.name);
        std::fill(std::begin(map->piecePicked), std::end(map->piecePicked), false);
        map->count.setNumber(0.0f);
        EXPECT_EQ(flights->start(VyPickingAnimation::TO_SLOT, addElement(scene, c.name), map, nullptr), nullptr);
        for (int i = 0; i < ITEM_PIECE_LIMIT; i++)
            EXPECT_EQ(map->piecePicked[i], i == c.flag) << i;
    }
}

// A piece of an item put together from pieces flies as the item so far: every picked piece's
// picture on the item's quad, the new one with them, not the piece alone stretched to it.
TEST_F(Hud, APieceFliesAsTheItemPutTogetherSoFar) {
    files({{"data/pics/key.png", "x"}, {"data/pics/bow.png", "x"}, {"data/pics/bit.png", "x"}});
    auto image = [](const char* path) {
        auto made = std::make_unique<VySceneImage>();
        made->setTexture(path);
        made->acquireTextures();
        return made;
    };
    auto outline = image("data/pics/key.png");
    auto bow = image("data/pics/bow.png");
    auto bit = image("data/pics/bit.png");
    flights = std::make_unique<VyPickingAnimations>(content(), bar.get());
    VyScene* scene = registerScene("iho_shed");
    ESceneElement* silhouette = addElement(scene, "sil_key", 0, 0, 40, 20);
    silhouette->picture = outline.get();
    ESceneElement* first = addElement(scene, "iho_key_01", 200, 300, 10, 10);
    first->picture = bow.get();
    ESceneElement* second = addElement(scene, "iho_key_02", 250, 300, 10, 10);
    second->picture = bit.get();
    auto* key = new VyInventoryIhoItem(bar.get(), scene, silhouette);
    bar->addItem(key);
    key->addPiece(first);
    key->addPiece(second);
    key->drawnWidth = 60.0f;
    key->drawnHeight = 30.0f;
    key->collectPiece(first);

    VyPickingAnimation* flight = flights->start(VyPickingAnimation::TO_SLOT, second, key, nullptr);
    ASSERT_NE(flight, nullptr);
    flights->tick();
    batch->quads.clear();
    flights->draw();
    ASSERT_EQ(batch->quads.size(), 2u);
    for (const auto& quad : batch->quads) {
        EXPECT_FLOAT_EQ(quad[8], batch->quads[0][8]);
        EXPECT_FLOAT_EQ(quad[10], batch->quads[0][10]);
        EXPECT_FLOAT_EQ(quad[13], batch->quads[0][13]);
    }

    // Taken from the bar and dropped on nothing, the item flies back to its slot as the pieces
    // that joined it: the first, not the second still on its way (whose own flight draws both).
    key->mainPicture = outline->currentTexture();
    pointerAt(400.0f, 200.0f);
    VyPickingAnimation* back = flights->start(VyPickingAnimation::BACK_TO_SLOT, nullptr, key, nullptr);
    ASSERT_NE(back, nullptr);
    flights->tick();
    batch->quads.clear();
    flights->draw();
    EXPECT_EQ(batch->quads.size(), 2u + 1u);
    flights->releaseAll();
    for (ESceneElement* element : {silhouette, first, second})
        element->picture = nullptr;
}

// With the pick-up shrink on, the picked element first shrinks in place (a twentieth of its
// scale a tick over the default 0.2 s) and is hidden at the 16th tick, a fifth left; only then
// does the flight begin.
TEST_F(Hud, APickedElementShrinksAwayBeforeItsFlight) {
    files({{"data/pics/cup.png", "x"}});
    StripPicture picture(texture("data/pics/cup.png", 20.0f, 20.0f));
    VyScene* scene = registerScene("kitchen");
    ESceneElement* cup = addElement(scene, "cup", 300, 200, 40, 40);
    cup->picture = &picture;
    cup->sxValue.setNumber(2.0f);
    VyPickingAnimation* flight = flyToFirstSlot(cup);
    ASSERT_NE(flight, nullptr);
    for (int t = 1; t <= 15; t++) {
        flights->tick();
        ASSERT_TRUE(cup->visible) << t;
        EXPECT_FLOAT_EQ(cup->forcedScaleX, 2.0f * float(20 - t) / 20.0f) << t;
        EXPECT_EQ(flight->elapsed, 0) << t;
    }
    flights->tick();
    EXPECT_FALSE(cup->visible);
    EXPECT_EQ(flight->elapsed, 0);
    flights->tick();
    EXPECT_EQ(flight->elapsed, 1);
    flights->releaseAll();
    cup->picture = nullptr;
    manager->release(picture.texture);
}

// The shrink in place and the flight take their times from game.cfg, in seconds: each is held
// to 0 to 10 s where it is read, with one log line per setting however often it is read, so a
// flight always lands (a time of 1e30 would otherwise keep the pick in the air for ever). The
// element hides once four fifths of its shrink have passed; the item gets its pick when the
// flight's ticks have passed after that.
TEST_F(Hud, APickUpShrinksAndLandsWithinTheLongestTimesTheGameCanSet) {
    files({{"data/pics/cup.png", "x"}});
    StripPicture picture(texture("data/pics/cup.png", 20.0f, 20.0f));
    VyScene* scene = registerScene("kitchen");
    struct Case {
        std::string flight, shrink;
        int hiddenAt;     // the tick the element hides (0: no shrink)
        int deliveredAt;  // the tick the item gets its pick
        bool flightSaid, shrinkSaid;
    };
    const Case cases[] = {
        {"2", "0.5", 40, 240, false, false},     {huge, huge, 800, 1800, true, true},
        {endless, "0.2", 16, 1016, true, false}, {"0", "0", 0, 1, false, false},
        {"-3", "-3", 0, 1, true, true},
    };
    set("inventory.pickup.scale.allowed", "1");
    fillBar(int(std::size(cases)));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flight + " / " + c.shrink);
        for (const auto& [key, text] : {std::pair{"hud.inventory.picking_anim_time", &c.flight},
                                        std::pair{"hud_inventory_scale_anim_time", &c.shrink}}) {
            if (VyConfigurationValue* held = configuration->findValue(key))
                held->setText(text->c_str());
            else
                set(key, text->c_str());
        }
        clearLogBuffer();
        flights = std::make_unique<VyPickingAnimations>(content(), bar.get());
        flights->readSettings(configuration.get());
        flights->readSettings(configuration.get());  // read again, said no more
        const std::string log = logText();
        for (const auto& [key, said] : {std::pair{"\"hud.inventory.picking_anim_time\"", c.flightSaid},
                                        std::pair{"\"hud_inventory_scale_anim_time\"", c.shrinkSaid}}) {
            const size_t first = log.find(key);
            EXPECT_EQ(first != std::string::npos, said) << key << "\n" << log;
            if (first != std::string::npos) {
                EXPECT_EQ(log.find(key, first + 1), std::string::npos) << log;
            }
        }

        ESceneElement* cup = addElement(scene, ("cup" + std::to_string(n)).c_str(), 300, 200, 40, 40);
        cup->picture = &picture;
        VyInventoryItem* item = bar->bar[n++];
        item->VyInventoryItemBase::picked.setNumber(0.0f);
        VyPickingAnimation* flight = flights->start(VyPickingAnimation::TO_SLOT, cup, item, nullptr);
        ASSERT_NE(flight, nullptr);
        int hiddenAt = 0, deliveredAt = 0;
        for (int t = 1; t <= 5000 && !deliveredAt; t++) {
            flights->tick();
            if (!hiddenAt && !cup->visible)
                hiddenAt = t;
            if (flight->delivered)
                deliveredAt = t;
        }
        EXPECT_EQ(hiddenAt, c.hiddenAt);
        EXPECT_EQ(deliveredAt, c.deliveredAt);
        flights->releaseAll();
        flights.reset();
        cup->picture = nullptr;
    }
    manager->release(picture.texture);
}

// A picked element that ends while it shrinks (its scene went, a copy deleted) is left alone:
// the flight goes on to its slot without it.
TEST_F(Hud, AFlightOutlivesThePickedElementThatEnded) {
    files({{"data/pics/cup.png", "x"}});
    StripPicture picture(texture("data/pics/cup.png", 20.0f, 20.0f));
    std::unique_ptr<ESceneElement> cup = ownedCup(&picture);
    VyPickingAnimation* flight = flyToFirstSlot(cup.get());
    ASSERT_NE(flight, nullptr);
    flights->tick();
    cup->picture = nullptr;
    cup.reset();
    int ticks = 0;
    while (flight->mode != VyPickingAnimation::NONE && ticks < 400) {
        flights->tick();
        ticks++;
    }
    EXPECT_LT(ticks, 400);
    flights->releaseAll();
    manager->release(picture.texture);
}

// The "object_found" sparkle follows the picked element while it shrinks; when the element ends
// mid-flight (its scene unloaded), the sparkle lets go of it and plays on where it is, reading
// nothing of the element.
TEST_F(Hud, TheFoundSparkleLetsGoOfThePickedElementThatEnded) {
    files({{"data/pics/cup.png", "x"}});
    StripPicture picture(texture("data/pics/cup.png", 20.0f, 20.0f));
    VyParticleSystem sparkles;
    // Scaled by the element it follows: every birth reads that element.
    sparkles.readText("Q 0 0 1 3\nE 0\nC 1\nL 0.02\nM 1\n", "data/particles/", nullptr);
    addElement(registerScene("particles"), "object_found")->particleSystem = &sparkles;
    std::unique_ptr<ESceneElement> cup = ownedCup(&picture);
    VyPickingAnimation* flight = flyToFirstSlot(cup.get());
    ASSERT_NE(flight, nullptr);
    VyParticleSystemInstance* sparkle = flight->foundParticles[0];
    ASSERT_NE(sparkle, nullptr);
    EXPECT_EQ(sparkle->attachment, cup.get());
    flights->tick();
    flights->draw();
    ASSERT_EQ(flight->foundParticles[0], sparkle);
    cup->picture = nullptr;
    cup.reset();
    flights->tick();
    flights->draw();
    ASSERT_EQ(flight->foundParticles[0], sparkle);
    EXPECT_EQ(sparkle->attachment, nullptr);
    int ticks = 0;
    while (flight->mode != VyPickingAnimation::NONE && ticks < 400) {
        flights->tick();
        flights->draw();
        ticks++;
    }
    EXPECT_LT(ticks, 400);
    flights->releaseAll();
    manager->release(picture.texture);
}

// A picked journal page flies to the journal's corner (60, 673 unless the scene says otherwise)
// at 60 x 60, fading out over the last 15 % of its flight, and ends there without a landing.
TEST_F(Hud, AJournalPageFliesToItsCornerAndFadesOutAtTheEnd) {
    files({{"data/pics/page.png", "x"}});
    StripPicture picture(texture("data/pics/page.png", 20.0f, 20.0f));
    VyScene* scene = registerScene("study");
    ESceneElement* page = addElement(scene, "page", 300, 200, 40, 40);
    page->picture = &picture;
    flights = std::make_unique<VyPickingAnimations>(content(), bar.get());
    main->scriptContext->findOrCreateVariable("#e_journal_pick_to_y")->value->setNumber(600.0f);
    VyPickingAnimation* flight = flights->start(VyPickingAnimation::TO_JOURNAL, page, nullptr, nullptr);
    ASSERT_NE(flight, nullptr);
    EXPECT_FLOAT_EQ(flight->targetX, 60.0f);
    EXPECT_FLOAT_EQ(flight->targetY, 600.0f);
    EXPECT_FLOAT_EQ(flight->targetWidth, 60.0f);
    auto* graphic = static_cast<fixtures::RecordingGraphic*>(picture.texture->picture);
    // The alpha drawn after the flight's elapsed ticks.
    auto alphaAt = [&](int elapsed) {
        while (flight->elapsed < elapsed)
            flights->tick();
        graphic->blitColor = {0, 0, 0, -1};
        flights->draw();
        return graphic->blitColor[3];
    };
    EXPECT_FLOAT_EQ(alphaAt(120), 1.0f);
    EXPECT_NEAR(alphaAt(135), (1.0f - 0.9f) * 6.6666665f, 1e-4f);
    while (flight->mode != VyPickingAnimation::NONE && flight->elapsed < 200)
        flights->tick();
    EXPECT_EQ(flight->elapsed, 150);
    EXPECT_EQ(flight->phase, VyPickingAnimation::DONE);
    // The scene's own corner wins over the configured one, across as well as down.
    main->scriptContext->findOrCreateVariable("#e_journal_pick_to_x")->value->setNumber(80.0f);
    VyPickingAnimation* second = flights->start(VyPickingAnimation::TO_JOURNAL, page, nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(second->targetX, 80.0f);
    EXPECT_FLOAT_EQ(second->targetY, 600.0f);
    flights->releaseAll();
    page->picture = nullptr;
    manager->release(picture.texture);
}

TEST_F(Hud, AUsedItemEndsItsFlightAtOnceWithoutAPick) {
    flights = std::make_unique<VyPickingAnimations>(content(), bar.get());
    auto* key = new VyInventoryItem(bar.get(), "key");
    bar->addItem(key);
    key->used.setNumber(1.0f);
    VyScene* scene = registerScene("hall");
    ESceneElement* element = addElement(scene, "key", 300, 500, 40, 40);
    // With or without a picture to fly, the element gives no flight for a used item.
    files({{"data/pics/key.png", "x"}});
    StripPicture picture(texture("data/pics/key.png", 20.0f, 20.0f));
    ESceneElement* shown = addElement(scene, "key_shown", 300, 500, 40, 40);
    shown->picture = &picture;
    for (ESceneElement* from : {element, shown}) {
        SCOPED_TRACE(from->name);
        EXPECT_EQ(flights->start(VyPickingAnimation::TO_SLOT, from, key, nullptr), nullptr);
        EXPECT_FALSE(key->isPicked());
        EXPECT_EQ(key->barSlot, -1);
        flights->tick();
        EXPECT_TRUE(flights->running.isEmpty());
    }
    shown->picture = nullptr;
    manager->release(picture.texture);
}

TEST_F(Hud, TooltipsTypeInAndKeepClearOfTheRightEdge) {
    // n = max(length, 10) characters shown per 50 ticks at speed 1.
    struct Case {
        int length;
        int ticks;
    };
    for (const Case& c : {Case{3, 15}, Case{50, 50}}) {
        SCOPED_TRACE(c.length);
        EXPECT_LT(VyPointer::typedCharacters(c.ticks - 1, c.length, 1.0f), c.length);
        EXPECT_GE(VyPointer::typedCharacters(c.ticks, c.length, 1.0f), c.length);
    }
    // Near the right edge the plate is pushed left: its text ends 16 pixels before the edge.
    const float width = 120.0f;
    EXPECT_FLOAT_EQ(VyPointer::tooltipLeft(1000.0f, 40.0f, width) + width + 16.0f, 1024.0f);
    EXPECT_FLOAT_EQ(VyPointer::tooltipLeft(100.0f, 40.0f, width), 140.0f);
    // A wide game shown 4:3: the screen is the visible 1024 of the 1280.
    screenOffsetX = 128.0f;
    wideScreenWidth = 1280.0f;
    EXPECT_FLOAT_EQ(VyPointer::tooltipLeft(1000.0f, 40.0f, width) + width + 16.0f, 1024.0f);
}

TEST_F(Hud, ThePointerTooltipFadesInOverTwentyFiveTicksAndOutOverTwentyFive) {
    useRecordingFont();
    files({{"data/pics/plate.png", "x"}});
    VyTexture* plateTexture = texture("data/pics/plate.png", 20.0f, 20.0f);
    ASSERT_NE(plateTexture, nullptr);
    StripPicture platePicture(plateTexture);
    ESceneElement* plate = addElement(main, "tooltip_back");
    plate->picture = &platePicture;
    ESceneElement* door = addElement(main, "door", 200, 200, 50, 50);
    door->tooltipText = harness.intern("Door");
    VyPointer pointer(content());
    pointer.plates[0][0] = plate;
    pointerAt(100.0f, 100.0f);
    content()->interaction.lookTarget = door;
    auto* graphic = static_cast<fixtures::RecordingGraphic*>(plateTexture->picture);
    // The plate's alpha after the given ticks (-1 when nothing is drawn).
    auto plateAlpha = [&](int ticks) {
        for (int t = 0; t < ticks; t++)
            pointer.tickTooltips();
        batch->quads.clear();
        graphic->blitColor = {0, 0, 0, -1};
        pointer.draw(false);
        return graphic->blitColor[3];
    };
    EXPECT_FLOAT_EQ(plateAlpha(0), 0.0f);
    EXPECT_FLOAT_EQ(plateAlpha(10), 0.4f);
    EXPECT_FLOAT_EQ(plateAlpha(20), 1.0f);
    content()->interaction.lookTarget = nullptr;
    EXPECT_FLOAT_EQ(plateAlpha(0), 1.0f);
    EXPECT_FLOAT_EQ(plateAlpha(5), 0.8f);
    EXPECT_FLOAT_EQ(plateAlpha(20), -1.0f);
    // The same text again types and fades in anew.
    content()->interaction.lookTarget = door;
    EXPECT_FLOAT_EQ(plateAlpha(0), 0.0f);
    EXPECT_EQ(pointer.tooltip, "Door");
    content()->interaction.lookTarget = nullptr;
    plate->picture = nullptr;
    manager->release(plateTexture);
}

TEST_F(Hud, AHoveredBarItemsNameLiesAtThePointerPlusTheTooltipOffsets) {
    harness.mountFiles({{"data/texts/Localization.xml",
                         "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
                         " <Row><Cell><Data>inventory_item0</Data></Cell><Cell><Data>Brass key</Data></Cell></Row>\n"
                         "</Table></Worksheet></Workbook>\n"}});
    harness.engine()->loadLocalization();
    RecordingTextFace* face = useRecordingFont();
    fillBar(1);
    VyInventoryItem* key = bar->bar[0];
    key->top = 690.0f;
    VyPointer pointer(content());
    pointer.bar = bar.get();
    pointer.itemTooltipVisible = 1.0f;
    bar->hoveredItem = key;
    // Down on the slot: the name goes 40 right and 20 down of the pointer, over the bar.
    pointerAt(100.0f, 700.0f);
    pointer.draw(false);
    // Its name appearing calls the root's "on_hover_inventory_item" with the item; the same
    // name drawn again does not.
    EValue* hovered = harness.variable("#hovered");
    ASSERT_NE(hovered, nullptr);
    EXPECT_EQ(hovered->type, vtInventoryItem);
    EXPECT_EQ(hovered->payload.pointer, static_cast<VyInventoryItemBase*>(key));
    hovered->setNumber(0.0f);
    for (int t = 0; t < 60; t++)
        pointer.tickTooltips();
    face->lines.clear();
    pointer.draw(false);
    ASSERT_EQ(pointer.tooltip, "Brass key");
    ASSERT_FALSE(face->lines.empty());
    EXPECT_EQ(face->lines.back().text, "Brass key");
    EXPECT_FLOAT_EQ(face->lines.back().x, 140.0f);
    EXPECT_FLOAT_EQ(face->lines.back().y, 720.0f);
    EXPECT_EQ(hovered->type, vtNumber);
    bar->hoveredItem = nullptr;
}

// A plus item in a state past its first names its tooltip by the state counted from 1; a state
// of any size a script or a save gives reads as that key (found or not), never a wrong one.
TEST_F(Hud, APlusItemsTooltipIsNamedByItsState) {
    harness.mountFiles({{"data/texts/Localization.xml",
                         "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
                         " <Row><Cell><Data>inventory_lamp</Data></Cell><Cell><Data>Lamp</Data></Cell></Row>\n"
                         " <Row><Cell><Data>inventory_lamp_s03</Data></Cell><Cell><Data>Lit lamp</Data></Cell></Row>\n"
                         "</Table></Worksheet></Workbook>\n"}});
    harness.engine()->loadLocalization();
    auto* lamp = new VyPlusInventoryItem(bar.get(), "lamp");
    bar->addItem(lamp);
    VyPointer pointer(content());
    pointer.bar = bar.get();
    pointer.itemTooltipVisible = 1.0f;
    bar->hoveredItem = lamp;
    struct Case {
        float state;
        const char* text;
    };
    for (const Case& c : {Case{0.0f, "Lamp"}, Case{2.0f, "Lit lamp"}, Case{1.0f, ""}, Case{1e30f, ""}}) {
        SCOPED_TRACE(c.state);
        lamp->stateValue.setNumber(c.state);
        EXPECT_EQ(pointer.hoveredItemText(), c.text);
    }
    bar->hoveredItem = nullptr;
}

TEST_F(Hud, ThePieceCounterReadsTheCollectedPiecesOverThoseNeeded) {
    RecordingTextFace* face = useRecordingFont();
    auto* chart = new VyInventoryItem(bar.get(), "chart");
    bar->addItem(chart);
    chart->hasPieces = true;
    chart->totalCount.setNumber(3.0f);
    chart->maxCount.setNumber(3.0f);
    chart->fadeAlpha = 1.0f;
    struct Case {
        int piece;
        const char* text;
    };
    for (const Case& c : {Case{1, "1/3"}, Case{2, "2/3"}, Case{3, "3/3"}}) {
        SCOPED_TRACE(c.text);
        chart->picked(1, c.piece);
        face->lines.clear();
        bar->drawItems();
        ASSERT_EQ(face->lines.size(), 1u);
        EXPECT_EQ(face->lines[0].text, c.text);
        EXPECT_FLOAT_EQ(face->lines[0].x, std::round(chart->left + bar->barLeft - 3.0f));
        EXPECT_FLOAT_EQ(face->lines[0].y, std::round(chart->top + bar->barTop - 23.0f));
    }
    // An item of one piece shows no counter: the chart's is the only line.
    auto* key = new VyInventoryItem(bar.get(), "key");
    bar->addItem(key);
    key->fadeAlpha = 1.0f;
    key->picked(1, 0);
    face->lines.clear();
    bar->drawItems();
    EXPECT_EQ(face->lines.size(), 1u);

    // Any item that may be held more than once counts, pieces or not; a pieces item the player
    // holds none of is not drawn at all; an item out of the visible slots shows no counter.
    auto* coins = new VyInventoryItem(bar.get(), "coins");
    bar->addItem(coins);
    coins->fadeAlpha = 1.0f;
    coins->picked(1, 0);
    coins->maxCount.setNumber(3.0f);
    coins->picked(1, 0);
    struct Shown {
        const char* what;
        float chartCount;
        float coinsVisibility;
        std::vector<std::string> lines;
    };
    const Shown cases[] = {{"all", 3.0f, 1.0f, {"3/3", "2/3"}},
                           {"no chart pieces held", 0.0f, 1.0f, {"2/3"}},
                           {"coins scrolled away", 3.0f, 0.0f, {"3/3"}}};
    for (const Shown& c : cases) {
        SCOPED_TRACE(c.what);
        chart->count.setNumber(c.chartCount);
        coins->visibility = c.coinsVisibility;
        face->lines.clear();
        bar->drawItems();
        std::vector<std::string> texts;
        for (const RecordingTextFace::Line& line : face->lines)
            texts.push_back(line.text);
        EXPECT_EQ(texts, c.lines);
    }
}

TEST_F(Hud, APickedItemFadesInAndAPutAwayOneOutInFiftyTicks) {
    fillBar(1);
    VyInventoryItem* key = bar->bar[0];
    for (int t = 1; t < 50; t++)
        bar->fadeItems();
    EXPECT_LT(key->fadeAlpha, 1.0f);
    bar->fadeItems();
    EXPECT_EQ(key->fadeAlpha, 1.0f);
    key->VyInventoryItemBase::picked.setNumber(0.0f);
    for (int t = 1; t < 50; t++)
        bar->fadeItems();
    EXPECT_GT(key->fadeAlpha, 0.0f);
    bar->fadeItems();
    EXPECT_EQ(key->fadeAlpha, 0.0f);
}

TEST_F(Hud, ACarriedHiddenObjectShowsItsPairedPictureAtItsOwnOffset) {
    files({{"data/pics/key.png", "x"}, {"data/pics/picked_key.png", "x"}});
    StripPicture own(texture("data/pics/key.png", 64.0f, 32.0f));
    StripPicture paired(texture("data/pics/picked_key.png", 40.0f, 40.0f));
    ESceneElement* key = addElement(main, "key", 0, 0, 30, 30);
    key->updateTransform();
    key->picture = &own;
    ESceneElement* twin = addElement(main, "picked_key", 0, 0, 40, 40);
    twin->picture = &paired;
    key->hoInfo = main->hoInfoPool.produce();
    key->hoInfo->picked = twin;
    main->scriptContext->findOrCreateVariable("#key_delta")->value->setNumber(12.0f);
    content()->interaction.carriedElement = key;
    pointerAt(300.0f, 300.0f);
    VyPointer pointer(content());
    struct Case {
        bool hiddenObject;
        float picture;  // the width of the texture drawn
        float offset;
    };
    for (const Case& c : {Case{false, 64.0f, 5.0f}, Case{true, 40.0f, 12.0f}}) {
        SCOPED_TRACE(c.hiddenObject);
        main->isHiddenObject = c.hiddenObject;
        pointer.stepLights();
        batch->quads.clear();
        pointer.draw(false);
        ASSERT_FALSE(batch->quads.empty());
        const auto& quad = batch->quads[0];
        EXPECT_FLOAT_EQ(quad[2], c.picture);
        EXPECT_FLOAT_EQ((quad[8] + quad[12]) / 2.0f, 300.0f + c.offset);
        EXPECT_FLOAT_EQ((quad[9] + quad[13]) / 2.0f, 300.0f + c.offset);
        // The scene's offset is the carried offsets themselves, not a shift of the draw.
        EXPECT_FLOAT_EQ(pointer.carriedOffsetX, c.offset);
        EXPECT_FLOAT_EQ(pointer.carriedOffsetY, c.offset);
    }
    // Easing in (over 10 ticks here), the offsets grow as a quarter sine of the configured
    // ones; once eased in they stay as they are, the scene's offset too after the scene drops it.
    main->isHiddenObject = false;
    pointer.moveAllowed = 1.0f;
    pointer.moveTime = 0.1f;
    content()->interaction.carriedElement = nullptr;
    pointer.stepLights();
    content()->interaction.carriedElement = key;
    pointer.stepLights();
    EXPECT_FLOAT_EQ(pointer.carriedOffsetX, 0.0f);
    for (int t = 1; t < 5; t++)
        pointer.stepLights();
    EXPECT_FLOAT_EQ(pointer.carriedOffsetX, 5.0f * std::sin(4.0f / 10.0f * 3.14159265f / 2.0f));
    for (int t = 5; t < 12; t++)
        pointer.stepLights();
    EXPECT_FLOAT_EQ(pointer.carriedOffsetX, 5.0f * std::sin(9.0f / 10.0f * 3.14159265f / 2.0f));
    main->isHiddenObject = true;
    pointer.draw(false);
    main->scriptContext->findOrCreateVariable("#key_delta")->value->setNumber(0.0f);
    pointer.stepLights();
    batch->quads.clear();
    pointer.draw(false);
    ASSERT_FALSE(batch->quads.empty());
    EXPECT_FLOAT_EQ((batch->quads[0][8] + batch->quads[0][12]) / 2.0f, 312.0f);
    // An ease time of nothing (0, negative, not a number) puts the offsets there at once; the
    // scene's offset left from before does not stay.
    main->isHiddenObject = false;
    for (float seconds : {0.0f, -1.0f, std::nanf("")}) {
        SCOPED_TRACE(seconds);
        pointer.moveTime = seconds;
        pointer.carriedOffsetX = pointer.carriedOffsetY = 12.0f;
        content()->interaction.carriedElement = nullptr;
        pointer.stepLights();
        content()->interaction.carriedElement = key;
        pointer.stepLights();
        EXPECT_FLOAT_EQ(pointer.carriedOffsetX, 5.0f);
        EXPECT_FLOAT_EQ(pointer.carriedOffsetY, 5.0f);
    }
    content()->interaction.carriedElement = nullptr;
    key->hoInfo = nullptr;
    key->picture = twin->picture = nullptr;
}

TEST_F(Hud, ThePointerAndItsLightShowTheirOwnFrames) {
    files({{"data/pics/pointer.png", "x"}, {"data/pics/light.png", "x"}});
    StripPicture shapePicture(texture("data/pics/pointer.png", 200.0f, 10.0f));
    StripPicture lightPicture(texture("data/pics/light.png", 200.0f, 10.0f));
    VyScene* pointers = registerScene("pointers");
    ESceneElement* shape = addElement(pointers, "pointer_00");
    shape->picture = &shapePicture;
    ESceneElement* light = addElement(pointers, "pointer_light_00");
    light->picture = &lightPicture;
    VyPointer pointer(content());
    pointer.shapeElements[0] = shape;
    pointer.lightElements[0] = light;
    pointer.lightTimeout = 3.0f;
    pointerAt(300.0f, 300.0f);
    content()->tickCounter = 13;
    // The frame drawn is the one of the element's own clock (frame 4 shows from x 40), not
    // the content's.
    auto drawnFrameLeft = [&] {
        batch->quads.clear();
        pointer.draw(false);
        return batch->quads.empty() ? -1.0f : batch->quads.back()[0];
    };
    shape->frameTime = 4.0f;
    EXPECT_FLOAT_EQ(drawnFrameLeft(), 40.0f);
    // The light starts at its first frame and runs on its own clock.
    light->frameTime = 9.0f;
    for (int t = 0; t < 3; t++)
        pointer.stepLights();
    ASSERT_EQ(pointer.lightIndex, 0);
    EXPECT_FLOAT_EQ(drawnFrameLeft(), 0.0f);
    light->frameTime = 6.0f;
    EXPECT_FLOAT_EQ(drawnFrameLeft(), 60.0f);
    // Played out (past its 20-tick cycle): the light stops and the pointer shows again.
    light->frameTime = 23.0f;
    EXPECT_FLOAT_EQ(drawnFrameLeft(), 40.0f);
    EXPECT_EQ(pointer.lightIndex, -1);
    shape->picture = light->picture = nullptr;
}

// The pointer light's period comes from game.cfg in seconds and is held to 0..60 s with one log
// line: a period of 1e30 counted past what the counter can hold and the light never came.
TEST_F(Hud, ThePointerLightComesWithinAMinuteWhateverTheGameSets) {
    VyScene* pointers = registerScene("pointers");
    ESceneElement* light = addElement(pointers, "pointer_light_00");
    struct Case {
        std::string seconds;
        int lightAt;  // the tick the light starts, 0: never
        bool said;
    };
    const Case cases[] = {{"0.5", 50, false}, {huge, 6000, true}, {endless, 6000, true}, {"-1", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        set("pointers.lights.timeout", c.seconds.c_str());
        clearLogBuffer();
        VyPointer pointer(content());
        pointer.readSettings(configuration.get());
        pointer.readSettings(configuration.get());
        EXPECT_EQ(logCount("\"pointers.lights.timeout\""), c.said ? 1 : 0) << logText();
        pointer.lightElements[0] = light;
        pointer.shape = 0;
        int lightAt = 0;
        for (int t = 1; t <= 20000 && !lightAt; t++) {
            pointer.stepLights();
            if (pointer.lightIndex == 0)
                lightAt = t;
        }
        EXPECT_EQ(lightAt, c.lightAt);
    }
}

}  // namespace
