// The tick protocol of element effects as the scene tick runs it: when step and finish
// callbacks run, ids, cancellation of a running effect of the same kind, effects added,
// removed and deleted while an element's list is walked, the element copies effects put into
// the scene, and effects that drive another scene's values when that scene unloads.
#include <gtest/gtest.h>

#include <algorithm>

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/SceneObjects/EffectTestSupport.h"

namespace {

using EffectProtocol = EffectTest;

// A kind number of its own for each plain effect, so that none cancels another.
std::int32_t ownKind() {
    static std::int32_t next = 1000;
    return next++;
}

// A plain effect of a duration with native callbacks, attached to the element.
VyEffect* plain(ESceneElement* element, std::uint32_t duration, VyEffectCallback::NativeFunction step,
                VyEffectCallback::NativeFunction finish) {
    auto* effect = new VyEffect(element, ownKind());
    effect->duration = duration;
    effect->setStepNative(step);
    effect->setFinishNative(finish);
    return effect->attach(nullptr);
}

// One whose callbacks record their ticks.
VyEffect* recorded(ESceneElement* element, std::uint32_t duration) {
    return plain(element, duration, &EffectTest::onStep, &EffectTest::onFinish);
}

TEST_F(EffectProtocol, StepCallbacksRunUntilTheEndAndTheFinishCallbackOneTickLater) {
    struct Case {
        std::uint32_t duration;
        std::vector<std::uint32_t> steps;  // scene ticks, counted from the first tick after attach
        std::uint32_t finishTick;
    };
    const Case cases[] = {
        {0, {}, 2},
        {1, {}, 2},
        {2, {1}, 3},
        {5, {1, 2, 3, 4}, 6},
    };
    for (const Case& c : cases) {
        ESceneElement* element = add("e");
        const std::uint32_t base = sceneTick();
        VyEffect* effect = recorded(element, c.duration);
        const std::uint32_t id = effect->id;
        tick(c.duration + 3);
        std::vector<std::uint32_t> expectedSteps;
        for (std::uint32_t t : c.steps)
            expectedSteps.push_back(base + t);
        EXPECT_EQ(ticksOf("step", id), expectedSteps) << "duration " << c.duration;
        EXPECT_EQ(ticksOf("finish", id), std::vector<std::uint32_t>{base + c.finishTick}) << "duration " << c.duration;
        EXPECT_TRUE(element->effects.isEmpty());
    }
}

TEST_F(EffectProtocol, IdsGrowByOneAndAreNeverReused) {
    ESceneElement* element = add("e");
    const std::uint32_t first = VyEffect::nextId();
    VyEffect* a = recorded(element, 1);
    VyEffect* b = recorded(element, 1);
    EXPECT_EQ(a->id, first);
    EXPECT_EQ(b->id, first + 1);
    EXPECT_EQ(VyEffect::nextId(), first + 2);
    // The script sees the id of the effect last attached.
    EXPECT_EQ(numberOf(*harness.variable("#effect_id")), static_cast<float>(b->id));
    tick(3);
    EXPECT_EQ(recorded(element, 1)->id, first + 2);
}

TEST_F(EffectProtocol, ASecondMoveCancelsTheFirstWhoseFinishCallbackStillRuns) {
    ESceneElement* element = add("e", 0.0f, 0.0f);
    auto* first = new VyEffectMove(element, 100.0f, 0.0f, 0.0f, 0.10f);
    first->setFinishNative(&EffectTest::onFinish);
    first->attach(nullptr);
    const std::uint32_t firstId = first->id;
    tick(5);  // halfway: x = 50
    EXPECT_FLOAT_EQ(numberOf(element->xValue), 50.0f);
    auto* second = new VyEffectMove(element, 50.0f, 100.0f, 0.0f, 0.10f);
    second->attach(nullptr);
    EXPECT_TRUE(first->finished);
    const std::uint32_t attachedAt = sceneTick();
    tick(1);
    EXPECT_EQ(ticksOf("finish", firstId), std::vector<std::uint32_t>{attachedAt + 1});
    // The second continues from where the first left the element.
    EXPECT_FLOAT_EQ(numberOf(element->xValue), 50.0f);
    EXPECT_FLOAT_EQ(numberOf(element->yValue), 10.0f);
    tick(10);
    EXPECT_FLOAT_EQ(numberOf(element->yValue), 100.0f);
}

TEST_F(EffectProtocol, CancellationByKindAndByDrivenValue) {
    ESceneElement* element = add("e");
    ESceneElement* other = add("other");
    // Rotate and rotate-to share their kind.
    auto* rotate = new VyEffectRotate(element, 90.0f, 1.0f);
    rotate->attach(nullptr);
    (new VyEffectRotateTo(element, 45.0f, false, 1.0f))->attach(nullptr);
    EXPECT_TRUE(rotate->finished);
    // A move on another element is not cancelled by one on this element.
    auto* moveOther = new VyEffectMove(other, 10.0f, 0.0f, 0.0f, 1.0f);
    moveOther->attach(nullptr);
    (new VyEffectMove(element, 10.0f, 0.0f, 0.0f, 1.0f))->attach(nullptr);
    EXPECT_FALSE(moveOther->finished);
    // Tick effects cancel by the value they drive (among the effects of their carrier).
    EValue* shared = harness.context()->findOrCreateVariable("#shared")->value;
    EValue* own = harness.context()->findOrCreateVariable("#own")->value;
    shared->setNumber(0.0f);
    own->setNumber(0.0f);
    auto* onShared = new VyEffectTick(element, shared, harness.scene(), 1.0f, 1.0f);
    auto* onOwn = new VyEffectTick(element, own, harness.scene(), 1.0f, 1.0f);
    onShared->attach(nullptr);
    onOwn->attach(nullptr);
    (new VyEffectTick(element, shared, harness.scene(), 5.0f, 1.0f))->attach(nullptr);
    EXPECT_TRUE(onShared->finished);
    EXPECT_FALSE(onOwn->finished);
    // Hover effects cancel by the highlight they drive.
    auto* hover = new VyEffectHover(other, true, false, 1.0f, 1.0f);
    hover->attach(nullptr);
    (new VyEffectHover(other, false, false, 0.0f, 1.0f))->attach(nullptr);
    EXPECT_FALSE(hover->finished);  // the second found the highlight at its target: no value
    other->highlightValue.setNumber(0.5f);
    (new VyEffectHover(other, false, false, 0.0f, 1.0f))->attach(nullptr);
    EXPECT_TRUE(hover->finished);
}

TEST_F(EffectProtocol, ScriptFunctionCallbacksGetTheElementAndTheId) {
    harness.load(
        "fun on_step %e %id {\n set #step_id %id\n set #step_element %e\n}\n"
        "fun on_done %e {\n set #done_element %e\n}\n");
    VyScriptFunction* onStep = harness.context()->findOrCreateFunction(harness.intern("on_step"));
    VyScriptFunction* onDone = harness.context()->findOrCreateFunction(harness.intern("on_done"));
    ASSERT_NE(onStep->definition, nullptr);
    ESceneElement* element = add("e");
    auto* effect = new VyEffect(element, ownKind());
    effect->duration = 2;
    effect->setStepFunction(onStep);
    effect->setFinishFunction(onDone);
    const std::uint32_t id = effect->attach(harness.context())->id;
    EXPECT_EQ(harness.variable("#effect_element")->payload.pointer, element);
    tick(1);
    EXPECT_EQ(numberOf(*harness.variable("#step_id")), static_cast<float>(id));
    EXPECT_EQ(harness.variable("#step_element")->type, vtElement);
    EXPECT_EQ(harness.variable("#step_element")->payload.pointer, element);
    tick(2);
    EXPECT_EQ(harness.variable("#done_element")->payload.pointer, element);
    // The formals are put back after each call.
    VyScriptVariable* formal = static_cast<VyScriptVariable*>(onStep->definition->parameters[2].payload.pointer);
    EXPECT_NE(formal->value->type, vtNumber);
}

// ---- The walk ------------------------------------------------------------------------------

struct WalkHooks {
    static inline VyEffect* toRemove = nullptr;
    static inline ESceneElement* toClear = nullptr;
    static inline VyEffect* appended = nullptr;
    static void removeTarget(VyEffect*) {
        if (toRemove)
            toRemove->remove();
    }
    static void removeSelf(VyEffect* effect) { effect->remove(); }
    static void clearList(VyEffect*) {
        if (toClear)
            toClear->releaseResources();
    }
    static void appendMove(VyEffect* effect) {
        appended = (new VyEffectMove(effect->element, 30.0f, 0.0f, 0.0f, 0.5f))->attach(nullptr);
    }
};

TEST_F(EffectProtocol, RemovingFromCallbacksDuringTheWalkIsSafe) {
    ESceneElement* element = add("e");
    // An effect that removes itself from its own step callback: no finish callback, gone on
    // the next walk.
    VyEffect* self = plain(element, 10, &WalkHooks::removeSelf, &EffectTest::onFinish);
    const std::uint32_t selfId = self->id;
    // A finish callback that removes a later effect of the same list.
    plain(element, 1, nullptr, &WalkHooks::removeTarget);
    VyEffect* victim = recorded(element, 10);
    const std::uint32_t victimId = victim->id;
    WalkHooks::toRemove = victim;
    tick(1);
    EXPECT_TRUE(self->removed);
    tick(1);  // remover finishes here and removes the victim
    WalkHooks::toRemove = nullptr;
    tick(1);
    EXPECT_TRUE(element->effects.isEmpty());
    EXPECT_TRUE(ticksOf("finish", selfId).empty());
    EXPECT_TRUE(ticksOf("finish", victimId).empty());
    EXPECT_EQ(ticksOf("step", victimId).size(), 1u);
    // An id no effect has finds nothing.
    EXPECT_EQ(VyEffect::findById(harness.scene(), 0xFFFFFFF0u), nullptr);
}

TEST_F(EffectProtocol, ReleasingTheElementFromAFinishCallbackDeletesTheRestAfterTheWalk) {
    ESceneElement* element = add("e");
    plain(element, 1, nullptr, &WalkHooks::clearList);
    VyEffect* later = recorded(element, 10);
    const std::uint32_t laterId = later->id;
    WalkHooks::toClear = element;
    tick(2);
    WalkHooks::toClear = nullptr;
    EXPECT_TRUE(element->effects.isEmpty());
    EXPECT_TRUE(ticksOf("finish", laterId).empty());
}

TEST_F(EffectProtocol, AnEffectAddedByAFinishCallbackStepsInTheSameTick) {
    ESceneElement* element = add("e");
    plain(element, 1, nullptr, &WalkHooks::appendMove);
    tick(2);
    ASSERT_NE(WalkHooks::appended, nullptr);
    EXPECT_EQ(WalkHooks::appended->tickCount, 1u);
    EXPECT_FLOAT_EQ(numberOf(element->xValue), 30.0f / 50.0f);
    WalkHooks::appended = nullptr;
}

// ---- Durations -----------------------------------------------------------------------------

TEST_F(EffectProtocol, DurationsBelowOneTickRunOneTickInTheKindsThatDivideByThem) {
    ESceneElement* element = add("e");
    EValue* value = harness.context()->findOrCreateVariable("#v")->value;
    for (float seconds : {0.0f, 0.005f, -1.0f}) {
        value->setNumber(0.0f);
        VyEffect* driven = (new VyEffectTick(element, value, harness.scene(), 10.0f, seconds))->attach(nullptr);
        EXPECT_EQ(driven->duration, 1u) << seconds;
        value->setNumber(0.0f);
        tick(1);
        EXPECT_FLOAT_EQ(numberOf(*value), 10.0f) << seconds;
        tick(1);

        value->setNumber(2.0f);
        const EValue curve = [] {
            EValue v;
            v.setNumber(3.0f);
            return v;
        }();
        (new VyEffectEasing(element, &curve, value, harness.scene(), 4.0f, seconds, false))->attach(nullptr);
        tick(1);
        EXPECT_FLOAT_EQ(numberOf(*value), 4.0f) << seconds;
        tick(1);

        element->highlightValue.setNumber(0.0f);
        (new VyEffectHover(element, true, false, 1.0f, seconds))->attach(nullptr);
        tick(1);
        EXPECT_FLOAT_EQ(numberOf(element->highlightValue), 1.0f) << seconds;
        tick(1);
        EXPECT_TRUE(element->effects.isEmpty());
    }
    EXPECT_EQ(VyEffect::ticksOf(0.019f), 1u);
    EXPECT_EQ(VyEffect::ticksOf(0.07f), 7u);
    EXPECT_EQ(VyEffect::ticksOf(0.04f), 4u);
    EXPECT_EQ(VyEffect::ticksOf(0.5f), 50u);
    EXPECT_EQ(VyEffect::ticksAtLeastOne(0.009f), 1u);
}

// ---- Copies and other scenes -----------------------------------------------------------------

TEST_F(EffectProtocol, CopiesLeaveTheSceneListsAfterTheWalkWithTheOrderKept) {
    ESceneElement* first = add("first", 10.0f, 10.0f);
    VySceneImage picture;
    first->picture = &picture;
    ESceneElement* middle = add("middle");
    VyEffectGhost* ghost = VyEffectGhost::create(first, GHOST_IN, false, 0.05f);
    ASSERT_NE(ghost, nullptr);
    ghost->attach(nullptr);
    VyScene* scene = harness.scene();
    ASSERT_EQ(scene->updateOrder.count(), 4);  // the two copies follow
    EXPECT_EQ(scene->elements.count(), 4);
    ESceneElement* later[3] = {add("a"), add("b"), add("c")};
    std::uint32_t laterIds[3];
    for (int i = 0; i < 3; i++)
        laterIds[i] = recorded(later[i], 10)->id;
    // The ghost is removed by an effect of the element updated after it, while the scene walks
    // its update order: the copies go only after the walk, and every element is updated.
    plain(middle, 2, nullptr, &WalkHooks::removeTarget);
    WalkHooks::toRemove = ghost;
    tick(3);
    WalkHooks::toRemove = nullptr;
    const std::vector<ESceneElement*> expected = {first, middle, later[0], later[1], later[2]};
    EXPECT_EQ(std::vector<ESceneElement*>(scene->updateOrder.begin(), scene->updateOrder.end()), expected);
    EXPECT_EQ(scene->elements.count(), 5);
    EXPECT_TRUE(scene->retiredCopies.isEmpty());
    for (std::uint32_t id : laterIds)
        EXPECT_EQ(ticksOf("step", id).size(), 3u);
    first->picture = nullptr;
}

TEST_F(EffectProtocol, EffectsDrivingAnUnloadedScenesValueEndWithoutTouchingIt) {
    ESceneElement* element = add("e");
    VyScene* other = harness.addScene("other");
    VyScriptVariable* variable = other->scriptContext->findOrCreateVariable("#far");
    variable->value->setNumber(0.0f);
    ASSERT_EQ(sceneOwningVariable(variable), other);
    auto* driver = new VyEffectTick(element, variable->value, sceneOwningVariable(variable), 100.0f, 1.0f);
    driver->setFinishNative(&EffectTest::onFinish);
    const std::uint32_t id = driver->attach(nullptr)->id;
    const EValue curve{};
    auto* easing = new VyEffectEasing(element, &curve, variable->value, other, 5.0f, 1.0f, true);
    easing->attach(nullptr);
    tick(2);
    EXPECT_NE(numberOf(*variable->value), 0.0f);
    other->unloadContent();
    EXPECT_TRUE(driver->finished);
    EXPECT_EQ(driver->drivenValue, nullptr);
    EXPECT_TRUE(easing->finished);
    EXPECT_EQ(easing->drivenValue, nullptr);
    const std::uint32_t unloadedAt = sceneTick();
    // ASan reports any write into the freed records here.
    tick(3);
    EXPECT_TRUE(element->effects.isEmpty());
    EXPECT_EQ(ticksOf("finish", id), std::vector<std::uint32_t>{unloadedAt + 1});
}

}  // namespace
