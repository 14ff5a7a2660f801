// The input handlers of task blocks and "execute_immediately".
#include <gtest/gtest.h>

#include "platform/window/KInput.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/commands/VyScriptInputCommands.h"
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
