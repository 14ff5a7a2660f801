// The message and event commands: what "msg" and "msg_top" hand to the root's functions and
// to the content's message, and the frame events "event" ties to an element's animation.
#include <gtest/gtest.h>

#include <string>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/ScriptHarness.h"

namespace {

float numberOrZero(const EValue* value) {
    return value && value->type == vtNumber ? value->payload.number : 0.0f;
}

void call(ScriptHarness& harness, const char* name) {
    harness.context()->findOrCreateFunction(harness.intern(name))->call(true, nullptr);
}

const char* messageScript =
    "fun &msg_show %what {\n add #shown 1\n set #what %what\n}\n"
    "fun &on_show_bbt {\n add #bars 1\n}\n"
    "fun &quick {\n msg ~hello 0 7\n}\n"
    "fun &long {\n msg ~hello 2.5 7\n}\n"
    "fun &plain {\n msg ~hello\n}\n"
    "fun &top {\n msg_top ~look $icon $lens 1\n}\n";

TEST(MessageCommands, MsgCallsTheRootFunctionsAndLeavesTheMessageForTheHud) {
    struct Case {
        const char* function;
        float shown, bars;
        int ticks;
    };
    const Case cases[] = {
        // No time to show: only the bottom bar hears of it.
        {"quick", 0, 1, 0},
        {"long", 1, 2, 250},
        // Without seconds and without game.cfg's default: six seconds.
        {"plain", 2, 3, 600},
    };
    ScriptHarness harness;
    harness.load(messageScript);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        call(harness, c.function);
        EXPECT_EQ(numberOrZero(harness.variable("#shown")), c.shown);
        EXPECT_EQ(numberOrZero(harness.variable("#bars")), c.bars);
        EXPECT_EQ(harness.content()->messageShown, "hello");
        EXPECT_EQ(harness.content()->messageTicks, c.ticks);
        EXPECT_FALSE(harness.content()->messageOnTop);
    }
    // "msg_show" gets the value of the third slot ("plain" gave none).
    call(harness, "long");
    EXPECT_EQ(numberOrZero(harness.variable("#what")), 7.0f);
    // While a block runs in which messages are unwanted, "msg" does nothing at all.
    harness.content()->messagesSuppressed = true;
    harness.content()->messageShown.clear();
    call(harness, "long");
    EXPECT_EQ(numberOrZero(harness.variable("#bars")), 4.0f);
    EXPECT_EQ(harness.content()->messageShown, "");
}

TEST(MessageCommands, MsgTopLendsTheGiversPictureAndShowsAtTheTop) {
    ScriptHarness harness;
    ESceneElement* icon = harness.addElement("icon");
    ESceneElement* lens = harness.addElement("lens");
    VySceneImage own, lensPicture;
    icon->picture = &own;
    lens->picture = &lensPicture;
    harness.load(messageScript);
    call(harness, "top");
    EXPECT_EQ(icon->imageElement, lens);
    EXPECT_EQ(icon->picture, &lensPicture);
    EXPECT_EQ(icon->previousPicture, &own);  // kept for the restore when the message ends
    EXPECT_EQ(harness.content()->flightCount, 1);
    EXPECT_EQ(harness.content()->messageShown, "look");
    EXPECT_EQ(harness.content()->messageTicks, 100);
    EXPECT_TRUE(harness.content()->messageOnTop);
    // "msg_show" got the giver; the bottom bar heard nothing.
    const EValue* what = harness.variable("#what");
    ASSERT_NE(what, nullptr);
    EXPECT_EQ(what->type, vtElement);
    EXPECT_EQ(what->payload.pointer, lens);
    EXPECT_EQ(numberOrZero(harness.variable("#bars")), 0.0f);
    // A second top message while the first still lends its picture keeps the own one saved.
    call(harness, "top");
    EXPECT_EQ(icon->previousPicture, &own);
    EXPECT_EQ(harness.content()->flightCount, 2);
    icon->picture = icon->previousPicture = nullptr;
    icon->imageElement = nullptr;
    lens->picture = nullptr;
}

TEST(MessageCommands, EventFiresItsSignalAtItsFrameUntilRemoved) {
    ScriptHarness harness;
    ESceneElement* lamp = harness.addElement("lamp");
    harness.load(
        "fun &arm {\n event !flash $lamp 0.1\n event !other $lamp 0.3\n}\n"
        "fun &move {\n event !flash $lamp 0.05\n}\n"
        "fun &disarm {\n event !flash $lamp\n}\n"
        "fun &first {\n event !flash $lamp 0\n}\n");
    VyScriptSignal* flash = harness.context()->findOrCreateSignal(harness.intern("flash"));
    call(harness, "arm");
    ASSERT_EQ(lamp->scriptEvents.count(), 2);
    EXPECT_EQ(lamp->scriptEvents[0]->frame, 10);
    lamp->frameTime = 8.0f;
    lamp->stepFrames();  // 9
    EXPECT_FALSE(flash->fired);
    lamp->stepFrames();  // 10
    EXPECT_TRUE(flash->fired);
    // Asked again, the record moves to the new frame.
    call(harness, "move");
    EXPECT_EQ(lamp->scriptEvents.count(), 2);
    EXPECT_EQ(lamp->scriptEvents[0]->frame, 5);
    // Without a frame the record goes; the last one takes its place.
    call(harness, "disarm");
    ASSERT_EQ(lamp->scriptEvents.count(), 1);
    EXPECT_EQ(lamp->scriptEvents[0]->frame, 30);
    call(harness, "disarm");
    EXPECT_EQ(lamp->scriptEvents.count(), 1);
    // The first frame is a frame like any other, not a removal.
    call(harness, "first");
    ASSERT_EQ(lamp->scriptEvents.count(), 2);
    EXPECT_EQ(lamp->scriptEvents[1]->frame, 0);
    EXPECT_EQ(lamp->scriptEvents[1]->signal, flash);
}

// Without seconds, "msg" shows for game.cfg's "hud.msg.default_time", rounded to ticks.
TEST(MessageCommands, MsgWithoutSecondsTakesTheGameDefault) {
    ScriptHarness harness;
    harness.mountFiles({{"data/game.cfg", "hud.msg.default_time=2.345\n"}});
    harness.load(messageScript);
    call(harness, "plain");
    EXPECT_EQ(harness.content()->messageTicks, 235);
}

// "after" keeps the content busy for its tick even when it queues nothing (an empty block
// outside any task); "after_fx" never counts. The delay is the rounded hundredths.
TEST(MessageCommands, AfterCountsActivityWhetherOrNotItQueues) {
    struct Case {
        const char* statement;
        int queued, delay, activity;
    };
    const Case cases[] = {
        {"after 1 {\n}", 0, 0, 1},
        {"after_fx 1 {\n}", 0, 0, 0},
        {"after 0.505 {\n set #x 1\n}", 1, 51, 1},
        {"after_fx 0.004 {\n set #x 1\n}", 1, 0, 0},
        {"after soon {\n set #x 1\n}", 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        ScriptHarness harness;
        harness.load(std::string("fun &go {\n ") + c.statement + "\n}\n");
        harness.content()->activityCount = 0;
        call(harness, "go");
        EXPECT_EQ(harness.content()->activityCount, c.activity);
        ASSERT_EQ(harness.context()->delayedClosures.count(), c.queued);
        if (c.queued) {
            EXPECT_EQ(harness.context()->delayedClosures[0]->delay, c.delay);
        }
    }
}

}  // namespace
