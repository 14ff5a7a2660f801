// The road of a click, end to end on the quiet_harbour fixture game: the engine starts at the
// "slipway" scene, a press polled by a frame is hit-tested in the next tick, the boat's
// "on_click" starts "effect_move", the effect steps the boat every tick, its finish block runs
// one tick after the end, and the frames drawn show the boat where the effect put it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "compat/win32/Win32Input.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/effects/VyEffect.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/EngineHarness.h"

namespace {

class ClickToEffect : public EngineTest {
protected:
    void SetUp() override {
        setRestartTarget("slipway");
        ASSERT_TRUE(useFixtureGame("quiet_harbour"));
        ASSERT_NE(boot(), nullptr);
        // The splash's frames, then the engine and its main content.
        runUntil([this] { return game()->engine() && game()->engine()->currentContent; }, 600);
        ASSERT_NE(game()->engine(), nullptr);
        content = game()->engine()->currentContent;
        ASSERT_NE(content, nullptr);
        slipway = content->findScene("slipway");
        ASSERT_NE(slipway, nullptr);
    }
    void TearDown() override { setRestartTarget(""); }

    // One frame that runs exactly one logic tick.
    void tick() {
        const int before = content->tickCounter;
        content->forcedTickCount = 1;
        ASSERT_EQ(runFrames(1), 1);
        ASSERT_EQ(content->tickCounter, before + 1);
    }
    // A number of the slipway's script; NaN when it holds none.
    float number(const char* name) const {
        EInternedString interned = findInternedString(name);
        VyScriptVariable* variable = interned ? slipway->scriptContext->findVariable(interned) : nullptr;
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number : NAN;
    }

    // The fixture's pictures: a dark sea and an orange boat.
    static constexpr int BOAT[3] = {230, 120, 30};
    static constexpr int WATER[3] = {20, 40, 90};
    static bool looksLike(std::uint32_t pixel, const int (&rgb)[3]) {
        for (int channel = 0; channel < 3; channel++) {
            if (std::abs(CapturedFrame::channel(pixel, channel) - rgb[channel]) > 6)
                return false;
        }
        return true;
    }

    VyContent* content = nullptr;
    VyScene* slipway = nullptr;
};

}  // namespace

TEST_F(ClickToEffect, AClickMovesTheBoatOverItsTicksAndItsBlockRunsATickAfterTheEnd) {
    // The start scene fades in; then it is the active scene and takes input.
    for (int i = 0; i < 200 && (content->transitionState != 0 || content->activeScene != slipway); i++)
        tick();
    ASSERT_EQ(content->mainScene, slipway);
    ASSERT_EQ(content->activeScene, slipway);
    ESceneElement* boat = slipway->findElementByText("boat");
    ASSERT_NE(boat, nullptr);
    EXPECT_EQ(boat->xValue.payload.number, 200.0f);

    // Press and release over the boat (its 64 x 32 picture is centred on (200, 500)).
    compat::win32::pushMouseMove(210, 505);
    tick();
    compat::win32::pushMouseButton(1, true, 210, 505);
    compat::win32::pushMouseButton(1, false, 210, 505);

    // The press is polled by the frame; its tick hit-tests the boat, runs its "on_click", and
    // the move makes its first step in that same tick. "#clock", driven by the tick effect the
    // block starts first, counts the ticks after the click's: its host is the scene's first
    // element, the camera, whose effects step as each tick begins.
    // Each frame is drawn before its tick runs, with the placements the previous tick's refresh
    // (its first step, before its effects stepped) made: the boat shows where the move had put
    // it two ticks before, its 64 x 32 picture there and water on either side.
    struct Seen {
        float clock;
        float x;
    };
    std::vector<Seen> seen;
    float shownX = boat->xValue.payload.number;
    float nextShownX = shownX;
    for (int i = 0; i < 80 && std::isnan(number("#finish_clock")); i++) {
        // Reading a frame back is slow: every third one, and the last ones, are read.
        const bool read = i % 3 == 0 || i >= 49;
        keepFrames(read);
        tick();
        if (read) {
            const CapturedFrame& frame = lastFrame();
            ASSERT_FALSE(frame.empty());
            const int x = static_cast<int>(std::lround(shownX));
            EXPECT_TRUE(looksLike(frame.at(x, 500), BOAT)) << "boat at " << x << " in frame " << i;
            EXPECT_TRUE(looksLike(frame.at(x - 40, 500), WATER)) << "water left of " << x << " in frame " << i;
            EXPECT_TRUE(looksLike(frame.at(x + 40, 500), WATER)) << "water right of " << x << " in frame " << i;
        }
        seen.push_back({number("#clock"), boat->xValue.payload.number});
        shownX = nextShownX;
        nextShownX = boat->xValue.payload.number;
    }
    keepFrames(false);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().clock, 0.0f);
    // 0.5 s: 50 steps from x 200 to 600, 8 pixels each; the 50th (in tick 49) ends on 600.
    for (const Seen& s : seen) {
        ASSERT_FALSE(std::isnan(s.clock));
        const float expected = s.clock >= 49.0f ? 600.0f : 200.0f + 8.0f * (s.clock + 1.0f);
        EXPECT_NEAR(s.x, expected, 1e-3f) << "tick " << s.clock;
    }
    // The step function ran on steps 1 to 49 (ticks 0 to 48), the effect ended in tick 49 and
    // its finish block ran one tick later.
    EXPECT_EQ(number("#last_step_clock"), 48.0f);
    EXPECT_EQ(number("#finish_clock"), 50.0f);
    EXPECT_EQ(number("#end_x"), 600.0f);
    EXPECT_EQ(seen.back().clock, 50.0f);
    EXPECT_EQ(boat->effects.count(), 0);
}
