#include <gtest/gtest.h>

#include <map>

#include "platform/game/KRandom.h"
#include "source/core/base/ERandom.h"

TEST(RandomInt, SingleValueRangeAlwaysGivesIt) {
    seedRandom(1);
    for (int i = 0; i < 1000; i++) {
        ASSERT_EQ(randomInt(0, 0), 0);
        ASSERT_EQ(randomInt(7, 7), 7);
        ASSERT_EQ(randomInt(-4, -4), -4);
    }
}

TEST(RandomInt, EveryValueOfTheRangeComesOutAndNoOther) {
    struct Case {
        int min, max;
    };
    for (Case c : {Case{1, 3}, Case{0, 9}, Case{-3, 2}, Case{-10, -6}}) {
        seedRandom(42);
        std::map<int, int> seen;
        for (int i = 0; i < 20000; i++) {
            int v = randomInt(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LE(v, c.max);
            seen[v]++;
        }
        EXPECT_EQ(static_cast<int>(seen.size()), c.max - c.min + 1) << c.min << ".." << c.max;
        // Values below max come out evenly (max has 0.95 of their chance); in particular 0
        // is not favoured and min is not starved in ranges that reach below 0.
        int n = c.max - c.min + 1;
        double share = 20000.0 / (n - 1 + 0.95);
        for (int v = c.min; v < c.max; v++)
            EXPECT_NEAR(seen[v], share, share * 0.12) << v;
        EXPECT_NEAR(seen[c.max], share * 0.95, share * 0.12);
    }
}

TEST(RandomInt, OutputFollowsTheGenerator) {
    // r = 3499211612 is the first output for seed 5489: f = r / 2^32 = 0.8147236...
    // randomInt(1, 3) = floor(0.8147 x 2.95 + 1) = floor(3.403) = 3; randomInt(-3, 2) on the
    // second output 581869302 (f = 0.1354) = floor(0.1354 x 5.95 - 3) = floor(-2.194) = -3.
    seedRandom(5489);
    EXPECT_EQ(randomInt(1, 3), 3);
    EXPECT_EQ(randomInt(-3, 2), -3);
}

TEST(RandomInt, WideRangesStayInBounds) {
    seedRandom(7);
    for (int i = 0; i < 5000; i++) {
        int v = randomInt(0, 2147483647);
        ASSERT_GE(v, 0);
        int w = randomInt(-2147483647 - 1, 2147483647);
        (void)w;
    }
}
