// The hoist ropes: the demo's untangle puzzle, reached up the lighthouse's stair. Five pegs
// joined in a star; the player drags four of them into a ring, the ropes run free, the script
// hears the game over once and the ropes are no longer drawn.
#include <gtest/gtest.h>

#include <cstdint>

#include "compat/win32/Win32Input.h"
#include "platform/window/KWindow.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/minigames/untangle/VySceneUntangle.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/DemoGameTest.h"

namespace {

class UntangleRopesTest : public DemoGameTest {
protected:
    // Window pixels of a point of the scene.
    int windowX(float sceneX) {
        return int((sceneX - screenOffsetX) * float(game()->getWindow()->getWindowWidth()) / screenWidth);
    }
    int windowY(float sceneY) {
        return int((sceneY - screenOffsetY) * float(game()->getWindow()->getWindowHeight()) / screenHeight);
    }
    // Presses on a point, moves in small steps to another and lets go, a frame at each step.
    void drag(float fromX, float fromY, float toX, float toY) {
        compat::win32::pushMouseMove(windowX(fromX), windowY(fromY));
        runFrames(2);
        compat::win32::pushMouseButton(1, true, windowX(fromX), windowY(fromY));
        runFrames(2);
        const int steps = 30;
        for (int i = 1; i <= steps; i++) {
            const float x = fromX + (toX - fromX) * float(i) / steps;
            const float y = fromY + (toY - fromY) * float(i) / steps;
            compat::win32::pushMouseMove(windowX(x), windowY(y));
            runFrames(1);
        }
        runFrames(2);
        compat::win32::pushMouseButton(1, false, windowX(toX), windowY(toY));
        runFrames(3);
    }
    float number(VyScene* scene, const char* name) {
        VyScriptVariable* variable = scene->scriptContext->findVariable(internString(name));
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : -12345.0f;
    }
    static int near(std::uint32_t pixel, int r, int g, int b) {
        return std::abs(CapturedFrame::channel(pixel, 0) - r) < 30 &&
               std::abs(CapturedFrame::channel(pixel, 1) - g) < 30 &&
               std::abs(CapturedFrame::channel(pixel, 2) - b) < 30;
    }
};

}  // namespace

TEST_F(UntangleRopesTest, DraggingThePegsIntoARingFreesTheRopes) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    auto* ropes = dynamic_cast<VySceneUntangle*>(content->findScene("mg_untangle"));
    ASSERT_NE(ropes, nullptr) << "the scene named mg_untangle is an untangle scene";
    content->gotoScene(ropes, nullptr);
    runUntil([&] { return content->mainScene == ropes && content->transitionState == 0; }, 600);
    ASSERT_EQ(content->mainScene, ropes);
    runTicks(20);
    ASSERT_EQ(ropes->pins.count(), 5);
    ASSERT_EQ(ropes->strings.count(), 5);
    for (const auto* string : ropes->strings)
        EXPECT_TRUE(string->tangled);
    // The rope from the top peg to the lower right one shows tangled (red) half way.
    CapturedFrame frame = nextFrame();
    ASSERT_FALSE(frame.empty());
    EXPECT_TRUE(near(sceneAt(frame, 750, 410), 0xD2, 0x53, 0x3C)) << std::hex << sceneAt(frame, 750, 410);

    drag(860, 330, 480, 600);  // peg 4 to the lower left
    drag(860, 600, 860, 330);  // peg 2 to the upper right
    drag(420, 330, 800, 600);  // peg 5 to the lower right
    drag(420, 600, 420, 330);  // peg 3 to the upper left
    runTicks(10);
    for (const auto* string : ropes->strings)
        EXPECT_FALSE(string->tangled) << string->pinA->name << " - " << string->pinB->name;
    EXPECT_EQ(number(ropes, "#ropes_free"), 1.0f);
    EXPECT_FALSE(ropes->active);
    // The ropes are no longer drawn: the board shows where the red rope was.
    frame = nextFrame();
    EXPECT_FALSE(near(sceneAt(frame, 750, 410), 0xD2, 0x53, 0x3C));
    EXPECT_FALSE(near(sceneAt(frame, 640, 275), 0xC8, 0xA4, 0x6A));
}
