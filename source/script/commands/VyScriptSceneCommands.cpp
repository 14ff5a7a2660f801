// The scene and task commands: going to another scene ("goto"), restarting scenes from their
// files ("goto_clean"), opening and closing mini-scenes, asking whether a location has work
// left, cloning elements and the depth they inherit, the signal handler "on", and the task
// state commands (single tasks, sub-tasks, the temporary disabling of every task or action of
// a scene, the list of a scene's tasks).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneClosures.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyServices.h"
#include "source/game/VyContent.h"
#include "source/game/VyContentHost.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/commands/VyScriptCommandSupport.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/script/commands/VyScriptLongLivedValues.h"

namespace {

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

// The scene a slot names: a scene value, else a text naming a scene of the content.
VyScene* sceneIn(VyScriptContext* context, VyScriptCommand* command, int index) {
    if (auto* scene = pointerIn<VyScene>(context, command, index, vtScene))
        return scene;
    const char* name = slotText(context, command, index);
    return name && context->content ? context->content->findScene(name) : nullptr;
}

// ---- Scene changes ------------------------------------------------------------------------

void scriptGoto(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    if (!content)
        return;
    VyScene* target = pointerIn<VyScene>(context, command, 0, vtScene);
    ESceneElement* element = pointerIn<ESceneElement>(context, command, 0, vtElement);
    if (element) {
        // The element's own "goto_scene", else where its portal leads (a way back passes no
        // element on, so the camera does not zoom into it), else its hidden-object scene.
        ENamedValue* gotoScene = element->findCustomProperty("goto_scene", false);
        if (gotoScene && gotoScene->value.type == vtScene && gotoScene->value.payload.pointer) {
            target = static_cast<VyScene*>(gotoScene->value.payload.pointer);
        } else if (element->portalScene) {
            target = element->portalScene;
            if (element->portalBack)
                element = nullptr;
        } else {
            target = element->hoScene;
        }
    }
    VyContentHost* engine = content->engine;
    const char* contentText = slotText(context, command, 1);
    if (engine && contentText && !engine->nextContent() && !engine->isLoadingContent())
        engine->loadContent(contentText);
    VyContent* next = engine ? engine->nextContent() : nullptr;
    if (target) {
        content->gotoScene(target, element);
        return;
    }
    const char* name = slotText(context, command, 0);
    if (next) {
        const EValue* force = readSlot(context, command, 2);
        const bool forced = force && force->type == vtNumber && force->payload.number != 0.0f;
        if (name && (!next->startScene || forced))
            next->startScene = next->findScene(name);
        content->gotoScene(nullptr, nullptr);
        return;
    }
    if (VyScene* named = name ? content->findScene(name) : nullptr)
        content->gotoScene(named, nullptr);
}

// The scenes a restart rebuilds: the target and its direct children.
std::vector<VyScene*> scenesToClean(VyContent* content, VyScene* target) {
    std::vector<VyScene*> list{target};
    for (VyScene* scene : content->scenes) {
        if (scene && scene != target && scene->parentScene == target)
            list.push_back(scene);
    }
    return list;
}

void scriptGotoClean(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    if (!content)
        return;
    VyContentHost* engine = content->engine;
    VyContent* next = engine ? engine->nextContent() : nullptr;
    VyContent* owner = content;
    VyScene* target = pointerIn<VyScene>(context, command, 0, vtScene);
    const char* sceneName = slotText(context, command, 0);
    if (next) {
        // A content switch is pending: the scene is the next content's, and it starts there.
        target = sceneName ? next->findScene(sceneName) : nullptr;
        if (target)
            next->startScene = target;
        owner = next;
    } else if (!target) {
        const char* contentText = slotText(context, command, 1);
        if (!sceneName || !contentText)
            return;
        if (engine && !engine->isLoadingContent())
            engine->loadContent(contentText);
        next = engine ? engine->nextContent() : nullptr;
        owner = next ? next : content;
        target = owner->findScene(sceneName);
        if (target && next)
            next->startScene = target;
    }
    if (!target)
        return;
    // A lazily loaded scene not loaded yet starts from its files with its tree's first load.
    // Restarting it here would read its files outside that load, and the first lookup of one of
    // its elements (a group's member) would start the tree's load inside the reading.
    if (target->lazy && !target->loaded) {
        target->loadTree();
        content->gotoScene(owner == content ? target : nullptr, nullptr);
        return;
    }
    const std::vector<VyScene*> cleaned = scenesToClean(owner, target);
    // The script that runs this command must outlive it: a scene cannot restart itself (or its
    // parent) from its own script.
    for (VyScene* scene : cleaned) {
        if (scene == context->scene) {
            context->reportError("goto_clean: a scene cannot be restarted from its own script");
            return;
        }
        // Nor while one of its functions runs further up (an event of the scene that called
        // into this script): that function, and the walk that fired it, would go on in freed
        // memory.
        if (scene->scriptContext && scene->scriptContext->runningCalls > 0) {
            context->reportError("goto_clean: a scene cannot be restarted while its script runs");
            return;
        }
    }
    owner->forgetElementsOfTree(target);
    for (VyScene* scene : cleaned)
        owner->releaseSceneParticles(scene);
    // Every script outside the restarted scenes lets go of their functions first: the
    // parameters bound to them are recorded by name and re-bound to the new functions below,
    // as a tree unload and load do. The scenes' own records of references into other scenes
    // point into commands that go with their scripts.
    for (VyScene* scene : cleaned) {
        if (!scene->scriptContext)
            continue;
        for (VyScene* other : owner->scenes) {
            if (!other || !other->scriptContext || std::find(cleaned.begin(), cleaned.end(), other) != cleaned.end())
                continue;
            scene->scriptContext->detachOwnFunctionReferences(&other->scriptContext->topLevelBlock, other);
        }
    }
    std::vector<bool> wasActive;
    for (VyScene* scene : cleaned) {
        wasActive.push_back(scene->active);
        if (scene->active)
            scene->deactivate();
        scene->clearReferenceLinks();
        // Closures listed with the scene belong to scripts that go now: deleted unrun.
        while (!scene->closures.isEmpty()) {
            VyScriptClosure* closure = scene->closures[0];
            if (closure->context) {
                closure->context->delayedClosures.remove(closure);
                closure->context->waitingClosures.remove(closure);
            }
            deleteClosure(closure);
            scene->closures.remove(closure);
        }
        // Element and group lists emptied, the script context replaced by a fresh one.
        scene->unloadContent();
    }
    for (VyScene* scene : cleaned)
        scene->loadContent();
    // What a scene gathers from its elements once they are loaded (an untangle scene its pins),
    // as a first load does.
    for (VyScene* scene : cleaned)
        scene->afterContentLoaded();
    for (VyScene* scene : cleaned)
        scene->setUpAfterLoad();
    for (VyScene* scene : cleaned)
        scene->scriptContext->loadScripts();
    for (VyScene* scene : cleaned)
        scene->scriptContext->link();
    for (VyScene* scene : cleaned) {
        if (VyScriptVariable* single = scene->scriptContext->findOrCreateVariable("#singleplay");
            single && single->value)
            single->value->setNumber(1.0f);
        scene->scriptContext->runInitBlocks();
        // What a scene sets up once its script has started (an interactive scene sorts and
        // sizes its objects on the bar), as a first load does.
        scene->afterInit();
    }
    for (VyScene* scene : cleaned)
        scene->scriptContext->rebindFunctionReferences();
    for (std::size_t i = 0; i < cleaned.size(); i++) {
        if (wasActive[i])
            cleaned[i]->activate();
    }
    content->gotoScene(owner == content ? target : nullptr, nullptr);
}

// ---- Mini-scenes ----------------------------------------------------------------------------

void openScene(VyScriptContext* context, VyScriptCommand* command, bool transparent) {
    VyContent* content = context->content;
    if (!content)
        return;
    VyScene* target = sceneIn(context, command, 0);
    // The loading screen covers the bar: the item tooltip goes at once.
    if (!transparent) {
        auto* scene = pointerIn<VyScene>(context, command, 0, vtScene);
        if (scene && scene->fullName && std::strcmp(scene->fullName, "mini_loading") == 0)
            content->hideItemTooltip();
    }
    ESceneElement* element = pointerIn<ESceneElement>(context, command, 0, vtElement);
    if (!target && element)
        target = element->zoomScene ? element->zoomScene : content->findScene(element->name);
    VyInteractionState& input = content->interaction;
    // A drag under way ends here.
    if (ESceneElement* dragged = input.pressedMove) {
        input.pressedMove = nullptr;
        dragged->runEndMoveHandlers();
    }
    if (input.previousHoveredElement && input.previousHoveredElement != input.hoveredElement)
        input.leftElement = input.previousHoveredElement;
    // The calling scene refreshes all its element properties at its next tick.
    if (!transparent && context->scene)
        context->scene->firstTick = true;
    content->openMiniScene(target, element, transparent);
}

void scriptOpen(VyScriptContext* context, VyScriptCommand* command) {
    openScene(context, command, false);
}

void scriptOpenTransparent(VyScriptContext* context, VyScriptCommand* command) {
    openScene(context, command, true);
}

void scriptClose(VyScriptContext* context, VyScriptCommand* command) {
    if (context->content)
        context->content->closeMiniScene(pointerIn<VyScene>(context, command, 0, vtScene), -1);
}

void scriptCloseAllScenes(VyScriptContext* context, VyScriptCommand*) {
    if (context->content)
        context->content->closeMiniScenes();
}

void scriptCheckLocationTasks(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    EValue* result = writeSlot(context, command, 0);
    VyScene* scene = sceneIn(context, command, 1);
    if (!scene)
        context->reportError("input scene is invalid or missing!");
    if (content)
        content->checkLocationTasks(result, scene);
}

// ---- Elements ------------------------------------------------------------------------------

void scriptClearPanTarget(VyScriptContext* context, VyScriptCommand* command) {
    auto* group = pointerIn<ESceneGroup>(context, command, 0, vtGroup);
    if (!group)
        return;
    for (ESceneElement* element : group->members) {
        if (element)
            element->savedState = true;
    }
    // No group pans in this engine's scenes: there is no pan target to clear.
}

void scriptCloneElement(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* source = elementSlot(context, command, 0);
    const char* name = slotText(context, command, 1);
    if (!source || !name || !context->scene)
        return;
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), "%s", name);
    context->scene->cloneElement(source, internString(buffer));
}

void scriptForceInheritZ(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element)
        return;
    if (element->parent && !element->placementFlags[PLACE_ADD_DEPTH] && element->zValue.type == vtNumber)
        element->zValue.setNumber(element->zValue.payload.number - (element->parent->zValue.type == vtNumber
                                                                        ? element->parent->zValue.payload.number
                                                                        : 0.0f));
    element->placementFlags[PLACE_ADD_DEPTH] = 1;
}

// ---- Tasks -----------------------------------------------------------------------------------

void scriptOn(VyScriptContext* context, VyScriptCommand* command) {
    auto* signal = pointerIn<VyScriptSignal>(context, command, 0, vtSignal);
    if (!signal || !signal->fired)
        return;
    if (signal->activeValue.type != vtNumber || rounded(signal->activeValue.payload.number) <= 0)
        return;
    const bool ending = context->isSceneEndSignal(signal);
    if (ending)
        context->sceneEndHandlers++;
    command->runBlockParameter(context, 1, true);
    if (ending)
        context->sceneEndHandlers--;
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

// Every task (or every action) of the scene and each of its sub-tasks.
template <typename Fn>
void forEachTaskOfKind(VyScene* scene, bool tasks, Fn&& fn) {
    if (!scene || !scene->scriptContext)
        return;
    for (VyScriptTask* task : scene->scriptContext->tasks) {
        if (!task || task->isTask != tasks)
            continue;
        fn(task);
        for (VyScriptTask* sub : task->subTasks) {
            if (sub && sub != task)
                fn(sub);
        }
    }
}

// Enabled tasks become disabled for a while; "is_enabled" keeps saying they are enabled, and so
// do saves.
void disableForAWhile(VyScriptContext* context, VyScriptCommand* command, bool tasks) {
    forEachTaskOfKind(pointerIn<VyScene>(context, command, 0, vtScene), tasks, [](VyScriptTask* task) {
        if (task->state == TASK_ENABLED) {
            task->state = TASK_DISABLED;
            task->temporarilyDisabled = true;
        }
    });
}

void enableAfterAWhile(VyScriptContext* context, VyScriptCommand* command, bool tasks) {
    forEachTaskOfKind(pointerIn<VyScene>(context, command, 0, vtScene), tasks, [](VyScriptTask* task) {
        if (!task->temporarilyDisabled)
            return;
        if (task->state == TASK_DISABLED)
            task->state = TASK_ENABLED;
        task->temporarilyDisabled = false;
    });
}

void scriptTmpDisableAllTasks(VyScriptContext* context, VyScriptCommand* command) {
    disableForAWhile(context, command, true);
}

void scriptEnableTmpDisabledTasks(VyScriptContext* context, VyScriptCommand* command) {
    enableAfterAWhile(context, command, true);
}

void scriptTmpDisableAllActions(VyScriptContext* context, VyScriptCommand* command) {
    disableForAWhile(context, command, false);
}

void scriptEnableTmpDisabledActions(VyScriptContext* context, VyScriptCommand* command) {
    enableAfterAWhile(context, command, false);
}

void scriptTaskAdd(VyScriptContext* context, VyScriptCommand* command) {
    auto* task = pointerIn<VyScriptTask>(context, command, 0, vtTask);
    EValue* value = readSlot(context, command, 1);
    if (!task || !value || !value->payload.pointer)
        return;
    if (value->type == vtElement) {
        auto* element = static_cast<ESceneElement*>(value->payload.pointer);
        element->savedState = true;
        task->findOrCreateSubTask(element);
    } else if (value->type == vtGroup) {
        for (ESceneElement* element : static_cast<ESceneGroup*>(value->payload.pointer)->members) {
            if (element)
                task->findOrCreateSubTask(element);
        }
    } else if (value->type == vtArray) {
        for (EValue* entry : *static_cast<EArray<EValue*>*>(value->payload.pointer)) {
            if (entry && entry->type == vtElement && entry->payload.pointer && !entry->forgetEndedObject())
                task->findOrCreateSubTask(static_cast<ESceneElement*>(entry->payload.pointer));
        }
    }
}

void scriptGetTasksForScene(VyScriptContext* context, VyScriptCommand* command) {
    EValue* out = writeSlot(context, command, 0);
    if (!out)
        return;
    VyScene* scene = pointerIn<VyScene>(context, command, 1, vtScene);
    if (!scene && context->content)
        scene = context->content->activeScene;
    if (out->type != vtArray || !out->payload.pointer) {
        EProducer<EArray<EValue*>>* pool = getArrayPool();
        EArray<EValue*>* made = pool ? pool->produce() : context->rootContext()->newArray();
        if (!made)
            return;
        out->setPointer(vtArray, made);
    }
    auto* array = static_cast<EArray<EValue*>*>(out->payload.pointer);
    if (!scene || !scene->scriptContext)
        return;
    for (VyScriptTask* task : scene->scriptContext->tasks) {
        if (!task || !task->isTask)
            continue;
        EValue* entry = newLongLivedValue(context);
        if (!entry)
            return;
        entry->setPointer(vtTask, task);
        storeArrayEntry(array, array->count(), entry);
    }
}

const VyScriptCommandRow sceneRows[] = {
    {CMD_on, SCRIPT_COMMAND_ON, "aB", scriptOn},
    {CMD_disable, SCRIPT_COMMAND_ORDINARY, "teb", scriptDisable},
    {CMD_enable, SCRIPT_COMMAND_ORDINARY, "teb", scriptEnable},
    {CMD_complete, SCRIPT_COMMAND_ORDINARY, "teb", scriptComplete},
    {CMD_clone_element, SCRIPT_COMMAND_ORDINARY, "eX", scriptCloneElement},
    {CMD_force_inherit_z, SCRIPT_COMMAND_ORDINARY, "e", scriptForceInheritZ},
    {CMD_goto, SCRIPT_COMMAND_ORDINARY, "c**", scriptGoto},
    {CMD_goto_clean, SCRIPT_COMMAND_ORDINARY, "c*", scriptGotoClean},
    {CMD_open, SCRIPT_COMMAND_ORDINARY, "c", scriptOpen},
    {CMD_open_transparent, SCRIPT_COMMAND_ORDINARY, "c", scriptOpenTransparent},
    {CMD_close, SCRIPT_COMMAND_ORDINARY, "c", scriptClose},
    {CMD_check_location_tasks, SCRIPT_COMMAND_ORDINARY, "**", scriptCheckLocationTasks},
    {CMD_close_all_scenes, SCRIPT_COMMAND_ORDINARY, "*", scriptCloseAllScenes},
    {CMD_clear_pan_target, SCRIPT_COMMAND_ORDINARY, "*", scriptClearPanTarget},
    {CMD_tmp_disable_all_tasks, SCRIPT_COMMAND_ORDINARY, "c", scriptTmpDisableAllTasks},
    {CMD_enable_tmp_disabled_tasks, SCRIPT_COMMAND_ORDINARY, "c", scriptEnableTmpDisabledTasks},
    {CMD_tmp_disable_all_actions, SCRIPT_COMMAND_ORDINARY, "c", scriptTmpDisableAllActions},
    {CMD_enable_tmp_disabled_actions, SCRIPT_COMMAND_ORDINARY, "c", scriptEnableTmpDisabledActions},
    {CMD_task_add, SCRIPT_COMMAND_ORDINARY, "te", scriptTaskAdd},
    {CMD_get_tasks_for_scene, SCRIPT_COMMAND_ORDINARY, "**", scriptGetTasksForScene},
};

}  // namespace

void registerSceneCommands(VyScriptCommandAssembly& assembly) {
    assembly.add(sceneRows);
}
