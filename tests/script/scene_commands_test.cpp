// The scene and task commands: going places, mini-scenes, restarting scenes and task states.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/game/VyContent.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/LogText.h"
#include "tests/support/ScriptHarness.h"

namespace {

float numberOrNone(ScriptHarness& harness, const char* name) {
    EValue* value = harness.variable(name);
    return value && value->type == vtNumber ? value->payload.number : -999.0f;
}

// A lazily loaded scene "level" whose task chore, on its signal ring, calls the root scene's
// function later; the content goes on loading its scenes lazily.
VyScene* addChoreLevel(ScriptHarness& harness) {
    VyScene* level = harness.addLazyScene(
        "level", {{"data/level/level.scene", "O door\n"},
                  {"data/level/level.script", "task chore $door {\n on !ring {\n  call &&later\n }\n}\n"}});
    harness.content()->lazyLoad = true;
    return level;
}

}  // namespace

TEST(SceneCommands, GotoFindsItsTargetFromASceneATextOrAnElement) {
    struct Case {
        const char* script;
        const char* expected;  // the local name of the target, or null for none
    };
    const Case cases[] = {
        {"goto elsewhere", "elsewhere"},
        {"set #name elsewhere\n goto #name", "elsewhere"},
        {"goto nowhere", nullptr},
        // An element: its own "goto_scene" first, then where its portal leads, then its
        // hidden-object scene.
        {"set $door.goto_scene c'attic\n goto $door", "attic"},
        {"goto $door", "elsewhere"},
        {"goto $hatch", "attic"},
        {"goto $plain", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptHarness harness;
        VyScene* elsewhere = harness.addScene("elsewhere");
        VyScene* attic = harness.addScene("attic");
        ESceneElement* door = harness.addElement("door");
        door->portalScene = elsewhere;
        harness.addElement("hatch")->hoScene = attic;
        harness.addElement("plain");
        harness.load(std::string("fun go {\n ") + c.script + "\n}\n");
        harness.context()->findOrCreateFunction(harness.intern("go"))->call(true, nullptr);
        VyScene* target = harness.content()->gotoTarget;
        if (!c.expected) {
            EXPECT_EQ(target, nullptr);
            EXPECT_EQ(harness.content()->transitionState, 0);
        } else {
            ASSERT_NE(target, nullptr);
            EXPECT_STREQ(target->localName, c.expected);
        }
    }
}

TEST(SceneCommands, AWayBackPassesNoElementOnToTheChange) {
    ScriptHarness harness;
    VyScene* elsewhere = harness.addScene("elsewhere");
    ESceneElement* back = harness.addElement("back");
    back->portalScene = elsewhere;
    back->portalBack = true;
    harness.load("fun back {\n goto $back\n}");
    harness.context()->findOrCreateFunction(harness.intern("back"))->call(true, nullptr);
    EXPECT_EQ(harness.content()->gotoTarget, elsewhere);
    EXPECT_EQ(harness.content()->sceneChangeSource, nullptr);

    ScriptHarness other;
    VyScene* there = other.addScene("elsewhere");
    ESceneElement* way = other.addElement("door");
    way->portalScene = there;
    other.load("fun door {\n goto $door\n}\n");
    other.context()->findOrCreateFunction(other.intern("door"))->call(true, nullptr);
    EXPECT_EQ(other.content()->gotoTarget, there);
    EXPECT_EQ(other.content()->sceneChangeSource, way);
}

TEST(SceneCommands, TaskStatesThroughSubTasksAndTheTemporaryDisabling) {
    ScriptHarness harness;
    ESceneElement* lamp = harness.addElement("lamp");
    ESceneElement* wick = harness.addElement("wick");
    ESceneElement* oil = harness.addElement("oil");
    harness.load(
        "task light $lamp {\n init {\n  enable\n }\n}\n"
        "action polish $lamp {\n init {\n  enable\n }\n}\n"
        "task refill $oil {\n init {\n  disable\n }\n}\n"
        "fun parts {\n task_add light $wick\n task_add light $oil\n}\n"
        "fun wick_done {\n complete light $wick\n}\n"
        "fun hold {\n tmp_disable_all_tasks test_scene\n}\n"
        "fun release {\n enable_tmp_disabled_tasks test_scene\n}\n"
        "fun hold_actions {\n tmp_disable_all_actions test_scene\n}\n");
    auto call = [&](const char* name) {
        harness.context()->findOrCreateFunction(harness.intern(name))->call(true, nullptr);
    };
    VyScriptTask* light = harness.task("light");
    VyScriptTask* polish = harness.task("polish");
    VyScriptTask* refill = harness.task("refill");
    ASSERT_TRUE(light && polish && refill);
    call("parts");
    // The task's own element becomes its first sub-task.
    ASSERT_EQ(light->subTasks.count(), 3);
    EXPECT_EQ(light->subTasks[0]->element, lamp);
    VyScriptTask* wickTask = light->subTasks[1];
    EXPECT_EQ(wickTask->element, wick);
    VyScriptTask* oilTask = light->subTasks[2];
    EXPECT_EQ(oilTask->element, oil);
    // "complete" with an element completes that sub-task only.
    EXPECT_EQ(wickTask->state, TASK_ENABLED);
    call("wick_done");
    EXPECT_EQ(wickTask->state, TASK_COMPLETED);
    EXPECT_EQ(oilTask->state, TASK_ENABLED);
    EXPECT_EQ(light->state, TASK_ENABLED);

    // Held: every enabled task and sub-task is disabled for a while, "is_enabled" still says 1;
    // a disabled task and the actions stay as they were. Released: back to enabled.
    call("hold");
    EXPECT_EQ(light->state, TASK_DISABLED);
    EXPECT_TRUE(light->temporarilyDisabled);
    EXPECT_EQ(light->isEnabledValue.payload.number, 1.0f);
    EXPECT_EQ(light->savedState(), TASK_ENABLED);
    EXPECT_EQ(oilTask->state, TASK_DISABLED);
    EXPECT_EQ(wickTask->state, TASK_COMPLETED);
    EXPECT_EQ(refill->state, TASK_DISABLED);
    EXPECT_FALSE(refill->temporarilyDisabled);
    EXPECT_EQ(polish->state, TASK_ENABLED);
    call("release");
    EXPECT_EQ(light->state, TASK_ENABLED);
    EXPECT_FALSE(light->temporarilyDisabled);
    EXPECT_EQ(oilTask->state, TASK_ENABLED);
    EXPECT_EQ(refill->state, TASK_DISABLED);
    call("hold_actions");
    EXPECT_EQ(polish->state, TASK_DISABLED);
    EXPECT_EQ(light->state, TASK_ENABLED);
    EXPECT_FALSE(harness.content()->scriptError);
}

TEST(SceneCommands, GetTasksForSceneAppendsTheTasksButNotTheActions) {
    ScriptHarness harness;
    harness.addElement("lamp");
    harness.load(
        "task light $lamp {\n}\n"
        "action polish $lamp {\n}\n"
        "task refill $lamp {\n}\n"
        "fun list {\n get_tasks_for_scene #tasks test_scene\n get_tasks_for_scene #tasks\n"
        " count_array #count #tasks\n}\n");
    harness.content()->activeScene = harness.scene();
    harness.context()->findOrCreateFunction(harness.intern("list"))->call(true, nullptr);
    // Called twice into the same variable: every task twice, in the script's order.
    EXPECT_EQ(numberOrNone(harness, "#count"), 4.0f);
    EValue* tasks = harness.variable("#tasks");
    ASSERT_TRUE(tasks && tasks->type == vtArray);
    auto* array = static_cast<EArray<EValue*>*>(tasks->payload.pointer);
    ASSERT_EQ(array->count(), 4);
    EXPECT_EQ((*array)[0]->payload.pointer, harness.task("light"));
    EXPECT_EQ((*array)[1]->payload.pointer, harness.task("refill"));
    EXPECT_EQ((*array)[2]->payload.pointer, harness.task("light"));
}

// A restart rebuilds the scene and its children from their files with fresh scripts, each with
// "#singleplay" 1; another scene's call bound to a function of the restarted scene (here the
// game-wide scene's, reached with "&&") reaches the new function. Without the re-binding the
// call would go through a function record of the deleted script.
TEST(SceneCommands, GotoCleanRestartsASceneAndItsChildrenAndKeepsCallsIntoItWorking) {
    ScriptHarness harness;
    VyScene* kitchen = harness.addScene("kitchen");
    VyScene* pantry = harness.addScene("pantry", kitchen);
    harness.mountFiles({
        {"data/kitchen/kitchen.script", "init {\n set #visits 0\n}\nfun greet {\n add #visits 1\n}\n"},
        {"data/pantry/pantry.script", "init {\n set #shelves 3\n}\n"},
    });
    harness.content()->rootScene = kitchen;
    for (VyScene* scene : {kitchen, pantry}) {
        scene->scriptContext->loadScripts();
        scene->scriptContext->link();
        scene->scriptContext->runInitBlocks();
    }
    harness.load(
        "fun ask {\n call &&greet\n}\n"
        "fun start_over {\n goto_clean kitchen\n}\n");
    auto call = [&](const char* name) {
        harness.context()->findOrCreateFunction(harness.intern(name))->call(true, nullptr);
    };
    auto sceneNumber = [&](VyScene* scene, const char* name) {
        VyScriptVariable* variable = scene->scriptContext->findVariable(harness.intern(name));
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : -999.0f;
    };
    call("ask");
    EXPECT_EQ(sceneNumber(kitchen, "#visits"), 1.0f);
    VyScriptContext* oldKitchen = kitchen->scriptContext;

    call("start_over");
    EXPECT_NE(kitchen->scriptContext, oldKitchen);
    EXPECT_EQ(sceneNumber(kitchen, "#visits"), 0.0f);
    EXPECT_EQ(sceneNumber(kitchen, "#singleplay"), 1.0f);
    EXPECT_EQ(sceneNumber(pantry, "#shelves"), 3.0f);
    EXPECT_EQ(sceneNumber(pantry, "#singleplay"), 1.0f);
    EXPECT_EQ(harness.content()->gotoTarget, kitchen);

    // The call in this scene's "ask" is bound to the new "greet".
    VyScriptFunction* ask = harness.context()->functions.find(harness.intern("ask"));
    ASSERT_TRUE(ask && ask->definition);
    const EValue& body = ask->definition->parameters[SCRIPT_FUN_BODY_SLOT];
    ASSERT_EQ(body.type, vtBlock);
    VyScriptCommand* callCommand = static_cast<VyScriptBlock*>(body.payload.pointer)->commands[0];
    EXPECT_EQ(callCommand->parameters[0].type, vtFunction);
    EXPECT_EQ(callCommand->parameters[0].payload.pointer,
              kitchen->scriptContext->functions.find(harness.intern("greet")));
    call("ask");
    EXPECT_EQ(sceneNumber(kitchen, "#visits"), 1.0f);
    EXPECT_FALSE(harness.content()->scriptError) << harness.messageText();
    harness.content()->rootScene = harness.scene();
}

TEST(SceneCommands, GotoCleanRefusesToRestartTheSceneWhoseScriptRunsIt) {
    ScriptHarness harness;
    harness.load("fun start_over {\n goto_clean test_scene\n}\n");
    VyScriptContext* before = harness.context();
    harness.context()->findOrCreateFunction(harness.intern("start_over"))->call(true, nullptr);
    EXPECT_EQ(harness.context(), before);
    EXPECT_TRUE(harness.content()->scriptError);
    EXPECT_EQ(harness.content()->gotoTarget, nullptr);
}

// While any part of a scene's script runs (a function, an init block, a delayed block, the
// script pass running an "on" block), a call from it into another scene's script must not
// restart the first scene: what runs would go on in a freed scene. Once it has returned, the
// restart is allowed.
TEST(SceneCommands, GotoCleanRefusesToRestartASceneWhileItsScriptRuns) {
    struct Case {
        const char* running;
        const char* pantryScript;
        std::function<void(ScriptHarness&, VyScriptContext*)> run;
    };
    const char* restart = "call &&start_over\n set #after 1";
    const Case cases[] = {
        {"function", "fun tidy {\n %s\n}\n",
         [](ScriptHarness& harness, VyScriptContext* pantry) {
             pantry->findOrCreateFunction(harness.intern("tidy"))->call(true, nullptr);
         }},
        {"init block", "init {\n %s\n}\n", [](ScriptHarness&, VyScriptContext* pantry) { pantry->runInitBlocks(); }},
        {"delayed block", "init {\n after 0.01 {\n  %s\n }\n}\n",
         [](ScriptHarness& harness, VyScriptContext* pantry) {
             ASSERT_EQ(pantry->delayedClosures.count(), 1);
             harness.tick();
         }},
        {"script pass", "on !poke {\n %s\n}\n",
         [](ScriptHarness& harness, VyScriptContext* pantry) {
             pantry->findOrCreateSignal(harness.intern("poke"))->fired = true;
             pantry->run();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.running);
        ScriptHarness harness;
        VyScene* kitchen = harness.addScene("kitchen");
        VyScene* pantry = harness.addScene("pantry", kitchen);
        char pantryScript[200];
        std::snprintf(pantryScript, sizeof(pantryScript), c.pantryScript, restart);
        harness.mountFiles({
            {"data/kitchen/kitchen.script", "fun start_over {\n goto_clean kitchen_pantry\n}\n"},
            {"data/pantry/pantry.script", pantryScript},
        });
        harness.content()->rootScene = kitchen;
        for (VyScene* scene : {kitchen, pantry}) {
            scene->scriptContext->loadScripts();
            scene->scriptContext->link();
        }
        kitchen->scriptContext->runInitBlocks();
        VyScriptContext* before = pantry->scriptContext;
        // The init block's own case runs the pantry's init blocks itself.
        if (std::string(c.running) != "init block")
            before->runInitBlocks();
        c.run(harness, before);
        EXPECT_EQ(pantry->scriptContext, before);
        EXPECT_TRUE(harness.content()->scriptError);
        EXPECT_EQ(harness.content()->gotoTarget, nullptr);
        VyScriptVariable* after = pantry->scriptContext->findVariable(harness.intern("#after"));
        EXPECT_TRUE(after && after->value && after->value->type == vtNumber && after->value->payload.number == 1.0f);
        kitchen->scriptContext->findOrCreateFunction(harness.intern("start_over"))->call(true, nullptr);
        EXPECT_NE(pantry->scriptContext, before);
        harness.content()->rootScene = harness.scene();
    }
}

// A lazily loaded scene restarted before its first load: its tree loads once, from its files.
// Its group's member, looked up while the file is read, must not start the tree's load again
// from inside it (which read the scene file within itself, ran the script's init twice and
// left every element twice).
TEST(SceneCommands, GotoCleanOfALazySceneNotLoadedYetLoadsItOnce) {
    ScriptHarness harness;
    VyScene* cellar =
        harness.addLazyScene("cellar", {{"data/cellar/cellar.scene", "O door\nO shelf\nC crew\nc door\n"},
                                        {"data/cellar/cellar.script", "init {\n add ##inits 1\n}\n"},
                                        {"data/pantry/pantry.scene", "O door\nO shelf\nC crew\nc door\n"}});
    harness.load("fun start_over {\n goto_clean cellar\n}\n");
    ASSERT_FALSE(cellar->loaded);
    harness.context()->findOrCreateFunction(harness.intern("start_over"))->call(true, nullptr);
    EXPECT_TRUE(cellar->loaded);
    // As many elements as the same files give a scene loaded the usual way.
    VyScene* pantry = harness.addLazyScene("pantry");
    pantry->loadTree();
    EXPECT_EQ(cellar->elements.count(), pantry->elements.count());
    EXPECT_EQ(cellar->groups.count(), 1);
    const EValue* inits = harness.variable("##inits");
    ASSERT_NE(inits, nullptr);
    EXPECT_EQ(inits->type, vtNumber);
    EXPECT_EQ(inits->payload.number, 1.0f);
    EXPECT_FALSE(logHas("includes itself")) << logText();
    EXPECT_EQ(harness.content()->gotoTarget, cellar);
}

// Opening the loading screen hides the bar's item tooltip at once; opening anything else, or the
// loading screen see-through, leaves it running.
TEST(SceneCommands, OpeningTheLoadingScreenHidesTheItemTooltip) {
    struct Case {
        const char* script;
        float countdown;
    };
    for (const Case& c : {Case{"open mini_loading", 0.0f}, Case{"open_transparent mini_loading", 150.0f},
                          Case{"open zz_box", 150.0f}}) {
        SCOPED_TRACE(c.script);
        ScriptHarness harness;
        harness.addScene("mini_loading");
        harness.addScene("zz_box");
        VyInventoryBar bar(harness.content());
        harness.content()->inventoryBar = &bar;
        bar.tooltipCountdown = 150.0f;
        harness.load(std::string("fun go {\n ") + c.script + "\n}\n");
        harness.context()->findOrCreateFunction(harness.intern("go"))->call(true, nullptr);
        EXPECT_EQ(bar.tooltipCountdown, c.countdown);
        harness.content()->inventoryBar = nullptr;
    }
}

namespace {

// Words bound to another scene's variables, tasks, signals and elements follow the scene when it
// restarts: they read the new records, never the freed ones.
TEST(SceneCommands, GotoCleanKeepsWordsBoundIntoTheSceneWorking) {
    ScriptHarness harness;
    VyScene* kitchen = harness.addScene("kitchen");
    harness.mountFiles({
        {"data/kitchen/kitchen.script", "init {\n set #visits 4\n set #shelf[1] 7\n}\ntask open $none {\n}\n"},
    });
    harness.content()->rootScene = kitchen;
    kitchen->scriptContext->loadScripts();
    kitchen->scriptContext->link();
    kitchen->scriptContext->runInitBlocks();
    harness.load(
        "fun peek {\n set #seen #kitchen:visits\n set #cell #kitchen:shelf[1]\n"
        " set #task @kitchen:open\n set #signal !kitchen:bell\n}\n"
        "fun start_over {\n goto_clean kitchen\n}\n");
    auto call = [&](const char* name) {
        harness.context()->findOrCreateFunction(harness.intern(name))->call(true, nullptr);
    };
    auto own = [&](const char* name) { return harness.context()->findVariable(harness.intern(name))->value; };
    call("peek");
    EXPECT_EQ(own("#seen")->payload.number, 4.0f);
    EXPECT_EQ(own("#cell")->payload.number, 7.0f);
    call("start_over");
    call("peek");
    EXPECT_EQ(own("#seen")->payload.number, 4.0f);
    EXPECT_EQ(own("#cell")->payload.number, 7.0f);
    ASSERT_EQ(own("#task")->type, vtTask);
    EXPECT_EQ(own("#task")->payload.pointer, kitchen->scriptContext->tasks.find(harness.intern("open")));
    ASSERT_EQ(own("#signal")->type, vtSignal);
    EXPECT_EQ(own("#signal")->payload.pointer, kitchen->scriptContext->findOrCreateSignal(harness.intern("bell")));
    EXPECT_FALSE(harness.content()->scriptError) << harness.messageText();
    harness.content()->rootScene = harness.scene();
}

}  // namespace

namespace {

// A word naming another scene's group ("$$kitchen:crew") follows that scene as the words naming
// its tasks and elements do: while the scene is away it acts on nothing, and once the scene is
// back (loaded again, or restarted) it acts on the group the scene has now.
TEST(SceneCommands, AWordNamingAnotherScenesGroupFollowsTheSceneBack) {
    ScriptHarness harness;
    VyScene* kitchen =
        harness.addLazyScene("kitchen", {{"data/kitchen/kitchen.scene", "O pot\nO pan\nC crew\nc pot\nc pan\n"},
                                         {"data/kitchen/kitchen.script", "init {\n}\n"}});
    kitchen->loadTree();
    ASSERT_TRUE(kitchen->loaded);
    harness.load("fun hide_crew {\n hide $$kitchen:crew\n}\nfun start_over {\n goto_clean kitchen\n}\n");
    auto call = [&](const char* name) {
        harness.context()->findOrCreateFunction(harness.intern(name))->call(true, nullptr);
    };
    auto hidden = [&] {
        int count = 0;
        for (const char* name : {"pot", "pan"}) {
            ESceneElement* element = kitchen->elements.find(harness.intern(name));
            count += element && !element->visible ? 1 : 0;
        }
        return count;
    };
    call("hide_crew");
    EXPECT_EQ(hidden(), 2);

    kitchen->unloadTree();
    call("hide_crew");
    kitchen->loadTree();
    ASSERT_TRUE(kitchen->loaded);
    ASSERT_EQ(hidden(), 0);
    call("hide_crew");
    EXPECT_EQ(hidden(), 2);

    call("start_over");
    ASSERT_EQ(hidden(), 0);
    call("hide_crew");
    EXPECT_EQ(hidden(), 2);
    EXPECT_FALSE(harness.content()->scriptError) << harness.messageText();
}

}  // namespace

// Two delayed blocks of the root scene come due in one pass: the first restarts the level with
// "goto_clean"; the second was made while a task of the level was current (a call from the
// level's handler), so the level lists it and its restart deletes it unrun. The pass must not
// run it afterwards.
TEST(SceneCommands, ARestartFromADelayedBlockDropsTheRestartedScenesBlocksDueInThatPass) {
    ScriptHarness harness;
    VyScene* level = addChoreLevel(harness);
    harness.load(
        "fun start_over {\n after 0 {\n  goto_clean level\n }\n}\nfun later {\n after 0 {\n  add #late 1\n }\n}\n");
    level->loadTree();
    ASSERT_TRUE(level->loaded);
    harness.context()->findOrCreateFunction(harness.intern("start_over"))->call(true, nullptr);
    VyScriptContext* before = level->scriptContext;
    before->findOrCreateSignal(harness.intern("ring"))->fired = true;
    before->run();
    ASSERT_EQ(harness.context()->delayedClosures.count(), 2);
    ASSERT_EQ(level->closures.count(), 1);

    harness.tick();
    EXPECT_NE(level->scriptContext, before);
    EXPECT_TRUE(harness.context()->delayedClosures.isEmpty());
    EXPECT_EQ(numberOrNone(harness, "#late"), -999.0f);
    EXPECT_FALSE(harness.content()->scriptError) << harness.messageText();
}

// A delayed block of the root scene made under a task of the level is the level's work too:
// while it runs, a restart of the level is refused as from the level's own script.
TEST(SceneCommands, GotoCleanRefusesToRestartTheSceneThatListsTheRunningBlock) {
    ScriptHarness harness;
    VyScene* level = addChoreLevel(harness);
    harness.load("fun later {\n after 0 {\n  goto_clean level\n  set #after 1\n }\n}\n");
    level->loadTree();
    ASSERT_TRUE(level->loaded);
    VyScriptContext* before = level->scriptContext;
    before->findOrCreateSignal(harness.intern("ring"))->fired = true;
    before->run();
    ASSERT_EQ(level->closures.count(), 1);

    harness.tick();
    EXPECT_EQ(level->scriptContext, before);
    EXPECT_TRUE(harness.content()->scriptError);
    EXPECT_EQ(numberOrNone(harness, "#after"), 1.0f);
}

// The root scene moves an element of the level with a block of its own as the finish callback;
// the block, run from inside the level's walk over its elements' effects, restarts the level.
// The restart is refused: the walk would go on over the freed elements.
TEST(SceneCommands, GotoCleanRefusesToRestartASceneFromInsideItsElementsWalk) {
    ScriptHarness harness;
    VyScene* level = harness.addLazyScene("level", {{"data/level/level.scene", "O door\n"},
                                                    {"data/level/level.script", "init {\n set ##keep $door\n}\n"}});
    harness.load("fun go {\n effect_move ##keep 10 0 0 0.02 {\n  goto_clean level\n  set #after 1\n }\n}\n");
    level->loadTree();
    ASSERT_TRUE(level->loaded);
    VyScriptContext* before = level->scriptContext;
    harness.context()->findOrCreateFunction(harness.intern("go"))->call(true, nullptr);
    for (int i = 0; i < 5 && numberOrNone(harness, "#after") != 1.0f; i++)
        level->tick();
    EXPECT_EQ(numberOrNone(harness, "#after"), 1.0f);
    EXPECT_EQ(level->scriptContext, before);
    EXPECT_TRUE(harness.content()->scriptError);
    // Outside the walk the restart is allowed.
    harness.content()->scriptError = false;
    harness.load("fun again {\n goto_clean level\n}\n");
    harness.context()->findOrCreateFunction(harness.intern("again"))->call(true, nullptr);
    EXPECT_NE(level->scriptContext, before);
}
