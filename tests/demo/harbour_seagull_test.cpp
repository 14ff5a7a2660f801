// The harbour's seagull, a skeletal animation on the right bollard, in the real game: it idles
// from the start, and a click makes it beat its wings once and cry (the animation's "cry"
// event calls the harbour's function), then fly to the top of the lantern post and idle there,
// the fish in its beak carried along; a second click brings it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "compat/skeleton/Skeleton.h"
#include "compat/skeleton/SkeletonData.h"
#include "source/SceneObjects/Spine/SpineAnimation.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/DemoGameTest.h"
#include "tests/support/ValueMarks.h"

namespace {

std::string playing(const ESceneElement* gull) {
    return gull->skeleton && gull->skeleton->currentAnimation ? gull->skeleton->currentAnimation->name() : "";
}

}  // namespace

class HarbourSeagullTest : public DemoGameTest {};

TEST_F(HarbourSeagullTest, TheSeagullIdlesFlapsCriesAndHopsToThePost) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    VyScene* scene = content->findScene("harbour");
    ASSERT_NE(scene, nullptr);
    ESceneElement* gull = scene->findElementByText("seagull");
    ASSERT_NE(gull, nullptr);
    ASSERT_NE(gull->skeleton, nullptr);
    EXPECT_TRUE(gull->skeletonLoaded);
    EXPECT_TRUE(gull->skeleton->texturesAcquired);
    runTicks(50);
    EXPECT_EQ(playing(gull), "idle");
    // It shows: the white of its body over the dark bollard.
    const CapturedFrame frame = nextFrame();
    ASSERT_FALSE(frame.empty());
    EXPECT_GT(CapturedFrame::brightness(sceneAt(frame, 742.0f, 564.0f)), 180);
    // The fish hangs from the beak, right of the body.
    ESceneElement* fish = scene->findElementByText("fish");
    ASSERT_NE(fish, nullptr);
    ASSERT_EQ(gull->skeleton->attachedElements.count(), 1);
    EXPECT_EQ(gull->skeleton->attachedElements[0], fish);
    EXPECT_GT(numberOrMark(fish->xValue), 742.0f + 30.0f);
    EXPECT_NEAR(numberOrMark(fish->yValue), 564.0f, 20.0f);

    auto variable = [&](const char* name) {
        VyScriptVariable* found = scene->scriptContext->findVariable(internString(name));
        return found ? numberOrMark(*found->value) : -12345.0f;
    };
    const float criesBefore = variable("#seagull_cries");
    clickScene(742.0f, 564.0f);
    runFrames(2);
    EXPECT_EQ(playing(gull), "fly");
    EXPECT_FLOAT_EQ(variable("#seagull_busy"), 1.0f);
    // The beat's cry at 0.4 s; at its end the flight starts (looping "fly", moving).
    runTicks(60);
    EXPECT_EQ(variable("#seagull_cries"), criesBefore + 1.0f);
    runTicks(60);
    EXPECT_EQ(playing(gull), "fly");
    EXPECT_TRUE(gull->skeleton->loopCallbackOn);
    EXPECT_GT(numberOrMark(gull->xValue), 742.0f);
    // Landed on the post, idling again; a click there takes it back.
    runTicks(200);
    EXPECT_FLOAT_EQ(numberOrMark(gull->xValue), 1030.0f);
    EXPECT_FLOAT_EQ(numberOrMark(gull->yValue), 388.0f);
    EXPECT_GT(numberOrMark(fish->xValue), 1030.0f + 30.0f);  // carried along
    EXPECT_NEAR(numberOrMark(fish->yValue), 388.0f, 20.0f);
    EXPECT_EQ(playing(gull), "idle");
    EXPECT_FLOAT_EQ(variable("#seagull_busy"), 0.0f);
    EXPECT_FLOAT_EQ(variable("#seagull_on_post"), 1.0f);
    clickScene(1030.0f, 388.0f);
    runTicks(400);
    EXPECT_FLOAT_EQ(numberOrMark(gull->xValue), 742.0f);
    EXPECT_FLOAT_EQ(variable("#seagull_on_post"), 0.0f);
    EXPECT_EQ(playing(gull), "idle");
}

// Idling, the gull is seen to be alive: over one round of its idle its beak travels well beyond
// a pixel's nudge (it looks up and down, bobbing) and its folded wing's tip ruffles.
TEST_F(HarbourSeagullTest, TheIdlingSeagullIsSeenToMove) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    ESceneElement* gull = content->findScene("harbour")->findElementByText("seagull");
    ASSERT_TRUE(gull && gull->skeleton && gull->skeleton->skeleton);
    runTicks(50);
    ASSERT_EQ(playing(gull), "idle");
    skeleton::Bone* beak = gull->skeleton->skeleton->findBone("beak");
    skeleton::Bone* wing = gull->skeleton->skeleton->findBone("wing_near");
    ASSERT_TRUE(beak && wing);
    // The span of a point's drawn positions, in the skeleton's units.
    struct Span {
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        void add(float x, float y) {
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
        float size() const { return std::hypot(maxX - minX, maxY - minY); }
    } beakSpan, wingTipSpan;
    const float wingLength = 48.0f;
    for (int sample = 0; sample < 80; sample++) {  // a little more than one round of 3.2 s
        nextFrame();
        beakSpan.add(beak->worldX, beak->worldY);
        wingTipSpan.add(wing->worldX + wing->m00 * wingLength, wing->worldY + wing->m10 * wingLength);
        runTicks(4);
    }
    EXPECT_GE(beakSpan.size(), 12.0f) << "the head barely moves";
    EXPECT_GE(wingTipSpan.size(), 10.0f) << "the wings never stir";
    EXPECT_EQ(playing(gull), "idle");
}
