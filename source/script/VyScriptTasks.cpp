// Functions, signals and tasks: their members, calls, the declarations a script makes at link
// time ("fun", "task", "action") and the per-tick run of a block with its task and pass rules.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compat/win32/Win32.h"
#include "source/core/base/VyBuiltInNames.h"
#include "source/core/base/VyStringTable.h"
#include "source/script/ETaskInfo.h"
#include "source/script/VyInventoryItemBase.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptContext.h"

namespace {

// Formatted messages of this file are cut to this many characters.
constexpr size_t TASK_MESSAGE_SIZE = 100;
// The longest name value of a sub-task, without its terminator.
constexpr size_t SUB_TASK_NAME_LENGTH = 259;

bool is(EInternedString name, EBuiltInName builtIn) {
    return name == builtInNames[builtIn];
}

void reportFormatted(VyScriptContext* context, const char* format, const char* first, const char* second = "") {
    char message[TASK_MESSAGE_SIZE];
    std::snprintf(message, sizeof(message), format, first ? first : "", second ? second : "");
    context->reportError(message);
}

// The full name of the context's scene, "" without one.
const char* sceneName(const VyScriptContext* context) {
    EInternedString name =
        context && context->scene && context->host ? context->host->sceneInfo(context->scene).fullName : nullptr;
    return name ? name : "";
}

int commandKind(const VyScriptCommand* command) {
    return command && command->description ? command->description->kind : -1;
}

}  // namespace

// ---- Functions -------------------------------------------------------------------------

void VyScriptFunction::init(VyScriptContext* owner, EInternedString recordName) {
    VyScriptNamedRecord::init(owner, recordName);
    scene = owner ? owner->scene : nullptr;
    nameValue.setText(recordName);
}

EValue* VyScriptFunction::getMember(EInternedString member) {
    if (is(member, BN_name))
        return &nameValue;
    if (is(member, BN_scene))
        return context ? &context->sceneValue : nullptr;
    if (is(member, BN_is_defined))
        return &isDefinedValue;
    return nullptr;
}

void VyScriptFunction::define(VyScriptCommand* command, VyScriptTask* task) {
    definition = command;
    boundTask = task;
    isDefinedValue.setNumber(1.0f);
}

void VyScriptFunction::call(bool clearLocals, void* argument) {
    // A function calling itself without end would otherwise exhaust the stack. The depth is
    // the calling thread's own: the loader thread runs a new content's start-up scripts while
    // the main thread keeps running the current one's.
    thread_local int depth = 0;
    if (depth >= SCRIPT_CALL_DEPTH_LIMIT) {
        reportFormatted(context, "Calls nested too deeply: %s", name);
        return;
    }
    depth++;
    VyScriptHost* host = context ? context->host : nullptr;
    VyScriptTask* previous = host ? host->currentTask : nullptr;
    if (boundTask)
        context->setCurrentTask(boundTask);
    // The context outlives the call: a restart of its scene is refused while this counts.
    {
        VyScriptRunning running(context);
        if (definition)
            definition->runBlockParameter(context, SCRIPT_FUN_BODY_SLOT, clearLocals);
        else if (nativeCallback)
            nativeCallback(callbackContext ? callbackContext : context, argument);
    }
    context->setCurrentTask(previous);
    depth--;
}

void VyScriptFunction::callWithValue(const EValue* value) {
    if (!definition)
        return;
    EValue& formalSlot = definition->parameters[1];
    auto* formal = formalSlot.type == vtVariable ? static_cast<VyScriptVariable*>(formalSlot.payload.pointer) : nullptr;
    if (!formal || !formal->value) {
        call(false, nullptr);
        return;
    }
    EValue saved = *formal->value;
    EValue::copy(formal->value, value);
    call(false, nullptr);
    *formal->value = saved;
}

// ---- Signals ---------------------------------------------------------------------------

void VyScriptSignal::init(VyScriptContext* owner, EInternedString recordName) {
    VyScriptNamedRecord::init(owner, recordName);
    nameValue.setText(recordName);
    activeValue.setNumber(1.0f);
}

EValue* VyScriptSignal::getMember(EInternedString member) {
    if (is(member, BN_name))
        return &nameValue;
    if (is(member, BN_scene))
        return context ? &context->sceneValue : nullptr;
    if (is(member, BN_active))
        return &activeValue;
    return nullptr;
}

// ---- Tasks -----------------------------------------------------------------------------

void VyScriptTask::init(VyScriptContext* owner, EInternedString recordName) {
    VyScriptNamedRecord::init(owner, recordName);
    nameValue.setText(recordName);
    isEnabledValue.setNumber(0.0f);
    isCompletedValue.setNumber(0.0f);
}

EValue* VyScriptTask::getMember(EInternedString member) {
    if (is(member, BN_element))
        return &elementValue;
    if (is(member, BN_name))
        return &nameValue;
    if (is(member, BN_is_enabled))
        return &isEnabledValue;
    if (is(member, BN_is_completed))
        return &isCompletedValue;
    if (is(member, BN_scene))
        return context ? &context->sceneValue : nullptr;
    return nullptr;
}

VyScene* VyScriptTask::ownerScene() const {
    return context ? context->scene : nullptr;
}

void VyScriptTask::setState(std::int32_t newState) {
    state = newState;
    if (newState == TASK_COMPLETED)
        isCompletedValue.setNumber(1.0f);
    isEnabledValue.setNumber(newState == TASK_ENABLED ? 1.0f : 0.0f);
    if (!parent) {
        if (taskInfo)
            taskInfo->setStateDigit(0, newState);
    } else if (parent->taskInfo) {
        parent->taskInfo->setStateDigit(parent->subTasks.indexOf(this) + 1, newState);
    }
}

void VyScriptTask::finishClick() {
    VyScene* scene = ownerScene();
    VyScriptHost* host = context ? context->host : nullptr;
    if (scene && host && host->isGameplayScene(scene))
        host->taskChanged = true;
    if (state != TASK_RUNNING)
        return;
    if (isTask) {
        reportFormatted(context, "State of task %s in script %s is invalid!", name, sceneName(context));
        setState(TASK_COMPLETED);
    } else {
        setState(TASK_ENABLED);
    }
}

namespace {

VyScriptTask* newSubTask(VyScriptTask* task, ESceneElement* element, std::int32_t state) {
    VyScriptTask* sub = task->context->newTask();
    sub->context = task->context;
    sub->parent = task;
    sub->name = internString("");
    sub->isTask = task->isTask;
    sub->state = state;
    sub->isEnabledValue.setNumber(state == TASK_ENABLED ? 1.0f : 0.0f);
    sub->isCompletedValue.setNumber(state >= TASK_COMPLETED ? 1.0f : 0.0f);
    sub->element = element;
    if (element)
        sub->elementValue.setPointer(vtElement, element);
    task->subTasks.append(sub);
    return sub;
}

}  // namespace

// A task declared with one element of its own that is asked for another element's sub-task
// first moves its own element to a sub-task (so its handlers keep running once it has
// sub-tasks), then finds or makes the requested element's sub-task.
VyScriptTask* VyScriptTask::findOrCreateSubTask(ESceneElement* subElement) {
    if (element && element == subElement)
        return this;
    if (element) {
        newSubTask(this, element, state);
        element = nullptr;
        elementValue.clear();
    }
    for (VyScriptTask* sub : subTasks) {
        if (sub && sub->element == subElement)
            return sub;
    }
    return newSubTask(this, subElement, state);
}

// ---- The current task ------------------------------------------------------------------

void VyScriptContext::setCurrentTask(VyScriptTask* task) {
    if (!host)
        return;
    host->currentTask = task;
    VyScriptContext* root = rootContext();
    if (!root->m_taskMirror) {
        VyScriptVariable* taskVariable = root->findOrCreateVariable("#@");
        VyScriptVariable* elementVariable = root->findOrCreateVariable("#$");
        root->m_taskMirror = taskVariable ? taskVariable->value : nullptr;
        root->m_elementMirror = elementVariable ? elementVariable->value : nullptr;
        if (!root->m_taskMirror || !root->m_elementMirror)
            return;
    }
    if (task)
        root->m_taskMirror->setPointer(vtTask, task);
    else
        root->m_taskMirror->clear();
    // The task's own element value keeps the element's life serial: an ended element reads none.
    if (task && task->element && !task->elementValue.namesEndedObject())
        EValue::copy(root->m_elementMirror, &task->elementValue);
    else
        root->m_elementMirror->clear();
}

VyScriptTask* VyScriptContext::currentTask() const {
    return host ? host->currentTask : nullptr;
}

// ---- Declarations ----------------------------------------------------------------------

namespace {

// The name of an owner's member function, "<sigil><owner>.<property>", whole: two names that
// differ only at their end never become one function.
std::string memberFunctionName(char sigil, const char* owner, const char* property) {
    std::string name(1, sigil);
    name += owner ? owner : "";
    name += '.';
    name += property ? property : "";
    return name;
}

// "fun .name" in a task block, or "fun @task.name" at the top level: the function
// "@task.name" held by the task's property "name".
void declareTaskFunction(VyScriptContext* context, VyScriptCommand* command, VyScriptTask* task,
                         EInternedString property) {
    const std::string name = memberFunctionName('@', task->name, property);
    VyScriptFunction* function = context->findOrCreateFunction(internString(name.c_str()));
    ENamedValue* entry = task->properties.findOrAdd(property, true);
    entry->value.setPointer(vtFunction, function);
    function->define(command, task);
}

void declareFunction(VyScriptContext* context, VyScriptCommand* command, VyScriptTask* task) {
    if (command->parameterCount() <= SCRIPT_FUN_BODY_SLOT)
        return;
    EValue& slot = command->parameters[0];
    if (slot.type == vtFunction) {
        if (slot.payload.pointer)
            static_cast<VyScriptFunction*>(slot.payload.pointer)->define(command, task);
        return;
    }
    if (slot.type != vtProperty) {
        if (!slot.isNone())
            context->reportError("Invalid function declaration");
        return;
    }
    auto* property = static_cast<EValueProperty*>(slot.payload.pointer);
    if (!property->name || !property->name[0]) {
        context->reportError("Invalid property of task-function");
        return;
    }
    if (task) {
        if (!property->owner.isNone()) {
            context->reportError("Task-function inside task should be named .function-name");
            return;
        }
        declareTaskFunction(context, command, task, property->name);
        return;
    }
    EValue& owner = property->owner;
    if (owner.type == vtTask && owner.payload.pointer) {
        declareTaskFunction(context, command, static_cast<VyScriptTask*>(owner.payload.pointer), property->name);
    } else if (owner.type == vtInventoryItem && owner.payload.pointer) {
        auto* item = static_cast<VyInventoryItemBase*>(owner.payload.pointer);
        EValue* value = item->getValue(property->name);
        if (!value)
            return;
        const std::string name = memberFunctionName('^', item->name, property->name);
        VyScriptFunction* function = context->findOrCreateFunction(internString(name.c_str()));
        value->setPointer(vtFunction, function);
        function->define(command, nullptr);
    } else {
        context->reportError("Invalid task of task-function");
    }
}

void addElementSubTask(VyScriptContext* context, VyScriptTask* task, const EValue* entry) {
    if (!entry || entry->type != vtElement || !entry->payload.pointer || entry->namesEndedObject())
        return;
    auto* element = static_cast<ESceneElement*>(entry->payload.pointer);
    VyScriptTask* sub = newSubTask(task, element, TASK_DISABLED);
    EInternedString elementName = context->host ? context->host->elementName(element) : nullptr;
    char name[SUB_TASK_NAME_LENGTH + 1];
    std::snprintf(name, sizeof(name), "%s_%s", task->name ? task->name : "", elementName ? elementName : "");
    sub->nameValue.setText(internString(name));
}

void declareTask(VyScriptContext* context, VyScriptCommand* command) {
    if (command->parameterCount() < 3)
        return;
    EValue& first = command->parameters[0];
    if (first.type == vtText && first.payload.text)
        first.setPointer(vtTask, context->findOrCreateTask(first.payload.text));
    if (first.type != vtTask || !first.payload.pointer)
        return;
    auto* task = static_cast<VyScriptTask*>(first.payload.pointer);
    // A second declaration of a task is reported and skipped: processing it again would make
    // the first declaration's sub-tasks twice and run their handlers twice per tick.
    if (task->definition) {
        reportFormatted(context, "Duplicate task declaration: %s:%s", sceneName(context), task->name);
        return;
    }
    task->definition = command;
    task->isTask = command->description->name == builtInNames[BN_task];
    task->setState(TASK_DISABLED);
    EValue& variable = command->parameters[1];
    EValue& blockSlot = command->parameters[2];
    auto* block = blockSlot.type == vtBlock ? static_cast<VyScriptBlock*>(blockSlot.payload.pointer) : nullptr;
    if (variable.type != vtVariable) {
        if (block)
            block->compileDeclarations(context, task);
        return;
    }
    EValue* value = context->evaluate(&variable, false);
    if (value && value->type == vtElement) {
        task->element = static_cast<ESceneElement*>(value->payload.pointer);
        if (task->element)
            task->elementValue.setPointer(vtElement, task->element);
        if (block)
            block->compileDeclarations(context, task);
        return;
    }
    EArray<EValue*>* array = EValue::asArray(value);
    if (!array)
        return;
    for (EValue* entry : *array) {
        if (EArray<EValue*>* inner = EValue::asArray(entry)) {
            for (EValue* innerEntry : *inner)
                addElementSubTask(context, task, innerEntry);
        } else {
            addElementSubTask(context, task, entry);
        }
    }
    if (!block)
        return;
    for (VyScriptTask* sub : task->subTasks)
        block->compileDeclarations(context, sub);
}

}  // namespace

void VyScriptBlock::compileDeclarations(VyScriptContext* context, VyScriptTask* task) {
    context->setCurrentTask(task);
    for (int i = 0; i < commands.count(); i++) {
        VyScriptCommand* command = commands[i];
        context->currentCommand = command;
        switch (commandKind(command)) {
        case SCRIPT_COMMAND_FUN: declareFunction(context, command, task); break;
        case SCRIPT_COMMAND_TASK:
            if (!task)
                declareTask(context, command);
            // The nested compile cleared the current task.
            context->setCurrentTask(task);
            break;
        case SCRIPT_COMMAND_EVENT_HANDLER:
            if (!task)
                reportFormatted(context, "%s outside of task/action block", command->description->name);
            break;
        case SCRIPT_COMMAND_ORDINARY:
            reportFormatted(context, "%s cannot be used as root command", command->description->name);
            break;
        default: break;
        }
    }
    context->currentCommand = nullptr;
    context->setCurrentTask(nullptr);
}

// ---- The script pass ---------------------------------------------------------------------

namespace {

// The task and block of a bound "task" or "action" command, else false. A duplicate
// declaration (not the task's defining command) is skipped, so its block never runs.
bool taskAndBlock(VyScriptCommand* command, VyScriptTask** task, VyScriptBlock** block) {
    if (command->parameterCount() < 3)
        return false;
    const EValue& first = command->parameters[0];
    const EValue& third = command->parameters[2];
    if (first.type != vtTask || !first.payload.pointer || third.type != vtBlock || !third.payload.pointer)
        return false;
    if (static_cast<VyScriptTask*>(first.payload.pointer)->definition != command)
        return false;
    *task = static_cast<VyScriptTask*>(first.payload.pointer);
    *block = static_cast<VyScriptBlock*>(third.payload.pointer);
    return true;
}

}  // namespace

void VyScriptBlock::run(VyScriptContext* context) {
    VyScriptHost* host = context->host;
    VyScriptBlock* previousFrame = context->localFrame;
    context->localFrame = this;
    clearLocals();
    // The context outlives the pass: a function of another scene that its blocks call may not
    // restart this scene under it.
    VyScriptRunning running(context);
    const bool hintPass = host && host->hintPass;
    const bool markingPass = host && host->pointerPass;
    for (int i = 0; i < commands.count(); i++) {
        VyScriptCommand* command = commands[i];
        if (!command || !command->description)
            continue;
        const int kind = command->description->kind;
        if (kind == SCRIPT_COMMAND_TASK) {
            VyScriptTask* task = nullptr;
            VyScriptBlock* block = nullptr;
            if (!taskAndBlock(command, &task, &block))
                continue;
            const int runs = task->subTasks.isEmpty() ? 1 : task->subTasks.count();
            for (int r = 0; r < runs; r++) {
                // A sub-task list may be changed by the block itself.
                if (!task->subTasks.isEmpty() && r >= task->subTasks.count())
                    break;
                VyScriptTask* current = task->subTasks.isEmpty() ? task : task->subTasks[r];
                // A task whose element has ended (an element of another scene, taken from a
                // game-wide array, whose scene was unloaded) has nothing left for its handlers
                // to mark or compare: its block is not run.
                if (!current->elementValue.namesEndedObject()) {
                    context->setCurrentTask(current);
                    if (hintPass)
                        context->setShowHint(1.0f);
                    block->run(context);
                }
                if (!hintPass && !markingPass && task->state == TASK_COMPLETED && task->pendingClosures.isEmpty()) {
                    task->setState(TASK_SETTLED);
                    if (host)
                        host->taskChanged = true;
                }
            }
            context->setCurrentTask(nullptr);
            continue;
        }
        if (!command->description->handler)
            continue;
        if (kind == SCRIPT_COMMAND_ON) {
            if (!hintPass)
                context->runCommand(command);
            continue;
        }
        if (host && host->busy && !hintPass)
            continue;
        if (kind == SCRIPT_COMMAND_EVENT_HANDLER) {
            VyScriptTask* task = host ? host->currentTask : nullptr;
            if (task && task->state == TASK_ENABLED)
                context->runCommand(command);
            continue;
        }
        if (!hintPass)
            context->runCommand(command);
    }
    context->currentCommand = nullptr;
    context->localFrame = previousFrame;
}

EValue* VyScriptContext::showHintValue() {
    VyScriptContext* root = rootContext();
    if (!root->m_showHint) {
        VyScriptVariable* variable = root->findOrCreateVariable("##show_hint");
        root->m_showHint = variable ? variable->value : nullptr;
    }
    return root->m_showHint;
}

void VyScriptContext::setShowHint(float value) {
    if (EValue* showHint = showHintValue())
        showHint->setNumber(value);
}

bool VyScriptCommand::runTaskHandler(VyScriptContext* context, const ESceneElement* eventElement, int blockSlot) {
    VyScriptHost* host = context->host;
    VyScriptTask* task = host ? host->currentTask : nullptr;
    if (!task || !task->element || host->pointerPass || host->hintPass)
        return false;
    if (task->element != eventElement)
        return false;
    task->setState(TASK_RUNNING);
    runBlockParameter(context, blockSlot, true);
    task->finishClick();
    return true;
}

// ---- Initialisation of task blocks ---------------------------------------------------------

void VyScriptBlock::runInitBlocks(VyScriptContext* context) {
    for (int i = 0; i < commands.count(); i++) {
        VyScriptCommand* command = commands[i];
        const int kind = commandKind(command);
        if (kind == SCRIPT_COMMAND_TASK) {
            VyScriptTask* task = nullptr;
            VyScriptBlock* block = nullptr;
            if (!taskAndBlock(command, &task, &block))
                continue;
            if (task->subTasks.isEmpty()) {
                context->setCurrentTask(task);
                block->runInitBlocks(context);
            } else {
                for (int s = 0; s < task->subTasks.count(); s++) {
                    context->setCurrentTask(task->subTasks[s]);
                    block->runInitBlocks(context);
                }
            }
            context->setCurrentTask(nullptr);
            bool hasHintHandler = false;
            for (VyScriptCommand* inner : block->commands) {
                if (inner && inner->description && inner->description->name == builtInNames[BN_on_hint])
                    hasHintHandler = true;
            }
            if (!task->element && !command->parameters[1].isNone() && !hasHintHandler)
                task->setState(TASK_DISABLED);
            continue;
        }
        if (kind != SCRIPT_COMMAND_INIT)
            continue;
        if (command->parameterCount() < 1 || command->parameters[0].type != vtBlock)
            continue;
        auto* initBlock = static_cast<VyScriptBlock*>(command->parameters[0].payload.pointer);
        initBlock->clearLocals();
        VyScriptBlock* previousFrame = context->localFrame;
        context->localFrame = initBlock;
        for (int j = 0; j < initBlock->commands.count(); j++)
            context->runCommand(initBlock->commands[j]);
        context->localFrame = previousFrame;
    }
}

// ---- Script objects ----------------------------------------------------------------------

VyScriptObject* VyScriptContext::createAnonymousObject() {
    VyScriptObject* made = nullptr;
    createAnonymousObjects(1, &made);
    return made;
}

void VyScriptContext::createAnonymousObjects(int count, VyScriptObject** out) {
    if (count <= 0)
        return;
    static const char characters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    constexpr size_t NAME_LENGTH = 10;
    // Every name drawn first ("o_" and 8 random characters each, drawn in order), then all of
    // them interned in one batch.
    const auto n = static_cast<size_t>(count);
    std::vector<char> names(n * NAME_LENGTH);
    std::vector<const char*> texts(n);
    for (size_t k = 0; k < n; k++) {
        char* name = &names[k * NAME_LENGTH];
        name[0] = 'o';
        name[1] = '_';
        for (size_t i = 2; i < NAME_LENGTH; i++)
            name[i] = characters[win32::rand() % 62];
        texts[k] = name;
    }
    const std::vector<size_t> lengths(n, NAME_LENGTH);
    std::vector<EInternedString> interned(n);
    internStrings(texts.data(), lengths.data(), count, interned.data());
    // Room for them all at once, in the index (its size a power of two, so that batch after
    // batch does not rehash every object each time) and in the list.
    m_objectIndex.reserve(m_objectIndex.size() + n);
    // The new names' slots of the index are asked for together: in the index of a context that
    // holds thousands of objects each would otherwise be a wait of its own.
    for (size_t k = 0; k < n; k++)
        m_objectIndex.prefetch(interned[k]);
    const int step = objects.growStep();
    if (objects.capacity() - objects.count() < count)
        objects.setGrowStep(std::max({step, count, objects.count()}));
    for (size_t k = 0; k < n; k++)
        out[k] = objectNamed(interned[k]);
    objects.setGrowStep(step);
}
