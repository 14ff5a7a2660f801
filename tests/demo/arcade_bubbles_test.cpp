// The arcade's lamp window (the bubble shooter "bubbleshooter"), played as a player would: the
// arcade's right-hand arch leads to it; the coloured glasses hang as the layout lines of its
// script place them; shots aimed at glasses of the launcher's colour clear them until the
// window is won, a click on the card starts again, and shots sent at the wall stack glasses and
// bring rows down until a glass reaches the sill line: the window is cleared and play starts
// over from the layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "compat/win32/Win32.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/minigames/bubble_shooter/VySceneBubbleShooter.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/DemoGameTest.h"

namespace {

constexpr int LAYOUT_GLASSES = 43;

class ArcadeBubblesTest : public DemoGameTest {
protected:
    float number(VyScene* scene, const char* name) {
        VyScriptVariable* variable = scene->scriptContext->findVariable(internString(name));
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : -12345.0f;
    }

    // Waits until the shot has ended and the bursts and falls are over.
    void settle(VySceneBubbleShooter* window) {
        runTicks(2);
        for (int t = 0; t < 1500 && (window->bullet || window->pending > 0 || window->falling.count() > 0 ||
                                     window->fireCooldown > 0);
             t++)
            runTicks(1);
    }

    // Aims at the lowest glass of the launcher's colour (or the middle of the window).
    void shootAtColour(VySceneBubbleShooter* window) {
        const VySceneBubbleShooter::Figure* best = nullptr;
        for (int i = 0; i < window->grid.count(); i++) {
            auto* glass = static_cast<VySceneBubbleShooter::Figure*>(window->grid[i]);
            if (glass->kindIndex == window->currentKind && (!best || glass->y > best->y))
                best = glass;
        }
        clickScene(best ? best->x : 640.0f, best ? best->y : 200.0f);
        settle(window);
    }

    static bool near(std::uint32_t pixel, std::uint32_t want, int tolerance) {
        return std::abs(CapturedFrame::channel(pixel, 0) - int(want >> 16)) <= tolerance &&
               std::abs(CapturedFrame::channel(pixel, 1) - int((want >> 8) & 0xFF)) <= tolerance &&
               std::abs(CapturedFrame::channel(pixel, 2) - int(want & 0xFF)) <= tolerance;
    }
};

constexpr std::uint32_t GLASS_COLOURS[4] = {0xD9483F, 0x3FB45A, 0x3D63D6, 0xE8A93A};
constexpr std::uint32_t LAUNCHER_TUBE = 0xB08A3C;

}  // namespace

// The launcher turns its barrel towards the pointer and holds the loaded glass at its muzzle,
// where the shot starts; the next glass waits on the sill beside it, whatever the aim.
TEST_F(ArcadeBubblesTest, TheLauncherPointsAtThePointerWithTheGlassAtItsMuzzle) {
    VyContent* content = bootToMenu();
    ASSERT_NE(content, nullptr);
    auto* window = dynamic_cast<VySceneBubbleShooter*>(content->findScene("bubbleshooter"));
    ASSERT_NE(window, nullptr);
    content->gotoScene(window, nullptr);
    runUntil([&] { return content->mainScene == window && content->transitionState == 0; }, 600);
    ASSERT_EQ(content->mainScene, window);
    win32::srand(11);
    runTicks(5);
    ASSERT_TRUE(window->started);
    ESceneElement* gun = window->gun;
    ESceneElement* loaded = window->currentBullet;
    ESceneElement* waiting = window->nextBullet;
    const float gunX = gun->transform.absX.payload.number, gunY = gun->transform.absY.payload.number;
    const float waitingX = waiting->cxValue.payload.number, waitingY = waiting->cyValue.payload.number;

    // Up-left, straight up and up-right of the launcher.
    const float pointers[3][2] = {{470.0f, 430.0f}, {640.0f, 300.0f}, {830.0f, 480.0f}};
    for (const auto& pointer : pointers) {
        SCOPED_TRACE(testing::Message() << "pointer at " << pointer[0] << ", " << pointer[1]);
        pointTo(pointer[0], pointer[1]);
        runTicks(3);
        const float length = std::hypot(pointer[0] - gunX, pointer[1] - gunY);
        const float ux = (pointer[0] - gunX) / length, uy = (pointer[1] - gunY) / length;
        const CapturedFrame frame = nextFrame();
        ASSERT_FALSE(frame.empty());

        // The barrel: brass along the line to the pointer, nothing of it on the far side.
        for (float d : {45.0f, 65.0f}) {
            EXPECT_TRUE(near(sceneAt(frame, gunX + ux * d, gunY + uy * d), LAUNCHER_TUBE, 16))
                << "no barrel " << d << " towards the pointer";
            EXPECT_FALSE(near(sceneAt(frame, gunX - ux * d, gunY - uy * d), LAUNCHER_TUBE, 16))
                << "barrel " << d << " away from the pointer";
        }

        // The loaded glass sits at the muzzle, on the screen, and the shot starts there.
        const float cx = loaded->cxValue.payload.number, cy = loaded->cyValue.payload.number;
        EXPECT_NEAR(cx, gunX + ux * 105.0f, 2.0f);
        EXPECT_NEAR(cy, gunY + uy * 105.0f, 2.0f);
        EXPECT_LT(cy, gunY - 40.0f) << "the loaded glass is not above the launcher";
        ASSERT_LT(window->currentKind, 4);
        EXPECT_TRUE(near(sceneAt(frame, cx, cy), GLASS_COLOURS[window->currentKind], 16))
            << "the loaded glass is not drawn at its place";

        // The next glass stays on the sill beside the launcher.
        EXPECT_NEAR(waiting->cxValue.payload.number, waitingX, 0.5f);
        EXPECT_NEAR(waiting->cyValue.payload.number, waitingY, 0.5f);
        EXPECT_NEAR(waitingY, gunY, 30.0f);
        EXPECT_GT(waitingX, gunX + 60.0f);
    }

    // A shot leaves from the muzzle.
    pointTo(640.0f, 300.0f);
    runTicks(3);
    const float muzzleX = loaded->cxValue.payload.number, muzzleY = loaded->cyValue.payload.number;
    clickScene(640.0f, 300.0f);
    runTicks(1);
    ASSERT_NE(window->bullet, nullptr);
    EXPECT_NEAR(window->bullet->x, muzzleX, 1.0f);
    EXPECT_LT(window->bullet->y, muzzleY);
    EXPECT_GT(window->bullet->y, muzzleY - 60.0f);

    // The sign back to the arcade lies wholly on the screen, and leads there.
    settle(window);
    ESceneElement* leave = window->findElementByText("leave");
    ASSERT_NE(leave, nullptr);
    const float signX = leave->transform.absX.payload.number, signY = leave->transform.absY.payload.number;
    EXPECT_GE(signX - leave->baseWidth / 2.0f, screenOffsetX);
    EXPECT_LE(signX + leave->baseWidth / 2.0f, screenOffsetX + screenWidth);
    clickScene(signX, signY);
    VyScene* arcade = content->findScene("arcade");
    runUntil([&] { return content->mainScene == arcade && content->transitionState == 0; }, 600);
    EXPECT_EQ(content->mainScene, arcade);
}

namespace {}  // namespace

TEST_F(ArcadeBubblesTest, TheLampWindowPlayedToAWinAndThroughALossAndRestart) {
    VyContent* content = bootToMenu();
    ASSERT_NE(content, nullptr);
    VyScene* arcade = content->findScene("arcade");
    ASSERT_NE(arcade, nullptr);
    EXPECT_NE(arcade->findElementByText("door_bubbles"), nullptr);
    auto* window = dynamic_cast<VySceneBubbleShooter*>(content->findScene("bubbleshooter"));
    ASSERT_NE(window, nullptr) << "the scene named bubbleshooter is the bubble shooter";

    content->gotoScene(window, nullptr);
    runUntil([&] { return content->mainScene == window && content->transitionState == 0; }, 600);
    ASSERT_EQ(content->mainScene, window);
    win32::srand(11);
    runTicks(5);
    ASSERT_TRUE(window->started);
    EXPECT_EQ(window->columns, 10);
    EXPECT_EQ(window->rows, 16);
    EXPECT_EQ(window->lossIndex, 150);
    EXPECT_EQ(window->grid.count(), LAYOUT_GLASSES);
    ASSERT_EQ(window->normalKinds.size(), 6u);
    // The brass rivet of the layout never falls; the storm glass is a bomb.
    ASSERT_NE(window->fieldAt(3, 4)->bubble, nullptr);
    EXPECT_TRUE(window->fieldAt(3, 4)->bubble->nodrop);
    EXPECT_EQ(window->normalKinds[4]->findCustomProperty("bomb", false)->value.payload.number, 1.0f);

    // The glasses show their colours where they hang.
    const CapturedFrame frame = nextFrame();
    ASSERT_FALSE(frame.empty());
    const std::uint32_t colours[4] = {0xD9483F, 0x3FB45A, 0x3D63D6, 0xE8A93A};
    int seen = 0;
    for (int i = 0; i < window->grid.count(); i++) {
        auto* glass = static_cast<VySceneBubbleShooter::Figure*>(window->grid[i]);
        if (glass->kindIndex > 3)
            continue;
        const std::uint32_t pixel = sceneAt(frame, glass->x + 6.0f, glass->y + 6.0f);
        const std::uint32_t want = colours[glass->kindIndex];
        EXPECT_NEAR(CapturedFrame::channel(pixel, 0), int(want >> 16), 12) << i;
        EXPECT_NEAR(CapturedFrame::channel(pixel, 1), int((want >> 8) & 0xFF), 12) << i;
        EXPECT_NEAR(CapturedFrame::channel(pixel, 2), int(want & 0xFF), 12) << i;
        seen++;
    }
    EXPECT_GE(seen, 30);

    // To a win (twenty glasses here, to keep the run short).
    window->scriptContext->findOrCreateVariable("#glass_to_win")->value->setNumber(20.0f);
    int shots = 0;
    for (; shots < 60 && number(window, "#game_over") == 0.0f; shots++)
        shootAtColour(window);
    ASSERT_EQ(number(window, "#game_over"), 1.0f) << "after " << shots << " shots";
    EXPECT_GE(number(window, "#glass_cleared"), 20.0f);
    EXPECT_TRUE(window->findElementByText("won")->visible);
    EXPECT_EQ(number(window, "#bubbleshooter_enable"), 0.0f);

    // A click on the card plays again from the layout.
    clickScene(640.0f, 360.0f);
    runTicks(5);
    EXPECT_EQ(number(window, "#game_over"), 0.0f);
    EXPECT_FALSE(window->findElementByText("won")->visible);
    ASSERT_TRUE(window->started);
    EXPECT_EQ(window->grid.count(), LAYOUT_GLASSES);

    // Shots at the wall stack glasses and rows come down (every second shot here) until the sill
    // line is reached.
    window->scriptContext->findOrCreateVariable("#_new_bubbles_after")->value->setNumber(2.0f);
    for (shots = 0; shots < 300 && window->resetDeadline == 0; shots++) {
        clickScene(shots % 2 ? 430.0f : 850.0f, 560.0f);
        runTicks(2);
        for (int t = 0; t < 300 && window->bullet && window->resetDeadline == 0; t++)
            runTicks(1);
        if (window->resetDeadline == 0)
            settle(window);
    }
    ASSERT_NE(window->resetDeadline, 0) << "after " << shots << " shots";
    EXPECT_GT(number(window, "#new_rows"), 0.0f);
    runTicks(1);
    EXPECT_EQ(number(window, "#game_over"), 2.0f);
    EXPECT_TRUE(window->findElementByText("lost")->visible);
    EXPECT_EQ(window->grid.count(), 0);
    runTicks(260);
    EXPECT_EQ(number(window, "#game_over"), 0.0f);
    EXPECT_FALSE(window->findElementByText("lost")->visible);
    ASSERT_TRUE(window->started);
    EXPECT_EQ(window->grid.count(), LAYOUT_GLASSES);
}
