// The input handlers of task blocks and "execute_immediately".
#include <gtest/gtest.h>

#include <string>

#include "platform/system/KSystem.h"
#include "platform/window/KInput.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/commands/VyScriptInputCommands.h"
#include "tests/support/LogText.h"
#include "tests/support/ScriptHarness.h"

namespace {

float number(ScriptHarness& harness, const char* name) {
    EValue* value = harness.variable(name);
    return value && value->type == vtNumber ? value->payload.number : 0.0f;
}

const char* const HANDLERS =
    "action knob $knob {\n init {\n  enable\n }\n"
    " on_hover {\n  add #hover 1\n }\n"
    " on_hovering {\n  add #hovering 1\n }\n"
    " on_mouse_out {\n  add #out 1\n }\n"
    " on_rotate {\n  add #rotated 1\n }\n"
    " on_pressed {\n  add #pressed 1\n }\n"
    " on_released {\n  add #released 1\n }\n"
    "}\n";

}  // namespace

TEST(InputCommands, HoverRunsOnEnteringAndHoveringEveryTick) {
    ScriptHarness harness;
    ESceneElement* knob = harness.addElement("knob");
    ESceneElement* other = harness.addElement("other");
    harness.load(HANDLERS);
    VyContent* content = harness.content();

    content->interaction.enteredElement = knob;
    content->interaction.hoveredElement = knob;
    harness.tick();
    content->interaction.enteredElement = nullptr;
    harness.tick(2);
    EXPECT_EQ(number(harness, "#hover"), 1.0f);
    EXPECT_EQ(number(harness, "#hovering"), 3.0f);
    content->interaction.hoveredElement = other;
    content->interaction.leftElement = knob;
    harness.tick();
    EXPECT_EQ(number(harness, "#hovering"), 3.0f);
    EXPECT_EQ(number(harness, "#out"), 1.0f);
    content->interaction.leftElement = nullptr;
    content->interaction.rotatedElement = knob;
    harness.tick();
    EXPECT_EQ(number(harness, "#rotated"), 1.0f);
    // The marking pass runs no blocks.
    content->pointerPass = true;
    content->interaction.enteredElement = knob;
    harness.tick();
    content->pointerPass = false;
    EXPECT_EQ(number(harness, "#hover"), 1.0f);
    EXPECT_EQ(number(harness, "#rotated"), 1.0f);
}

TEST(InputCommands, ReleasedRunsOnlyAfterPressedOnTheSameElement) {
    ScriptHarness harness;
    ESceneElement* knob = harness.addElement("knob");
    harness.addElement("other");
    harness.load(HANDLERS);
    VyContent* content = harness.content();
    VyEngine* engine = harness.engine();

    // A release with no press before it: nothing.
    engine->input.buttonWasDown[0] = 1;
    engine->input.buttonIsDown[0] = 0;
    harness.tick();
    EXPECT_EQ(number(harness, "#released"), 0.0f);

    // Press over the knob, then release.
    engine->input.buttonWasDown[0] = 0;
    content->interaction.hoveredElement = knob;
    content->interaction.pressEdge = true;
    engine->input.buttonIsDown[0] = 1;
    harness.tick();
    content->interaction.pressEdge = false;
    EXPECT_EQ(number(harness, "#pressed"), 1.0f);
    EXPECT_EQ(content->interaction.pressedElement, knob);
    // Still held: no release.
    engine->input.buttonWasDown[0] = 1;
    harness.tick();
    EXPECT_EQ(number(harness, "#released"), 0.0f);
    // Released this tick (held at the last one).
    engine->input.buttonIsDown[0] = 0;
    harness.tick();
    EXPECT_EQ(number(harness, "#released"), 1.0f);
    EXPECT_EQ(content->interaction.pressedElement, nullptr);
    harness.tick();
    EXPECT_EQ(number(harness, "#released"), 1.0f);
    engine->input.buttonWasDown[0] = 0;
    // A press edge while another element is hovered is no press of the knob.
    content->interaction.hoveredElement = nullptr;
    content->interaction.pressEdge = true;
    harness.tick();
    content->interaction.pressEdge = false;
    EXPECT_EQ(number(harness, "#pressed"), 1.0f);
}

TEST(InputCommands, ExecuteImmediatelyRunsTheClosuresItStartsAndStopsAnEndlessChain) {
    ScriptHarness harness;
    harness.load(
        "fun now {\n execute_immediately {\n  after 5 {\n   set #a 1\n   after 1 {\n    set #c 1\n   }\n  }\n }\n"
        " set #b #a\n}\n"
        "fun again {\n after 1 {\n  add #chain 1\n  call again\n }\n}\n"
        "fun endless {\n execute_immediately {\n  call again\n }\n}\n");
    harness.context()->findOrCreateFunction(harness.intern("now"))->call(false, nullptr);
    EXPECT_EQ(number(harness, "#a"), 1.0f);
    EXPECT_EQ(number(harness, "#b"), 1.0f);
    EXPECT_EQ(number(harness, "#c"), 1.0f);

    harness.context()->findOrCreateFunction(harness.intern("endless"))->call(false, nullptr);
    EXPECT_EQ(number(harness, "#chain"), float(EXECUTE_IMMEDIATELY_MAX_PASSES));
    bool reported = false;
    for (const std::string& message : harness.messages())
        reported = reported || message.find("execute_immediately") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST(InputCommands, TheMarkingPassMarksClickableAndTurnableElements) {
    ScriptHarness harness;
    ESceneElement* lamp = harness.addElement("lamp");
    ESceneElement* bell = harness.addElement("bell");
    ESceneElement* hidden = harness.addElement("hidden");
    hidden->visible = false;
    harness.load(
        "action light $lamp {\n init {\n  enable\n }\n on_click 2.5 {\n  add #lit 1\n }\n}\n"
        "action ring $bell {\n init {\n  enable\n }\n on_click {\n  add #rung 1\n }\n on_rotate {\n  add #turned 1\n "
        "}\n}\n"
        "action none $hidden {\n init {\n  enable\n }\n on_click 4 {\n }\n}\n");
    harness.content()->pointerPass = true;
    harness.tick();
    harness.content()->pointerPass = false;
    EXPECT_TRUE(lamp->markClick);
    EXPECT_EQ(lamp->cursorChoice, 3);
    EXPECT_TRUE(bell->markClick);
    EXPECT_EQ(bell->cursorChoice, ELEMENT_NO_POINTER);
    EXPECT_TRUE(bell->markRotate);
    EXPECT_FALSE(lamp->markRotate);
    EXPECT_FALSE(hidden->markClick);
    // Marking runs no blocks.
    EXPECT_EQ(number(harness, "#lit"), 0.0f);
    EXPECT_EQ(number(harness, "#rung"), 0.0f);
}

namespace {

// The element "lever" of the test scene, 40 x 40 at (100, 100).
ESceneElement* addLever(ScriptHarness& harness) {
    ESceneElement* lever = harness.addElement("lever");
    lever->baseWidth = 40.0f;
    lever->baseHeight = 40.0f;
    lever->xValue.setNumber(100.0f);
    lever->yValue.setNumber(100.0f);
    lever->updateTransform();
    return lever;
}

// The full arrow's fill ("x2"), as a slide shows it.
float fillOf(ESceneElement* arrow) {
    EValue* range = arrow->cropXRange();
    return range && range[1].type == vtNumber ? range[1].payload.number : -1.0f;
}

}  // namespace

// A slide: a press on the element, then a drag inside the angle window fills the full arrow
// with the drag's share of the distance, a drag outside it lets the fill sink, and reaching the
// distance runs the block once for the press.
TEST(InputCommands, ASlideFillsItsArrowAndRunsOncePerPressAtItsDistance) {
    ScriptHarness harness;
    ESceneElement* lever = addLever(harness);
    harness.addElement("crank");
    ESceneElement* empty = harness.addElement("e__arrow_empty_");
    harness.addElement("e__arrow_full_");
    empty->zValue.setNumber(5.0f);
    harness.load(
        "action pull $lever {\n init {\n  enable\n }\n on_slide 0 100 30 {\n  add #slid 1\n }\n}\n"
        "task wide $lever {\n init {\n  enable\n }\n on_slide 90 100 120 2.7 {\n  add #wide 1\n }\n}\n"
        "action turn $crank {\n init {\n  enable\n }\n on_slide 0 100 {\n }\n}\n");
    VyContent* content = harness.content();
    VyEngine* engine = harness.engine();
    VyScriptTask* pull = harness.context()->tasks.find(harness.intern("pull"));
    VyScriptTask* wide = harness.context()->tasks.find(harness.intern("wide"));
    ASSERT_NE(pull, nullptr);
    ASSERT_NE(wide, nullptr);
    content->pointerPass = true;
    auto drag = [&](float x, float y, bool edge) {
        content->interaction.pointerX = x;
        content->interaction.pointerY = y;
        content->interaction.pressEdge = edge;
        engine->input.buttonIsDown[0] = 1;
        harness.tick();
    };
    drag(100, 100, true);
    EXPECT_EQ(harness.messageText(), "");
    ESceneElement* full = pull->slide.fullArrow;
    ASSERT_NE(full, nullptr);
    // The arrows are copies in the scene, the full one hung on the empty one, 10000 nearer.
    ASSERT_NE(pull->slide.emptyArrow, nullptr);
    EXPECT_NE(pull->slide.emptyArrow, empty);
    EXPECT_EQ(full->parent, pull->slide.emptyArrow);
    EXPECT_FLOAT_EQ(pull->slide.emptyArrow->zValue.payload.number, 5.0f - 10000.0f);
    EXPECT_TRUE(full->visible);
    EXPECT_FLOAT_EQ(pull->slide.emptyArrow->angleValue.payload.number, -360.0f);
    // The empty arrow stands on the element and shows the arrow cursor, 4 unless given
    // (truncated: 2.7 shows 2).
    EXPECT_FLOAT_EQ(pull->slide.emptyArrow->xValue.payload.number, 100.0f);
    EXPECT_FLOAT_EQ(pull->slide.emptyArrow->yValue.payload.number, 100.0f);
    EXPECT_EQ(pull->slide.emptyArrow->cursorChoice, 4);
    ASSERT_NE(wide->slide.emptyArrow, nullptr);
    EXPECT_EQ(wide->slide.emptyArrow->cursorChoice, 2);

    struct Step {
        float x, y;
        float fill;  // the full arrow's "x2" after the step
        float slid;
    };
    const Step steps[] = {
        {150, 100, 0.5f, 0},  // straight right: half the distance
        {150, 60, 0.49f, 0},  // 38.7 degrees up, outside the window: the fill sinks
        {180, 110, 0.5f, 0},  // 7 degrees down, inside 330..30: the fill catches up by 0.01
        {210, 100, 1.0f, 1},  // the distance: the block runs
        {220, 100, 1.0f, 1},  // still held past it: not again for the same press
    };
    for (const Step& step : steps) {
        drag(step.x, step.y, false);
        EXPECT_NEAR(fillOf(full), step.fill, 0.005f) << step.x << "," << step.y;
        EXPECT_FLOAT_EQ(number(harness, "#slid"), step.slid) << step.x << "," << step.y;
    }
    // Released: the fill is cleared; a new press on the element slides again.
    engine->input.buttonIsDown[0] = 0;
    harness.tick();
    EXPECT_FLOAT_EQ(fillOf(full), 0.0f);
    // 20 degrees down: inside 330..30; outside the wide window, whose 120 degrees are held at
    // 90 (0..180), though 120 would reach it.
    const float wideBefore = number(harness, "#wide");
    drag(100, 100, true);
    drag(200, 136.4f, false);
    EXPECT_FLOAT_EQ(number(harness, "#slid"), 2.0f);
    EXPECT_FLOAT_EQ(number(harness, "#wide"), wideBefore);
    engine->input.buttonIsDown[0] = 0;
    harness.tick();
    drag(100, 100, true);
    drag(100, 0, false);
    EXPECT_FLOAT_EQ(number(harness, "#wide"), wideBefore + 1.0f);
    EXPECT_FLOAT_EQ(number(harness, "#slid"), 2.0f);
    // The hint pass offers the element of a task whose arrow shows, never of an action.
    content->pointerPass = false;
    engine->input.buttonIsDown[0] = 0;
    content->hintPass = true;
    harness.tick();
    content->hintPass = false;
    ASSERT_EQ(content->hintCandidates.count(), 1);
    EXPECT_EQ(content->hintCandidates[0], lever);
}

// A slide's distance not given by the script comes from game.cfg "slide.distance", held to 0 to
// the screen's shorter side where it is read, with one log line however many passes read it: a
// distance of 1e30 pixels could never be dragged and the slide never ran.
TEST(InputCommands, ASlideTheGameSetsBeyondTheScreenRunsAtTheScreensEdge) {
    const std::string huge = "1" + std::string(30, '0');
    const float savedWidth = screenWidth, savedHeight = screenHeight;
    screenWidth = 1024.0f;
    screenHeight = 768.0f;
    const float side = 768.0f;
    struct Case {
        std::string distance;
        float ranAt;  // the drag (pixels to the right) that runs the block
        bool said;
    };
    const Case cases[] = {{"150", 150.0f, false}, {huge, side, true}, {"-5", 0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        ScriptHarness harness;
        harness.mountFiles({{"data/game.cfg", "slide.distance=" + c.distance + "\n"}});
        addLever(harness);
        harness.addElement("e__arrow_empty_");
        harness.addElement("e__arrow_full_");
        harness.load("action pull $lever {\n init {\n  enable\n }\n on_slide 0 {\n  add #slid 1\n }\n}\n");
        VyContent* content = harness.content();
        content->pointerPass = true;
        harness.engine()->input.buttonIsDown[0] = 1;
        clearLogBuffer();
        float ranAt = -1.0f;
        for (float drag : {0.0f, 1.0f, 149.0f, 150.0f, side - 1.0f, side, side + 500.0f}) {
            content->interaction.pointerX = 100.0f + drag;
            content->interaction.pointerY = 100.0f;
            content->interaction.pressEdge = drag == 0.0f;
            harness.tick();
            if (ranAt < 0.0f && number(harness, "#slid") > 0.0f)
                ranAt = drag;
        }
        harness.engine()->input.buttonIsDown[0] = 0;
        EXPECT_EQ(ranAt, c.ranAt);
        EXPECT_EQ(logCount("\"slide.distance\""), c.said ? 1 : 0) << logText();
    }
    screenWidth = savedWidth;
    screenHeight = savedHeight;
}

TEST(InputCommands, ASlideWithoutArrowsIsReportedOnceAndDoesNothing) {
    ScriptHarness harness;
    harness.addElement("lever");
    harness.load("action pull $lever {\n init {\n  enable\n }\n on_slide 0 1 {\n  add #slid 1\n }\n}\n");
    harness.content()->pointerPass = true;
    harness.tick(2);
    harness.content()->pointerPass = false;
    EXPECT_EQ(harness.messageText(), "Error: There is no arrows in over_hud\n");
    EXPECT_FLOAT_EQ(number(harness, "#slid"), 0.0f);
}
