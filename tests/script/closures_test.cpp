#include <gtest/gtest.h>

#include <string>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/ScriptHarness.h"
#include "tests/support/ValueMarks.h"

namespace {

bool isSet(ScriptHarness& harness, const char* name) {
    const EValue* value = harness.variable(name);
    return value && !value->isNone();
}

// A closure made by a click in tick T with a delay of d ticks runs in tick T + d, and in
// tick T + 1 for a delay of 0 or less.
TEST(ScriptClosures, DelayedBlocksRunAfterTheirTicks) {
    ScriptHarness harness;
    ESceneElement* button = harness.addElement("button");
    harness.load(
        "action press $button {\n init {\n  enable\n }\n on_click {\n"
        "  after_fx 0.03 {\n   set #three 1\n  }\n  after_fx 0 {\n   set #zero 1\n  }\n"
        "  after_fx 0.004 {\n   set #rounded 1\n  }\n  set #far -100000000\n  after_fx #far {\n   set #past 1\n  }\n "
        "}\n}\n");
    harness.click(button);
    harness.tick();
    EXPECT_FALSE(isSet(harness, "#zero"));
    harness.tick();
    EXPECT_TRUE(isSet(harness, "#zero"));
    // A delay far in the past counts as none.
    EXPECT_TRUE(isSet(harness, "#past"));
    EXPECT_TRUE(isSet(harness, "#rounded"));
    EXPECT_FALSE(isSet(harness, "#three"));
    harness.tick();
    EXPECT_FALSE(isSet(harness, "#three"));
    harness.tick();
    EXPECT_TRUE(isSet(harness, "#three"));
    EXPECT_TRUE(harness.context()->delayedClosures.isEmpty());
}

TEST(ScriptClosures, ABlockingAfterPausesHandlerRowsButNotOn) {
    ScriptHarness harness;
    ESceneElement* button = harness.addElement("button");
    harness.load(
        "task press $button {\n init {\n  enable\n }\n on_click {\n  add #presses 1\n  complete\n"
        "  after 0.02 {\n   set #done 1\n  }\n }\n}\n"
        "on !ping {\n add #pings 1\n}\n");
    VyScriptTask* press = harness.task("press");
    VyScriptSignal* ping = harness.context()->findOrCreateSignal(harness.intern("ping"));
    harness.click(button);
    harness.tick();
    // Completed, but its closure is pending: not settled yet.
    EXPECT_EQ(press->state, TASK_COMPLETED);
    EXPECT_EQ(press->pendingClosures.count(), 1);
    EXPECT_EQ(harness.content()->completedTaskCount, 1);
    EXPECT_TRUE(harness.context()->isBusy());
    press->setState(TASK_ENABLED);
    ping->firePending = true;
    harness.click(button);
    harness.tick();
    EXPECT_TRUE(harness.content()->busy);
    EXPECT_EQ(numberOrMark(harness.variable("#presses")), 1.0f);
    EXPECT_EQ(numberOrMark(harness.variable("#pings")), 1.0f);
    press->setState(TASK_COMPLETED);
    harness.tick();
    EXPECT_TRUE(isSet(harness, "#done"));
    EXPECT_TRUE(press->pendingClosures.isEmpty());
    EXPECT_EQ(press->state, TASK_SETTLED);
    harness.tick();
    EXPECT_FALSE(harness.content()->busy);
    EXPECT_FALSE(harness.context()->isBusy());
}

TEST(ScriptClosures, ClosuresSeeTheLocalsOfTheirMoment) {
    ScriptHarness harness;
    harness.load("fun count_up {\n set %i 5\n after 0.01 {\n  set #seen %i\n  set %i 6\n }\n set %i 7\n}\n");
    VyScriptFunction* countUp = harness.context()->findOrCreateFunction(harness.intern("count_up"));
    countUp->call(true, nullptr);
    ASSERT_EQ(harness.context()->delayedClosures.count(), 1);
    // No task was current: the closure is counted on none.
    EXPECT_EQ(harness.context()->delayedClosures[0]->task, nullptr);
    harness.tick();
    EXPECT_EQ(numberOrMark(harness.variable("#seen")), 5.0f);
    auto* body = static_cast<VyScriptBlock*>(countUp->definition->parameters[SCRIPT_FUN_BODY_SLOT].payload.pointer);
    EXPECT_EQ(numberOrMark(body->locals->find(harness.intern("%i"))->value), 7.0f);
    // An empty block with no current task makes no closure.
    harness.load("fun nothing {\n after 1 {\n }\n}\ninit {\n call nothing\n}\n");
    EXPECT_TRUE(harness.context()->delayedClosures.isEmpty());
    EXPECT_EQ(harness.content()->activityCount, 1);
}

TEST(ScriptClosures, SignalsFireInTheirPassAndWaitingBlocksFollow) {
    ScriptHarness harness;
    ESceneElement* bell = harness.addElement("bell");
    harness.load(
        "action ring $bell {\n init {\n  enable\n }\n on_click {\n  wait !go {\n   add #waited 1\n  }\n"
        "  signal !go\n  signal !later 0.03\n  signal !never 0.02\n  abort !never\n }\n}\n"
        "on !go {\n add #heard 1\n}\n"
        "on !later {\n add #later 1\n}\n"
        "on !never {\n add #never 1\n}\n");
    VyScriptSignal* go = harness.context()->findOrCreateSignal(harness.intern("go"));
    harness.click(bell);
    harness.tick();
    // Fired in pass 4: only pending until the next tick's signal pass.
    EXPECT_FALSE(isSet(harness, "#waited"));
    EXPECT_TRUE(go->firePending);
    EXPECT_TRUE(go->waitedOn);
    EXPECT_TRUE(harness.context()->isBusy());
    harness.tick();
    EXPECT_EQ(numberOrMark(harness.variable("#waited")), 1.0f);
    EXPECT_EQ(numberOrMark(harness.variable("#heard")), 1.0f);
    EXPECT_FALSE(go->fired);
    EXPECT_FALSE(go->waitedOn);
    harness.tick(3);
    EXPECT_EQ(numberOrMark(harness.variable("#heard")), 1.0f);
    EXPECT_EQ(numberOrMark(harness.variable("#later")), 1.0f);
    EXPECT_FALSE(isSet(harness, "#never"));
    EXPECT_FALSE(harness.context()->isBusy());
}

TEST(ScriptClosures, FlushingRunsTheSoonestFirst) {
    ScriptHarness harness;
    ESceneElement* lever = harness.addElement("lever");
    harness.load(
        "action pull $lever {\n init {\n  enable\n }\n on_click {\n"
        "  after 0.5 {\n   set #last 2\n  }\n  after 0.2 {\n   set #last 1\n  }\n"
        "  after 0.5 {\n   set #last 3\n  }\n }\n}\n");
    harness.click(lever);
    harness.tick();
    ASSERT_EQ(harness.context()->delayedClosures.count(), 3);
    harness.context()->flushDelayedClosures();
    // Of equal delays the one made later runs first, so the first "after 0.5" runs last.
    EXPECT_EQ(numberOrMark(harness.variable("#last")), 2.0f);
    EXPECT_TRUE(harness.context()->delayedClosures.isEmpty());
    EXPECT_TRUE(harness.task("pull")->pendingClosures.isEmpty());
}

// A timer that queues itself again from its own block runs once when the scene is left, and
// its next beat stays queued instead of the flush never ending; a chain of different blocks
// still runs to its end.
TEST(ScriptClosures, FlushingAfterBlocksThatRequeueThemselvesEnds) {
    ScriptHarness harness;
    harness.load(
        "fun beat {\n add #beats 1\n after 1 {\n  call beat\n }\n}\n"
        "init {\n call beat\n after 2 {\n  set #first 1\n  after 1 {\n   set #second 1\n  }\n }\n}\n");
    VyScriptContext* context = harness.context();
    ASSERT_EQ(context->delayedClosures.count(), 2);
    context->flushDelayedClosures();
    EXPECT_EQ(numberOrMark(harness.variable("#beats")), 2.0f);
    EXPECT_TRUE(isSet(harness, "#second"));
    ASSERT_EQ(context->delayedClosures.count(), 1);
    EXPECT_EQ(context->delayedClosures[0]->delay, 100);
    harness.tick(100);
    EXPECT_EQ(numberOrMark(harness.variable("#beats")), 3.0f);
}

// A closure that runs in the delayed pass puts back the task that was current before it, so
// the "on" handlers of that tick run with no task current.
TEST(ScriptClosures, AClosureLeavesTheCurrentTaskAsItFoundIt) {
    ScriptHarness harness;
    ESceneElement* button = harness.addElement("button");
    harness.load(
        "on !go {\n set #who #@\n}\n"
        "task press $button {\n init {\n  enable\n }\n on_click {\n  after 0.01 {\n   set #inside #@\n"
        "   signal !go\n  }\n }\n}\n");
    harness.click(button);
    harness.tick();
    harness.tick();
    ASSERT_TRUE(isSet(harness, "#inside"));
    EXPECT_EQ(harness.variable("#inside")->type, vtTask);
    EXPECT_FALSE(isSet(harness, "#who"));
    EXPECT_EQ(harness.content()->currentTask, nullptr);
}

// Closures due in one pass run in the order they were made, delayed and waiting alike; a
// closure made while they run waits for the next tick; a waiting entry with no signal is
// dropped unrun.
TEST(ScriptClosures, ClosuresDueTogetherRunInTheOrderTheyWereMade) {
    ScriptHarness harness;
    ESceneElement* bell = harness.addElement("bell");
    harness.load(
        "action ring $bell {\n init {\n  enable\n }\n on_click {\n"
        "  after_fx 0.02 {\n   set #delayed 1\n   after_fx 0 {\n    set #nested 1\n   }\n  }\n"
        "  after_fx 0.05 {\n   set #late 1\n  }\n"
        "  after_fx 0.02 {\n   set #delayed 2\n  }\n  after_fx 0.02 {\n   set #delayed 3\n  }\n"
        "  wait !go {\n   set #waited 1\n  }\n  wait !go {\n   set #waited 2\n  }\n"
        "  wait !go {\n   set #waited 3\n  }\n  signal !go\n }\n}\n");
    harness.click(bell);
    harness.tick();
    VyScriptContext* context = harness.context();
    ASSERT_EQ(context->waitingClosures.count(), 3);
    context->waitingClosures.append(nullptr);
    harness.tick();
    EXPECT_EQ(numberOrMark(harness.variable("#waited")), 3.0f);
    EXPECT_TRUE(context->waitingClosures.isEmpty());
    EXPECT_FALSE(isSet(harness, "#delayed"));
    harness.tick();
    EXPECT_EQ(numberOrMark(harness.variable("#delayed")), 3.0f);
    EXPECT_FALSE(isSet(harness, "#nested"));
    EXPECT_EQ(context->delayedClosures.count(), 2);
    harness.tick();
    EXPECT_EQ(numberOrMark(harness.variable("#nested")), 1.0f);
    EXPECT_FALSE(isSet(harness, "#late"));
}

TEST(ScriptClosures, BusyForEachOfItsConditions) {
    ScriptHarness harness;
    harness.load("fun fx {\n after_fx 1 {\n  set #a 1\n }\n}\n");
    VyScriptContext* context = harness.context();
    EXPECT_FALSE(context->isBusy());
    context->findOrCreateFunction(harness.intern("fx"))->call(true, nullptr);
    // A non-blocking closure does not make the context busy.
    EXPECT_FALSE(context->isBusy());
    context->delayedClosures[0]->nonBlocking = false;
    EXPECT_TRUE(context->isBusy());
    context->delayedClosures[0]->nonBlocking = true;
    VyScriptSignal* signal = context->findOrCreateSignal(harness.intern("s"));
    signal->waitedOn = true;
    EXPECT_TRUE(context->isBusy());
    signal->waitedOn = false;
    VyScriptTask* quest = context->findOrCreateTask(harness.intern("quest"));
    auto* waiting = new VyScriptClosure(context, nullptr, quest);
    quest->pendingClosures.append(waiting);
    EXPECT_TRUE(context->isBusy());
    quest->pendingClosures.remove(waiting);
    EXPECT_FALSE(context->isBusy());
    context->waitingClosures.append(waiting);
    EXPECT_TRUE(context->isBusy());
}

// With lazy loading, a closure made for another scene's task is also kept by that scene; when
// the task's scene goes, closures of other contexts no longer point at its task.
TEST(ScriptClosures, ClosuresOfAnotherScenesTask) {
    ScriptHarness harness;
    VyScene* other = harness.addScene("other");
    harness.load("fun later {\n after 1 {\n  set #ran 1\n }\n}\n");
    VyScriptTask* foreign = other->scriptContext->findOrCreateTask(harness.intern("foreign"));
    VyScriptFunction* later = harness.context()->findOrCreateFunction(harness.intern("later"));
    harness.content()->lazyLoad = true;
    harness.context()->setCurrentTask(foreign);
    later->call(true, nullptr);
    harness.content()->lazyLoad = false;
    later->call(true, nullptr);
    harness.context()->setCurrentTask(nullptr);
    ASSERT_EQ(harness.context()->delayedClosures.count(), 2);
    VyScriptClosure* listed = harness.context()->delayedClosures[0];
    EXPECT_EQ(other->closures.count(), 1);
    EXPECT_EQ(other->closures[0], listed);
    EXPECT_EQ(foreign->pendingClosures.count(), 2);

    other->unloadContent();
    EXPECT_EQ(harness.context()->delayedClosures.count(), 2);
    EXPECT_EQ(harness.context()->delayedClosures[0]->task, nullptr);
    EXPECT_EQ(harness.context()->delayedClosures[1]->task, nullptr);
    harness.tick(100);
    EXPECT_EQ(numberOrMark(harness.variable("#ran")), 1.0f);
    EXPECT_TRUE(harness.context()->delayedClosures.isEmpty());
}

// The fixture room played tick by tick.
TEST(ScriptGame, TheRoomPlaysTickByTick) {
    ScriptHarness harness;
    harness.mountFixtureGame("games/script_tasks");
    ESceneElement* key = harness.addElement("key");
    ESceneElement* chest = harness.addElement("chest");
    ESceneElement* door = harness.addElement("door");
    harness.loadScripts();
    harness.link();
    harness.runInitBlocks();
    ASSERT_TRUE(harness.messages().empty()) << harness.messageText();
    VyScriptTask* takeKey = harness.task("take_key");
    VyScriptTask* openChest = harness.task("open_chest");
    VyScriptTask* leave = harness.task("leave");
    EXPECT_EQ(takeKey->state, TASK_ENABLED);
    EXPECT_EQ(leave->state, TASK_DISABLED);

    // Tick 1: the chest without the key.
    harness.click(chest);
    harness.tick();
    EXPECT_EQ(numberOrMark(harness.variable("#tries")), 1.0f);
    EXPECT_EQ(openChest->state, TASK_ENABLED);
    // Tick 2: the key is taken; its signal fires in the next tick's signal pass.
    harness.click(key);
    harness.tick();
    EXPECT_EQ(takeKey->state, TASK_SETTLED);
    EXPECT_FALSE(isSet(harness, "#heard_key"));
    harness.tick();
    EXPECT_EQ(numberOrMark(harness.variable("#heard_key")), 1.0f);
    // Tick 4: the chest opens and its "after" keeps the room busy for five ticks.
    harness.click(chest);
    harness.tick();
    EXPECT_EQ(numberOrMark(harness.variable("#opened")), 1.0f);
    EXPECT_EQ(openChest->pendingClosures.count(), 1);
    harness.click(chest);
    harness.tick();
    EXPECT_TRUE(harness.content()->busy);
    EXPECT_EQ(openChest->pendingClosures.count(), 1);
    EXPECT_EQ(numberOrMark(harness.variable("#tries")), 1.0f);
    harness.tick(3);
    EXPECT_FALSE(isSet(harness, "#door_ready"));
    EXPECT_TRUE(harness.context()->isBusy());
    // Tick 9: the closure signals, and "on" hears it in the same tick although the room is busy.
    harness.tick();
    EXPECT_TRUE(harness.content()->busy);
    EXPECT_EQ(numberOrMark(harness.variable("#door_ready")), 1.0f);
    EXPECT_EQ(leave->state, TASK_ENABLED);
    EXPECT_TRUE(openChest->pendingClosures.isEmpty());
    // Tick 10: the door; its non-blocking closure does not hold the task back.
    harness.click(door);
    harness.tick();
    EXPECT_FALSE(harness.content()->busy);
    EXPECT_EQ(leave->state, TASK_SETTLED);
    EXPECT_FALSE(harness.context()->isBusy());
    harness.tick();
    EXPECT_FALSE(isSet(harness, "#left"));
    harness.tick();
    EXPECT_EQ(numberOrMark(harness.variable("#left")), 1.0f);
    // Its closure was still pending in the tick before, and kept nobody busy.
    EXPECT_FALSE(harness.content()->busy);
    EXPECT_TRUE(harness.messages().empty()) << harness.messageText();
}

}  // namespace
