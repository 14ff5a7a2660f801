// The handlers of calls, delayed and waiting blocks, signals, the signal handler "on", the
// click handler and the task state commands.
#include <cmath>

#include "source/SceneObjects/ESceneElement.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptCommandSupport.h"
#include "source/script/VyScriptContext.h"

namespace {

// Round to the nearest integer, halves away from zero.
int rounded(float value) {
    return static_cast<int>(std::lround(value));
}

// Seconds as ticks: round(seconds x 100).
int ticksOf(float seconds) {
    // A tick is a hundredth of a second: 0.25 gives 25 ticks, while 0.004 gives 0.4 and so rounds
    // to no delay at all.
    return rounded(seconds * 100.0f);
}

// The cast itself checks nothing, so the kind passed must be the one whose payload points to a T.
// A slot that evaluates to another kind gives null, which callers treat as "not given".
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
    // An element without a sub-task of its own falls back to the whole task, so the state change
    // then lands on the task itself.
    return task;
}

// Does nothing when slot 0 names no task and there is no current one either.
void setTaskState(VyScriptContext* context, VyScriptCommand* command, std::int32_t state) {
    if (VyScriptTask* task = commandTask(context, command))
        task->setState(state);
}

}  // namespace

// Slot 0 holds the function and slots 1 to 8 the arguments, matched by position with the same
// slots of the function's definition.
void scriptCall(VyScriptContext* context, VyScriptCommand* command) {
    auto* function = pointerIn<VyScriptFunction>(context, command, 0, vtFunction);
    if (!function)
        return;
    // A function without a script body gets the calling command itself, so its native callback can
    // read the arguments from there; with neither body nor callback the call does nothing.
    if (!function->definition) {
        if (function->nativeCallback)
            function->call(true, command);
        return;
    }
    // Arguments are read in the caller's frame before the body's locals are cleared.
    constexpr int FORMALS = 8;
    // The arguments are gathered here before any formal is written, because an argument may itself
    // be a formal. With formals a = 1 and b = 2, a call passing (b, a) must give a = 2 and b = 1;
    // writing straight through would give 2 to both.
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
    // This has to come before the formals are filled, or a formal that is a local of the body
    // would lose its argument.
    if (body)
        body->clearLocals();
    EValue* formals[FORMALS] = {};
    for (int i = 0; i < FORMALS; i++) {
        EValue& formal = definition->parameters[i + 1];
        if (!given[i] || formal.type != vtVariable || !formal.payload.pointer)
            continue;
        // The record's address is kept so that the cleanup after the call clears just the records
        // filled here; formals that got no argument are left as they were.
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
        // The delay is evaluated now, so a later change to a variable used in it does not move the
        // closure. A slot without a number counts as 0.
        closure->delay = ticksOf(slotNumber(context, command, 0, 0.0f));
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
    const int ticks = ticksOf(slotNumber(context, command, 1, 0.0f));
    // Handlers test the fired flag, which is not set here: a zero delay only requests the firing.
    // A longer delay overwrites a countdown already running, so 0.5 restarts it at 50 ticks.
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
    // Only the countdown is stopped; a firing already pending and the closures waiting on the
    // signal stay.
    if (auto* signal = pointerIn<VyScriptSignal>(context, command, 0, vtSignal))
        signal->countdown = 0;
}

void scriptOn(VyScriptContext* context, VyScriptCommand* command) {
    auto* signal = pointerIn<VyScriptSignal>(context, command, 0, vtSignal);
    if (!signal || !signal->fired)
        return;
    // The active value must be a number that rounds to 1 or more: 0.5 lets the block run, 0.4 or a
    // negative number does not.
    if (signal->activeValue.type != vtNumber || rounded(signal->activeValue.payload.number) <= 0)
        return;
    command->runBlockParameter(context, 1, true);
}

void scriptOnClick(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    if (!content)
        return;
    // The marking pass: a shown task element becomes clickable, with the pointer shape of
    // position 0 (rounded; -1 when it is no number).
    VyScriptTask* task = content->currentTask;
    if (content->pointerPass && task && task->element) {
        ESceneElement* element = task->element;
        // Here any number that does not round to 0 counts, negative ones included, and it makes
        // even a hidden element clickable.
        const bool proActive = element->proActiveValue.type == vtNumber &&
                               std::lround(element->proActiveValue.payload.number) != 0;
        if (element->visible || proActive) {
            element->markClick = true;
            const EValue* shape = command->parameterCount() > 0 ? context->evaluate(&command->parameters[0], false) : nullptr;
            const long number = shape && shape->type == vtNumber ? std::lround(shape->payload.number) : -1;
            // The number is narrowed to eight bits, so the -1 for "no number" is stored as 255.
            element->cursorChoice = std::uint8_t(std::int8_t(number));
        }
        // The marking pass ends here even for an element that was not marked, so the click block
        // never runs during it.
        return;
    }
    command->runTaskHandler(context, content->clickedElement, 1);
}

void scriptDisable(VyScriptContext* context, VyScriptCommand* command) {
    setTaskState(context, command, TASK_DISABLED);
}

void scriptEnable(VyScriptContext* context, VyScriptCommand* command) {
    setTaskState(context, command, TASK_ENABLED);
}

void scriptComplete(VyScriptContext* context, VyScriptCommand* command) {
    setTaskState(context, command, TASK_COMPLETED);
}
