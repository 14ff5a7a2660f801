// The content's input step: drags and turns of pressed elements, and the over-click pressure.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>

#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/effects/VyEffectKinds.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/LogText.h"
#include "tests/support/ScriptHarness.h"

namespace {

// A pressed movable element as the scene's hit test records it, the button held.
struct DragFixture {
    ScriptHarness harness;
    ESceneElement* box = nullptr;
    VyContent* content = nullptr;

    DragFixture() {
        box = harness.addElement("box");
        content = harness.content();
        content->engine = harness.engine();
        content->interaction.pressedMove = box;
        content->interaction.dragOrigin = {100.0f, 100.0f};
        content->interaction.pointerX = 100.0f;
        content->interaction.pointerY = 100.0f;
        harness.engine()->input.buttonIsDown[0] = 1;
    }
    ~DragFixture() { harness.engine()->input.buttonIsDown[0] = 0; }
    // One drag step with the pointer at (x, y); the tick's drag records are cleared first.
    void step(float x, float y) {
        content->interaction.dragStartedElement = nullptr;
        content->interaction.dragEndedElement = nullptr;
        content->interaction.rotatedElement = nullptr;
        content->interaction.moveTarget = nullptr;
        content->interaction.pointerX = x;
        content->interaction.pointerY = y;
        content->stepDrag();
    }
};

// Up to `clicks` clicks 10 ticks apart through the over-click step: the number of the click
// the step swallowed, 0 when none was.
int swallowedClickOfSeries(VyContent* content, int clicks) {
    for (int click = 1; click <= clicks; click++) {
        for (int tick = 0; tick < 9; tick++) {
            content->interaction.pressEdge = false;
            content->stepOverClick();
        }
        content->interaction.pressEdge = true;
        content->stepOverClick();
        if (!content->interaction.pressEdge)
            return click;
    }
    return 0;
}

}  // namespace

TEST(ContentInput, ADragStartsOnMovingMoreThanTenPixelsOrOnHolding) {
    struct Case {
        float dx, dy;
        int startTick;
    };
    for (const Case& c : {Case{11, 0, 1}, Case{0, -11, 1}, Case{10, 10, VyContent::DRAG_HOLD_THRESHOLD_TICKS},
                          Case{0, 0, VyContent::DRAG_HOLD_THRESHOLD_TICKS}}) {
        DragFixture drag;
        int started = 0;
        for (int tick = 1; tick <= 30 && !started; tick++) {
            drag.step(100.0f + c.dx, 100.0f + c.dy);
            if (drag.content->interaction.dragStartedElement == drag.box) {
                started = tick;
                EXPECT_EQ(drag.content->interaction.moveTarget, drag.box);
            }
        }
        EXPECT_EQ(started, c.startTick) << c.dx << ", " << c.dy;
        // The start is recorded once; the element stays the move record while held.
        drag.step(100.0f + c.dx, 100.0f + c.dy);
        EXPECT_EQ(drag.content->interaction.dragStartedElement, nullptr);
        EXPECT_EQ(drag.content->interaction.moveTarget, drag.box);
    }
}

TEST(ContentInput, AQuickReleaseTurnsTheElementAndALongOneEndsTheDrag) {
    {
        DragFixture drag;
        drag.step(100.0f, 100.0f);
        drag.harness.engine()->input.buttonIsDown[0] = 0;
        drag.step(100.0f, 100.0f);
        EXPECT_EQ(drag.content->interaction.rotatedElement, drag.box);
        EXPECT_EQ(drag.content->interaction.dragEndedElement, nullptr);
        EXPECT_EQ(drag.content->interaction.pressedMove, nullptr);
    }
    {
        DragFixture drag;
        for (int tick = 0; tick < VyContent::DRAG_HOLD_THRESHOLD_TICKS + 5; tick++)
            drag.step(100.0f, 100.0f);
        drag.harness.engine()->input.buttonIsDown[0] = 0;
        drag.content->itemDelivered = false;
        drag.step(100.0f, 100.0f);
        EXPECT_EQ(drag.content->interaction.dragEndedElement, drag.box);
        EXPECT_EQ(drag.content->interaction.rotatedElement, nullptr);
        EXPECT_TRUE(drag.content->itemDelivered);
        EXPECT_EQ(drag.content->interaction.pressedMove, nullptr);
    }
    {
        // Moved and released quickly: still pressed, then the drag ends at the next step.
        DragFixture drag;
        drag.step(120.0f, 100.0f);
        drag.harness.engine()->input.buttonIsDown[0] = 0;
        drag.step(120.0f, 100.0f);
        EXPECT_EQ(drag.content->interaction.rotatedElement, nullptr);
        EXPECT_EQ(drag.content->interaction.pressedMove, drag.box);
    }
}

TEST(ContentInput, ADraggedElementFollowsThePointerInsideItsMoveBoxByItsMoveMode) {
    struct Case {
        int mode;
        float pointerX, pointerY;
        float expectedX, expectedY;
        const char* what;
    };
    // The box spans 400..600 by 350..450; the element's own position is (33, 77); its parent
    // (modes 1 and 3) stands at (100, 50).
    const Case cases[] = {
        {0, 700.0f, 300.0f, 600.0f, 350.0f, "both axes clamped"},
        {0, 450.0f, 420.0f, 450.0f, 420.0f, "inside the box"},
        {1, 700.0f, 300.0f, 500.0f, 77.0f, "x clamped, less the parent's; y kept"},
        {3, 700.0f, 300.0f, 33.0f, 300.0f, "y clamped, less the parent's; x kept"},
        {2, 700.0f, 300.0f, 700.0f, 300.0f, "free"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DragFixture drag;
        drag.harness.load("fun pre_process_move {\n add #pre 1\n}\n");
        ESceneElement* frame = drag.harness.addElement("frame");
        ESceneElement* holder = drag.harness.addElement("holder");
        frame->transform.absX.setNumber(500.0f);
        frame->transform.absY.setNumber(400.0f);
        frame->transform.width.setNumber(200.0f);
        frame->transform.height.setNumber(100.0f);
        frame->transform.pivotX.setNumber(0.5f);
        frame->transform.pivotY.setNumber(0.5f);
        holder->transform.absX.setNumber(100.0f);
        holder->transform.absY.setNumber(50.0f);
        drag.box->xValue.setNumber(33.0f);
        drag.box->yValue.setNumber(77.0f);
        drag.box->moveBox = frame;
        drag.box->moveMode = c.mode;
        if (c.mode == 1 || c.mode == 3)
            drag.box->parent = holder;
        drag.content->interaction.dragOffset = {0.0f, 0.0f};
        drag.step(c.pointerX, c.pointerY);
        ASSERT_EQ(drag.content->interaction.moveTarget, drag.box);
        EXPECT_TRUE(drag.box->forcedPosition);
        EXPECT_FLOAT_EQ(drag.box->forcedX, c.expectedX);
        EXPECT_FLOAT_EQ(drag.box->forcedY, c.expectedY);
        EValue* pre = drag.harness.variable("#pre");
        EXPECT_EQ(pre && pre->type == vtNumber ? pre->payload.number : 0.0f, c.mode == 2 ? 1.0f : 0.0f);
        if (c.mode == 2) {
            ENamedValue* forced = drag.box->customProperties.findOrAdd(drag.harness.intern("forced_x"), false);
            ASSERT_NE(forced, nullptr);
            EXPECT_FLOAT_EQ(forced->value.payload.number, 700.0f);
        }
    }
}

// The box a drag is held inside ("on_move") may be another scene's element. The scene changes
// while the drag goes on and that scene unloads: the next drag step, which comes before the pass
// that marks the handlers again, moves the element freely instead of reading the freed box.
TEST(ContentInput, ADragWhoseMoveBoxWasUnloadedGoesOnWithoutIt) {
    DragFixture drag;
    VyScene* level = drag.harness.addLazyScene(
        "level",
        {{"data/level/level.scene", "O frame\n"}, {"data/level/level.script", "init {\n set ##keep $frame\n}\n"}});
    level->loadTree();
    ASSERT_TRUE(level->loaded);
    drag.harness.load("action slide $box {\n init {\n  enable\n }\n on_move ##keep 0\n}\n");
    drag.content->pointerPass = true;
    drag.harness.tick();
    drag.content->pointerPass = false;
    ASSERT_EQ(drag.box->moveBox, drag.harness.variable("##keep")->payload.pointer);

    level->unloadTree();
    ASSERT_FALSE(level->loaded);
    drag.content->interaction.dragOffset = {0.0f, 0.0f};
    drag.step(700.0f, 300.0f);
    EXPECT_EQ(drag.content->interaction.moveTarget, drag.box);
    EXPECT_EQ(static_cast<ESceneElement*>(drag.box->moveBox), nullptr);
}

TEST(ContentInput, ADraggedElementsOffsetsEaseInOverItsMoveTime) {
    DragFixture drag;
    ESceneElement* frame = drag.harness.addElement("frame");
    frame->transform.absX.setNumber(500.0f);
    frame->transform.absY.setNumber(400.0f);
    frame->transform.width.setNumber(1000.0f);
    frame->transform.height.setNumber(1000.0f);
    drag.box->moveBox = frame;
    drag.box->customProperties.findOrAdd(drag.harness.intern("offset_x"), true)->value.setNumber(40.0f);
    drag.box->customProperties.findOrAdd(drag.harness.intern("offset_y"), true)->value.setNumber(-20.0f);
    drag.box->customProperties.findOrAdd(drag.harness.intern("move_time"), true)->value.setNumber(0.1f);
    drag.content->interaction.dragOffset = {5.0f, 0.0f};
    // Tick 1 of 10: sin(0.1 x pi/2) of the offsets; from tick 10 on the whole offsets.
    drag.step(300.0f, 400.0f);
    const float ease = std::sin(0.1f * 3.14159265f / 2.0f);
    EXPECT_NEAR(drag.box->forcedX, 305.0f + 40.0f * ease, 1e-3f);
    EXPECT_NEAR(drag.box->forcedY, 400.0f - 20.0f * ease, 1e-3f);
    for (int tick = 2; tick <= 10; tick++)
        drag.step(300.0f, 400.0f);
    EXPECT_NEAR(drag.box->forcedX, 345.0f, 1e-3f);
    EXPECT_NEAR(drag.box->forcedY, 380.0f, 1e-3f);
}

TEST(ContentInput, FastClicksOnNothingInAHiddenObjectSceneArePunished) {
    ScriptHarness harness;
    harness.load("fun ho_punishment {\n add #punished 1\n}\n");
    VyContent* content = harness.content();
    content->activeScene = harness.scene();
    content->mainScene = harness.scene();
    harness.scene()->isHiddenObject = true;
    harness.context()->findOrCreateVariable("##overclick_limit")->value->setNumber(3.0f);

    // Clicks 10 ticks apart: the first opens the window, the next three count, the fourth of
    // them is swallowed.
    EXPECT_EQ(swallowedClickOfSeries(content, 5), 4);
    EXPECT_EQ(harness.variable("#punished")->payload.number, 1.0f);
    EXPECT_EQ(content->interaction.overClickPenalty, 2000);
    EXPECT_EQ(content->interaction.overClickCount, 0);
    // The penalty keeps the content busy tick after tick.
    content->interaction.pressEdge = false;
    content->activityCount = 0;
    content->stepOverClick();
    EXPECT_EQ(content->activityCount, 1);

    // Clicks 0.3 s apart never count.
    content->interaction.overClickPenalty = 0;
    content->interaction.overClickWindow = 0;
    for (int click = 0; click < 6; click++) {
        for (int tick = 0; tick < 29; tick++) {
            content->interaction.pressEdge = false;
            content->stepOverClick();
        }
        content->interaction.pressEdge = true;
        content->stepOverClick();
        EXPECT_TRUE(content->interaction.pressEdge);
        EXPECT_EQ(content->interaction.overClickCount, 0);
    }
}

TEST(ContentInput, FastClicksOnOrBelowTheLimitLineNeverCount) {
    ScriptHarness harness;
    VyContent* content = harness.content();
    content->activeScene = harness.scene();
    content->mainScene = harness.scene();
    harness.scene()->isHiddenObject = true;
    harness.context()->findOrCreateVariable("##overclick_limit")->value->setNumber(3.0f);
    // The pointer's y against "hud.overclick.limit_y" (1300): at the line a series never
    // counts, just above it the fourth counted click is swallowed.
    for (float y : {1300.0f, 1299.5f}) {
        content->interaction.pointerY = y;
        content->interaction.overClickCount = 0;
        content->interaction.overClickWindow = 0;
        EXPECT_EQ(swallowedClickOfSeries(content, 6), y >= 1300.0f ? 0 : 4) << y;
        content->interaction.overClickPenalty = 0;
    }
}

// The over-click window, penalty and limit line come from game.cfg and are held where the step
// reads them, each with one log line however many ticks read it: the window to 0..5 s, the
// penalty to 0..60 s (it keeps the game busy: 1e30 seconds locked the game for months) and the
// line to 0..4096, the tallest screen a game opens (every click on the screen counts above it).
TEST(ContentInput, TheOverClickTimesAndLineFromTheGameStayWithinWhatAPlayerWaits) {
    const std::string huge = "1" + std::string(30, '0');
    struct Case {
        std::string timeout, pause, limitY;
        int swallowed;  // the click of a series 10 ticks apart that is swallowed
        int penalty;    // the penalty it sets, in ticks
        int said;       // log lines
    };
    const Case cases[] = {
        {"0.2", "4", "1300", 4, 400, 0},
        {huge, huge, huge, 4, 6000, 3},
        {"-1", "-1", "-1", 0, 0, 3},
        {"0.2", "4", "0", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeout + " / " + c.pause + " / " + c.limitY);
        ScriptHarness harness;
        harness.mountFiles({{"data/game.cfg", "hud.overclick.timeout=" + c.timeout + "\nhud.overclick.pause=" +
                                                  c.pause + "\nhud.overclick.limit_y=" + c.limitY + "\n"}});
        VyContent* content = harness.content();
        content->activeScene = harness.scene();
        content->mainScene = harness.scene();
        harness.scene()->isHiddenObject = true;
        harness.context()->findOrCreateVariable("##overclick_limit")->value->setNumber(3.0f);
        content->interaction.pointerY = 700.0f;
        clearLogBuffer();
        EXPECT_EQ(swallowedClickOfSeries(content, 6), c.swallowed);
        EXPECT_EQ(content->interaction.overClickPenalty, c.penalty);
        EXPECT_EQ(logCount("\"hud.overclick."), c.said) << logText();
        content->interaction.overClickPenalty = 0;
    }
}

TEST(ContentInput, TheOverClickPenaltyHoldsWhileTheGameIsPaused) {
    ScriptHarness harness;
    VyContent* content = harness.content();
    content->activeScene = harness.scene();
    content->mainScene = harness.scene();
    EValue paused;
    content->pausedValue = &paused;
    content->interaction.overClickPenalty = 10;
    for (float pause : {1.0f, 0.0f}) {
        paused.setNumber(pause);
        content->activityCount = 0;
        for (int tick = 0; tick < 5; tick++) {
            content->interaction.pressEdge = false;
            content->stepOverClick();
        }
        EXPECT_EQ(content->interaction.overClickPenalty, pause >= 1.0f ? 10 : 5) << pause;
        EXPECT_EQ(content->activityCount, pause >= 1.0f ? 0 : 5) << pause;
    }
    content->pausedValue = nullptr;
}

// A click tells the root's "on_generic_click" what was under the pointer: the element hovered
// (after its scene's "callback_send_pointer_index" has the element's pointer shape), the
// carried element before it, or -1 for nothing.
TEST(ContentInput, AClickTellsTheRootWhatWasUnderThePointerOrMinusOne) {
    ScriptHarness harness;
    harness.load(
        "fun on_generic_click %what {\n set ##what %what\n add ##clicks 1\n}\n"
        "fun callback_send_pointer_index %shape {\n set ##shape %shape\n}\n");
    VyContent* content = harness.content();
    content->rootScene = harness.scene();
    ESceneElement* lamp = harness.addElement("lamp");
    ESceneElement* key = harness.addElement("key");
    lamp->cursorChoice = 3;
    key->cursorChoice = 5;
    struct Case {
        const char* label;
        ESceneElement* hovered;
        ESceneElement* carried;
        ESceneElement* told;  // null: -1
        float shape;          // -2: no shape sent
    };
    const Case cases[] = {{"nothing", nullptr, nullptr, nullptr, -2.0f},
                          {"hovered", lamp, nullptr, lamp, 3.0f},
                          {"carried", lamp, key, key, 5.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        harness.context()->findOrCreateVariable("##shape")->value->setNumber(-2.0f);
        content->interaction.previousHoveredElement = c.hovered;
        content->interaction.carriedElement = c.carried;
        content->interaction.pressEdge = true;
        content->fireGenericClick();
        const EValue* what = harness.variable("##what");
        ASSERT_NE(what, nullptr);
        if (c.told) {
            ASSERT_EQ(what->type, vtElement);
            EXPECT_EQ(what->payload.pointer, c.told);
        } else {
            ASSERT_EQ(what->type, vtNumber);
            EXPECT_EQ(what->payload.number, -1.0f);
        }
        EXPECT_EQ(harness.variable("##shape")->payload.number, c.shape);
    }
    // Without a click, nothing is told.
    content->interaction.pressEdge = false;
    content->fireGenericClick();
    EXPECT_EQ(harness.variable("##clicks")->payload.number, 3.0f);
    content->interaction.previousHoveredElement = nullptr;
    content->interaction.carriedElement = nullptr;
    content->rootScene = nullptr;
}

// A click made while an element is carried is the carry's: it never counts as a fast click on
// nothing.
TEST(ContentInput, ClicksWhileCarryingAnElementAreNeverPunished) {
    ScriptHarness harness;
    harness.load("fun ho_punishment {\n add #punished 1\n}\n");
    VyContent* content = harness.content();
    content->engine = harness.engine();
    content->activeScene = harness.scene();
    content->mainScene = harness.scene();
    harness.scene()->isHiddenObject = true;
    harness.context()->findOrCreateVariable("##overclick_limit")->value->setNumber(3.0f);
    // Carried from another scene: a click here does not put it down.
    VyScene beach(content);
    content->interaction.carriedElement = harness.addElement("shell", &beach);
    for (int click = 1; click <= 6; click++) {
        for (int tick = 0; tick < 9; tick++)
            content->stepInput();
        harness.engine()->input.buttonPressed[0] = 1;
        content->stepInput();
        EXPECT_FALSE(content->interaction.pressEdge) << click;
        EXPECT_EQ(content->interaction.overClickCount, 0) << click;
    }
    EXPECT_EQ(content->interaction.overClickPenalty, 0);
    const EValue* punished = harness.variable("#punished");
    EXPECT_TRUE(!punished || punished->payload.number == 0.0f);
    EXPECT_NE(content->interaction.carriedElement, nullptr);
    content->interaction.carriedElement = nullptr;
    content->activeScene = nullptr;
    content->mainScene = nullptr;
}

namespace {

// A scene whose hit test notes its name and takes the pointer or not.
class PointerScene : public VyScene {
public:
    PointerScene(VyContent* content, const char* name, std::string* log) : VyScene(content), m_name(name), m_log(log) {
        layerValue.setNumber(0.0f);
        off.setNumber(0.0f);
        layer = &layerValue;
        noHud = &off;
        noInventory = &off;
    }
    bool handlePointer() override {
        *m_log += std::string(m_name) + " ";
        return consumes;
    }
    EValue layerValue;
    EValue off;
    bool consumes = false;

private:
    const char* m_name;
    std::string* m_log;
};

}  // namespace

// The click's way through the input step: a popup of the top layer is asked before the HUD (and
// the HUD not at all when the popup takes it), any other scene after the HUD; while the content
// is busy, a click reaches no scene and calls "on_dummy_click" instead.
TEST(ContentInput, ATopLayerPopupTakesTheClickBeforeTheHudAndABusyClickIsADummyClick) {
    ScriptHarness harness;
    harness.load("fun on_dummy_click {\n add ##dummy_clicks 1\n}\n");
    VyContent* content = harness.content();
    content->engine = harness.engine();
    std::string log;
    PointerScene main(content, "main", &log), hud(content, "hud", &log), popup(content, "popup", &log);
    content->mainScene = &main;
    content->hudScene = &hud;
    struct Case {
        float layer;
        bool popupConsumes;
        const char* order;
    };
    const Case cases[] = {{2.0f, true, "popup "}, {1.5f, false, "popup hud "}, {1.0f, false, "hud popup "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        popup.layerValue.setNumber(c.layer);
        popup.consumes = c.popupConsumes;
        content->activeScene = &popup;
        harness.engine()->input.buttonPressed[0] = 1;
        log.clear();
        content->stepInput();
        EXPECT_EQ(log, c.order);
        EXPECT_TRUE(content->interaction.pressEdge);
    }

    // Busy: no hit test at all, and the active scene's "on_dummy_click" runs (the harness
    // scene's, which has one).
    content->activeScene = harness.scene();
    content->busy = true;
    harness.engine()->input.buttonPressed[0] = 1;
    log.clear();
    content->stepInput();
    EXPECT_EQ(log, "");
    VyScriptVariable* clicks = harness.context()->findVariable(harness.intern("##dummy_clicks"));
    ASSERT_NE(clicks, nullptr);
    EXPECT_FLOAT_EQ(clicks->value->payload.number, 1.0f);
    // Without a click, nothing.
    content->stepInput();
    EXPECT_FLOAT_EQ(clicks->value->payload.number, 1.0f);
    content->busy = false;
    content->activeScene = nullptr;
    content->mainScene = nullptr;
    content->hudScene = nullptr;
}

TEST(ContentInput, AnElementThatEndsLeavesNoSlotOfTheContentNamingIt) {
    // A look-effect copy ends mid-game, outside any scene unload: every pointer slot that named
    // it reads empty, and the next input step does not follow it.
    DragFixture drag;
    VySceneImage picture;
    drag.box->picture = &picture;
    ESceneElement* copy = makeEffectCopy(drag.box);
    ASSERT_NE(copy, nullptr);
    VyContent* content = drag.content;
    VyInteractionState& input = content->interaction;
    using Slot = decltype(input.hoveredElement);
    Slot* const slots[] = {&input.hoveredElement,       &input.previousHoveredElement,
                           &input.clickedElement,       &input.enteredElement,
                           &input.leftElement,          &input.rotatedElement,
                           &input.pressedElement,       &input.lookTarget,
                           &input.pickTarget,           &input.useTarget,
                           &input.slideTarget,          &input.gotoElement,
                           &input.moveTarget,           &input.dropTarget,
                           &input.pressedLook,          &input.pressedPick,
                           &input.pressedUse,           &input.pressedSlide,
                           &input.pressedGoto,          &input.pressedMove,
                           &input.pressedDrop,          &input.pickingTarget,
                           &input.movedElement,         &input.dragStartedElement,
                           &input.dragEndedElement,     &input.dragSeen,
                           &input.carriedElement,       &input.highlightedElements[0],
                           &content->sceneChangeSource, &content->zoomZoneElement,
                           &content->lastGlitterElement};
    for (Slot* slot : slots)
        *slot = copy;

    retireEffectCopy(copy);
    drag.harness.scene()->purgeRetiredCopies();

    for (size_t i = 0; i < std::size(slots); i++)
        EXPECT_EQ(static_cast<ESceneElement*>(*slots[i]), nullptr) << "slot " << i;
    EXPECT_FALSE(content->stepDrag());
    drag.box->picture = nullptr;
}
