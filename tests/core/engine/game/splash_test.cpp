/*
 * Checks the splash's timing and picture list through static functions of VySplash, so no game or
 * window is set up. A picture's time runs from 0 to 4000: it fades in until 1000, holds until 3000
 * and then fades out. The step function moves that time on by one frame, and a press shortens only
 * the hold.
 */
#include <gtest/gtest.h>

#include "source/core/engine/VySplash.h"

TEST(SplashTiming, EachPictureFadesInHoldsAndFadesOut) {
    const std::pair<double, float> cases[] = {
        {0.0, 0.0f},    {500.0, 0.5f},  {1000.0, 1.0f}, {2000.0, 1.0f},
        {3000.0, 1.0f}, {3500.0, 0.5f}, {4000.0, 0.0f}, {4500.0, 0.0f},
    };
    for (auto [time, expected] : cases)
        EXPECT_FLOAT_EQ(VySplash::visibility(time), expected) << time;
}

TEST(SplashTiming, APressSkipsOnlyTheHold) {
    struct Case {
        double before;
        double frame;
        bool pressed;
        double after;
    };
    const Case cases[] = {
        {490.0, 10.0, true, 500.0},     // fading in: ignored
        {990.0, 10.0, true, 1000.0},    // not yet past the fade-in
        {1490.0, 10.0, true, 3000.0},   // holding: straight to the fade-out
        {2980.0, 10.0, true, 3000.0},   // the fade-out starts anyway
        {3490.0, 10.0, true, 3500.0},   // fading out: ignored
        {1490.0, 10.0, false, 1500.0},  // no press
        {100.0, 0.0, false, 100.01},    // a frame without time still moves on
        {100.0, -5.0, false, 100.01},
    };
    // A frame time of 0 or -5 counts as 0.01, so the time neither stands still nor runs back: 100
    // becomes 100.01 in both cases.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(VySplash::advanceTime(c.before, c.frame, c.pressed), c.after) << c.before;
}

TEST(SplashTiming, TheHdListDiffersOnlyInTheSecondPicture) {
    EXPECT_STREQ(VySplash::getPictureFile(false, 0), "splash/splash.png");
    EXPECT_STREQ(VySplash::getPictureFile(false, 1), "data/splash/qvd.png");
    EXPECT_STREQ(VySplash::getPictureFile(true, 1), "data/splash/qvd_hd.png");
    EXPECT_STREQ(VySplash::getPictureFile(true, 2), "data/splash/vendrith.png");
    EXPECT_STREQ(VySplash::getPictureFile(true, 3), "data/splash/TaldorLogoStatic.png");
    // Indices just outside 0 to 3 give null, not a wrapped or clamped entry.
    EXPECT_EQ(VySplash::getPictureFile(false, 4), nullptr);
    EXPECT_EQ(VySplash::getPictureFile(false, -1), nullptr);
}
