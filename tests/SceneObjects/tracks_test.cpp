// Keyframe tracks: values between keys, held before the first key, wrapped at the last key,
// the shorter turn for angles.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "source/SceneObjects/ESceneElementProperty.h"

namespace {

struct TrackCase {
    const char* what;
    std::vector<std::int32_t> frames;
    std::vector<float> values;
    bool angle;
    float time;
    float expected;
    bool interpolated;
};

}  // namespace

TEST(KeyframeTrack, ValuesAtTimes) {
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
        {"single key", {40}, {9}, false, 1000, 9, false},
        {"no keys", {}, {}, false, 10, 0, false},
        {"angle 350 to 10 goes through 360", {0, 10}, {350, 10}, true, 5, 360, true},
        {"angle 10 to 350 goes through 360", {0, 10}, {10, 350}, true, 5, 360, true},
        {"angle 0 to 720 stays at 720", {0, 10}, {0, 720}, true, 3, 720, true},
        {"angle within half a turn is linear", {0, 10}, {10, 100}, true, 5, 55, true},
        {"other tracks are linear", {0, 10}, {350, 10}, false, 5, 180, true},
    };
    for (const TrackCase& c : cases) {
        bool interpolated = !c.interpolated;
        const float value = evaluateKeyframes(int(c.frames.size()), c.frames.data(), c.values.data(), c.time, c.angle,
                                              &interpolated);
        EXPECT_FLOAT_EQ(value, c.expected) << c.what;
        EXPECT_EQ(interpolated, c.interpolated) << c.what;
    }
}
