/*
 * Holds seedRandom and nextRandom to the exact sequence of std::mt19937, using fixed outputs and a
 * reference engine given the same seed.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/game/KRandom.h"

TEST(NextRandom, MatchesReferenceMersenneTwister) {
    seedRandom(5489);
    EXPECT_EQ(nextRandom(), 3499211612u);
    EXPECT_EQ(nextRandom(), 581869302u);
    seedRandom(5489);
    std::mt19937 reference(5489);
    // Past two regenerations of the 624-word state.
    for (int i = 0; i < 1500; i++)
        ASSERT_EQ(nextRandom(), reference()) << i;
    seedRandom(5489);
    // Starts at 1, so 9,999 outputs are discarded and the next is the 10,000th.
    for (int i = 1; i < 10000; i++)
        nextRandom();
    EXPECT_EQ(nextRandom(), 4123659995u);  // the reference's 10,000th output
}

TEST(NextRandom, OtherSeedsMatchToo) {
    for (uint32_t seed : {0u, 1u, 0xFFFFFFFFu, 20261214u}) {
        seedRandom(seed);
        std::mt19937 reference(seed);
        // 700 draws run past the 624-word state, so each seed also covers a regeneration.
        for (int i = 0; i < 700; i++)
            ASSERT_EQ(nextRandom(), reference()) << seed << " " << i;
    }
}
