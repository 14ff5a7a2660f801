// The handlers of the signal handler "on", the click handler and the task state commands.
#include <cmath>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyTicks.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/commands/VyScriptCommandSupport.h"
#include "source/script/VyScriptContext.h"

namespace {

// Round to the nearest integer, halves away from zero.
int rounded(float value) {
    return static_cast<int>(std::lround(value));
}

// The task a task command acts on: the first slot, else the current task; with an element
// in the second slot, the task's sub-task of that element (the task itself without one).
VyScriptTask* commandTask(VyScriptContext* context, VyScriptCommand* command) {
    auto* task = pointerIn<VyScriptTask>(context, command, 0, vtTask);
    if (!task)
        task = context->currentTask();
    if (!task)
        return nullptr;
    auto* element = pointerIn<ESceneElement>(context, command, 1, vtElement);
    if (!element)
        return task;
    for (VyScriptTask* sub : task->subTasks) {
        if (sub && sub->element == element)
            return sub;
    }
    return task;
}

// True when a task took the state; the command's scene then has changed task states, which
// the next save writes.
bool setTaskState(VyScriptContext* context, VyScriptCommand* command, std::int32_t state) {
    VyScriptTask* task = commandTask(context, command);
    if (!task)
        return false;
    task->setState(state);
    if (context->scene)
        context->scene->modified = true;
    return true;
}

}  // namespace

void scriptOn(VyScriptContext* context, VyScriptCommand* command) {
    auto* signal = pointerIn<VyScriptSignal>(context, command, 0, vtSignal);
    if (!signal || !signal->fired)
        return;
    if (signal->activeValue.type != vtNumber || rounded(signal->activeValue.payload.number) <= 0)
        return;
    command->runBlockParameter(context, 1, true);
}

namespace {

// Shown: visible, or a "pro_active" that rounds to non-zero.
bool isShown(const ESceneElement* element) {
    const EValue& proActive = element->proActiveValue;
    return element->visible || (proActive.type == vtNumber && rounded(proActive.payload.number) != 0);
}

bool isNoHint(const ESceneElement* element) {
    const EValue& noHint = element->noHintValue;
    return noHint.type == vtNumber && rounded(noHint.payload.number) != 0;
}

}  // namespace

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

void scriptDisable(VyScriptContext* context, VyScriptCommand* command) {
    setTaskState(context, command, TASK_DISABLED);
}

void scriptEnable(VyScriptContext* context, VyScriptCommand* command) {
    setTaskState(context, command, TASK_ENABLED);
}

void scriptComplete(VyScriptContext* context, VyScriptCommand* command) {
    // With lazy loading the changed scenes are saved soon after (the autosave).
    if (setTaskState(context, command, TASK_COMPLETED) && context->content && context->content->lazyLoad)
        context->content->queueChangedScenes();
}
