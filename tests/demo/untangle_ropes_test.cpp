// The hoist ropes: the demo's untangle puzzle, reached up the lighthouse's stair. Five pegs
// joined in a star; the player drags four of them into a ring, the ropes run free, the script
// hears the game over once, the ropes stay drawn, run free, and the hoist leads back down,
// where it now hangs with its ropes straight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/minigames/untangle/VySceneUntangle.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/DemoGameTest.h"
#include "tests/support/LogText.h"

namespace {

class UntangleRopesTest : public DemoGameTest {
protected:
    float number(VyScene* scene, const char* name) {
        VyScriptVariable* variable = scene->scriptContext->findVariable(internString(name));
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : -12345.0f;
    }
    // Up the stair to the hoist's ropes, to the end of the change.
    VySceneUntangle* climbToTheRopes(VyContent* content) {
        auto* ropes = dynamic_cast<VySceneUntangle*>(content->findScene("mg_untangle"));
        if (!ropes)
            return nullptr;
        content->gotoScene(ropes, nullptr);
        runUntil([&] { return content->mainScene == ropes && content->transitionState == 0; }, 600);
        runTicks(20);
        return content->mainScene == ropes ? ropes : nullptr;
    }
    static float x(const ESceneElement* peg) { return peg->xValue.payload.number; }
    static float y(const ESceneElement* peg) { return peg->yValue.payload.number; }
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

    untangleRopes();
    runTicks(10);
    for (const auto* string : ropes->strings)
        EXPECT_FALSE(string->tangled) << string->pinA->name << " - " << string->pinB->name;
    EXPECT_EQ(number(ropes, "#ropes_free"), 1.0f);
    EXPECT_FALSE(ropes->active);
    // The ropes stay drawn, run free: no red where the tangled rope was, and each rope shows in
    // its own colour half way between its pegs.
    frame = nextFrame();
    EXPECT_FALSE(near(sceneAt(frame, 750, 410), 0xD2, 0x53, 0x3C));
    EXPECT_TRUE(ropes->keepStrings);
    int seen = 0;
    for (const auto* string : ropes->strings) {
        // The message that the ropes run free lies over the two along the bottom.
        if (y(string->pinA) > 550.0f && y(string->pinB) > 550.0f)
            continue;
        seen++;
        // Along the middle of the rope, a pixel in the rope's colour or in its twist's.
        int shown = 0;
        for (float t = 0.3f; t <= 0.7f; t += 0.05f) {
            const std::uint32_t pixel = sceneAt(frame, x(string->pinA) + (x(string->pinB) - x(string->pinA)) * t,
                                                y(string->pinA) + (y(string->pinB) - y(string->pinA)) * t);
            shown += near(pixel, 0xC8, 0xA4, 0x6A) || near(pixel, 0x8C, 0x6B, 0x3C);
        }
        EXPECT_GE(shown, 3) << "the rope " << string->pinA->name << " - " << string->pinB->name << " vanished";
    }
    EXPECT_EQ(seen, 3);

    // Free, the ropes let the lantern room know, and the hoist leads back down by itself.
    VyScene* base = content->findScene("lighthouse_base");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(number(content->rootScene, "##hoist_ropes_free"), 1.0f);
    ASSERT_TRUE(waitFor([&] { return content->mainScene == base && content->transitionState == 0; }, 400));
    // Down there the hoist hangs with its ropes run straight from the pulley to the basket: the
    // ropes show on both sides of where the knot was, and the knot is gone.
    runTicks(20);
    frame = nextFrame();
    for (const float ropeX : {176.0f, 204.0f})
        EXPECT_TRUE(near(sceneAt(frame, ropeX, 330), 0xD9, 0xB8, 0x78))
            << "no free rope at " << ropeX << ": " << std::hex << sceneAt(frame, ropeX, 330);
    EXPECT_FALSE(near(sceneAt(frame, 190, 318), 0xD9, 0xB8, 0x78)) << "the knot is still drawn";
    EXPECT_FALSE(content->scriptError);
}

// Up at the hoist, the ropes unsolved: the stair at the board's left leads back down, and the
// ropes stay tangled for later.
TEST_F(UntangleRopesTest, TheStairLeadsBackDownWithTheRopesUnsolved) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    VyScene* ropes = content->findScene("mg_untangle");
    VyScene* base = content->findScene("lighthouse_base");
    ASSERT_TRUE(ropes && base);
    content->gotoScene(ropes, nullptr);
    ASSERT_TRUE(waitFor([&] { return content->mainScene == ropes && content->transitionState == 0; }, 600));
    runFrames(5);
    clickScene(215.0f, 600.0f);
    ASSERT_TRUE(waitFor([&] { return content->mainScene == base && content->transitionState == 0; }));
    EXPECT_EQ(number(ropes, "#ropes_free"), 0.0f);
    EXPECT_NE(number(content->rootScene, "##hoist_ropes_free"), 1.0f);
    EXPECT_FALSE(content->scriptError);
}

// "goto_clean" restarts the ropes from their files: the restarted scene finds its pegs again,
// as a first load does, and its script ties the ropes again, tangled.
TEST_F(UntangleRopesTest, ACleanRestartFindsThePegsAgain) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    auto* ropes = dynamic_cast<VySceneUntangle*>(content->findScene("mg_untangle"));
    VyScene* base = content->findScene("lighthouse_base");
    ASSERT_TRUE(ropes && base);
    content->gotoScene(ropes, nullptr);
    ASSERT_TRUE(waitFor([&] { return content->mainScene == ropes && content->transitionState == 0; }, 600));
    runFrames(5);
    ASSERT_EQ(ropes->pins.count(), 5);

    // From the lighthouse's foot, whose script is not restarted with the ropes.
    VyScriptContext* caller = base->scriptContext;
    caller->parseText("fun restart_ropes {\n goto_clean mg_untangle\n}\n", &caller->topLevelBlock, "restart", false);
    caller->link();
    // Linking the scene's script again declares its tasks again, which reports errors of the
    // test's own making: only the restart's are looked for.
    content->scriptError = false;
    caller->findOrCreateFunction(internString("restart_ropes"))->call(true, nullptr);
    ASSERT_TRUE(waitFor([&] { return content->mainScene == ropes && content->transitionState == 0; }, 600));
    runFrames(5);
    EXPECT_TRUE(ropes->active);
    EXPECT_EQ(ropes->pins.count(), 5);
    ASSERT_EQ(ropes->strings.count(), 5);
    for (const auto* string : ropes->strings)
        EXPECT_TRUE(string->tangled);
    EXPECT_FALSE(content->scriptError) << logText();
}

// A peg dragged fast (about 50 pixels between two frames, more than the peg is wide) is carried
// all the way, and the puzzle is solved with fast drags as with slow ones.
TEST_F(UntangleRopesTest, AFastDragCarriesThePegAllTheWay) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    VySceneUntangle* ropes = climbToTheRopes(content);
    ASSERT_NE(ropes, nullptr);
    ESceneElement* peg4 = ropes->findElementByText("untangle_pin_4");
    ASSERT_NE(peg4, nullptr);
    dragScene(860, 330, 480, 600, 10);  // 466 pixels in 10 steps
    EXPECT_NEAR(x(peg4), 480.0f, 2.0f);
    EXPECT_NEAR(y(peg4), 600.0f, 2.0f);

    dragScene(860, 600, 860, 330, 10);
    dragScene(420, 330, 800, 600, 10);
    dragScene(420, 600, 420, 330, 10);
    runTicks(10);
    EXPECT_EQ(number(ropes, "#ropes_free"), 1.0f);
    EXPECT_FALSE(content->scriptError) << logText();
}

// A peg let go on another one goes to the nearest free spot: no two pegs ever end closer than a
// peg's width, even where the spot beside the one it was let go on is taken too. A peg dragged
// off the board stays at the board's edge.
TEST_F(UntangleRopesTest, PegsNeverLandOnOneAnotherNorLeaveTheBoard) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    VySceneUntangle* ropes = climbToTheRopes(content);
    ASSERT_NE(ropes, nullptr);
    ASSERT_EQ(ropes->pins.count(), 5);
    // The closest two pegs, by their centres.
    auto closest = [&]() {
        float least = 1e9f;
        for (int i = 0; i < ropes->pins.count(); i++)
            for (int j = i + 1; j < ropes->pins.count(); j++)
                least = std::min(
                    least, std::hypot(x(ropes->pins[i]) - x(ropes->pins[j]), y(ropes->pins[i]) - y(ropes->pins[j])));
        return least;
    };

    // Past the board's left edge, over the stair: the peg stops at the edge.
    ESceneElement* peg1 = ropes->findElementByText("untangle_pin_1");
    ASSERT_NE(peg1, nullptr);
    dragScene(640, 220, 230, 200, 10);
    runTicks(5);
    EXPECT_NEAR(x(peg1), 345.0f, 1.0f);
    EXPECT_NEAR(y(peg1), 200.0f, 1.0f);

    const struct {
        float fromX, fromY, toX, toY;
        int steps;
    } drags[] = {
        {860, 330, 480, 600, 30},  // peg 4 slowly beside peg 3, a little apart
        {420, 330, 420, 600, 10},  // peg 5 fast onto peg 3, whose right is nearly taken by peg 4
    };
    for (const auto& drag : drags) {
        SCOPED_TRACE(::testing::Message() << "let go at " << drag.toX << ", " << drag.toY);
        dragScene(drag.fromX, drag.fromY, drag.toX, drag.toY, drag.steps);
        runTicks(5);
        EXPECT_GE(closest(), 47.5f) << [&] {
            std::string at;
            for (const ESceneElement* peg : ropes->pins)
                at += std::string(peg->name) + " " + std::to_string(x(peg)) + "," + std::to_string(y(peg)) + "; ";
            return at + " free " + std::to_string(number(ropes, "#ropes_free")) + " moves " +
                   std::to_string(number(ropes, "#peg_moves"));
        }();
        for (const ESceneElement* peg : ropes->pins)
            EXPECT_TRUE(x(peg) >= 345.0f && x(peg) <= 935.0f && y(peg) >= 175.0f && y(peg) <= 645.0f)
                << peg->name << " at " << x(peg) << ", " << y(peg);
    }
    // The last peg went to a free spot near where it was let go, not far away.
    ESceneElement* peg5 = ropes->findElementByText("untangle_pin_5");
    ASSERT_NE(peg5, nullptr);
    EXPECT_LT(std::hypot(x(peg5) - 420.0f, y(peg5) - 600.0f), 100.0f);
    EXPECT_FALSE(content->scriptError) << logText();
}
