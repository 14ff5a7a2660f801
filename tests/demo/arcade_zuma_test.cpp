// The arcade and its buoy channel (the ball-chain shooter "zuma"), played as a player would: the
// arcade's doors lead to the channel and the tide pool; in the channel the buoys roll towards
// the lighthouse rocks, and aimed clicks sink them in runs until the channel is cleared (a
// win); started again and left alone, a buoy reaches the rocks and play stops (a loss).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "compat/win32/Win32.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/minigames/ball_chain/VySceneZuma.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/DemoGameTest.h"

namespace {

class ArcadeZumaTest : public DemoGameTest {
protected:
    float number(VyScene* scene, const char* name) {
        VyScriptVariable* variable = scene->scriptContext->findVariable(internString(name));
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : -12345.0f;
    }

    // Aims as a player does: between two buoys of the colour the tender holds, else at one of
    // that colour, else at the middle of the chain; then waits for the shot to end.
    void shoot(VySceneZuma* zuma) {
        int pair = -1, single = -1;
        for (int i = 1; i + 1 < zuma->chainCount(); i++) {
            const VySceneZuma::Figure* ball = zuma->chainBall(i);
            if (ball->kindIndex != zuma->currentKind || ball->x < 140.0f || ball->x > 1140.0f || ball->pathPos < 0)
                continue;
            if (single < 0)
                single = i;
            if (pair < 0 && zuma->chainBall(i + 1)->kindIndex == zuma->currentKind)
                pair = i;
        }
        const int index = pair >= 0 ? pair : single >= 0 ? single : zuma->chainCount() / 2;
        const VySceneZuma::Figure* a = zuma->chainBall(index);
        const VySceneZuma::Figure* b = pair >= 0 ? zuma->chainBall(pair + 1) : a;
        clickScene((a->x + b->x) / 2.0f, (a->y + b->y) / 2.0f);
        runTicks(2);
        for (int t = 0; t < 100 && zuma->shot; t++)
            runTicks(1);
        runTicks(8);
    }
};

}  // namespace

TEST_F(ArcadeZumaTest, TheArcadeDoorsAndTheBuoyChannelPlayedToAWinAndToALoss) {
    VyContent* content = bootToMenu();
    ASSERT_NE(content, nullptr);
    VyScene* arcade = content->findScene("arcade");
    ASSERT_NE(arcade, nullptr);
    for (const char* door : {"door_zuma", "door_tides"})
        EXPECT_NE(arcade->findElementByText(door), nullptr) << door;
    auto* zuma = dynamic_cast<VySceneZuma*>(content->findScene("zuma"));
    ASSERT_NE(zuma, nullptr) << "the scene named zuma is the ball-chain shooter";

    content->gotoScene(zuma, nullptr);
    runUntil([&] { return content->mainScene == zuma && content->transitionState == 0; }, 600);
    ASSERT_EQ(content->mainScene, zuma);
    win32::srand(7);
    runTicks(100);
    ASSERT_TRUE(zuma->started);
    EXPECT_EQ(zuma->pathFigures.count(), 7);
    EXPECT_GT(zuma->chainCount(), 5);
    EXPECT_EQ(number(zuma, "#zuma_enable"), 1.0f);

    // The buoys show their colours where they roll (red, yellow, green, blue).
    const CapturedFrame frame = nextFrame();
    ASSERT_FALSE(frame.empty());
    const std::uint32_t colours[4] = {0xD9483F, 0xF0C040, 0x4FB06A, 0x4A7FD0};
    int seen = 0;
    for (int i = 0; i < zuma->chainCount(); i++) {
        const VySceneZuma::Figure* ball = zuma->chainBall(i);
        if (ball->type != VySceneZuma::NORMAL || ball->x < 150.0f || ball->x > 1130.0f)
            continue;
        // Between the dark top mark and the white ring, whichever way the buoy is turned.
        const std::uint32_t pixel = sceneAt(frame, ball->x, ball->y + 8.0f);
        const std::uint32_t rgb = colours[ball->kindIndex];
        const int red = CapturedFrame::channel(pixel, 0), green = CapturedFrame::channel(pixel, 1);
        EXPECT_NEAR(red, int(rgb >> 16), 40) << "buoy " << i;
        EXPECT_NEAR(green, int((rgb >> 8) & 0xFF), 40) << "buoy " << i;
        seen++;
    }
    EXPECT_GT(seen, 3);

    // Aimed shots sink the buoys until the channel is clear.
    for (int shots = 0; shots < 300 && number(zuma, "#game_over") == 0.0f; shots++)
        shoot(zuma);
    ASSERT_EQ(number(zuma, "#game_over"), 1.0f) << "sunk " << number(zuma, "#buoys_sunk");
    EXPECT_GE(number(zuma, "#buoys_sunk"), 30.0f);
    EXPECT_EQ(number(zuma, "#zuma_enable"), 0.0f);
    EXPECT_TRUE(zuma->findElementByText("won")->visible);

    // Again, from the picture shown at the end; left alone the buoys reach the rocks.
    clickScene(640.0f, 384.0f);
    runTicks(5);
    EXPECT_FALSE(zuma->findElementByText("won")->visible);
    EXPECT_EQ(number(zuma, "#zuma_enable"), 1.0f);
    EXPECT_EQ(number(zuma, "#buoys_sunk"), 0.0f);
    // (Faster than the channel's own pace, to keep the test short.)
    zuma->scriptContext->findOrCreateVariable("#zuma_normal_speed")->value->setNumber(4.0f);
    for (int t = 0; t < 200 && number(zuma, "#game_over") == 0.0f; t++)
        runTicks(20);
    ASSERT_EQ(number(zuma, "#game_over"), 2.0f);
    EXPECT_EQ(number(zuma, "#zuma_enable"), 0.0f);
    EXPECT_TRUE(zuma->findElementByText("lost")->visible);
    const int count = zuma->chainCount();
    const int front = zuma->chainBall(count - 1)->pathPos;
    runTicks(100);
    EXPECT_EQ(zuma->chainCount(), count);
    EXPECT_EQ(zuma->chainBall(count - 1)->pathPos, front);
}
