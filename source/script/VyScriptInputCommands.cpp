// The input handlers of task and action blocks ("on_pressed", "on_released", "on_hover",
// "on_hovering", "on_mouse_out", "on_rotate"): each decides from the content's input state of
// this tick whether its block runs; and "execute_immediately", which runs a block at once with
// the delayed closures it starts.
#include <cmath>

#include "platform/window/KInput.h"
#include "source/SceneObjects/ESceneElement.h"
#include "source/core/VyEngine.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

namespace {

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

}  // namespace

void scriptOnPressed(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    VyScriptTask* task = normalPassTask(context);
    if (!task || !content->pressEdge || task->element != content->hoveredElement)
        return;
    ESceneElement* element = task->element;
    task->setState(TASK_RUNNING);
    command->runBlockParameter(context, 1, true);
    task->finishClick();
    content->pressedElement = element;
}

void scriptOnReleased(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    VyScriptTask* task = normalPassTask(context);
    if (!task || !content->pressedElement || task->element != content->pressedElement)
        return;
    // Released this tick: the engine's held state is clear while the state it had at the last
    // tick (kept until the tick after the release) is still set. The window's press latch is
    // no use here: the poll counts a latched press as held, and every tick clears the latch.
    VyEngine* engine = getEngine();
    if (!engine || engine->buttonIsDown[0] || !engine->buttonWasDown[0])
        return;
    task->setState(TASK_RUNNING);
    command->runBlockParameter(context, 1, true);
    task->finishClick();
    content->pressedElement = nullptr;
}

void scriptOnHover(VyScriptContext* context, VyScriptCommand* command) {
    runWhenElement(context, command, context->content ? context->content->enteredElement : nullptr);
}

void scriptOnHovering(VyScriptContext* context, VyScriptCommand* command) {
    runWhenElement(context, command, context->content ? context->content->hoveredElement : nullptr);
}

void scriptOnMouseOut(VyScriptContext* context, VyScriptCommand* command) {
    runWhenElement(context, command, context->content ? context->content->leftElement : nullptr);
}

void scriptOnRotate(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    // The marking pass: a shown task element can be turned.
    VyScriptTask* current = content ? content->currentTask : nullptr;
    if (content && content->pointerPass && current && current->element) {
        ESceneElement* element = current->element;
        if (element->visible || (element->proActiveValue.type == vtNumber && std::lround(element->proActiveValue.payload.number) != 0))
            element->markRotate = true;
        return;
    }
    VyScriptTask* task = normalPassTask(context);
    if (!task || task->element != content->rotatedElement)
        return;
    task->setState(TASK_RUNNING);
    command->runBlockParameter(context, 0, true);
    task->finishClick();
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
