// The effect commands: what each command hands its effect (seconds as ticks, the kind and its
// settings), the callbacks taken from the trailing parameters, the ending commands, the errors,
// and that nothing is deleted under a walk of an effect list.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/effects/VyEffect.h"
#include "source/SceneObjects/effects/VyEffectKinds.h"
#include "source/SceneObjects/effects/VyEffectPieces.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/services/VyResourceManager.h"
#include "source/game/VyContent.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/services/VyTexture.h"
#include "tests/SceneObjects/ElementTestSupport.h"
#include "tests/support/RecordingGraphic.h"

namespace {

// Fixture for tests that write a short script, run one of its functions and read the result off
// the elements and variables. A test places elements, loads the script into the harness, starts a
// function with call, then steps time with tick; live and first look into an element's effect list
// in between. Placement comes before the script runs, since commands look up the element they are
// given. Effects and pictures reach each other through plain pointers, so teardown has to drop the
// effects first.
class EffectCommands : public ElementTest {
protected:
    // The effects still running go while the pictures they change are still there.
    void TearDown() override {
        // This runs before the fixture's own members are destroyed, so the vector of pictures
        // still exists while each effect is deleted.
        VyScene* scene = harness.scene();
        for (int i = 0; i < scene->elements.count(); i++) {
            // A slot of the element list can be null, so each one is checked before use; tick does
            // the same.
            if (ESceneElement* element = scene->elements[i])
                element->deleteEffects();
        }
        scene->purgeRetiredCopies();
    }
    ESceneElement* place(const char* name, float x, float y) {
        // Every element gets the same 40 and 20 after its position, so tests differ only in where
        // an element stands.
        ESceneElement* element = harness.addElement(name);
        setPlacement(element, x, y, 40, 20);
        return element;
    }
    // A group of the scene that scripts reach as "$$name".
    ESceneGroup* group(const char* name, std::initializer_list<ESceneElement*> members) {
        VyScene* scene = harness.scene();
        ESceneGroup* made = scene->groupPool.produce();
        // The group receives its scene and interned name before it is filled and appended. The
        // order of the members argument is kept, and the group test depends on that order.
        made->init(scene, harness.intern(name));
        for (ESceneElement* member : members)
            made->members.append(member);
        scene->groups.append(made);
        return made;
    }
    // Gives the element a picture (the copy effects need one; it has no texture).
    void givePicture(ESceneElement* element) {
        // The vector owns the picture and the element borrows it. Each picture has its own
        // allocation, so the borrowed pointer stays good when a later push_back makes the vector
        // grow.
        pictures.push_back(std::make_unique<VySceneImage>());
        element->picture = pictures.back().get();
    }
    // Calls a script function of the scene: the commands run outside any walk.
    void call(const char* function) {
        // The function is looked up by interned name and run on the spot, so the effects it makes
        // are in the lists when this returns, before any step has been taken.
        harness.context()->findOrCreateFunction(harness.intern(function))->call(false, nullptr);
    }
    // Logic ticks as the content runs them: the script passes, then every element refreshed
    // (forced values applied) and its effect list stepped.
    void tick(int count = 1) {
        for (int n = 0; n < count; n++) {
            // The script pass comes first and the effects step after it, for each tick in turn.
            // Tests that count ticks until a callback has run depend on this order.
            harness.tick();
            VyScene* scene = harness.scene();
            for (int i = 0; i < scene->elements.count(); i++) {
                if (ESceneElement* element = scene->elements[i]) {
                    element->refresh();
                    // The walk both steps the effects and deletes the removed ones, so effect
                    // pointers held from before a tick may no longer be valid after it.
                    VyEffect::walk(element);
                }
            }
        }
    }
    // A variable that is missing or holds no number reads as -12345, a value no test expects, so a
    // comparison with a literal fails instead of reading through null.
    float value(const char* name) {
        EValue* v = harness.variable(name);
        return v && v->type == vtNumber ? v->payload.number : -12345.0f;
    }
    // A variable that exists but holds nothing counts as having no value, the same as one that was
    // never created. Tests use this to show that a block did not run.
    bool hasValue(const char* name) {
        EValue* v = harness.variable(name);
        return v && v->type != vtNone;
    }
    // Effects marked removed stay in the list until a walk deletes them, so they are filtered out
    // here. Finished ones are kept: a replaced effect still shows up, in list order, until it has
    // run its callback.
    static std::vector<VyEffect*> live(ESceneElement* element) {
        std::vector<VyEffect*> out;
        for (VyEffect* effect : element->effects) {
            if (effect && !effect->removed)
                out.push_back(effect);
        }
        return out;
    }
    // The match is by dynamic type and the oldest one wins, even if it is already finished. After
    // a replacement, tests therefore take live(element).back() to get the new effect.
    template <class Kind>
    static Kind* first(ESceneElement* element) {
        for (VyEffect* effect : live(element)) {
            if (auto* kind = dynamic_cast<Kind*>(effect))
                return kind;
        }
        return nullptr;
    }
    bool messagesHave(const std::string& text) { return harness.messageText().find(text) != std::string::npos; }

    // Owns what givePicture hands out. It must outlast the effects, which TearDown sees to.
    std::vector<std::unique_ptr<VySceneImage>> pictures;
};

}  // namespace

TEST_F(EffectCommands, MoveRunsItsTicksAndItsBlockRunsOneTickAfterTheEnd) {
    ESceneElement* boat = place("boat", 0, 0);
    harness.load(
        "fun go {\n effect_move $boat 100 50 0 0.05 {\n  set #done_id #effect_id\n  set #done_x $boat.x\n }\n"
        " set #id #effect_id\n set #el #effect_element\n}\n");
    // Read before the call, because the move made by the script is expected to carry exactly this
    // number.
    const std::uint32_t expectedId = VyEffect::nextId();
    call("go");
    // Script numbers are floats, so the unsigned id is converted before comparing.
    EXPECT_EQ(value("#id"), float(expectedId));
    EXPECT_EQ(harness.variable("#el")->payload.pointer, boat);
    auto* move = first<VyEffectMove>(boat);
    ASSERT_NE(move, nullptr);
    // Time is counted at a hundred ticks to the second: 0.05 seconds gives 5 ticks.
    EXPECT_EQ(move->duration, 5u);
    EXPECT_EQ(move->kind, EFFECT_MOVE);

    // Straight: a fifth of the way each tick, on the target on the fifth.
    for (int t = 1; t <= 5; t++) {
        // On tick 3, for example, x is 100 * 3 / 5 = 60 and y is 50 * 3 / 5 = 30. On the fifth
        // tick the boat has arrived, yet the block has still not run.
        tick();
        EXPECT_FLOAT_EQ(boat->xValue.payload.number, 20.0f * t) << t;
        EXPECT_FLOAT_EQ(boat->yValue.payload.number, 10.0f * t) << t;
        EXPECT_FALSE(hasValue("#done_id")) << t;
    }
    tick();
    EXPECT_EQ(value("#done_id"), float(expectedId));
    // The block read $boat.x itself, so this shows that the final position was in place before the
    // block ran.
    EXPECT_EQ(value("#done_x"), 100.0f);
    EXPECT_TRUE(live(boat).empty());
}

TEST_F(EffectCommands, DurationsBecomeTicksAndTheShortestRunsOneTick) {
    // A move of no time or of less than a tick (0 or 1 ticks: the same for a move) is on its
    // target at the first step and its block runs at the second.
    struct Row {
        const char* seconds;
        std::uint32_t moveTicks;  // 1 stands for 0 or 1
        int doneAfter;            // ticks until the finish block ran
    };
    // The rows probe the rounding: 0.29 * 100 falls just under 29 in double arithmetic, so simply
    // cutting it would give 28, while 1.234 gives 123.4 and must come down to 123. A negative time
    // and a text count as no time.
    const Row rows[] = {
        {"0", 1, 2},    {"0.005", 1, 2},  {"0.01", 1, 2},      {"0.2", 20, 21}, {"0.03", 3, 4},
        {"0.07", 7, 8}, {"0.29", 29, 30}, {"1.234", 123, 124}, {"-1", 1, 2},    {"\"text\"", 1, 2},
    };
    for (const Row& row : rows) {
        // Each row gets its own harness, so neither #done nor a running effect carries over from
        // the row before.
        ScriptHarness local;
        ESceneElement* e = local.addElement("e");
        local.load(std::string("fun go {\n effect_move $e 10 0 0 ") + row.seconds + " {\n  add #done 1\n }\n}\n");
        local.context()->findOrCreateFunction(local.intern("go"))->call(false, nullptr);
        ASSERT_FALSE(e->effects.isEmpty()) << row.seconds;
        if (row.moveTicks == 1)
            EXPECT_LE(e->effects[0]->duration, 1u) << row.seconds;
        else
            EXPECT_EQ(e->effects[0]->duration, row.moveTicks) << row.seconds;
        int ran = 0;
        // The longest row needs 124 ticks. The limit of 200 ends the loop if the block never runs,
        // and ran then stays 0 and fails the check below.
        for (int t = 1; t <= 200 && !ran; t++) {
            local.tick();
            // The fixture's tick works on its own harness, so its order of script pass, refresh
            // and walk is repeated here for the local one.
            e->refresh();
            VyEffect::walk(e);
            // The variable does not exist until the block adds to it, hence the null check and the
            // type check.
            EValue* done = local.variable("#done");
            if (done && done->type == vtNumber)
                ran = t;
        }
        EXPECT_EQ(ran, row.doneAfter) << row.seconds;
        // The target is reached in every row, including those with a negative or a text duration.
        EXPECT_EQ(e->xValue.payload.number, 10.0f) << row.seconds;
    }
}

TEST_F(EffectCommands, ValueDriversTakeAtLeastOneTickAndNeverDivideByZero) {
    // "effect_tick" with no time or less than a tick, the easing and the hover likewise: the
    // value is on its target after one step, never NaN.
    place("host", 0, 0);
    // The lamp takes the hover. The variable drivers have no element of their own and run on the
    // first one in the scene, which is why host was placed before it.
    ESceneElement* lamp = place("lamp", 0, 0);
    // #e and #f start at 7 rather than 0, so that a driver without a target visibly moves them to
    // 0.
    harness.load(
        "init {\n set #a 0\n set #b 0\n set #c 0\n set #d 0\n set #e 7\n set #f 7\n}\n"
        "fun go {\n effect_tick #a 10 0\n effect_tick #b 10 0.004\n effect_ease_fx #c 1 10 0.003\n"
        " effect_hoverin_fx $lamp 0.002\n effect_ease_fx #d 1 10 0\n effect_tick #e\n effect_ease_fx #f 1\n}\n");
    call("go");
    tick();
    EXPECT_EQ(value("#a"), 10.0f);
    EXPECT_EQ(value("#b"), 10.0f);
    EXPECT_EQ(value("#c"), 10.0f);
    EXPECT_EQ(value("#d"), 10.0f);
    // Without a target the value goes to 0.
    EXPECT_EQ(value("#e"), 0.0f);
    EXPECT_EQ(value("#f"), 0.0f);
    // The hover was given a time but no target, and ends at 1. The type is asserted first because
    // the payload only means something for a number.
    ASSERT_EQ(lamp->highlightValue.type, vtNumber);
    EXPECT_EQ(lamp->highlightValue.payload.number, 1.0f);
}

TEST_F(EffectCommands, AGroupGetsOneEffectPerMemberInGroupOrder) {
    ESceneElement* a = place("a", 0, 0);
    ESceneElement* b = place("b", 10, 0);
    ESceneElement* c = place("c", 20, 0);
    // The group order c, a, b differs from the order of placement, so the ids below show which of
    // the two the command followed.
    group("deck", {c, a, b});
    harness.load(
        "fun go {\n effect_move $$deck 300 200 0 0.1\n set #last #effect_id\n set #last_el #effect_element\n}\n");
    call("go");
    ASSERT_NE(first<VyEffectMove>(a), nullptr);
    ASSERT_NE(first<VyEffectMove>(b), nullptr);
    ASSERT_NE(first<VyEffectMove>(c), nullptr);
    // With c first, the ids run n for c, n + 1 for a and n + 2 for b.
    EXPECT_EQ(first<VyEffectMove>(a)->id, first<VyEffectMove>(c)->id + 1);
    EXPECT_EQ(first<VyEffectMove>(b)->id, first<VyEffectMove>(a)->id + 1);
    // The two result variables are left describing the last member's effect, so a script that
    // starts a group effect gets one id and not a list.
    EXPECT_EQ(value("#last"), float(first<VyEffectMove>(b)->id));
    EXPECT_EQ(harness.variable("#last_el")->payload.pointer, b);
    for (ESceneElement* e : {a, b, c}) {
        // The move marks each member as touched; the gradient test checks the opposite for its own
        // command.
        EXPECT_TRUE(e->savedState);
        EXPECT_EQ(first<VyEffectMove>(e)->x1, 300.0f);
    }
    // 0.1 seconds is 10 ticks, so each member is on the target now, whatever position it started
    // from.
    tick(10);
    for (ESceneElement* e : {a, b, c})
        EXPECT_EQ(e->yValue.payload.number, 200.0f);
}

TEST_F(EffectCommands, TrailingParametersGiveStepAndFinishCallbacks) {
    struct Row {
        // Script text pasted straight after the duration, where the callbacks are read from.
        const char* callbacks;
        float steps;  // step-function calls over the five-tick effect
        float finishes;
    };
    // A lone function or block is the finish callback; with two, the first is the step function.
    // The step function is called 4 times in 5 ticks because the last tick ends the effect
    // instead. A number in the first callback place means that neither callback runs, even with a
    // block behind it.
    const Row rows[] = {
        {"{\n  add #finished 1\n }", 0, 1},
        {"&stepped &ended", 4, 1},
        {"&stepped {\n  add #finished 1\n }", 4, 1},
        {"&ended", 0, 1},
        {"", 0, 0},
        {"5 {\n  add #finished 1\n }", 0, 0},
    };
    for (const Row& row : rows) {
        ScriptHarness local;
        ESceneElement* e = local.addElement("e");
        local.load(std::string("init {\n set #steps 0\n set #finished 0\n}\n"
                               "fun stepped {\n add #steps 1\n}\nfun ended {\n add #finished 1\n}\n"
                               "fun go {\n effect_move $e 10 0 0 0.05 ") +
                   row.callbacks + "\n}\n");
        local.context()->findOrCreateFunction(local.intern("go"))->call(false, nullptr);
        // Five ticks for the move and one for the finish callback; the two left over would reveal
        // a callback that runs twice.
        for (int t = 0; t < 8; t++) {
            local.tick();
            VyEffect::walk(e);
        }
        // The init block sets both counters to 0, so the variables exist even in the rows where no
        // callback runs.
        EXPECT_EQ(local.variable("#steps")->payload.number, row.steps) << row.callbacks;
        EXPECT_EQ(local.variable("#finished")->payload.number, row.finishes) << row.callbacks;
    }
}

TEST_F(EffectCommands, AFinishFunctionReceivesTheElementAndTheId) {
    ESceneElement* boat = place("boat", 0, 0);
    // The two parameters are filled by position: the element first, then the effect's id.
    harness.load(
        "fun landed %who %id {\n set #who %who\n set #landed_id %id\n}\n"
        "fun go {\n effect_move $boat 5 5 0 0.02 &landed\n set #id #effect_id\n}\n");
    call("go");
    // 0.02 seconds is 2 ticks, and the finish function runs on the third.
    tick(3);
    EXPECT_EQ(harness.variable("#who")->payload.pointer, boat);
    EXPECT_EQ(value("#landed_id"), value("#id"));
}

TEST_F(EffectCommands, ANewEffectOfTheSameKindEndsTheRunningOneWhoseCallbackStillRuns) {
    ESceneElement* wheel = place("wheel", 0, 0);
    ESceneElement* other = place("other", 0, 0);
    // Both replacements happen inside one call, before any tick, so the first effects are ended
    // without ever having made a step.
    harness.load(
        "fun go {\n effect_rotate $wheel 90 1 {\n  add #rotate_done 1\n }\n"
        " effect_move $other 10 10 0 1 {\n  add #move_done 1\n }\n"
        " effect_rotate_to $wheel 45 0 1\n effect_move $other 20 20 0 0.02\n}\n");
    call("go");
    // Rotate and rotate-to share a kind; a second move ends the first.
    std::vector<VyEffect*> turns = live(wheel);
    // The replaced turn is finished but not removed. It has to stay in the list for its callback
    // to run, so both turns are counted.
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_TRUE(turns[0]->finished);
    EXPECT_FALSE(turns[1]->finished);
    EXPECT_TRUE(live(other)[0]->finished);
    // One tick is enough for the callbacks of the replaced effects, although each of those effects
    // was given a whole second.
    tick();
    EXPECT_EQ(value("#rotate_done"), 1.0f);
    EXPECT_EQ(value("#move_done"), 1.0f);
    // The second move goes on from where the first left the element.
    tick(2);
    EXPECT_EQ(other->xValue.payload.number, 20.0f);
}

TEST_F(EffectCommands, TurnsHandTheirSettingsToTheirEffects) {
    ESceneElement* e = place("e", 100, 100);
    // A starting angle other than 0 tells a relative turn from an absolute one. No tick runs in
    // this test, so the angle is still 30 at each call.
    e->angleValue.setNumber(30.0f);
    harness.load(
        "fun a {\n effect_rotate_to $e 450 0 0.5\n}\n"
        "fun b {\n effect_rotate_to $e -90 1 0.5\n}\n"
        "fun c {\n effect_rotate $e 45 0.25\n}\n"
        "fun d {\n effect_rotate_around $e 0 0 90 1 0.5\n}\n"
        "fun f {\n effect_rotate_around $e 0 0 90 \"x\" 0.5\n}\n");
    call("a");
    auto* to = first<VyEffectRotateTo>(e);
    ASSERT_NE(to, nullptr);
    // The target is brought into one full turn: 450 - 360 = 90, and further down -90 + 360 = 270.
    EXPECT_EQ(to->target, 90.0f);
    EXPECT_FALSE(to->direction);
    EXPECT_EQ(to->duration, 50u);
    call("b");
    // The first turn is finished but still listed, so the new one is taken from the back.
    to = dynamic_cast<VyEffectRotateTo*>(live(e).back());
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(to->target, 270.0f);
    EXPECT_TRUE(to->direction);
    call("c");
    auto* rotate = dynamic_cast<VyEffectRotate*>(live(e).back());
    ASSERT_NE(rotate, nullptr);
    // This command turns by an amount: 30 + 45 = 75.
    EXPECT_EQ(rotate->target, 75.0f);
    EXPECT_EQ(rotate->duration, 25u);
    call("d");
    auto* around = first<VyEffectRotateAround>(e);
    ASSERT_NE(around, nullptr);
    EXPECT_EQ(around->turn, 1.0f);
    EXPECT_EQ(around->duration, 50u);
    // A turn of 90 about the origin takes (x, y) to (-y, x), so (100, 100) ends at (-100, 100).
    // The tolerance allows for the rounding of sine and cosine.
    EXPECT_NEAR(around->endX, -100.0f, 1e-3f);
    EXPECT_NEAR(around->endY, 100.0f, 1e-3f);
    call("f");
    // A direction that is not a number is read as 0, and the effect is still made.
    EXPECT_EQ(dynamic_cast<VyEffectRotateAround*>(live(e).back())->turn, 0.0f);
}

TEST_F(EffectCommands, LookAtTurnsTowardsAPointOrAnElement) {
    ESceneElement* eye = place("eye", 100, 100);
    place("star", 100, 200);  // straight below: heading 90
    harness.load(
        "fun at_point {\n set #before #effect_id\n look_at $eye 200 100\n}\n"
        "fun looked {\n add #looked 1\n}\n"
        "fun at_star {\n look_at $eye $star 0 0.5 &looked\n}\n"
        "fun at_star_block {\n look_at $eye $star 0 0.5 {\n  add #wrong 1\n }\n}\n"
        "fun at_star_offset {\n look_at $eye $star 30\n}\n");
    // No time: turned at once (to the right: heading 0), no effect, "#effect_id" unchanged.
    harness.context()->findOrCreateVariable("#effect_id")->value->setNumber(-7.0f);
    call("at_point");
    EXPECT_TRUE(eye->forcedAngle);
    EXPECT_EQ(eye->forcedAngleValue, 0.0f);
    EXPECT_TRUE(live(eye).empty());
    EXPECT_EQ(value("#effect_id"), -7.0f);

    call("at_star_offset");
    // The star lies at heading 90; the offset of 30 makes 120, and the forced angle is the
    // negative of that.
    EXPECT_FLOAT_EQ(eye->forcedAngleValue, -120.0f);

    // With time: a turn to minus the heading, its callbacks from the slot after the duration; a
    // block written there lands in the first block slot, one further, and never runs.
    eye->forcedAngle = false;
    // The forced angle of the untimed calls is switched off and the plain angle set to 0, so the
    // timed turn begins from a known state.
    eye->angleValue.setNumber(0.0f);
    call("at_star");
    auto* to = first<VyEffectRotateTo>(eye);
    ASSERT_NE(to, nullptr);
    // The heading is 90 and the turn goes to its negative: -90 brought into one full turn is 270.
    EXPECT_EQ(to->target, 270.0f);
    EXPECT_EQ(to->duration, 50u);
    // 50 ticks for the turn, one for its callback and one to spare.
    tick(52);
    EXPECT_EQ(value("#looked"), 1.0f);
    EXPECT_TRUE(live(eye).empty());
    call("at_star_block");
    ASSERT_NE(first<VyEffectRotateTo>(eye), nullptr);
    tick(52);
    EXPECT_TRUE(live(eye).empty());
    EXPECT_FALSE(hasValue("#wrong"));
}

TEST_F(EffectCommands, TicksAndEasingsDriveVariablesOnTheScenesFirstElement) {
    ESceneElement* host = place("host", 0, 0);
    place("second", 0, 0);
    // The curve is an empty function that only carries properties. Its point_number of 20 is
    // deliberately more than an easing takes.
    harness.load(
        "fun curve {\n}\n"
        "init {\n set #v 0\n set #w 0\n set #t \"text\"\n set &curve.type 99\n set &curve.a1 1\n"
        " set &curve.point_number 20\n}\n"
        "fun two_ticks {\n effect_tick #v 10 1 {\n  add #first_done 1\n }\n effect_tick #v 20 0.1\n"
        " effect_tick #w 5 0.1\n}\n"
        "fun on_text {\n effect_tick #t 5 1 {\n  add #text_done 1\n }\n}\n"
        "fun eased {\n effect_ease #w &curve 1 0.1\n}\n"
        "fun eased_fx {\n effect_ease_fx #w 7 3 0.2\n}\n");
    call("two_ticks");
    std::vector<VyEffect*> driven = live(host);
    // All three effects sit on host although none of them names an element; the second element
    // gets nothing. They are listed in the order the script made them.
    ASSERT_EQ(driven.size(), 3u);
    EXPECT_TRUE(driven[0]->finished);   // same variable
    EXPECT_FALSE(driven[2]->finished);  // another variable, same host
    // The replacement for #v comes second in the list, between the tick it ended and the one for
    // #w.
    auto* tickEffect = dynamic_cast<VyEffectTick*>(driven[1]);
    ASSERT_NE(tickEffect, nullptr);
    EXPECT_EQ(tickEffect->target, 20.0f);
    EXPECT_EQ(tickEffect->duration, 10u);
    EXPECT_EQ(tickEffect->valueScene, harness.scene());
    // The tick that was replaced asked for a full second, but its block has run within these ten
    // ticks and #v follows only the new target.
    tick(10);
    EXPECT_EQ(value("#first_done"), 1.0f);
    EXPECT_FLOAT_EQ(value("#v"), 20.0f);
    EXPECT_FLOAT_EQ(value("#w"), 5.0f);

    // A variable that holds text ends the tick at once; its block runs on the next tick.
    call("on_text");
    tick();
    EXPECT_EQ(value("#text_done"), 1.0f);

    // The curve from a function's properties; the plain form keeps the content busy.
    call("eased");
    auto* easing = first<VyEffectEasing>(host);
    ASSERT_NE(easing, nullptr);
    EXPECT_EQ(easing->curve, 99);
    // The property a1 lands at index 1 of the coefficients.
    EXPECT_EQ(easing->coefficients[1], 1.0f);
    // The 20 points asked for are held to 9.
    EXPECT_EQ(easing->pointCount, 9);
    EXPECT_TRUE(easing->blocking);
    EXPECT_EQ(easing->duration, 10u);
    tick();
    // A blocking effect raises the content's activity count while it steps.
    EXPECT_GT(harness.content()->activityCount, 0);
    // Together with the tick above this makes 11: ten for the easing and one more for it to leave
    // the list, so that first finds the next easing below.
    tick(10);
    EXPECT_FLOAT_EQ(value("#w"), 1.0f);

    call("eased_fx");
    easing = first<VyEffectEasing>(host);
    ASSERT_NE(easing, nullptr);
    EXPECT_EQ(easing->curve, 7);
    EXPECT_FALSE(easing->blocking);
    EXPECT_EQ(easing->target, 3.0f);
    // The blocking easing may have left a count behind. It is cleared so that anything above 0
    // after the tick could only come from this one.
    harness.content()->activityCount = 0;
    tick();
    EXPECT_EQ(harness.content()->activityCount, 0);
}

TEST_F(EffectCommands, DriversOfAnotherScenesVariableKnowThatScene) {
    place("host", 0, 0);
    VyScene* other = harness.addScene("harbour_office");
    harness.load("fun go {\n effect_tick harbour_office::#lamp_level 1 0.5\n effect_tick #here 1 0.5\n}\n");
    // Both variables get a number before the call, since a driver whose variable holds text ends
    // at once.
    other->scriptContext->findOrCreateVariable("#lamp_level")->value->setNumber(0.0f);
    harness.context()->findOrCreateVariable("#here")->value->setNumber(0.0f);
    call("go");
    // Both drivers are on the first element of the scene whose script ran, even the one whose
    // variable lives in the other scene. The scene of the variable is kept in the effect instead.
    std::vector<VyEffect*> driven = live(harness.scene()->elements[0]);
    ASSERT_EQ(driven.size(), 2u);
    EXPECT_EQ(static_cast<VyEffectTick*>(driven[0])->valueScene, other);
    EXPECT_EQ(static_cast<VyEffectTick*>(driven[1])->valueScene, harness.scene());
}

TEST_F(EffectCommands, WobblesAndShineAreAppendedWithoutCallbacks) {
    struct WobbleRow {
        const char* parameters;
        float step, range;
    };
    // A step of 0 selects the defaults for both settings: "0 12" gives 0.2 and 7, so the written
    // range of 12 is dropped as well. With a step other than 0 the written range counts.
    for (const WobbleRow& row : {WobbleRow{"0 12", 0.2f, 7.0f}, WobbleRow{"0.5", 0.5f, 7.0f},
                                 WobbleRow{"0.3 4", 0.3f, 4.0f}, WobbleRow{"", 0.2f, 7.0f}}) {
        ScriptHarness local;
        ESceneElement* e = local.addElement("e");
        // #effect_id is set to -1 first, to show below that a wobble does not write its id there.
        local.load(std::string("fun go {\n set #effect_id -1\n effect_wobble $e ") + row.parameters + "\n}\n");
        local.context()->findOrCreateFunction(local.intern("go"))->call(false, nullptr);
        ASSERT_EQ(e->effects.count(), 1) << row.parameters;
        auto* wobble = dynamic_cast<VyEffectWobble*>(e->effects[0]);
        ASSERT_NE(wobble, nullptr);
        EXPECT_FLOAT_EQ(wobble->stepSize, row.step) << row.parameters;
        EXPECT_FLOAT_EQ(wobble->range, row.range) << row.parameters;
        EXPECT_EQ(local.variable("#effect_id")->payload.number, -1.0f);
    }

    ESceneElement* flag = place("flag", 0, 0);
    flag->sxValue.setNumber(1.5f);
    harness.load("fun once {\n effect_wobble_once $flag 0.3 \"x\" 20 1 0 0\n}\n");
    call("once");
    call("once");
    // Calling it twice leaves a single wobble on the element.
    ASSERT_EQ(live(flag).size(), 1u);
    auto* once = first<VyEffectWobbleOnce>(flag);
    ASSERT_NE(once, nullptr);
    EXPECT_EQ(once->amplitudeX, 0.3f);
    EXPECT_EQ(once->amplitudeY, -0.2f);  // not a number: the default
    EXPECT_EQ(once->phaseStep, 20.0f);
    // A written 0 is used as it stands here, unlike the step of the endless wobble, where 0
    // selects the default.
    EXPECT_EQ(once->decay, 0.0f);
    EXPECT_EQ(once->smoothing, 0.0f);
    EXPECT_EQ(once->baseScaleX, 1.5f);  // not given: the element's own
    EXPECT_TRUE(VyEffectWobbleOnce::isWobbling(flag));
}

TEST_F(EffectCommands, ShineSettingsAndSpeedZeroOnlyStops) {
    ESceneElement* lamp = place("lamp", 0, 0);
    // The shine changes the picture's blend mode, which is checked at the end.
    givePicture(lamp);
    harness.load(
        "fun on {\n effect_shine $lamp\n}\n"
        "fun once {\n effect_shine $lamp 0 1 0 0.4\n}\n"
        "fun off {\n effect_shine $lamp 1 0\n}\n");
    call("on");
    auto* shine = first<VyEffectShine>(lamp);
    ASSERT_NE(shine, nullptr);
    // With nothing but the element given, the shine is persistent and these are its default speed
    // and amplitudes.
    EXPECT_TRUE(shine->persistent);
    EXPECT_EQ(shine->speed, 0.25f);
    EXPECT_EQ(shine->alphaAmplitude, 0.5f);
    EXPECT_EQ(shine->sizeAmplitude, 0.0f);
    // A second shine replaces the first; its alpha amplitude 0 becomes 0.5 and drops the pulse.
    call("once");
    ASSERT_EQ(live(lamp).size(), 1u);
    shine = first<VyEffectShine>(lamp);
    EXPECT_FALSE(shine->persistent);
    // Here the alpha amplitude was written as 0 and the size amplitude as 0.4, yet the shine ends
    // up with 0.5 and 0.
    EXPECT_EQ(shine->speed, 1.0f);
    EXPECT_EQ(shine->alphaAmplitude, 0.5f);
    EXPECT_EQ(shine->sizeAmplitude, 0.0f);
    call("off");
    // The shine is only marked as removed at this point; the walk in the next tick deletes it.
    EXPECT_TRUE(live(lamp).empty());
    tick();
    EXPECT_TRUE(lamp->effects.isEmpty());
    // Once the shine is gone, the picture has its plain blend mode again and the element its full
    // alpha.
    EXPECT_EQ(lamp->picture->blendMode, 0);
    EXPECT_EQ(lamp->aValue.payload.number, 1.0f);
}

TEST_F(EffectCommands, FinishAndRemoveFindTheirEffectById) {
    ESceneElement* boat = place("boat", 0, 0);
    ESceneElement* buoy = place("buoy", 0, 0);
    // The two ids are saved in variables of their own, because the second move overwrites
    // #effect_id. The function named unknown tries an id that no effect has, a negative one and a
    // text.
    harness.load(
        "fun go {\n effect_move $boat 10 0 0 1 {\n  add #boat_done 1\n }\n set #boat_id #effect_id\n"
        " effect_move $buoy 10 0 0 1 {\n  add #buoy_done 1\n }\n set #buoy_id #effect_id\n}\n"
        "fun finish_boat {\n effect_finish #boat_id\n}\n"
        "fun remove_buoy {\n effect_remove #buoy_id\n}\n"
        "fun unknown {\n effect_remove 4000000000\n effect_finish -3\n effect_remove \"x\"\n}\n"
        "fun all_on_boat {\n effect_finish_on_element $boat\n}\n");
    call("go");
    call("unknown");
    // None of the three unknown ids may touch a running effect or stop the script.
    EXPECT_EQ(live(boat).size(), 1u);
    EXPECT_EQ(live(buoy).size(), 1u);
    // Finishing lets the block run early, while removing drops the effect and its block. The two
    // moves are otherwise alike.
    call("finish_boat");
    call("remove_buoy");
    // Removed, not deleted: the walk deletes it without its finish block.
    EXPECT_EQ(buoy->effects.count(), 1);
    EXPECT_TRUE(live(buoy).empty());
    tick(3);
    EXPECT_EQ(value("#boat_done"), 1.0f);
    EXPECT_FALSE(hasValue("#buoy_done"));
    EXPECT_TRUE(buoy->effects.isEmpty());
    // A removed id finds nothing later.
    call("remove_buoy");

    call("go");
    call("all_on_boat");
    tick();
    // The count reaches 2 because the block of the second move ran as well: ending all effects of
    // an element finishes them rather than removing them.
    EXPECT_EQ(value("#boat_done"), 2.0f);
}

TEST_F(EffectCommands, RemovingFromInsideTheWalkIsSafe) {
    // The step function removes its own effect while the list is walked; the finish block of
    // another effect removes a later effect and restarts the shine of the element.
    ESceneElement* lamp = place("lamp", 0, 0);
    givePicture(lamp);
    // Four effects of different kinds share one list in the order shine, move, rotate, hover. The
    // block of the rotation therefore removes an effect behind itself and replaces one in front of
    // itself.
    harness.load(
        "fun self_remove %e %id {\n add #steps 1\n effect_remove %id\n}\n"
        "fun go {\n effect_shine $lamp\n"
        " effect_move $lamp 5 5 0 0.5 &self_remove {\n  add #never 1\n }\n"
        " effect_rotate $lamp 10 0.01 {\n  effect_remove #later\n  effect_shine $lamp 1 0.5\n  add #rotated 1\n }\n"
        " effect_hoverin_fx $lamp 1 1 {\n  add #never 1\n }\n set #later #effect_id\n}\n");
    call("go");
    ASSERT_EQ(live(lamp).size(), 4u);
    // The move removes itself on its first step. The rotation lasts 0.01 seconds, which is one
    // tick, so its block has run by the second.
    tick(3);
    // Exactly one step: a removed effect is not stepped again on the following ticks.
    EXPECT_EQ(value("#steps"), 1.0f);
    EXPECT_EQ(value("#rotated"), 1.0f);
    EXPECT_FALSE(hasValue("#never"));
    std::vector<VyEffect*> left = live(lamp);
    // Only the shine made by the rotation's block is left; the speed of 0.5 tells it from the
    // first one, which had the default.
    ASSERT_EQ(left.size(), 1u);
    auto* shine = dynamic_cast<VyEffectShine*>(left[0]);
    ASSERT_NE(shine, nullptr);
    EXPECT_EQ(shine->speed, 0.5f);
    // The new shine keeps its look: the old one's undoing came before it was made.
    EXPECT_EQ(lamp->picture->blendMode, 2);
    tick(2);
    // The raw count now agrees with the live one, so the removed effects have really been deleted
    // and not just hidden.
    EXPECT_EQ(lamp->effects.count(), 1);
}

TEST_F(EffectCommands, GradientScalesItsColours) {
    ESceneElement* sky = place("sky", 0, 0);
    harness.load(
        "fun plain {\n effect_gradient $sky\n}\nfun dusk {\n effect_gradient $sky 255 0 51 0.5 0 0 255 1 {\n  add #g "
        "1\n }\n}\n");
    call("plain");
    auto* gradient = first<VyEffectGradient>(sky);
    ASSERT_NE(gradient, nullptr);
    // Without parameters, each corner is opaque white.
    for (int corner = 0; corner < 4; corner++) {
        for (int channel = 0; channel < 4; channel++)
            EXPECT_NEAR(gradient->colours[corner][channel], 1.0f, 1e-6f);
    }
    EXPECT_EQ(gradient->duration, EFFECT_ENDLESS);
    // The gradient does not mark its element as touched.
    EXPECT_FALSE(sky->savedState);
    call("dusk");
    gradient = dynamic_cast<VyEffectGradient*>(live(sky).back());
    ASSERT_NE(gradient, nullptr);
    // The colour channels are written from 0 to 255 and divided, so 51 becomes 51 / 255 = 0.2.
    // Alpha is already written from 0 to 1 and is taken as it is.
    const float top[4] = {1.0f, 0.0f, 0.2f, 0.5f};
    const float bottom[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int channel = 0; channel < 4; channel++) {
        // Corners 0 and 1 take the first colour, corners 2 and 3 the second.
        EXPECT_NEAR(gradient->colours[0][channel], top[channel], 1e-6f);
        EXPECT_NEAR(gradient->colours[1][channel], top[channel], 1e-6f);
        EXPECT_NEAR(gradient->colours[2][channel], bottom[channel], 1e-6f);
        EXPECT_NEAR(gradient->colours[3][channel], bottom[channel], 1e-6f);
    }
    // The new gradient ended the first one.
    EXPECT_TRUE(live(sky).front()->finished);
}

TEST_F(EffectCommands, HoverTargetsAndGhostCopies) {
    ESceneElement* sign = place("sign", 0, 0);
    ESceneElement* ghostly = place("ghostly", 0, 0);
    ESceneElement* bare = place("bare", 0, 0);
    givePicture(ghostly);
    // The member without a picture comes first, so its error must not keep the next member from
    // getting its ghost.
    group("mixed", {bare, ghostly});
    harness.load(
        "fun half {\n effect_hoverin $sign 0.1 0.5\n}\n"
        "fun full {\n effect_hoverin_fx $sign 0.1 1.0\n}\n"
        "fun out {\n effect_hoverout $sign 0.1 0.7\n}\n"
        "fun ghosts {\n effect_ghostout_fx $$mixed 0.5 {\n  add #ghost_done 1\n }\n}\n");
    struct Row {
        const char* function;
        float target;
        bool blocking;
    };
    // The plain commands block and the _fx ones do not. The hover out goes to 0 even though the
    // script wrote 0.7.
    for (const Row& row : {Row{"half", 0.5f, true}, Row{"full", 1.0f, false}, Row{"out", 0.0f, true}}) {
        // 0.25 differs from each of the targets, so no hover starts where it should end.
        sign->highlightValue.setNumber(0.25f);
        call(row.function);
        auto* hover = dynamic_cast<VyEffectHover*>(live(sign).back());
        ASSERT_NE(hover, nullptr) << row.function;
        EXPECT_EQ(hover->target, row.target) << row.function;
        EXPECT_EQ(hover->blocking, row.blocking) << row.function;
        EXPECT_EQ(hover->duration, 10u) << row.function;
    }

    call("ghosts");
    EXPECT_TRUE(messagesHave(
        "Error: ERROR: effect_ghostout it is not created, make sure that element or elements having an image"));
    EXPECT_TRUE(live(bare).empty());
    auto* ghost = first<VyEffectGhost>(ghostly);
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->mode, GHOST_OUT);
    EXPECT_FALSE(ghost->blocking);
    EXPECT_EQ(ghost->duration, 50u);
    // 50 ticks for the ghost, one for its block and one to spare.
    tick(52);
    EXPECT_EQ(value("#ghost_done"), 1.0f);
}

// A video has no picture to copy: the ghost fades the element instead.
TEST_F(EffectCommands, GhostsOfAVideoFadeIt) {
    ESceneElement* screen = place("screen", 0, 0);
    VyResourceManager manager;
    screen->video = manager.getVideo("data/movies/flicker.ogv");
    harness.load("fun ghosts {\n effect_ghostout $screen 0.5\n}\n");
    call("ghosts");
    EXPECT_FALSE(messagesHave("it is not created"));
    EXPECT_TRUE(live(screen).empty());
    // 0.5 seconds again makes 50 ticks, held in the element's own fade instead of in an effect.
    EXPECT_EQ(screen->fadeTotal, 50);
    EXPECT_TRUE(screen->fadeIn);
    EXPECT_TRUE(screen->visible);
    // A fade longer than an int of ticks holds at the longest one instead of turning negative
    // and ending at once.
    harness.load("fun endless {\n effect_ghostin $screen 30000000\n}\n");
    call("endless");
    // 30000000 seconds would be 3000000000 ticks, more than the 2147483647 a 32-bit signed integer
    // holds.
    EXPECT_EQ(screen->fadeTotal, std::numeric_limits<std::int32_t>::max());
    // The manager is a local and goes at the end of this test, before TearDown, so the element
    // must let go of the video here.
    screen->video = nullptr;
}

TEST_F(EffectCommands, WrongParametersReportOrDoNothing) {
    struct Row {
        const char* statement;
        const char* message;  // null: nothing reported
    };
    // Each statement gives a number, text, an unset variable or an unknown group where an element,
    // variable or function belongs. Some commands report this and others stay silent; both
    // outcomes are fixed here for each command.
    const Row rows[] = {
        {"look_at 5 1 1", "Error: ERROR: Make sure you entered the correct parameters"},
        {"effect_hoverin 5 1", "Error: ERROR: First parameter is not element"},
        {"effect_hoverout_fx $$nothing 1", "Error: ERROR: First parameter is not element"},
        {"effect_ghostin \"lamp\" 1", "Error: ERROR: First parameter is not element or group"},
        {"effect_ease 5 1 1 1", "Error: effect_ease wrong parameters!"},
        {"effect_ease_fx \"v\" 1 1 1", "Error: effect_ease_fx wrong parameters!"},
        {"effect_move 5 1 1 0 1", nullptr},
        {"effect_rotate #nothing 1 1", nullptr},
        {"effect_tick 5 1 1", nullptr},
        {"effect_stretch $a $a $a", nullptr},
        {"effect_wobble 3", nullptr},
        {"effect_shine 3", nullptr},
        {"effect_gradient 3", nullptr},
        {"effect_finish_on_element 3", nullptr},
    };
    for (const Row& row : rows) {
        ScriptHarness local;
        ESceneElement* a = local.addElement("a");
        local.load(std::string("fun go {\n ") + row.statement + "\n}\n");
        // Drops whatever loading the script reported, so that only messages from the command
        // itself are compared.
        local.clearMessages();
        local.context()->findOrCreateFunction(local.intern("go"))->call(false, nullptr);
        if (row.message)
            EXPECT_NE(local.messageText().find(row.message), std::string::npos)
                << row.statement << ": " << local.messageText();
        else
            EXPECT_EQ(local.messageText(), "") << row.statement;
        // Whether reported or not, the only element of the scene gets no effect.
        EXPECT_TRUE(a->effects.isEmpty()) << row.statement;
    }
}

TEST_F(EffectCommands, DriversNeedAnElementInTheScene) {
    harness.load("init {\n set #v 0\n}\nfun go {\n effect_tick #v 10 0.1\n effect_ease_fx #v 1 10 0.1\n}\n");
    call("go");
    EXPECT_EQ(harness.messageText(), "");
    // The drivers would last 10 ticks, so 20 would show one that ran after all. The harness is
    // ticked directly, as there are no elements to walk.
    harness.tick(20);
    EXPECT_EQ(value("#v"), 0.0f);
}

TEST_F(EffectCommands, PictureTakingEffectsNeedAPictureOnTheDeviceAndReadTheirSettings) {
    VyTexture texture;
    fixtures::RecordingGraphic graphic;
    // The texture only borrows this graphic. Both are locals, so the effects that use them are
    // deleted and the link is cut before the test returns.
    texture.picture = &graphic;
    texture.width = 40;
    texture.height = 20;
    ESceneElement* seaweed = place("seaweed", 0, 0);
    ESceneElement* kelp = place("kelp", 50, 0);
    ESceneElement* crate = place("crate", 100, 0);
    ESceneElement* hidden = place("hidden", 100, 0);
    ESceneElement* bottle = place("bottle", 100, 0);
    for (ESceneElement* e : {seaweed, kelp, crate, hidden, bottle}) {
        givePicture(e);
        // The cast holds because givePicture has just made a picture of exactly this type.
        static_cast<VySceneImage*>(e->picture)->texture = &texture;
    }
    hidden->visible = false;
    group("weeds", {seaweed, kelp});
    harness.load(
        "fun boom {\n}\n"
        "fun go {\n effect_sand $$weeds 0.5 4.7 0\n effect_blackhole $bottle 10 20 0.3\n"
        " effect_explode $crate &boom 2\n effect_explode $hidden &boom 2\n}\n");
    VyScriptFunction* boom = harness.context()->findOrCreateFunction(harness.intern("boom"));
    // The properties are set after loading and before the call, because the explosion reads them
    // from the function when it is made.
    boom->properties.findOrAdd(harness.intern("parts"), true)->value.setNumber(2);
    boom->properties.findOrAdd(harness.intern("delay_gravity"), true)->value.setNumber(0.5f);
    call("go");
    for (ESceneElement* weed : {seaweed, kelp}) {
        auto* sand = first<VyEffectSand>(weed);
        ASSERT_NE(sand, nullptr);
        // The same 0.5 that makes a rotation last 50 ticks gives the sand 100.
        EXPECT_EQ(sand->duration, 100u);
        EXPECT_EQ(sand->columns, 4);  // the column count is cut, not rounded
        // The row count was written as 0 and is raised to 1, so the grid is never without cells.
        EXPECT_EQ(sand->rows, 1);
    }
    auto* hole = first<VyEffectBlackHole>(bottle);
    ASSERT_NE(hole, nullptr);
    EXPECT_EQ(hole->duration, 30u);
    EXPECT_FLOAT_EQ(hole->centreX, 10.0f);
    auto* explode = first<VyEffectExplode>(crate);
    ASSERT_NE(explode, nullptr);
    // Two parts each way make 2 * 2 = 4 pieces.
    EXPECT_EQ(explode->pieces.size(), 4u);
    // The delay is written in seconds and kept in ticks: 0.5 becomes 50. The speed below was not
    // set and has its default.
    EXPECT_FLOAT_EQ(explode->settings.delayGravity, 50.0f);
    EXPECT_FLOAT_EQ(explode->settings.speedMax, 4.0f);
    // An invisible element does not burst.
    EXPECT_TRUE(live(hidden).empty());
    // The effects go while the texture and the graphic are still alive; in TearDown both would
    // already be destroyed.
    for (ESceneElement* e : {seaweed, kelp, crate, hidden, bottle})
        e->deleteEffects();
    texture.picture = nullptr;
}

// Script numbers that commands read as integers to size or index something, at the ends a
// script reaches: 1e30, -1e30, infinity and NaN. No conversion leaves the integer range (the
// sanitizers halt on one), and what they size or index stays within its bounds.
TEST_F(EffectCommands, NumbersBeyondEveryIntegerSizeAndIndexWithinBounds) {
    // Written out in digits, this is far beyond a 64-bit integer but still a finite float.
    // Multiplied by itself it overflows to infinity, and infinity minus infinity gives NaN, so the
    // script makes the other values itself.
    const std::string big = "1000000000000000000000000000000";
    const char* const values[] = {"#big", "#small", "#inf", "#nan"};
    VyTexture texture;
    fixtures::RecordingGraphic graphic;
    texture.picture = &graphic;
    texture.width = 40;
    texture.height = 20;
    ESceneElement* sand = place("sand", 0, 0);
    ESceneElement* rope = place("rope", 50, 0);
    for (ESceneElement* e : {sand, rope}) {
        givePicture(e);
        static_cast<VySceneImage*>(e->picture)->texture = &texture;
    }
    VyInventoryBar bar(harness.content());
    // The content only points at this local bar, so the pointer is taken back at the end of the
    // test.
    harness.content()->inventoryBar = &bar;
    harness.content()->rootScene = harness.scene();
    harness.content()->mainScene = harness.scene();
    std::string script =
        "init {\n set #big " + big + "\n set #small -" + big + "\n math #inf #big * #big\n math #nan #inf - #inf\n}\n";
    for (const char* v : values) {
        // Drops the leading "#", so "#big" yields functions such as scroll_big and sand_big, one
        // per command and value.
        const std::string name = std::string(v).substr(1);
        script += "fun scroll_" + name + " {\n call scroll_inventory " + v + "\n}\n";
        script += "fun sand_" + name + " {\n effect_sand $sand 1 " + v + " " + v + "\n}\n";
        script += "fun ease_" + name + " {\n effect_ease_fx #w " + v + " 1 0.1\n}\n";
        script += "fun rope_" + name + " {\n effect_rope $rope " + v + " " + v + "\n}\n";
        script +=
            "fun boom_" + name + " {\n}\nfun explode_" + name + " {\n effect_explode $sand &boom_" + name + " 1\n}\n";
        script += "fun index_" + name + " {\n set #list[" + v + "] 1\n set #read #list[" + v + "]\n}\n";
    }
    harness.load(script);
    harness.content()->bindScriptGlobals();
    for (const char* v : values) {
        const std::string name = std::string(v).substr(1);
        VyScriptFunction* boom = harness.context()->findOrCreateFunction(harness.intern(("boom_" + name).c_str()));
        // The part count is copied from the script variable, whose value exists by now because
        // loading has run init.
        boom->properties.findOrAdd(harness.intern("parts"), true)->value = *harness.variable(v);
    }
    // Checks the setup itself: if the script arithmetic gave ordinary numbers, the passes below
    // would prove nothing about these edge cases.
    ASSERT_TRUE(std::isinf(value("#inf")));
    ASSERT_TRUE(std::isnan(value("#nan")));
    for (const char* v : values) {
        const std::string name = std::string(v).substr(1);
        // Adds the name of the value to each failure message of this pass, since the checks are
        // the same for all four.
        SCOPED_TRACE(v);
        call(("scroll_" + name).c_str());
        EXPECT_GE(bar.firstVisibleSlot, -1000000);
        EXPECT_LE(bar.firstVisibleSlot, 1000000);
        // Runs the bar's own arithmetic on the extreme slot, which reading the field alone would
        // not do.
        bar.scroll();
        bar.updateArrows();
        call(("sand_" + name).c_str());
        auto* pieces = first<VyEffectSand>(sand);
        ASSERT_NE(pieces, nullptr);
        // The factor is widened first, so the product is computed as a size_t.
        EXPECT_LE(pieces->cells.size(), std::size_t(SAND_GRID_LIMIT) * SAND_GRID_LIMIT);
        call(("explode_" + name).c_str());
        // The test does not insist that an explosion is made for these part counts; if there is
        // one, its pieces must stay within the limit.
        if (auto* explode = first<VyEffectExplode>(sand)) {
            EXPECT_LE(explode->pieces.size(), std::size_t(EXPLODE_PARTS_LIMIT * EXPLODE_PARTS_LIMIT));
        }
        call(("ease_" + name).c_str());
        call(("rope_" + name).c_str());
        // (A rope of the most links takes long to step: it is made, not stepped.)
        rope->deleteEffects();
        call(("index_" + name).c_str());
        tick(3);
        // Empties the list before the next value, so that first finds the effect made in that pass
        // and not one left from this pass.
        sand->deleteEffects();
        rope->deleteEffects();
    }
    // The bar is about to be destroyed and the content outlives it, so the pointers set at the
    // start are cleared here.
    harness.content()->inventoryBar = nullptr;
    harness.content()->rootScene = nullptr;
    harness.content()->mainScene = nullptr;
}
