/*
 * Runs small scripts through a harness and checks how functions, anonymous objects and tasks
 * behave. A typical test adds elements, loads a script, which also runs its init blocks, then
 * clicks and ticks and reads back the variables and task states. Elements and arrays that a
 * declaration names have to exist before the load. Native callbacks and the probe command leave
 * their results in file-level variables. The probe's table goes into a list of command tables that
 * outlives the harness, so a test that adds it also removes it at its end.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "compat/win32/Win32.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/game/VyContent.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/ScriptHarness.h"
#include "tests/support/ValueMarks.h"

namespace {

// Gives null for a null value, so a failed lookup can be passed straight in. The value's type is
// not checked, so T has to match what the value really holds.
template <typename T>
T* pointerOf(const EValue* value) {
    return value ? static_cast<T*>(value->payload.pointer) : nullptr;
}

// A handler row of a test table: counts its runs and the task current in each.
std::vector<VyScriptTask*> probedTasks;
// Leaves one entry per run, so the vector's size is the number of runs and its order is the order
// in which the tasks were visited.
void probeTask(VyScriptContext* context, VyScriptCommand*) {
    probedTasks.push_back(context->currentTask());
}

void addProbeTable(ScriptHarness& harness) {
    // Static, because the list of tables keeps a pointer to it after this function returns. The
    // row of zeros ends the table.
    static VyScriptCommandDescription table[] = {
        {SCRIPT_COMMAND_EVENT_HANDLER, "probe_task", "", probeTask, 0},
        {0, "", "", nullptr, 0},
    };
    // The table outlives each harness, so the name is interned again for the current one. The
    // indexOf check keeps the table from being listed twice, and clearing the vector drops the
    // runs of an earlier test.
    table[0].name = harness.intern("probe_task");
    EArray<VyScriptCommandDescription*>& tables = scriptCommandTables();
    if (tables.indexOf(table) < 0)
        tables.append(table);
    probedTasks.clear();
}

// Removes tables from the end until one is left, which relies on exactly one table being there
// before a test adds its own.
void removeProbeTable() {
    EArray<VyScriptCommandDescription*>& tables = scriptCommandTables();
    while (tables.count() > 1)
        tables.remove(tables[tables.count() - 1]);
}

// A scene variable holding an array of the elements.
void setElementArray(ScriptHarness& harness, const char* name, const std::vector<ESceneElement*>& elements) {
    // Has to run before the script that names the variable is loaded, because a task declaration
    // turns the entries into sub-tasks. Entry i becomes sub-task i.
    VyScriptContext* context = harness.context();
    EValue* value = context->findOrCreateVariable(name)->value;
    value->setPointer(vtArray, context->newArray());
    for (size_t i = 0; i < elements.size(); i++) {
        EValue* entry = harness.scene()->valuePool.produce();
        entry->setPointer(vtElement, elements[i]);
        storeArrayEntry(EValue::asArray(value), static_cast<int>(i), entry);
    }
}

TEST(ScriptFunctions, CallsPassArgumentsAndPutTheFirstFormalBack) {
    ScriptHarness harness;
    harness.load(
        "fun remember %v %w {\n set #last %v\n set #second %w\n add #calls 1\n}\n"
        "fun plain {\n add #plain 1\n}\n"
        "init {\n call remember 1 2\n call nobody 3\n}\n");
    // Calling nobody, which is not defined, gives no message.
    EXPECT_TRUE(harness.messages().empty()) << harness.messageText();
    EXPECT_EQ(numberOrMark(harness.variable("#last")), 1.0f);
    EXPECT_EQ(numberOrMark(harness.variable("#second")), 2.0f);
    VyScriptContext* context = harness.context();
    VyScriptFunction* remember = context->findOrCreateFunction(harness.intern("remember"));
    // Parameter 0 of the definition is the function's name, so the first formal, %v, is parameter
    // 1.
    auto* formal = pointerOf<VyScriptVariable>(&remember->definition->parameters[1]);
    // After a call the formals that got arguments are none again.
    EXPECT_TRUE(formal->value->isNone());

    formal->value->setNumber(9.0f);
    EValue five;
    five.setNumber(5.0f);
    // callWithValue lends the formal to the argument: the body sees 5, and the 9 stored beforehand
    // is back afterwards. A call from a script leaves the formal none instead.
    remember->callWithValue(&five);
    EXPECT_EQ(numberOrMark(harness.variable("#last")), 5.0f);
    EXPECT_EQ(numberOrMark(formal->value), 9.0f);
    // A null argument makes the formal none while the body runs, so #last becomes none. This is
    // the third run, after the script's call and the call with 5, hence #calls is 3.
    remember->callWithValue(nullptr);
    EXPECT_TRUE(harness.variable("#last")->isNone());
    EXPECT_EQ(numberOrMark(harness.variable("#calls")), 3.0f);

    // Without formals the body still runs; an undefined function does nothing.
    context->findOrCreateFunction(harness.intern("plain"))->callWithValue(&five);
    EXPECT_EQ(numberOrMark(harness.variable("#plain")), 1.0f);
    VyScriptFunction* nobody = context->findOrCreateFunction(harness.intern("nobody"));
    nobody->call(true, nullptr);
    nobody->callWithValue(&five);
    // Looking up an unknown name creates a function object, but calling it does not make it count
    // as defined.
    EXPECT_TRUE(nobody->isDefinedValue.isNone());
    EXPECT_EQ(numberOrMark(&remember->isDefinedValue), 1.0f);
}

// Holds what the last native call received. The callback is a lambda without captures, so it
// reports through this global, which the test resets before use.
struct NativeCall {
    VyScriptContext* context = nullptr;
    void* argument = nullptr;
    int count = 0;
};
NativeCall nativeCall;

TEST(ScriptFunctions, NativeCallbacksRunOnlyThroughCall) {
    ScriptHarness harness;
    VyScene* other = harness.addScene("other");
    VyScriptFunction* builtIn = harness.context()->findOrCreateFunction(harness.intern("built_in"));
    nativeCall = {};
    builtIn->nativeCallback = [](VyScriptContext* context, void* argument) {
        nativeCall.context = context;
        nativeCall.argument = argument;
        nativeCall.count++;
    };
    int argument = 0;
    builtIn->call(true, &argument);
    EXPECT_EQ(nativeCall.context, harness.context());
    EXPECT_EQ(nativeCall.argument, &argument);
    // Without a callbackContext the callback gets the context that the function belongs to; once
    // set, this one is passed instead.
    builtIn->callbackContext = other->scriptContext;
    builtIn->call(true, nullptr);
    EXPECT_EQ(nativeCall.context, other->scriptContext);
    // callWithValue calls defined functions only.
    builtIn->callWithValue(nullptr);
    // Still 2 after callWithValue, which skipped the callback because the function has no script
    // body.
    EXPECT_EQ(nativeCall.count, 2);
    // The script's call hands the command to the callback.
    harness.load("init {\n call built_in 1\n}\n");
    EXPECT_EQ(nativeCall.count, 3);
    // Called from a script, the callback's untyped argument is the command itself, from which it
    // can read its parameters.
    EXPECT_EQ(static_cast<VyScriptCommand*>(nativeCall.argument)->description->name, harness.intern("call"));
}

// A function of one thread that calls itself a hundred levels deep and waits there until the
// test lets it go, and one of the other thread that calls itself until the limit stops it.
struct HeldRecursion {
    VyScriptFunction* function = nullptr;
    int levels = 0;
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool released = false;
};
HeldRecursion held;
VyScriptFunction* deepFunction = nullptr;
int deepLevels = 0;

TEST(ScriptFunctions, EachThreadHasItsOwnCallDepth) {
    ScriptHarness harness;
    deepFunction = harness.context()->findOrCreateFunction(harness.intern("deep"));
    // Each run counts itself and calls again with no end condition of its own, so only the depth
    // limit stops it. The final count is thus the number of calls let through.
    deepFunction->nativeCallback = [](VyScriptContext*, void*) {
        deepLevels++;
        deepFunction->call(false, nullptr);
    };
    // The loader thread runs start-up scripts of a content of its own.
    VyScriptContext loaderContext(nullptr, nullptr);
    held.function = loaderContext.findOrCreateFunction(harness.intern("held"));
    held.function->nativeCallback = [](VyScriptContext*, void*) {
        // Runs 1 to 99 call themselves again and return once the inner call is done. Run 100 goes
        // on to the wait, so a hundred calls are open on this thread at that moment.
        if (++held.levels < 100) {
            held.function->call(false, nullptr);
            return;
        }
        std::unique_lock<std::mutex> lock(held.mutex);
        held.holding = true;
        held.changed.notify_all();
        // The predicate makes the wait hold through spurious wake-ups and return at once if the
        // release came first.
        held.changed.wait(lock, [] { return held.released; });
    };
    std::thread loader([] { held.function->call(false, nullptr); });
    {
        std::unique_lock<std::mutex> lock(held.mutex);
        // The measurement below must not start before the loader thread is at its full depth, or
        // the two recursions might not overlap.
        held.changed.wait(lock, [] { return held.holding; });
    }

    // While the other thread is a hundred calls deep, this one still goes the whole way.
    deepLevels = 0;
    deepFunction->call(false, nullptr);
    // With a counter shared between threads, the hundred calls open on the other one would stop
    // this recursion a hundred levels early.
    EXPECT_EQ(deepLevels, SCRIPT_CALL_DEPTH_LIMIT);
    EXPECT_NE(harness.messageText().find("Calls nested too deeply: deep"), std::string::npos) << harness.messageText();
    {
        std::lock_guard<std::mutex> lock(held.mutex);
        held.released = true;
        held.changed.notify_all();
    }
    // The join comes before levels is read, and before the context and the harness that the thread
    // uses are destroyed.
    loader.join();
    EXPECT_EQ(held.levels, 100);
    // And once the other thread is done, as far again.
    deepLevels = 0;
    deepFunction->call(false, nullptr);
    // Reaching the full limit a second time also shows that this thread's own depth went back to
    // where it began after the first run was stopped.
    EXPECT_EQ(deepLevels, SCRIPT_CALL_DEPTH_LIMIT);
}

TEST(ScriptFunctions, MembersOfFunctionsAndSignalsAndTaskFunctions) {
    ScriptHarness harness;
    harness.addElement("door");
    harness.load(
        "task quest $door {\n fun .open {\n  set #who #@.name\n  set #what #$\n }\n}\n"
        "fun @quest.close {\n set #closer #@\n}\n"
        "init {\n set #fname &shut.name\n set #defined &shut.is_defined\n set #sname !ring.name\n"
        " set #active !ring.active\n set #fscene &shut.scene\n set &shut.note 4\n set #note &shut.note\n"
        " call @quest.open\n call @quest.close\n}\n"
        "fun shut {\n}\n");
    EXPECT_TRUE(harness.messages().empty()) << harness.messageText();
    EXPECT_EQ(harness.text(harness.variable("#fname")), "shut");
    // The function shut is declared after the init block that asks about it, so declarations take
    // effect before init blocks run.
    EXPECT_EQ(numberOrMark(harness.variable("#defined")), 1.0f);
    EXPECT_EQ(harness.text(harness.variable("#sname")), "ring");
    EXPECT_EQ(numberOrMark(harness.variable("#active")), 1.0f);
    EXPECT_EQ(pointerOf<VyScene>(harness.variable("#fscene")), harness.scene());
    // A member that functions do not have built in, such as note, can be set on a function and
    // read back.
    EXPECT_EQ(numberOrMark(harness.variable("#note")), 4.0f);
    // Task-functions run with their task current, and the task is not current afterwards.
    EXPECT_EQ(harness.text(harness.variable("#who")), "quest");
    // Inside a task-function #@ is the task and #$ is its element, so #what holds the door.
    EXPECT_EQ(harness.variable("#what")->type, vtElement);
    VyScriptTask* quest = harness.task("quest");
    // Declared outside the task's block under its full name, close is bound to the same task as
    // open.
    EXPECT_EQ(pointerOf<VyScriptTask>(harness.variable("#closer")), quest);
    EXPECT_TRUE(harness.variable("#@")->isNone());
    EXPECT_EQ(harness.context()->currentTask(), nullptr);
    // Written as ".open" inside the block, the function is filed under the full name
    // "@quest.open". The task's property points to that same object, not to a second one.
    VyScriptFunction* open = harness.context()->functions.find(harness.intern("@quest.open"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->boundTask, quest);
    EXPECT_EQ(pointerOf<VyScriptFunction>(&quest->properties.findOrAdd(harness.intern("open"), false)->value), open);
}

// Task-functions whose names differ only past a thousand characters stay apart: each property
// runs its own body (the two once became one function, A running B's body without a word).
TEST(ScriptFunctions, LongTaskFunctionNamesThatDifferAtTheirEndStayApart) {
    ScriptHarness harness;
    harness.addElement("door");
    // "@quest." has 7 characters, so with 1016 more and the final letter each full name is 1024
    // long. The names differ in the last character only, and cutting them to 1023 would make them
    // equal.
    const std::string stem(1016, 'p');
    harness.load("task quest $door {\n fun ." + stem + "A {\n  set #ran 1\n }\n fun ." + stem +
                 "B {\n  set #ran 2\n }\n}\n");
    EXPECT_TRUE(harness.messages().empty()) << harness.messageText();
    VyScriptTask* quest = harness.task("quest");
    ASSERT_NE(quest, nullptr);
    const float expected[] = {1.0f, 2.0f};
    VyScriptFunction* functions[2] = {};
    for (int i = 0; i < 2; i++) {
        const std::string property = stem + char('A' + i);
        ENamedValue* entry = quest->properties.findOrAdd(harness.intern(property.c_str()), false);
        ASSERT_NE(entry, nullptr);
        functions[i] = pointerOf<VyScriptFunction>(&entry->value);
        ASSERT_NE(functions[i], nullptr);
        // The property and the context's table must lead to the same function, and running it
        // tells by #ran whether it has the right body.
        EXPECT_EQ(functions[i], harness.context()->functions.find(harness.intern(("@quest." + property).c_str())));
        functions[i]->call(true, nullptr);
        EXPECT_EQ(numberOrMark(harness.variable("#ran")), expected[i]) << char('A' + i);
    }
    EXPECT_NE(functions[0], functions[1]);
}

// A function declared again takes the later body; "fun ^item.value" makes the item's value that
// function.
TEST(ScriptFunctions, ALaterDeclarationReplacesTheBodyAndItemFunctionsSetTheItemsValue) {
    ScriptHarness harness;
    VyInventoryItem lamp(harness.intern("lamp"));
    // The list holds the address of a local variable. The lamp is destroyed before the harness, so
    // the list is emptied at the end of the test without deleting the item.
    harness.content()->inventoryItems.append(&lamp);
    harness.load(
        "fun twice {\n set #t 1\n}\nfun twice {\n set #t 2\n}\n"
        "fun ^lamp.on_hover {\n set #lit 1\n}\ninit {\n call twice\n}\n");
    // Declaring a function twice gives no message, unlike declaring a task twice.
    EXPECT_TRUE(harness.messages().empty()) << harness.messageText();
    EXPECT_EQ(numberOrMark(harness.variable("#t")), 2.0f);
    EValue* state = lamp.getValue(harness.intern("on_hover"));
    ASSERT_NE(state, nullptr);
    auto* function = pointerOf<VyScriptFunction>(state);
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function, harness.context()->functions.find(harness.intern("^lamp.on_hover")));
    function->call(true, nullptr);
    EXPECT_EQ(numberOrMark(harness.variable("#lit")), 1.0f);
    harness.content()->inventoryItems.removeAll();
}

TEST(ScriptFunctions, DeclarationErrors) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"fun 5 {\n}\n", "Error: Invalid function declaration"},
        {"fun @quest. {\n}\n", "Error: Invalid property of task-function"},
        {"task quest $door {\n fun other.open {\n }\n}\n",
         "Error: Task-function inside task should be named .function-name"},
        {"fun $door.open {\n}\n", "Error: Invalid task of task-function"},
        {"on_click {\n}\n", "Error: on_click outside of task/action block"},
        {"task quest $door {\n set #a 1\n}\n", "Error: set cannot be used as root command"},
    };
    // Each case gets a fresh harness, and the whole text is compared, so any further message would
    // fail the case as well.
    for (const Case& c : cases) {
        ScriptHarness harness;
        harness.addElement("door");
        harness.load(c.script);
        EXPECT_EQ(harness.messageText(), std::string(c.message) + "\n") << c.script;
    }
}

TEST(ScriptObjects, AnonymousObjectsGetRandomNames) {
    ScriptHarness harness;
    // Names are drawn from this generator, so a fixed seed makes the test repeatable and lets it
    // ask for the same names again later.
    win32::srand(7);
    VyScriptObject* first = harness.context()->findOrCreateObject("");
    VyScriptObject* second = harness.context()->createAnonymousObject();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    for (const VyScriptObject* object : {first, second}) {
        std::string name = object->name;
        // The prefix "o_" takes 2 characters and the random part 8, chosen from digits and
        // unaccented letters.
        ASSERT_EQ(name.size(), 10u);
        EXPECT_EQ(name.substr(0, 2), "o_");
        EXPECT_EQ(name.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 2),
                  std::string::npos);
    }
    // The same seed gives the same name, which finds the same object.
    win32::srand(7);
    EXPECT_EQ(harness.context()->createAnonymousObject(), first);
    // Made together, they are the objects made one by one, in the same order.
    win32::srand(7);
    VyScriptObject* together[3] = {};
    const int objects = harness.context()->objects.count();
    harness.context()->createAnonymousObjects(3, together);
    EXPECT_EQ(together[0], first);
    EXPECT_EQ(together[1], second);
    ASSERT_NE(together[2], nullptr);
    // The seed repeats the first two names, which find the objects that exist already, so asking
    // for three adds only one.
    EXPECT_EQ(harness.context()->objects.count(), objects + 1);
    EXPECT_EQ(harness.context()->findOrCreateObject(together[2]->name), together[2]);
}

TEST(ScriptTasks, AnArrayOfElementsGivesOneSubTaskPerElement) {
    ScriptHarness harness;
    addProbeTable(harness);
    ESceneElement* a = harness.addElement("a");
    ESceneElement* b = harness.addElement("b");
    ESceneElement* c = harness.addElement("c");
    setElementArray(harness, "#items", {a, b, c});
    // The local %runs starts as none in each run of init, so each of the three runs adds 1 and
    // #init_sum becomes 3. A local that kept its value would add 1, 2 and 3, which makes 6.
    harness.load(
        "task find #items {\n init {\n  enable\n  add %runs 1\n  add #init_sum %runs\n }\n probe_task\n on_click {\n"
        "  set #clicked #@.name\n }\n}\n");
    EXPECT_TRUE(harness.messages().empty()) << harness.messageText();
    VyScriptTask* find = harness.task("find");
    ASSERT_EQ(find->subTasks.count(), 3);
    const char* names[] = {"find_a", "find_b", "find_c"};
    for (int i = 0; i < 3; i++) {
        VyScriptTask* sub = find->subTasks[i];
        // A sub-task's name is the task's name, an underscore and the element's name.
        EXPECT_EQ(harness.text(&sub->nameValue), names[i]);
        EXPECT_EQ(sub->parent, find);
        EXPECT_EQ(sub->state, TASK_ENABLED);
        EXPECT_TRUE(sub->isTask);
    }
    // Sub-tasks stay out of the task table; the declared task is disabled by the init step.
    EXPECT_EQ(harness.context()->tasks.count(), 1);
    EXPECT_EQ(find->state, TASK_DISABLED);
    // The init block runs once per sub-task, each time with its locals none again.
    EXPECT_EQ(numberOrMark(harness.variable("#init_sum")), 3.0f);

    harness.tick();
    // One tick runs the handler once for each sub-task, with that sub-task as the current one. The
    // declared task adds no run of its own.
    ASSERT_EQ(probedTasks.size(), 3u);
    EXPECT_EQ(probedTasks[0], find->subTasks[0]);
    EXPECT_EQ(probedTasks[2], find->subTasks[2]);
    harness.click(b);
    harness.tick();
    EXPECT_EQ(harness.text(harness.variable("#clicked")), "find_b");
    // Clicking b completes only the sub-task made for it, while the one for a stays enabled.
    EXPECT_EQ(find->subTasks[1]->state, TASK_COMPLETED);
    EXPECT_EQ(find->subTasks[0]->state, TASK_ENABLED);
    removeProbeTable();
}

TEST(ScriptTasks, HandlersMoveTaskAndActionStates) {
    ScriptHarness harness;
    ESceneElement* door = harness.addElement("door");
    ESceneElement* lock = harness.addElement("lock");
    ESceneElement* box = harness.addElement("box");
    // The three cases are an action, a task whose handler does not complete it, and a task whose
    // handler does.
    harness.load(
        "action look $door {\n init {\n  enable\n }\n on_click {\n  add #looks 1\n }\n}\n"
        "task open $lock {\n init {\n  enable\n }\n on_click {\n  add #opens 1\n }\n}\n"
        "task solve $box {\n init {\n  enable\n }\n on_click {\n  complete\n }\n}\n");
    EXPECT_TRUE(harness.messages().empty()) << harness.messageText();
    VyScriptTask* look = harness.task("look");
    VyScriptTask* open = harness.task("open");
    VyScriptTask* solve = harness.task("solve");
    EXPECT_FALSE(look->isTask);
    EXPECT_EQ(numberOrMark(&look->isEnabledValue), 1.0f);

    harness.click(door);
    harness.tick();
    // An action goes back to being enabled after its handler has run, so it can be clicked again.
    EXPECT_EQ(look->state, TASK_ENABLED);
    EXPECT_EQ(numberOrMark(harness.variable("#looks")), 1.0f);
    EXPECT_TRUE(harness.messages().empty());

    harness.click(lock);
    harness.tick();
    // The handler of open ended without completing its task, which is reported. The task is
    // completed all the same.
    EXPECT_EQ(harness.messageText(), "Error: State of task open in script test_scene is invalid!\n");
    // Completed in the handler and settled by the same pass: no closure is pending.
    EXPECT_EQ(open->state, TASK_SETTLED);
    // A settled task still counts as completed, but no longer as enabled.
    EXPECT_EQ(numberOrMark(&open->isCompletedValue), 1.0f);
    EXPECT_EQ(numberOrMark(&open->isEnabledValue), 0.0f);
    EXPECT_TRUE(harness.content()->taskChanged);

    harness.click(box);
    harness.tick();
    EXPECT_EQ(solve->state, TASK_SETTLED);
    // The count stays at 1, so solve, which completes itself, added no message.
    EXPECT_EQ(harness.messages().size(), 1u);
    // A settled task's handlers no longer run.
    harness.click(lock);
    harness.tick();
    EXPECT_EQ(numberOrMark(harness.variable("#opens")), 1.0f);
}

// After the init blocks, a task whose declared element is missing is disabled, unless its block
// answers hints itself; a task declared without an element keeps what its init gave it.
TEST(ScriptTasks, InitDisablesATaskWhoseElementIsMissing) {
    struct Case {
        const char* script;
        int state;
    };
    // No element is named ghost here, while door is added for each case. The rows thus vary
    // whether the element exists, whether one is declared and whether the block has on_hint.
    const Case cases[] = {
        {"task t $ghost {\n init {\n  enable\n }\n}\n", TASK_DISABLED},
        {"task t $ghost {\n init {\n  enable\n }\n on_hint {\n }\n}\n", TASK_ENABLED},
        {"task t {\n init {\n  enable\n }\n}\n", TASK_ENABLED},
        {"task t $door {\n init {\n  enable\n }\n}\n", TASK_ENABLED},
    };
    for (const Case& c : cases) {
        ScriptHarness harness;
        harness.addElement("door");
        harness.load(c.script);
        // A missing element is not reported; the state is the only sign of it.
        EXPECT_TRUE(harness.messages().empty()) << harness.messageText();
        EXPECT_EQ(harness.task("t")->state, c.state) << c.script;
    }
}

TEST(ScriptTasks, ADuplicateDeclarationIsReportedAndSkipped) {
    ScriptHarness harness;
    addProbeTable(harness);
    ESceneElement* a = harness.addElement("a");
    ESceneElement* b = harness.addElement("b");
    harness.addElement("door");
    setElementArray(harness, "#items", {a, b});
    harness.load(
        "task dup #items {\n init {\n  enable\n }\n probe_task\n}\n"
        "task dup $door {\n fun .second {\n }\n probe_task\n}\n");
    EXPECT_EQ(harness.messageText(), "Error: Duplicate task declaration: test_scene:dup\n");
    VyScriptTask* dup = harness.task("dup");
    // The first declaration stays fully in force: its two sub-tasks are kept, the door of the
    // second is not taken over, and the definition is still command 0 of the top-level block.
    EXPECT_EQ(dup->subTasks.count(), 2);
    EXPECT_EQ(dup->element, nullptr);
    EXPECT_EQ(dup->definition, harness.context()->topLevelBlock.commands[0]);
    // The second declaration's block was never compiled.
    EXPECT_EQ(harness.context()->functions.find(harness.intern("@.second")), nullptr);
    // Each sub-task's handlers run once per tick, not twice.
    harness.tick();
    // Two sub-tasks with one handler each make two runs. Running the second declaration's block as
    // well would add to that.
    EXPECT_EQ(probedTasks.size(), 2u);
    removeProbeTable();
}

TEST(ScriptTasks, SubTasksAreFoundOrMadeForTheRequestedElement) {
    ScriptHarness harness;
    ESceneElement* door = harness.addElement("door");
    ESceneElement* lock = harness.addElement("lock");
    ESceneElement* key = harness.addElement("key");
    harness.load("task single $door {\n}\ntask many {\n}\n");
    VyScriptTask* single = harness.task("single");
    // A task declared with one element serves that element itself, so no sub-task is made yet.
    EXPECT_EQ(single->findOrCreateSubTask(door), single);
    single->setState(TASK_ENABLED);
    // Asking for a second element splits the task: it gives up its own element, and both the door
    // and the lock get a sub-task. The new one starts in the state the task had, here enabled.
    VyScriptTask* forLock = single->findOrCreateSubTask(lock);
    ASSERT_NE(forLock, single);
    EXPECT_EQ(forLock->element, lock);
    EXPECT_EQ(forLock->state, TASK_ENABLED);
    // The task's own element moved to a sub-task of its own.
    ASSERT_EQ(single->subTasks.count(), 2);
    EXPECT_EQ(single->element, nullptr);
    // The same request returned the task itself before the split and returns a sub-task now, so an
    // earlier result for an element cannot be kept across such a call.
    EXPECT_EQ(single->findOrCreateSubTask(door)->element, door);
    EXPECT_EQ(single->findOrCreateSubTask(lock), forLock);
    EXPECT_EQ(single->subTasks.count(), 2);

    VyScriptTask* many = harness.task("many");
    // This task has no element of its own to move, so the first request makes just one sub-task,
    // and repeating it finds that one again.
    VyScriptTask* first = many->findOrCreateSubTask(key);
    EXPECT_EQ(first->parent, many);
    EXPECT_EQ(many->findOrCreateSubTask(key), first);
    EXPECT_EQ(many->subTasks.count(), 1);
}

}  // namespace
