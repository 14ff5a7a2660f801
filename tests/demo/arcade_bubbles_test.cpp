// The arcade's lamp window (the bubble shooter "bubbleshooter"), played as a player would: the
// arcade's right-hand arch leads to it; the coloured glasses hang as the layout lines of its
// script place them; shots aimed at glasses of the launcher's colour clear them until the
// window is won, a click on the card starts again, and shots sent at the wall stack glasses and
// bring rows down until a glass reaches the sill line: the window is cleared and play starts
// over from the layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "compat/win32/Win32.h"
#include "source/SceneObjects/elements/ESceneElement.h"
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
};

}  // namespace

TEST_F(ArcadeBubblesTest, TheLampWindowPlayedToAWinAndThroughALossAndRestart) {
    VyContent* content = bootToHarbour();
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
