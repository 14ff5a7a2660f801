/*
 * Checks a scene's script context from loading to deletion: which script files it reads and in
 * what order, how init blocks run, how names resolve to records, and what becomes of pointers
 * between scenes when one of them unloads. The tests feed text or mounted files to a
 * ScriptHarness, then read back the parsed top-level block, the collected message text and the
 * context's own lists. The cross-scene tests depend on one order of calls: detach the references,
 * unload the scene they point into, then rebind through its new context. Command tables and
 * variable records that a test adds itself are taken off again before it ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptContext.h"
#include "tests/script/ScriptTestText.h"
#include "tests/support/ScriptHarness.h"

namespace {

TEST(ScriptContext, ScriptFilesLoadInTheOrderOfTheSceneKind) {
    struct Case {
        const char* kinds;
        const char* printed;
    };
    // A hidden-object scene that is also a zoom zone loads common_mho in place of common_ho: "ho"
    // alone gives common_pre common_ho, while "zz ho" gives common_pre common_zz common_mho. The
    // scene's own files and the closing common scripts are the same in every row.
    const Case cases[] = {
        {"", "common_pre test_scene level_a level_sub gen_x common common_post"},
        {"gameplay zz mg ho iho kho dia",
         "common_pre common_gameplay common_zz common_mg common_mho common_iho common_kho common_dia test_scene "
         "level_a level_sub gen_x common common_post"},
        {"ho", "common_pre common_ho test_scene level_a level_sub gen_x common common_post"},
        {"zz ho", "common_pre common_zz common_mho test_scene level_a level_sub gen_x common common_post"},
    };
    for (const Case& c : cases) {
        // A new harness for each case keeps the flags, commands and messages of one row out of the
        // next.
        ScriptHarness harness;
        harness.mountFixtureGame("games/script_order");
        VyScene* scene = harness.scene();
        // The spaces around the list make each search match a whole word: " ho " is found in " zz
        // ho " but not in " iho ".
        std::string kinds = std::string(" ") + c.kinds + " ";
        scene->isGameplay = kinds.find(" gameplay ") != std::string::npos;
        scene->isZoomZone = kinds.find(" zz ") != std::string::npos;
        scene->isMiniGame = kinds.find(" mg ") != std::string::npos;
        scene->isHiddenObject = kinds.find(" ho ") != std::string::npos;
        scene->isInteractiveHiddenObject = kinds.find(" iho ") != std::string::npos;
        scene->isKeyHiddenObject = kinds.find(" kho ") != std::string::npos;
        scene->isDialogue = kinds.find(" dia ") != std::string::npos;
        // The flags must be set by now, since they decide which common scripts are loaded.
        harness.loadScripts();
        EXPECT_EQ(printedWords(&harness.context()->topLevelBlock), c.printed) << c.kinds;
        // The unknown word on the third line of common_post is reported under that file's name.
        EXPECT_EQ(harness.messageText(), "Error in script common_post, line 3: Unknown command\n") << c.kinds;
        EXPECT_TRUE(harness.content()->scriptError);
    }
}

TEST(ScriptContext, ASceneScriptIsNamedByTheSceneInItsErrors) {
    ScriptHarness harness;
    VyScene* child = harness.addScene("room", harness.scene());
    harness.mountFiles({{"data/room/room.script", "show a\nbroken"}});
    // The bad second line does not cost the first: "show a" stays in the block. The error names
    // the scene together with its parent, test_scene_room, although the file is only called room.
    child->scriptContext->loadScripts();
    EXPECT_EQ(describeBlock(&child->scriptContext->topLevelBlock), "show(a)");
    EXPECT_EQ(harness.messageText(), "Error in script test_scene_room, line 2: Unknown command\n");
    // Missing files are skipped without a word.
    harness.clearMessages();
    // Only the room's file is mounted, so the main scene finds nothing to load. Without the
    // clearing above, the child's error would still be in the message text.
    harness.loadScripts();
    EXPECT_EQ(harness.context()->topLevelBlock.commands.count(), 0);
    EXPECT_EQ(harness.messageText(), "");
}

TEST(ScriptContext, AFreshContextKnowsItsSceneAndTheEngineFunctions) {
    ScriptHarness harness;
    VyScene* scene = harness.scene();
    for (int round = 0; round < 2; round++) {
        // Fetched again in each round, because the unload at the end of the loop replaces the
        // context and a pointer kept from the first round would be stale.
        VyScriptContext* context = harness.context();
        EValue* sceneValue = harness.variable("#scene");
        ASSERT_NE(sceneValue, nullptr);
        EXPECT_EQ(sceneValue->type, vtScene);
        EXPECT_EQ(sceneValue->payload.pointer, scene);
        ASSERT_NE(context->escapeFunction, nullptr);
        EXPECT_STREQ(context->escapeFunction->name, "on_escape");
        // The function record exists before any script defines it, so the context can hold a
        // pointer to it while its definition is still null.
        EXPECT_EQ(context->escapeFunction->definition, nullptr);
        EXPECT_STREQ(context->dummyClickFunction->name, "on_dummy_click");
        EXPECT_EQ(context->functions.count(), 2);
        // Unloading the content makes a fresh context for the same scene.
        scene->unloadContent();
    }
}

TEST(ScriptContext, InitBlocksRunTheirCommandsWithTheSceneCurrent) {
    ScriptHarness harness;
    // The init block's "sound" runs: a sound no resource manager could find plays nothing.
    harness.load("init {\n breakpoint 1\n sound click\n}\nsound not_run");
    // Only the "sound" outside the init block is refused. The two commands inside it add no
    // message of their own.
    EXPECT_EQ(harness.messageText(), "Error: sound cannot be used as root command\n");
    EXPECT_TRUE(harness.content()->scriptError);
    // Loading leaves no scene current, so the scenes seen below come from the explicit
    // makeSceneCurrent calls.
    EXPECT_EQ(harness.content()->activeScene, nullptr);
    EXPECT_EQ(harness.content()->mainScene, nullptr);
    harness.context()->makeSceneCurrent();
    EXPECT_EQ(harness.content()->activeScene, harness.scene());
    VyScene* child = harness.addScene("room", harness.scene());
    // Making a child current separates the two pointers: the active scene becomes the child, while
    // the main scene is still its parent.
    child->scriptContext->makeSceneCurrent();
    EXPECT_EQ(harness.content()->activeScene, child);
    EXPECT_EQ(harness.content()->mainScene, harness.scene());
}

// A row of a test table whose handler records the local frame it runs in.
VyScriptBlock* probedFrame = nullptr;
// The frame can only be seen from inside a running command, so the handler stores it where the
// test can read it after the block has ended.
void probeFrame(VyScriptContext* context, VyScriptCommand*) {
    probedFrame = context->localFrame;
}

TEST(ScriptContext, AnInitBlockIsTheLocalFrameWhileItRuns) {
    ScriptHarness harness;
    static VyScriptCommandDescription probeTable[] = {
        {SCRIPT_COMMAND_ORDINARY, "probe_frame", "", probeFrame, 0},
        {0, "", "", nullptr, 0},
    };
    // Commands are looked up by interned pointer, not by text, so the literal in the row above
    // would never match until it is replaced here.
    probeTable[0].name = harness.intern("probe_frame");
    // The table has to be registered before the parse, which is when the word "probe_frame" is
    // matched to its row.
    scriptCommandTables().append(probeTable);
    harness.parse("init {\n probe_frame\n}");
    // The init command carries its block as its first parameter. Parsing alone does not run it;
    // that takes the separate runInitBlocks call below.
    auto* initBlock =
        static_cast<VyScriptBlock*>(harness.context()->topLevelBlock.commands[0]->parameters[0].payload.pointer);
    ASSERT_NE(initBlock->locals, nullptr);
    harness.runInitBlocks();
    // The list of tables is shared by all contexts and outlives this harness, so the extra row
    // must not stay in it for later tests.
    scriptCommandTables().remove(probeTable);
    EXPECT_EQ(probedFrame, initBlock);
    EXPECT_EQ(harness.context()->localFrame, nullptr);
}

TEST(ScriptContext, FunctionReferencesToAnUnloadedSceneWaitForItsReturn) {
    ScriptHarness harness;
    VyScene* a = harness.addScene("a");
    VyScene* b = harness.addScene("b");
    // The words x and y only provide parameters to overwrite: one at the top level and one inside
    // the block that is the second parameter of "after". Both are pointed at functions by hand
    // below.
    b->scriptContext->parseText("call x\nafter 1 {\n call y\n}", &b->scriptContext->topLevelBlock, "b", false);
    VyScriptBlock& top = b->scriptContext->topLevelBlock;
    EValue& outer = top.commands[0]->parameters[0];
    auto* inner = static_cast<VyScriptBlock*>(top.commands[1]->parameters[1].payload.pointer);
    EValue& nested = inner->commands[0]->parameters[0];
    VyScriptFunction* oldOpen = a->scriptContext->findOrCreateFunction(harness.intern("open"));
    VyScriptFunction* own = b->scriptContext->findOrCreateFunction(harness.intern("own"));
    outer.setPointer(vtFunction, oldOpen);
    nested.setPointer(vtFunction, own);

    // This must come before the unload, while the function's name can still be read through the
    // pointer. The parameter becomes a plain number in the meantime, and B keeps one record of
    // what to restore.
    a->scriptContext->detachFunctionReferences(&top, b);
    EXPECT_EQ(outer.type, vtNumber);
    EXPECT_EQ(nested.payload.pointer, own);  // B's own function stays
    ASSERT_EQ(b->referenceLinks.count(), 1);

    a->unloadContent();
    // Another scene's reload leaves the record alone.
    harness.scene()->scriptContext->rebindFunctionReferences();
    EXPECT_EQ(b->referenceLinks.count(), 1);
    a->scriptContext->rebindFunctionReferences();
    EXPECT_EQ(b->referenceLinks.count(), 0);
    ASSERT_EQ(outer.type, vtFunction);
    // The restored pointer leads to a function named "open" in A's new context; the old record
    // went with the old context.
    auto* reopened = static_cast<VyScriptFunction*>(outer.payload.pointer);
    EXPECT_EQ(reopened->context, a->scriptContext);
    EXPECT_STREQ(reopened->name, "open");
}

// The same for words bound to the other scene's variables and tasks, which its unload frees.
TEST(ScriptContext, VariableAndTaskReferencesToAnUnloadedSceneWaitForItsReturn) {
    ScriptHarness harness;
    VyScene* a = harness.addScene("a");
    VyScene* b = harness.addScene("b");
    b->scriptContext->parseText("set #seen #a:score\ncomplete @a:open", &b->scriptContext->topLevelBlock, "b", false);
    // After linking, "#a:score" is bound to the variable #score of scene a, and "@a:open" to its
    // task open.
    b->scriptContext->link();
    VyScriptBlock& top = b->scriptContext->topLevelBlock;
    EValue& variable = top.commands[0]->parameters[1];
    EValue& task = top.commands[1]->parameters[0];
    ASSERT_EQ(variable.payload.pointer, a->scriptContext->findVariable(harness.intern("#score")));
    ASSERT_EQ(task.payload.pointer, a->scriptContext->tasks.find(harness.intern("open")));

    a->scriptContext->detachFunctionReferences(&top, b);
    EXPECT_EQ(variable.type, vtNumber);
    EXPECT_EQ(task.type, vtNumber);
    ASSERT_EQ(b->referenceLinks.count(), 2);

    a->unloadContent();
    a->scriptContext->rebindFunctionReferences();
    EXPECT_EQ(b->referenceLinks.count(), 0);
    ASSERT_EQ(variable.type, vtVariable);
    // Compared with a new lookup and not with the pointer seen earlier, because the unload
    // replaced the record behind that name.
    EXPECT_EQ(variable.payload.pointer, a->scriptContext->findVariable(harness.intern("#score")));
    ASSERT_EQ(task.type, vtTask);
    EXPECT_EQ(task.payload.pointer, a->scriptContext->tasks.find(harness.intern("open")));
}

// Variables are found through a name index once there are many: each name gives one record,
// the first of equal names wins, and entries other code appends or takes away are seen.
TEST(ScriptContext, ManyVariablesAreFoundByNameAcrossAppendsAndRemovals) {
    ScriptHarness harness;
    VyScriptContext* context = harness.context();
    std::vector<VyScriptVariable*> made;
    for (int i = 0; i < 300; i++) {
        std::string name = "$item_" + std::to_string(i) + "x";
        made.push_back(context->findOrCreateVariable(name.c_str()));
        // Looked up between appends, so the index is extended as the table grows.
        ASSERT_EQ(context->findOrCreateVariable(name.c_str()), made.back()) << name;
    }
    for (int i = 0; i < 300; i++) {
        std::string name = "$item_" + std::to_string(i) + "x";
        EXPECT_EQ(context->findVariable(internString(name.c_str())), made[static_cast<size_t>(i)]) << name;
    }
    // A record appended by other code under a name already present does not replace the first.
    VyScriptVariable twin;
    twin.name = internString("$item_7x");
    context->variables.append(&twin);
    VyScriptVariable fresh;
    fresh.name = internString("$appended");
    context->variables.append(&fresh);
    // The twin comes after the original in the table, so the lookup still gives made[7].
    EXPECT_EQ(context->findVariable(internString("$item_7x")), made[7]);
    EXPECT_EQ(context->findVariable(internString("$appended")), &fresh);
    // A shrunk table is indexed again: removed records are no longer found.
    const int total = context->variables.count();
    // The last 20 entries are the two local records and items 299 down to 282. Going backwards
    // keeps the remaining positions valid while entries are removed, and the local records must be
    // out of the table before they go out of scope.
    for (int i = total - 1; i >= total - 20; i--)
        context->variables.remove(context->variables[i]);
    EXPECT_EQ(context->findVariable(internString("$appended")), nullptr);
    EXPECT_EQ(context->findVariable(internString("$item_299x")), nullptr);
    EXPECT_EQ(context->findVariable(internString("$item_5x")), made[5]);
    VyScriptVariable* again = context->findOrCreateVariable("$item_299x");
    EXPECT_NE(again, made[299]);
    EXPECT_EQ(context->findVariable(internString("$item_299x")), again);
}

TEST(ScriptContext, DeletingAContextTakesItsClosuresOffEveryList) {
    ScriptHarness harness;
    VyScene* a = harness.addScene("a");
    VyScene* b = harness.addScene("b");
    VyScriptContext* context = a->scriptContext;
    VyScriptTask* task = context->findOrCreateTask(harness.intern("t"));
    // A closure of A's task kept by scene B, one waiting in B's context, one delayed and
    // waiting in A's own, and one of B that stays.
    auto* keptByB = new VyScriptClosure(context, b, task);
    task->pendingClosures.append(keptByB);
    auto* waitingInB = new VyScriptClosure(context, b, nullptr);
    b->scriptContext->waitingClosures.append(waitingInB);
    // This one sits on two lists of its own context at once, besides the closure list of scene A.
    auto* own = new VyScriptClosure(context, a, task);
    context->delayedClosures.append(own);
    context->waitingClosures.append(own);
    auto* ofB = new VyScriptClosure(b->scriptContext, b, nullptr);
    b->scriptContext->delayedClosures.append(ofB);
    // The constructor enters a closure in the list of the scene it is given, so B holds keptByB,
    // waitingInB and ofB, although two of them belong to A's context.
    ASSERT_EQ(b->closures.count(), 3);

    a->unloadContent();
    ASSERT_EQ(b->closures.count(), 1);
    EXPECT_EQ(b->closures[0], ofB);
    EXPECT_EQ(b->scriptContext->waitingClosures.count(), 0);
    // What decides is the context a closure was made with, not the scene that holds it, so ofB
    // keeps its place in the delayed list as well.
    EXPECT_EQ(b->scriptContext->delayedClosures.count(), 1);
    EXPECT_EQ(a->closures.count(), 0);
}

}  // namespace
