// The demo game as scripts/play builds it: its data folder is made once by the demo build step
// and the game starts in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/resources/KResource.h"
#include "source/core/services/VyFileData.h"
#include "source/core/engine/VyGame.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/engine/VySplash.h"
#include "tests/support/EngineHarness.h"

namespace {

class DemoTest : public EngineTest {
protected:
    void SetUp() override { ASSERT_TRUE(useDemo()); }
};

}  // namespace

TEST_F(DemoTest, TheGameReadsTheDemoDescriptionAndFindsItsLogosInTheMainPack) {
    VyGame* game = getGame();
    EXPECT_STREQ(game->getWindowTitle(), "The Lantern Keeper");
    EXPECT_STREQ(game->getStateFolderName(), "LanternKeeper");
    EXPECT_FALSE(game->getGameInfo().hdResolution);
    EXPECT_EQ(screenWidth, 1280.0f);
    EXPECT_EQ(screenHeight, 768.0f);
    ASSERT_EQ(getResourceArchiveCount(), 1);

    for (int i = 0; i < SPLASH_PICTURE_COUNT; i++) {
        const char* name = VySplash::getPictureFile(false, i);
        VyFileData file;
        ASSERT_TRUE(file.load(name)) << name;
        ASSERT_GT(file.size, 8);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data) + 1, 3), "PNG") << name;
        file.release();
        // Only the pack holds them: the data folder has nothing loose beside game.xml.
        EXPECT_FALSE(std::filesystem::exists(std::string(name))) << name;
    }
}

namespace {

struct Sample {
    int picture;
    double time;
    std::uint32_t centre;  // red in bits 0-7
    std::uint32_t bar;     // the left letterbox bar
};

constexpr int MARK_COUNT = 5;
constexpr double MARKS[MARK_COUNT] = {250.0, 600.0, 2000.0, 3300.0, 3700.0};

}  // namespace

TEST_F(DemoTest, TheSplashShowsEachLogoFadingInHoldingAndFadingOut) {
    // Windowed, so that the window is the size the game asks for.
    writeState("options.cfg", "fullscreen=0\n", "LanternKeeper");
    VyGame* game = boot();
    ASSERT_NE(game, nullptr);
    // Each frame, once the splash has drawn, the game area is read back at the first frame past
    // each of the given times of every picture.
    std::vector<Sample> samples;
    int lastPicture = -1;
    int nextMark = 0;
    onFrameDrawn([&] {
        VySplash* splash = game->getSplash();
        if (!splash)
            return;
        int picture = VySplash::getPictureIndex();
        double time = splash->getTime();
        if (picture != lastPicture) {
            lastPicture = picture;
            nextMark = 0;
        }
        if (nextMark >= MARK_COUNT || time < MARKS[nextMark])
            return;
        while (nextMark < MARK_COUNT && time >= MARKS[nextMark])
            nextMark++;
        CapturedFrame frame = captureFrame();
        if (frame.empty())
            return;
        auto at = [&](float gameX, float gameY) {
            return frame.at(static_cast<int>(gameX * static_cast<float>(frame.width) / screenWidth),
                            static_cast<int>(gameY * static_cast<float>(frame.height) / screenHeight));
        };
        samples.push_back({picture, time, at(screenWidth / 2, screenHeight / 2), at(4.0f, screenHeight / 2)});
    });
    const int frames = runUntil([&] { return game->getSplash() == nullptr; }, 2000);
    requestClose();
    runToEnd(10);
    EXPECT_FALSE(isRunning());

    // Four pictures of four seconds at about 60 frames a second.
    EXPECT_GT(frames, 4 * 4 * 50);
    EXPECT_LT(frames, 4 * 4 * 70);
    ASSERT_EQ(samples.size(), 4u * MARK_COUNT);

    for (int picture = 0; picture < SPLASH_PICTURE_COUNT; picture++) {
        // The hold shows the logo at full brightness: the reference.
        const Sample& hold = samples[static_cast<size_t>(picture * MARK_COUNT + 2)];
        ASSERT_EQ(hold.picture, picture);
        EXPECT_FLOAT_EQ(VySplash::visibility(hold.time), 1.0f);
        auto channel = CapturedFrame::channel;
        int brightest = std::max({channel(hold.centre, 0), channel(hold.centre, 1), channel(hold.centre, 2)});
        EXPECT_GT(brightest, 60) << "picture " << picture << " shows nothing in its centre";
        // The first logo covers the screen; the others leave their edges to the dark blue
        // backdrop that the splash clears to from the second picture on.
        const int backdrop[3] = {0, 53, 101};

        for (int mark = 0; mark < MARK_COUNT; mark++) {
            const Sample& sample = samples[static_cast<size_t>(picture * MARK_COUNT + mark)];
            ASSERT_EQ(sample.picture, picture);
            float a = VySplash::visibility(sample.time);
            for (int c = 0; c < 3; c++) {
                EXPECT_NEAR(channel(sample.centre, c), channel(hold.centre, c) * a, 3.0)
                    << "picture " << picture << " at " << sample.time << " ms, channel " << c;
                if (picture > 0) {
                    EXPECT_NEAR(channel(sample.bar, c), backdrop[c] * a, 3.0)
                        << "bar of picture " << picture << " at " << sample.time << " ms, channel " << c;
                }
            }
        }
    }
    EXPECT_EQ(game->getSplash(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(stateFolder("LanternKeeper") + "/options.cfg"));
}
