// The scene, inventory and task commands that are built: the signal handler "on" and the task
// state commands "disable", "enable" and "complete".
#include <cmath>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/commands/VyScriptCommandSupport.h"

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

void scriptOn(VyScriptContext* context, VyScriptCommand* command) {
    auto* signal = pointerIn<VyScriptSignal>(context, command, 0, vtSignal);
    if (!signal || !signal->fired)
        return;
    if (signal->activeValue.type != vtNumber || rounded(signal->activeValue.payload.number) <= 0)
        return;
    command->runBlockParameter(context, 1, true);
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

const VyScriptCommandRow sceneRows[] = {
    {CMD_on, SCRIPT_COMMAND_ON, "aB", scriptOn},
    {CMD_disable, SCRIPT_COMMAND_ORDINARY, "teb", scriptDisable},
    {CMD_enable, SCRIPT_COMMAND_ORDINARY, "teb", scriptEnable},
    {CMD_complete, SCRIPT_COMMAND_ORDINARY, "teb", scriptComplete},
};

}  // namespace

void registerSceneCommands(VyScriptCommandAssembly& assembly) {
    assembly.add(sceneRows);
}
