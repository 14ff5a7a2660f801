// Seconds to ticks: the rounding and the truncating rule, their precision and their ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "source/core/base/VyTicks.h"

namespace {

constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
constexpr float INFINITE_SECONDS = std::numeric_limits<float>::infinity();
constexpr std::int32_t MAX32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t MIN32 = std::numeric_limits<std::int32_t>::min();

}  // namespace

TEST(Ticks, BothRulesOnATableOfSeconds) {
    struct Case {
        float seconds;
        std::int32_t rounded, truncated;
    };
    const Case cases[] = {
        {0.0f, 0, 0},
        {1.0f, 100, 100},
        {0.01f, 1, 1},
        {0.004f, 0, 0},
        // Exact halves (k / 8 s) go away from zero when rounded, toward it when truncated.
        {0.125f, 13, 12},
        {0.625f, 63, 62},
        {-0.125f, -13, -12},
        {-0.375f, -38, -37},
        {-0.004f, 0, 0},
        // In single precision, as scripts and files give their seconds.
        {0.07f, 7, 7},
        {0.29f, 29, 29},
        {0.005f, 1, 0},
        // Large values keep every tick up to the 32-bit range, then saturate.
        {20000000.0f, 2000000000, 2000000000},
        {30000000.0f, MAX32, MAX32},
        {-30000000.0f, MIN32, MIN32},
        {INFINITE_SECONDS, MAX32, MAX32},
        {-INFINITE_SECONDS, MIN32, MIN32},
        {NOT_A_NUMBER, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roundedTicks(c.seconds), c.rounded) << c.seconds;
        EXPECT_EQ(truncatedTicks(c.seconds), c.truncated) << c.seconds;
    }
}

TEST(Ticks, ThePrecisionIsThatOfTheSecondsGiven) {
    // 0.29f is 0.28999999...: 28.999999 ticks in double, 29 once the product is a float.
    EXPECT_EQ(truncatedTicks(0.29f), 29);
    EXPECT_EQ(truncatedTicks(double(0.29f)), 28);
    // 0.285f is 0.28499999...: the float product is 28.5 exactly.
    EXPECT_EQ(roundedTicks(0.285f), 29);
    EXPECT_EQ(roundedTicks(double(0.285f)), 28);
}

TEST(Ticks, OtherIntegerTypesSaturateAtTheirOwnEnds) {
    // Unsigned: negatives and NaN are 0, the top is all ones (an endless effect).
    EXPECT_EQ(truncatedTicks<std::uint32_t>(30000000.0f), 3000000000u);
    EXPECT_EQ(truncatedTicks<std::uint32_t>(50000000.0f), 0xFFFFFFFFu);
    EXPECT_EQ(truncatedTicks<std::uint32_t>(-0.5f), 0u);
    EXPECT_EQ(truncatedTicks<std::uint32_t>(NOT_A_NUMBER), 0u);
    EXPECT_EQ(roundedTicks<std::uint32_t>(-0.004f), 0u);
    EXPECT_EQ(roundedTicks<std::int16_t>(400.0f), 32767);
    EXPECT_EQ(roundedTicks<std::int64_t>(100000000.0), 10000000000);
}

TEST(Ticks, ARateRoundsTheTicksOfItsCount) {
    struct Case {
        float count, perSecond;
        std::int32_t ticks;
    };
    const Case cases[] = {
        {1.0f, 10.0f, 10}, {3.0f, 24.0f, 13},  // 12.5
        {1.0f, 3.0f, 33},  {2.0f, 0.8f, 250}, {1.0f, 0.0f, MAX32}, {1.0f, 0.00000001f, MAX32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundedTicksAtRate(c.count, c.perSecond), c.ticks) << c.count << " / " << c.perSecond;
}
