// The handlers of calls, delayed and waiting blocks, signals, the signal handler "on", the
// click handler and the task state commands.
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

template <typename T>
T* pointerIn(VyScriptContext* context, VyScriptCommand* command, int index, EValueType kind) {
    const EValue* value = readSlot(context, command, index);
    return value && value->type == kind ? static_cast<T*>(value->payload.pointer) : nullptr;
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

namespace {

// With lazy loading, the scene tree of the called function is loaded first when it is not.
// A number in the function slot is a reference to a function of an unloaded scene: loading
// that scene's tree binds the slot again.
void loadCalledScene(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    if (!content || !content->lazyLoad || command->parameterCount() < 1)
        return;
    EValue* slot = &command->parameters[0];
    if (slot->type == vtNumber) {
        if (!context->scene)
            return;
        for (VyScene::ReferenceLinks* link : context->scene->referenceLinks) {
            if (link && link->slot == slot) {
                // The load deletes the record, so it is not touched afterwards.
                if (VyScene* other = link->scene)
                    other->getRootScene()->loadTree();
                return;
            }
        }
        return;
    }
    auto* function = pointerIn<VyScriptFunction>(context, command, 0, vtFunction);
    VyScene* owner = function && function->context ? function->context->scene : nullptr;
    if (owner && owner->lazy && !owner->loaded && owner != context->scene)
        owner->getRootScene()->loadTree();
}

}  // namespace

void scriptCall(VyScriptContext* context, VyScriptCommand* command) {
    loadCalledScene(context, command);
    auto* function = pointerIn<VyScriptFunction>(context, command, 0, vtFunction);
    if (!function)
        return;
    if (!function->definition) {
        if (function->nativeCallback)
            function->call(true, command);
        return;
    }
    // Arguments are read in the caller's frame before the body's locals are cleared.
    constexpr int FORMALS = 8;
    EValue arguments[FORMALS];
    bool given[FORMALS] = {};
    for (int i = 0; i < FORMALS && i + 1 < command->parameterCount(); i++) {
        EValue& slot = command->parameters[i + 1];
        if (slot.isNone())
            continue;
        given[i] = true;
        EValue::copy(&arguments[i], context->evaluate(&slot, false));
    }
    VyScriptCommand* definition = function->definition;
    const EValue& bodySlot = definition->parameters[SCRIPT_FUN_BODY_SLOT];
    auto* body = bodySlot.type == vtBlock ? static_cast<VyScriptBlock*>(bodySlot.payload.pointer) : nullptr;
    if (body)
        body->clearLocals();
    EValue* formals[FORMALS] = {};
    for (int i = 0; i < FORMALS; i++) {
        EValue& formal = definition->parameters[i + 1];
        if (!given[i] || formal.type != vtVariable || !formal.payload.pointer)
            continue;
        formals[i] = static_cast<VyScriptVariable*>(formal.payload.pointer)->value;
        if (formals[i])
            *formals[i] = arguments[i];
    }
    function->call(false, nullptr);
    for (EValue* formal : formals) {
        if (formal)
            formal->clear();
    }
}

namespace {

void queueDelayed(VyScriptContext* context, VyScriptCommand* command, bool nonBlocking) {
    if (VyScriptClosure* closure = command->makeClosure(context, 1, nonBlocking)) {
        closure->delay = roundedTicks(slotNumber(context, command, 0, 0.0f));
        context->delayedClosures.append(closure);
    }
}

}  // namespace

void scriptAfter(VyScriptContext* context, VyScriptCommand* command) {
    queueDelayed(context, command, false);
    if (context->content)
        context->content->activityCount++;
}

void scriptAfterFx(VyScriptContext* context, VyScriptCommand* command) {
    queueDelayed(context, command, true);
}

void scriptSignal(VyScriptContext* context, VyScriptCommand* command) {
    auto* signal = pointerIn<VyScriptSignal>(context, command, 0, vtSignal);
    if (!signal)
        return;
    const int ticks = roundedTicks(slotNumber(context, command, 1, 0.0f));
    if (ticks <= 0)
        signal->firePending = true;
    else
        signal->countdown = ticks;
}

void scriptWait(VyScriptContext* context, VyScriptCommand* command) {
    auto* signal = pointerIn<VyScriptSignal>(context, command, 0, vtSignal);
    if (!signal)
        return;
    signal->waitedOn = true;
    if (VyScriptClosure* closure = command->makeClosure(context, 1, false)) {
        closure->signal = signal;
        context->waitingClosures.append(closure);
    }
}

void scriptAbort(VyScriptContext* context, VyScriptCommand* command) {
    if (auto* signal = pointerIn<VyScriptSignal>(context, command, 0, vtSignal))
        signal->countdown = 0;
}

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
