// Keyframe tracks: values between keys, held before the first key, wrapped at the last key,
// the shorter turn for angles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/ESceneElementProperty.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyBuiltInNames.h"
#include "source/game/VyContent.h"

namespace {

// Checks keyframe evaluation at three levels: the bare evaluateKeyframes function against a table
// of cases, tracks and their copies working on elements, and a scene choosing which tracks to run.
// A table row pairs keys and a time with the expected value and whether it was interpolated or
// held. The element tests set the frame time by hand; an apply or refresh then reads it, writes
// the bound value and, when interpolating, the element's current frame position. That position
// wraps by the element's track length, which the fixture raises as it adds keys.
struct TrackCase {
    const char* what;
    std::vector<std::int32_t> frames;
    std::vector<float> values;
    bool angle;
    float time;
    float expected;
    // False when one key's value is held, or when there are no keys and the result is 0. A time
    // exactly on a key still counts as interpolated.
    bool interpolated;
};

}  // namespace

TEST(KeyframeTrack, ValuesAtTimes) {
    // Only times past the last key wrap, by that key's frame: with keys at 10 and 20, time 25
    // becomes 5, which lies before the first key and so holds 1. A last key at 0 leaves no length
    // to wrap by, so its value is held. For angles more than half a turn apart the lower one is
    // raised by whole turns: 10 to 350 runs from 370 down to 350, giving 360 halfway, not 0.
    const TrackCase cases[] = {
        {"between keys", {0, 100}, {0, 50}, false, 50, 25, true},
        {"on the last key (not past it)", {0, 100}, {0, 50}, false, 100, 50, true},
        {"past the last key wraps", {0, 100}, {0, 50}, false, 150, 25, true},
        {"twice the length wraps to the first key", {0, 100}, {0, 50}, false, 200, 0, true},
        {"before the first key holds it", {0, 100}, {0, 50}, false, -5, 0, false},
        {"time rounds half away from zero", {0, 100}, {0, 50}, false, 49.5f, 25, true},
        {"held before a later first key", {10, 20}, {1, 2}, false, 5, 1, false},
        {"wrapped to before the first key", {10, 20}, {1, 2}, false, 25, 1, false},
        {"three keys, second stretch", {0, 10, 30}, {0, 10, 0}, false, 20, 5, true},
        {"three keys, on the middle key", {0, 10, 30}, {0, 10, 0}, false, 10, 10, true},
        {"many keys search", {0, 1, 2, 3, 4, 5, 6, 7, 8, 100}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 100}, false, 54, 54, true},
        {"last key at 0: held past it", {-20, -10, 0}, {3, 4, 5}, false, 7, 5, false},
        {"keys a whole int range apart", {INT32_MIN, INT32_MAX}, {0, 10}, false, 0, 5, true},
        {"single key", {40}, {9}, false, 1000, 9, false},
        {"no keys", {}, {}, false, 10, 0, false},
        {"angle 350 to 10 goes through 360", {0, 10}, {350, 10}, true, 5, 360, true},
        {"angle 10 to 350 goes through 360", {0, 10}, {10, 350}, true, 5, 360, true},
        {"angle 0 to 720 stays at 720", {0, 10}, {0, 720}, true, 3, 720, true},
        {"angle within half a turn is linear", {0, 10}, {10, 100}, true, 5, 55, true},
        {"other tracks are linear", {0, 10}, {350, 10}, false, 5, 180, true},
    };
    for (const TrackCase& c : cases) {
        // Starts as the opposite of the expected flag, so a call that never writes it fails the
        // check below.
        bool interpolated = !c.interpolated;
        const float value =
            evaluateKeyframes(int(c.frames.size()), c.frames.data(), c.values.data(), c.time, c.angle, &interpolated);
        EXPECT_FLOAT_EQ(value, c.expected) << c.what;
        EXPECT_EQ(interpolated, c.interpolated) << c.what;
    }
}

// ---- Tracks on elements ------------------------------------------------------------------------

namespace {

// Owns the objects the tests link by raw pointer. Members are destroyed in reverse order, so
// tracks go before the elements they are bound to, and the scene before the content it was built
// on; content must stay declared ahead of scene.
class ElementTrackTest : public ::testing::Test {
protected:
    ElementTrackTest() : scene(&content) {}
    ESceneElement* element(const char* name) {
        // Held by unique_ptr so that pointers returned earlier stay valid when the vector grows.
        elements.push_back(std::make_unique<ESceneElement>());
        elements.back()->init(&scene, name);
        return elements.back().get();
    }
    // A track on the element's value with the keys.
    ESceneElementProperty* track(ESceneElement* e, EValue* target, std::vector<std::pair<int, float>> keys) {
        tracks.push_back(std::make_unique<ESceneElementProperty>());
        ESceneElementProperty* t = tracks.back().get();
        // The number of keys is given to bind before any key is written; the loop then fills the
        // slots and counts keyCount up to it.
        EXPECT_EQ(t->bind(e, int(keys.size()), target), target);
        for (const auto& [frame, value] : keys) {
            t->keyFrames[t->keyCount] = frame;
            t->keyValues[t->keyCount] = value;
            ++t->keyCount;
            // The length only grows, so an element with several tracks keeps the frame of its
            // latest key.
            e->trackLength = std::max(e->trackLength, frame);
        }
        return t;
    }

    VyContent content;
    VyScene scene;
    std::vector<std::unique_ptr<ESceneElement>> elements;
    std::vector<std::unique_ptr<ESceneElementProperty>> tracks;
};

}  // namespace

TEST_F(ElementTrackTest, ApplyWritesTheValueAndTheAnimationPosition) {
    ESceneElement* e = element("mover");
    ESceneElementProperty* x = track(e, &e->xValue, {{0, 0}, {100, 50}});
    // A marker no key could produce: it shows that a held value leaves the position alone.
    e->currentFrameValue.setNumber(-7);
    e->frameTime = -5;  // before the first key: held, position untouched
    x->apply();
    EXPECT_EQ(e->xValue.type, vtNumber);
    EXPECT_FLOAT_EQ(e->xValue.payload.number, 0);
    EXPECT_FLOAT_EQ(e->currentFrameValue.payload.number, -7);
    e->frameTime = 150;
    x->apply();
    EXPECT_FLOAT_EQ(e->xValue.payload.number, 25);
    EXPECT_FLOAT_EQ(e->currentFrameValue.payload.number, 0.5f);  // (150 mod 100) x 0.01
    // Without a track length the position is the negated time in seconds.
    e->trackLength = 0;
    e->frameTime = 30;
    x->apply();
    // 30 x 0.01, negated.
    EXPECT_FLOAT_EQ(e->currentFrameValue.payload.number, -0.3f);
    // A track without keys writes 0.
    ESceneElementProperty* empty = track(e, &e->yValue, {});
    e->yValue.setNumber(9);
    empty->apply();
    EXPECT_EQ(e->yValue.type, vtNumber);
    EXPECT_FLOAT_EQ(e->yValue.payload.number, 0);
    // The angle track turns the shorter way.
    ESceneElementProperty* angle = track(e, &e->angleValue, {{0, 350}, {10, 10}});
    // Halfway between 350 and 10 raised to 370.
    e->frameTime = 5;
    angle->apply();
    EXPECT_FLOAT_EQ(e->angleValue.payload.number, 360);
}

TEST_F(ElementTrackTest, CopiesReplayOnOtherElements) {
    ESceneElement* source = element("template");
    ESceneElement* parent = element("parent");
    ESceneElement* target = element("figure");
    VyPropertyTrackCopy y, x, xWithParent, angle;
    y.assign(track(source, &source->yValue, {{0, 100}, {10, 150}, {20, 120}}));
    // The copy stores y as offsets from the first key: 100, 150, 120 become 0, 50, 20.
    EXPECT_EQ(std::vector<float>(y.keyValues, y.keyValues + 3), (std::vector<float>{0, 50, 20}));
    EXPECT_EQ(std::vector<std::int32_t>(y.keyFrames, y.keyFrames + 3), (std::vector<std::int32_t>{0, 10, 20}));
    x.assign(track(source, &source->xValue, {{0, 30}, {10, 40}}));
    EXPECT_FLOAT_EQ(x.keyValues[1], 10);  // an element without a parent: relative too
    // The parent has to be set before assign, which looks at it while copying: with a parent, x
    // keeps its absolute 30 and 40 instead of 0 and 10.
    source->parent = parent;
    xWithParent.assign(track(source, &source->xValue, {{0, 30}, {10, 40}}));
    EXPECT_FLOAT_EQ(xWithParent.keyValues[1], 40);
    angle.assign(track(source, &source->angleValue, {{0, 10}, {10, 350}}));

    target->frameTime = 5;
    // No track was bound to the target, so its length is set here; the position below is then 5
    // mod 20 x 0.01 = 0.05.
    target->trackLength = 20;
    y.applyTo(target);
    xWithParent.applyTo(target);
    angle.applyTo(target);
    EXPECT_FLOAT_EQ(target->yValue.payload.number, 25);
    EXPECT_FLOAT_EQ(target->xValue.payload.number, 35);
    // The angle keys are kept absolute: 370 to 350 gives 360 halfway, where offsets of 0 and 340
    // would have given 350.
    EXPECT_FLOAT_EQ(target->angleValue.payload.number, 360);
    EXPECT_FLOAT_EQ(target->currentFrameValue.payload.number, 0.05f);
    // A copy without keys writes nothing.
    VyPropertyTrackCopy none;
    // Unlike a bound track without keys, which overwrites its value with 0, the empty copy must
    // leave this 3 in place.
    target->xValue.setNumber(3);
    none.applyTo(target);
    EXPECT_FLOAT_EQ(target->xValue.payload.number, 3);
}

TEST_F(ElementTrackTest, TheSceneRefreshAppliesTracksOfChangedElementsOrAll) {
    ESceneElement* still = element("still");
    ESceneElement* touched = element("touched");
    scene.tracks.append(track(still, &still->xValue, {{0, 0}, {100, 100}}));
    scene.tracks.append(track(touched, &touched->xValue, {{0, 0}, {100, 100}}));
    for (ESceneElement* e : {still, touched}) {
        scene.updateOrder.append(e);
        e->frameTime = 40;
        // Cleared on both elements so that the read below is the only thing that marks one; -1
        // lies outside the track's values and shows whether it ran.
        e->changed = false;
        e->xValue.setNumber(-1);
    }
    // A dirty refresh moves only the element whose value was read (so marked changed).
    touched->getProperty(builtInNames[BN_x]);
    ASSERT_TRUE(touched->changed);
    scene.refreshProperties(true);
    EXPECT_FLOAT_EQ(still->xValue.payload.number, -1);
    EXPECT_FLOAT_EQ(touched->xValue.payload.number, 40);
    EXPECT_FALSE(touched->changed);
    // A full refresh applies every track.
    scene.refreshAll();
    // The flag of this element was never set, so the full refresh does not depend on it; time 40
    // on keys 0 to 100 gives 40.
    EXPECT_FLOAT_EQ(still->xValue.payload.number, 40);
}
