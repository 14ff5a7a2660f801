// The input handlers of task and action blocks ("on_click", "on_pressed", "on_released",
// "on_hover", "on_hovering", "on_mouse_out", "on_rotate", "on_slide"): each decides from the
// content's input state of this tick whether its block runs; and "execute_immediately", which
// runs a block at once with the delayed closures it starts.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "platform/window/KInput.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneSettings.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyGameInfo.h"
#include "source/core/services/VyServices.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/commands/VyScriptCommandSupport.h"
#include "source/script/commands/VyScriptInputCommands.h"
#include "source/core/base/VyTextNumbers.h"

namespace {

// The distance of a slide neither the script nor game.cfg gives, in pixels.
constexpr float SLIDE_DISTANCE_DEFAULT = 200.0f;

// The current task, in the normal pass, when it has an element; else null.
VyScriptTask* normalPassTask(VyScriptContext* context) {
    VyContent* content = context->content;
    if (!content || content->pointerPass || content->hintPass)
        return nullptr;
    VyScriptTask* task = content->currentTask;
    return task && task->element ? task : nullptr;
}

// Runs the block without touching the task's state when the task's element is the element.
void runWhenElement(VyScriptContext* context, VyScriptCommand* command, const ESceneElement* element) {
    VyScriptTask* task = normalPassTask(context);
    if (task && element && task->element == element)
        command->runBlockParameter(context, 0, true);
}

// Shown: visible, or a "pro_active" that rounds to non-zero.
bool isShown(const ESceneElement* element) {
    const EValue& proActive = element->proActiveValue;
    return element->visible || (proActive.type == vtNumber && rounded(proActive.payload.number) != 0);
}

bool isNoHint(const ESceneElement* element) {
    const EValue& noHint = element->noHintValue;
    return noHint.type == vtNumber && rounded(noHint.payload.number) != 0;
}

void scriptOnClick(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    if (!content)
        return;
    VyScriptTask* task = content->currentTask;
    ESceneElement* element = task ? task->element : nullptr;
    if (content->pointerPass) {
        // Marking: the scene's hit test takes clicks on the element, showing that cursor.
        if (!element || !isShown(element))
            return;
        element->markClick = true;
        const EValue* cursor = readSlot(context, command, 0);
        const int shape = cursor && cursor->type == vtNumber ? rounded(cursor->payload.number) : -1;
        element->cursorChoice = static_cast<std::uint8_t>(shape);
        return;
    }
    if (content->hintPass) {
        if (!element || !isShown(element) || isNoHint(element) || !task->isTask)
            return;
        const EValue* showHint = context->showHintValue();
        if (showHint && showHint->type == vtNumber && rounded(showHint->payload.number) > 0)
            content->addHintCandidate(element, nullptr);
        return;
    }
    command->runTaskHandler(context, content->interaction.clickedElement, 1);
}

void scriptOnPressed(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    VyScriptTask* task = normalPassTask(context);
    if (!task || !content->interaction.pressEdge || task->element != content->interaction.hoveredElement)
        return;
    ESceneElement* element = task->element;
    task->setState(TASK_RUNNING);
    command->runBlockParameter(context, 1, true);
    task->finishClick();
    content->interaction.pressedElement = element;
}

void scriptOnReleased(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    VyScriptTask* task = normalPassTask(context);
    if (!task || !content->interaction.pressedElement || task->element != content->interaction.pressedElement)
        return;
    // Released this tick: the engine's held state is clear while the state it had at the last
    // tick (kept until the tick after the release) is still set. The window's press latch is
    // no use here: the poll counts a latched press as held, and every tick clears the latch.
    VyInputState* input = getInputState();
    if (!input || input->buttonIsDown[0] || !input->buttonWasDown[0])
        return;
    task->setState(TASK_RUNNING);
    command->runBlockParameter(context, 1, true);
    task->finishClick();
    content->interaction.pressedElement = nullptr;
}

void scriptOnHover(VyScriptContext* context, VyScriptCommand* command) {
    runWhenElement(context, command, context->content ? context->content->interaction.enteredElement : nullptr);
}

void scriptOnHovering(VyScriptContext* context, VyScriptCommand* command) {
    runWhenElement(context, command, context->content ? context->content->interaction.hoveredElement : nullptr);
}

void scriptOnMouseOut(VyScriptContext* context, VyScriptCommand* command) {
    runWhenElement(context, command, context->content ? context->content->interaction.leftElement : nullptr);
}

void scriptOnRotate(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    // The marking pass: a shown task element can be turned.
    VyScriptTask* current = content ? content->currentTask : nullptr;
    if (content && content->pointerPass && current && current->element) {
        ESceneElement* element = current->element;
        if (element->visible ||
            (element->proActiveValue.type == vtNumber && rounded(element->proActiveValue.payload.number) != 0))
            element->markRotate = true;
        return;
    }
    VyScriptTask* task = normalPassTask(context);
    if (!task || task->element != content->interaction.rotatedElement)
        return;
    task->setState(TASK_RUNNING);
    command->runBlockParameter(context, 0, true);
    task->finishClick();
}

bool shown(const ESceneElement* element) {
    return element->visible ||
           (element->proActiveValue.type == vtNumber && rounded(element->proActiveValue.payload.number) != 0);
}

// Reduces into [0, 360).
float wrapDegrees(float degrees) {
    float wrapped = std::fmod(degrees, 360.0f);
    return wrapped < 0.0f ? wrapped + 360.0f : wrapped;
}

// The number at the position, the game.cfg setting, else the fallback.
float numberOrSetting(const EValue* value, VyContent* content, const char* key, float fallback) {
    if (value && value->type == vtNumber)
        return value->payload.number;
    VyConfiguration* game = content ? content->gameConfiguration() : nullptr;
    VyConfigurationValue* setting = game ? game->findValue(key) : nullptr;
    return setting ? setting->floatValue : fallback;
}

// The distance a slide must be dragged: the script's, else game.cfg's "slide.distance" held to 0 to
// the screen's shorter side (4096 before the game has a screen), so that a drag in any direction
// can reach it; one log line until the setting changes.
float slideDistance(const EValue* given, VyContent* content) {
    if (given && given->type == vtNumber)
        return given->payload.number;
    static std::uint32_t reported = std::bit_cast<std::uint32_t>(SLIDE_DISTANCE_DEFAULT);
    const float side = std::min(screenWidth, screenHeight);
    return heldSetting(numberOrSetting(nullptr, content, "slide.distance", SLIDE_DISTANCE_DEFAULT),
                       SLIDE_DISTANCE_DEFAULT, 0.0f, side > 0.0f ? side : VyGameInfo::SCREEN_SIZE_MAX, "slide",
                       "slide.distance", reported);
}

void setX2(ESceneElement* arrow, float x2) {
    if (EValue* range = arrow->cropXRange())
        range[1].setNumber(x2);
}

// A copy of the arrow in the scene, named name, 10000 nearer than the arrow, hidden; its
// picture acquired when the scene holds its resources (as every copy's is).
ESceneElement* copyArrow(VyScene* scene, ESceneElement* arrow, const char* name) {
    ESceneElement* copy = scene->cloneElement(arrow, internString(name));
    if (!copy)
        return nullptr;
    copy->zValue.setNumber(numberOr(arrow->zValue, 0.0f) - 10000.0f);
    copy->visible = false;
    return copy;
}

// The first run of a task's handler: its arrows, from the scene's own or else the over-HUD
// scene's.
void makeSlideArrows(VyScriptContext* context, VyScriptSlideRecord* record) {
    record->made = true;
    VyScene* scene = context->scene;
    VyContent* content = context->content;
    ESceneElement* empty = scene ? scene->findElementByText("e__arrow_empty_") : nullptr;
    ESceneElement* full = scene ? scene->findElementByText("e__arrow_full_") : nullptr;
    if (!empty && !full && content && content->overHudScene) {
        empty = content->overHudScene->findElementByText("arrow_empty");
        full = content->overHudScene->findElementByText("arrow_full");
    }
    if (empty && scene)
        record->emptyArrow = copyArrow(scene, empty, "e__arrow_empty_");
    if (full && scene)
        record->fullArrow = copyArrow(scene, full, "e__arrow_full_");
    if (!record->emptyArrow || !record->fullArrow) {
        record->missing = true;
        context->reportError("There is no arrows in over_hud");
        return;
    }
    record->fullArrow->parent = record->emptyArrow;
    record->fullArrow->parentValue.setPointer(vtElement, record->emptyArrow);
}

// The marking pass of a slide: follows a press on the element and fills the full arrow with the
// drag's length while it points inside the window; true when the gesture completes.
bool followSlide(VyContent* content, VyScriptSlideRecord* record, ESceneElement* element, float direction,
                 float distance, float window) {
    ESceneElement* empty = record->emptyArrow;
    ESceneElement* full = record->fullArrow;
    empty->visible = true;
    full->visible = true;
    VyInputState* input = getInputState();
    const bool held = input && input->buttonIsDown[0];
    if (!held) {
        setX2(full, 0.0f);
        record->fill = record->lastFill = 0.0f;
        record->tracking = false;
        return false;
    }
    if (!record->tracking) {
        if (!content->interaction.pressEdge ||
            !element->hitTestPointer(content->interaction.pointerX, content->interaction.pointerY))
            return false;
        record->tracking = true;
        record->pressX = content->interaction.pointerX;
        record->pressY = content->interaction.pointerY;
    }
    const float dx = content->interaction.pointerX - record->pressX;
    const float dy = content->interaction.pointerY - record->pressY;
    // Degrees with the screen's y turned upwards.
    float drag = float(std::atan2(dy, dx) * (-1.0 / std::numbers::pi) * 180.0);
    float low = direction - window;
    float high = direction + window;
    if (low < 0.0f) {
        low += 360.0f;
        high += 360.0f;
    }
    drag = high > 360.0f ? drag + 360.0f : wrapDegrees(drag);
    if (drag < low || drag > high) {
        if (record->fill > 0.01f) {
            record->fill -= 0.01f;
            setX2(full, record->fill);
        } else {
            setX2(full, 0.0f);
        }
        return false;
    }
    const float reach = std::sqrt(dx * dx + dy * dy);
    if (reach < distance) {
        setX2(full, reach / distance);
        if (record->fill < record->lastFill && record->lastFill != 0.0f) {
            record->fill += 0.01f;
            setX2(full, record->fill);
        } else {
            record->fill = record->lastFill = reach / distance;
        }
        return false;
    }
    setX2(full, 1.0f);
    empty->startFade(false, 20, true, nullptr);
    full->startFade(false, 20, true, nullptr);
    // One completion per press: the gesture is followed again from the next press.
    record->tracking = false;
    return true;
}

void scriptOnSlide(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    VyScriptTask* task = content ? content->currentTask : nullptr;
    ESceneElement* element = task ? task->element : nullptr;
    if (!element)
        return;
    const EValue* directionValue = readSlot(context, command, 0);
    const float direction =
        wrapDegrees(directionValue && directionValue->type == vtNumber ? directionValue->payload.number : 0.0f);
    const float distance = slideDistance(readSlot(context, command, 1), content);
    const float window = std::fmin(
        wrapDegrees(numberOrSetting(readSlot(context, command, 2), content, "slide.angle.offset", 30.0f)), 90.0f);

    VyScriptSlideRecord* record = &task->slide;
    if (!record->made)
        makeSlideArrows(context, record);
    if (record->missing)
        return;
    ESceneElement* empty = record->emptyArrow;
    if (!record->shown) {
        record->shown = true;
        empty->startFade(true, 30, true, nullptr);
    }
    empty->xValue.setNumber(numberOr(element->xValue, 0.0f));
    empty->yValue.setNumber(numberOr(element->yValue, 0.0f));
    const EValue* cursor = readSlot(context, command, 3);
    empty->cursorChoice = std::uint8_t(cursor && cursor->type == vtNumber ? truncateToInt(cursor->payload.number) : 4);
    empty->angleValue.setNumber(direction - 360.0f);

    if (content->pointerPass) {
        if (followSlide(content, record, element, direction, distance, window))
            command->runBlockParameter(context, 4, true);
        return;
    }
    if (content->hintPass) {
        const EValue* showHint = context->showHintValue();
        if (shown(empty) && !(empty->noHintValue.type == vtNumber && rounded(empty->noHintValue.payload.number) != 0) &&
            task->isTask && showHint && showHint->type == vtNumber && rounded(showHint->payload.number) > 0)
            content->addHintCandidate(element, nullptr);
    }
}

void scriptExecuteImmediately(VyScriptContext* context, VyScriptCommand* command) {
    const int before = context->delayedClosures.count();
    command->runBlockParameter(context, 0, false);
    // Closures the block started run now, and so do the ones they start in turn; a chain that
    // keeps making closures is cut off after a bounded number of passes.
    int passes = 0;
    while (context->delayedClosures.count() > before) {
        if (passes++ >= EXECUTE_IMMEDIATELY_MAX_PASSES) {
            context->reportError("execute_immediately: closures keep starting closures; the rest wait for their time");
            break;
        }
        for (int i = before; i < context->delayedClosures.count(); i++) {
            if (context->delayedClosures[i])
                context->delayedClosures[i]->delay = 0;
        }
        context->tickDelayedClosures();
    }
}

const VyScriptCommandRow inputRows[] = {
    {CMD_on_rotate, SCRIPT_COMMAND_EVENT_HANDLER, "B", scriptOnRotate},
    {CMD_on_click, SCRIPT_COMMAND_EVENT_HANDLER, "*B", scriptOnClick},
    {CMD_on_pressed, SCRIPT_COMMAND_EVENT_HANDLER, "*B", scriptOnPressed},
    {CMD_on_released, SCRIPT_COMMAND_EVENT_HANDLER, "*B", scriptOnReleased},
    {CMD_on_hover, SCRIPT_COMMAND_EVENT_HANDLER, "B", scriptOnHover},
    {CMD_on_hovering, SCRIPT_COMMAND_EVENT_HANDLER, "B", scriptOnHovering},
    {CMD_on_mouse_out, SCRIPT_COMMAND_EVENT_HANDLER, "B", scriptOnMouseOut},
    {CMD_on_slide, SCRIPT_COMMAND_EVENT_HANDLER, "****B", scriptOnSlide},
    {CMD_execute_immediately, SCRIPT_COMMAND_ORDINARY, "b", scriptExecuteImmediately},
};

}  // namespace

void registerInputCommands(VyScriptCommandAssembly& assembly) {
    assembly.add(inputRows);
}
