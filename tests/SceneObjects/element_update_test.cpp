#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/system/KSystem.h"
#include "source/core/engine/VyEngine.h"
#include "source/game/VyContent.h"
#include "source/save/VySaveStream.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/SceneObjects/ElementTestSupport.h"
#include "tests/support/LogText.h"

namespace {

using ElementTransform = ElementTest;

struct Placement {
    float x, y, angle;
};

// A parent at (100, 50), scale 2, with a child at (10, 20).
TEST_F(ElementTransform, ParentFlagsTurnsAndMirrors) {
    struct Case {
        const char* what;
        float parentAngle;
        bool flagsOn;
        bool parentYUp;
        Placement expected;
    };
    const Case cases[] = {
        // Relative flags on: y of the child points up from the parent.
        {"flags on", 0, true, false, {120, 10, 0}},
        // Flags off: the child's values are scene positions, scaled.
        {"flags off", 0, false, false, {20, 40, 5}},
        // A parent turned 90 degrees (counter-clockwise on screen) turns the offset with it.
        {"turned parent", 90, true, false, {60, 30, 90}},
        {"turned parent, flags off", 90, false, false, {90, 130, 5}},
        // Parent-y-up mirrors the offsets and angles.
        {"y up", 0, true, true, {120, 90, 0}},
        {"y up, turned", 90, true, true, {140, 30, 90}},
    };
    for (const Case& c : cases) {
        ESceneElement parent;
        ESceneElement child;
        parent.init(harness.scene(), "parent");
        child.init(harness.scene(), "child");
        parent.xValue.setNumber(100);
        parent.yValue.setNumber(50);
        parent.sxValue.setNumber(2);
        parent.syValue.setNumber(2);
        parent.angleValue.setNumber(c.parentAngle);
        parent.parentYUp = c.parentYUp;
        parent.zValue.setNumber(3);
        child.parent = &parent;
        child.xValue.setNumber(10);
        child.yValue.setNumber(20);
        child.zValue.setNumber(1);
        child.angleValue.setNumber(c.flagsOn ? 0 : 5);
        for (std::uint8_t& flag : child.placementFlags)
            flag = c.flagsOn ? 1 : 0;
        parent.updateTransform();
        child.updateTransform();
        EXPECT_NEAR(number(child, "abs_x"), c.expected.x, 1e-3) << c.what;
        EXPECT_NEAR(number(child, "abs_y"), c.expected.y, 1e-3) << c.what;
        EXPECT_NEAR(number(child, "abs_angle"), c.expected.angle, 1e-3) << c.what;
        EXPECT_EQ(child.getDepth(), c.flagsOn ? 4.0f : 1.0f) << c.what;
        EXPECT_EQ(child.transform.scaleX.payload.number, c.flagsOn ? 2.0f : 1.0f) << c.what;
    }
}

TEST_F(ElementTransform, SizeCentreForcedValuesAndFirstTick) {
    ESceneElement element;
    element.init(harness.scene(), "box.png");
    element.baseWidth = 40;
    element.baseHeight = 30;
    element.centroidX = 5;
    element.centroidY = -5;
    element.sxValue.setNumber(-1);  // flipped by scale
    element.forcedPosition = true;
    element.forcedX = 7;
    element.forcedY = 9;
    element.forcedRgb = true;
    element.forcedRed = 0.25f;
    harness.scene()->tickCount = 1;
    element.updateTransform();
    EXPECT_EQ(number(element, "x"), 7.0f);
    EXPECT_EQ(number(element, "r"), 0.25f);
    EXPECT_EQ(number(element, "a"), 1.0f);
    EXPECT_EQ(number(element, "w"), -40.0f);
    EXPECT_EQ(number(element, "h"), 30.0f);
    EXPECT_EQ(number(element, "cx"), 12.0f);
    EXPECT_EQ(number(element, "cy"), 4.0f);
    EXPECT_EQ(element.firstTickX, 7.0f);
    EXPECT_EQ(element.firstTickY, 9.0f);
    harness.scene()->tickCount = 2;
    element.forcedX = 70;
    element.updateTransform();
    EXPECT_EQ(element.firstTickX, 7.0f);
    harness.scene()->tickCount = 0;
}

// --- Frames ---

class ElementFrames : public ElementTest {
protected:
    VyScriptClosure* newClosure(bool nonBlocking = false) {
        auto* closure = new VyScriptClosure(harness.context(), harness.scene(), nullptr);
        closure->nonBlocking = nonBlocking;
        return closure;
    }
    // Where an element queues the closures it finished with: run in the next script pass.
    EArray<VyScriptClosure*>& waiting() { return harness.context()->delayedClosures; }
};

TEST_F(ElementFrames, AFreeRunningAnimationNeverStops) {
    ESceneElement element;
    element.init(harness.scene(), "torch.png");
    for (int i = 0; i < 500; i++)
        element.stepFrames();
    EXPECT_EQ(element.frameTime, 500.0f);
    EXPECT_FALSE(element.isAnimating);
    // "active" below 1 stands the clock still.
    element.activeValue.setNumber(0.4f);
    element.stepFrames();
    EXPECT_EQ(element.frameTime, 500.0f);
}

TEST_F(ElementFrames, AScriptedRangeStopsOnItsLastTickAndQueuesItsClosure) {
    ESceneElement element;
    element.init(harness.scene(), "door.png");
    VyScriptClosure* done = newClosure();
    // A script animation from 1 s to 3 s runs from -100 to -300.
    element.playFrames(-100, -300, 1.0f, false, done);
    EXPECT_TRUE(element.isAnimating);
    for (int i = 0; i < 199; i++) {
        element.stepFrames();
        element.tick();
    }
    EXPECT_EQ(element.frameTime, -299.0f);
    EXPECT_TRUE(element.isAnimating);
    EXPECT_EQ(waiting().count(), 0);
    // Each tick of the running animation counted busy.
    EXPECT_EQ(harness.content()->activityCount, 199);
    harness.content()->activityCount = 0;
    element.stepFrames();
    EXPECT_EQ(element.frameTime, -300.0f);
    EXPECT_FALSE(element.isAnimating);
    ASSERT_EQ(waiting().count(), 1);
    EXPECT_EQ(waiting()[0], done);
    EXPECT_EQ(element.framesDoneClosure, nullptr);
    // A blocking closure counts busy when it is queued.
    EXPECT_EQ(harness.content()->activityCount, 1);
    element.stepFrames();
    EXPECT_EQ(element.frameTime, -300.0f);
    EXPECT_EQ(waiting().count(), 1);
}

TEST_F(ElementFrames, AForwardRangeAndSpeedFloor) {
    ESceneElement element;
    element.init(harness.scene(), "door.png");
    element.playFrames(-300, -100, 0.0f, true, nullptr);
    EXPECT_EQ(element.frameSpeed, 0.01f);
    element.playFrames(-300, -100, 150.0f, true, newClosure(true));
    element.stepFrames();
    EXPECT_EQ(element.frameTime, -150.0f);
    element.stepFrames();
    EXPECT_EQ(element.frameTime, -100.0f);
    EXPECT_FALSE(element.isAnimating);
    EXPECT_EQ(waiting().count(), 1);
    // A non-blocking closure is not counted.
    EXPECT_EQ(harness.content()->activityCount, 0);
}

TEST_F(ElementFrames, FrameEventsFireModuloTheTrackLength) {
    ESceneElement element;
    element.init(harness.scene(), "wheel.png");
    element.trackLength = 50;
    VyScriptSignal* signal = harness.context()->findOrCreateSignal(harness.intern("half_turn"));
    auto* event = new EScriptEvent{25, signal};
    element.scriptEvents.append(event);
    for (int i = 0; i < 24; i++)
        element.stepFrames();
    EXPECT_FALSE(signal->fired);
    element.stepFrames();
    EXPECT_TRUE(signal->fired);
    signal->fired = false;
    for (int i = 0; i < 49; i++)
        element.stepFrames();
    EXPECT_FALSE(signal->fired);
    element.stepFrames();  // frame 75 is 25 of the second loop
    EXPECT_TRUE(signal->fired);
}

TEST_F(ElementFrames, AfterAnimateWaitsForALoopBoundary) {
    ESceneElement element;
    element.init(harness.scene(), "wheel.png");
    element.trackLength = 10;
    element.afterAnimate = true;
    element.afterAnimateClosure = newClosure();
    for (int i = 0; i < 9; i++)
        element.stepFrames();
    EXPECT_TRUE(element.afterAnimate);
    EXPECT_EQ(waiting().count(), 0);
    element.stepFrames();
    EXPECT_FALSE(element.afterAnimate);
    ASSERT_EQ(waiting().count(), 1);
}

TEST_F(ElementFrames, TickCountsOnlyBlockingAnimationsAndWaitsBusy) {
    struct Case {
        bool animating;
        bool asEffect;
        float active;
        bool afterAnimate;
        bool afterNonBlocking;
        int busy;
    };
    const Case cases[] = {
        {false, false, 1.0f, false, false, 0}, {true, false, 1.0f, false, false, 1},
        {true, true, 1.0f, false, false, 0},   // an effect's animation counts through its effect
        {true, false, 0.4f, false, false, 0},  // "active" rounds below 1: the clock stands
        {true, false, 0.5f, false, false, 1},  // rounds half away from zero
        {false, false, 1.0f, true, false, 1},  {false, false, 1.0f, true, true, 0},
        {true, false, 1.0f, true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        ESceneElement element;
        element.init(harness.scene(), "wheel.png");
        element.isAnimating = c.animating;
        element.animateIsEffect = c.asEffect;
        element.activeValue.setNumber(c.active);
        element.afterAnimate = c.afterAnimate;
        element.afterAnimateNonBlocking = c.afterNonBlocking;
        harness.content()->activityCount = 0;
        element.tick();
        EXPECT_EQ(harness.content()->activityCount, c.busy);
    }
    harness.content()->activityCount = 0;
}

TEST_F(ElementFrames, ARangeWithAnUnreadableSpeedOrTimeEndsOnItsNextStep) {
    // A speed worked out as 0/0 by a script, or a damaged save's time, is NaN: the range ends at
    // its last frame and queues its closure, rather than keeping the game busy for ever.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        int from, to;
        float speed, time;
    };
    const Case cases[] = {
        {"backward, speed", -100, -300, nan, -100},
        {"forward, speed", -300, -100, nan, -300},
        {"backward, time", -100, -300, 1, nan},
        {"forward, time", -300, -100, 1, nan},
    };
    int queued = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ESceneElement element;
        element.init(harness.scene(), "door.png");
        element.playFrames(c.from, c.to, c.speed, false, newClosure());
        element.frameTime = c.time;
        element.stepFrames();
        EXPECT_EQ(element.frameTime, static_cast<float>(c.to));
        EXPECT_FALSE(element.isAnimating);
        EXPECT_EQ(waiting().count(), ++queued);
    }
}

// A save holds an element's frame range, speed and time as it found them; a damaged or hostile
// one may hold any. Where the save is read they are held as the script's own "animate" holds
// them: positions and time within an hour either way, the speed at the frame player's floor of
// 0.01, with one log line. A blocking range of two billion ticks kept the game busy for months;
// a speed too small for the time's float crept on for ever.
TEST_F(ElementFrames, AnAnimationReadFromASaveEndsWithinTheHour) {
    constexpr int BOUND = 400000;
    struct Case {
        const char* what;
        std::int32_t from, to;
        float speed, time;
        int endsAfter;  // ticks, give or take the float's rounding of the steps
        bool said;
    };
    const Case cases[] = {
        {"a range as the game leaves it", -200, 0, 1.0f, -150.0f, 150, false},
        {"positions and time past the hour", INT_MIN, 0, 100.0f, -1e30f, 3600, true},
        {"a speed below the floor", -100, 0, 1e-30f, -1.0f, 100, true},
        {"a range beyond the hour the other way", -100, INT_MAX, 1000.0f, -100.0f, 361, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ESceneElement saved;
        saved.init(harness.scene(), "door.png");
        saved.isAnimating = true;
        saved.frameFrom = c.from;
        saved.frameTo = c.to;
        saved.frameSpeed = c.speed;
        saved.frameTime = c.time;
        VySaveStream writer(harness.content());
        ASSERT_TRUE(writer.beginWrite() && saved.serializeBinary(&writer));
        ASSERT_TRUE(writer.openWrite("frames.sav") && writer.close());

        ESceneElement loaded;
        loaded.init(harness.scene(), "door.png");
        clearLogBuffer();
        VySaveStream reader(harness.content());
        ASSERT_TRUE(reader.openRead("frames.sav"));
        ASSERT_TRUE(loaded.serializeBinary(&reader));
        reader.close();
        EXPECT_EQ(logCount("frame range"), c.said ? 1 : 0) << logText();
        int ticks = 0;
        while (loaded.isAnimating && ticks < BOUND) {
            loaded.stepFrames();
            ticks++;
        }
        EXPECT_NEAR(ticks, c.endsAfter, 1);
        EXPECT_EQ(loaded.frameTime, float(std::clamp(c.to, -360000, 360000)));
    }
}

// --- Fades ---

TEST_F(ElementFrames, FadeAlphaAtStartMiddleAndEnd) {
    ESceneElement element;
    element.init(harness.scene(), "ghost.png");
    element.aValue.setNumber(0.8f);
    element.customAlpha = 0.5f;
    VyScriptClosure* faded = newClosure();
    element.startFade(false, 10, false, faded);
    element.refresh();
    EXPECT_FLOAT_EQ(number(element, "alpha"), 0.4f);
    for (int i = 0; i < 5; i++)
        element.tick();
    element.refresh();
    EXPECT_NEAR(number(element, "alpha"), 0.2f, 1e-6);
    EXPECT_TRUE(element.visible);
    EXPECT_EQ(harness.content()->activityCount, 5);
    for (int i = 0; i < 5; i++)
        element.tick();
    element.refresh();
    EXPECT_EQ(number(element, "alpha"), 0.0f);
    EXPECT_FALSE(element.visible);
    ASSERT_EQ(waiting().count(), 1);
    EXPECT_EQ(waiting()[0], faded);

    // Fading in from invisible rises from 0; the element shows at once.
    element.startFade(true, 4, true, nullptr);
    EXPECT_TRUE(element.visible);
    element.refresh();
    EXPECT_EQ(number(element, "alpha"), 0.0f);
    element.tick();
    element.tick();
    element.refresh();
    EXPECT_NEAR(number(element, "alpha"), 0.2f, 1e-6);
    element.tick();
    element.tick();
    element.refresh();
    EXPECT_FLOAT_EQ(number(element, "alpha"), 0.4f);
}

TEST_F(ElementFrames, FadeEdgeCases) {
    ESceneElement element;
    element.init(harness.scene(), "ghost.png");
    // A fade-in of a visible element leaves its alpha alone.
    element.startFade(true, 10, false, nullptr);
    element.tick();
    element.refresh();
    EXPECT_EQ(number(element, "alpha"), 1.0f);
    // A zero-length fade-out ends at once and queues its closure.
    VyScriptClosure* closure = newClosure();
    element.startFade(false, 0, false, closure);
    EXPECT_FALSE(element.visible);
    EXPECT_EQ(element.fadeTotal, 0);
    ASSERT_EQ(waiting().count(), 1);
    // While the engine shuts down every fade ends at once.
    harness.engine()->shuttingDown = true;
    element.startFade(true, 50, false, nullptr);
    EXPECT_TRUE(element.visible);
    EXPECT_EQ(element.fadeTotal, 0);
    harness.engine()->shuttingDown = false;
    // A new fade over a running one keeps its fraction; the old closure is handed on.
    VyScriptClosure* first = newClosure();
    element.startFade(false, 10, false, first);
    for (int i = 0; i < 4; i++)
        element.tick();
    element.startFade(false, 20, false, nullptr);
    EXPECT_EQ(element.fadeCurrent, 8);
    EXPECT_EQ(element.fadeTotal, 20);
    EXPECT_EQ(waiting().count(), 2);
    EXPECT_EQ(waiting()[1], first);
}

TEST_F(ElementFrames, HoverLevelAndTyping) {
    ESceneElement element;
    element.init(harness.scene(), "sign.png");
    element.picture = reinterpret_cast<VyRenderable*>(&element);  // any picture: only its presence counts
    harness.content()->interaction.hoveredElement = &element;
    for (int i = 0; i < 30; i++)
        element.refresh();
    EXPECT_EQ(element.hoverLevel, 1.0f);
    harness.content()->interaction.hoveredElement = nullptr;
    element.refresh();
    EXPECT_FLOAT_EQ(element.hoverLevel, 0.95f);
    harness.content()->interaction.inputBlocked = true;
    element.refresh();
    EXPECT_FLOAT_EQ(element.hoverLevel, 0.95f);
    element.picture = nullptr;

    element.charsCountValue.setNumber(0.0f);
    element.charsSpeedValue.setNumber(0.5f);
    element.refresh();
    element.refresh();
    EXPECT_EQ(number(element, "chars_count"), 1.0f);
}

TEST_F(ElementFrames, HoverSoundLevelMovesTowardItsTarget) {
    ESceneElement element;
    element.init(harness.scene(), "bell.png");
    element.hoverTargetLevel = 0.025f;
    element.updateHoverSound();
    element.updateHoverSound();
    EXPECT_FLOAT_EQ(element.hoverSoundLevel, 0.02f);
    element.updateHoverSound();
    EXPECT_FLOAT_EQ(element.hoverSoundLevel, 0.025f);
    element.stopHoverSound();
    for (int i = 0; i < 4; i++)
        element.updateHoverSound();
    EXPECT_FLOAT_EQ(element.hoverSoundLevel, 0.005f);
    element.updateHoverSound();
    EXPECT_NEAR(element.hoverSoundLevel, 0.0f, 1e-6);
    element.updateHoverSound();
    EXPECT_EQ(element.hoverSoundLevel, 0.0f);
}

TEST_F(ElementFrames, DepthSortIsStable) {
    ESceneElement elements[4];
    const float depths[] = {2, 1, 2, 0};
    EArray<ESceneElement*> list;
    for (int i = 0; i < 4; i++) {
        elements[i].init(harness.scene(), "e");
        elements[i].depth = depths[i];
        list.append(&elements[i]);
    }
    ESceneElement::sortElementsByDepth(list);
    EXPECT_EQ(list[0], &elements[3]);
    EXPECT_EQ(list[1], &elements[1]);
    EXPECT_EQ(list[2], &elements[0]);
    EXPECT_EQ(list[3], &elements[2]);
}

}  // namespace
