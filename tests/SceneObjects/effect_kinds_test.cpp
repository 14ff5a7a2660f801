// What each effect kind does to its element or value over the scene ticks: motion paths and
// turns, the easing curves, the highlight fade, the ghost and shine schedules and the copies
// they make, wobbles and the stretch's pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <string>
#include <vector>

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/services/VyTexture.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/SceneObjects/EffectTestSupport.h"
#include "tests/support/RecordingGraphic.h"

namespace {

using EffectKinds = EffectTest;

// ---- Motion ----------------------------------------------------------------------------------

TEST_F(EffectKinds, MovePositionsAtStartMiddleAndEnd) {
    // A length given in seconds runs at 100 ticks a second, so the 1.0f passed to the effect below
    // is 100 ticks. The two pairs are x and y positions, and the target itself is checked
    // separately on tick 100.
    struct Case {
        const char* what;
        float curvature;
        float x1, y1;
        float start[2], middle[2];  // after ticks 1 and 50 of 100
    };
    // The curved row follows a parabola: the sideways push is 4 x 20 x t x (1 - t), with t the
    // share of the time gone. At tick 1 that is 80 x 0.01 x 0.99 = 0.792, and at tick 50 it is the
    // full 20. The sign is negative because travel runs along +x and the push goes towards smaller
    // y.
    const Case cases[] = {
        {"straight", 0.0f, 100.0f, 50.0f, {1.0f, 0.5f}, {50.0f, 25.0f}},
        // The middle of the path is pushed 20 to the left of the direction of travel.
        {"curved", 20.0f, 100.0f, 0.0f, {1.0f, -0.792f}, {50.0f, -20.0f}},
    };
    for (const Case& c : cases) {
        ESceneElement* element = add("mover", 0.0f, 0.0f);
        (new VyEffectMove(element, c.x1, c.y1, c.curvature, 1.0f))->attach(nullptr);
        // The argument of tick is a number of further ticks, so 1, 49 and 50 bring the move to
        // ticks 1, 50 and 100.
        tick(1);
        EXPECT_NEAR(numberOf(element->xValue), c.start[0], 1e-3) << c.what;
        EXPECT_NEAR(numberOf(element->yValue), c.start[1], 1e-3) << c.what;
        tick(49);
        EXPECT_NEAR(numberOf(element->xValue), c.middle[0], 1e-3) << c.what;
        EXPECT_NEAR(numberOf(element->yValue), c.middle[1], 1e-3) << c.what;
        tick(50);
        // Exactly on the target on the finishing tick, the position forced from then on.
        EXPECT_EQ(numberOf(element->xValue), c.x1) << c.what;
        EXPECT_EQ(numberOf(element->yValue), c.y1) << c.what;
        EXPECT_TRUE(element->forcedPosition);
        EXPECT_EQ(element->forcedX, c.x1);
    }
}

// A turn of ten ticks is spread over nine of them, because the tenth only finishes the effect.
// Rotating by 90 therefore gives 10 degrees a tick and reaches 90 on tick 9; rotating by -45 from
// 30 gives -5 a tick, so 25 after the first and -15 after the ninth.
TEST_F(EffectKinds, RotationsTurnByTheTicksLeft) {
    struct Case {
        const char* what;
        int kind;  // 0 rotate by, 1 rotate to
        float from, angle;
        bool direction;
        float afterOne, last;  // forced angle after tick 1 and after tick 9 of 10
    };
    // Forced angles are not folded back into 0 to 360. Turning up from 350 to 10 ends on 370, and
    // turning down from 30 to 90 ends on -270, so code that reads the angle afterwards has to
    // accept values outside one full turn.
    const Case cases[] = {
        {"rotate by 90", 0, 0.0f, 90.0f, false, 10.0f, 90.0f},
        {"rotate by -45 from 30", 0, 30.0f, -45.0f, false, 25.0f, -15.0f},
        // 450 is 90: 60 degrees up without the flag, 300 down with it.
        {"to 450, up", 1, 30.0f, 450.0f, false, 30.0f + 60.0f / 9.0f, 90.0f},
        {"to 450, down", 1, 30.0f, 450.0f, true, 30.0f - 300.0f / 9.0f, -270.0f},
        {"to 10 from 350, up", 1, 350.0f, 10.0f, false, 350.0f + 20.0f / 9.0f, 370.0f},
    };
    for (const Case& c : cases) {
        // Effects are made with new and not deleted here once attached; finished ones leave the
        // element's list during later ticks. Each row takes a fresh element, so no forced angle
        // from an earlier row reaches the next.
        ESceneElement* element = add("turner");
        element->angleValue.setNumber(c.from);
        VyEffect* effect = c.kind == 0 ? static_cast<VyEffect*>(new VyEffectRotate(element, c.angle, 0.1f))
                                       : new VyEffectRotateTo(element, c.angle, c.direction, 0.1f);
        effect->attach(nullptr);
        tick(1);
        EXPECT_NEAR(element->forcedAngleValue, c.afterOne, 1e-3) << c.what;
        tick(8);
        EXPECT_NEAR(element->forcedAngleValue, c.last, 1e-3) << c.what;
        tick(1);  // the finishing tick writes nothing
        EXPECT_NEAR(element->forcedAngleValue, c.last, 1e-3) << c.what;
        // During the turn the checks read forcedAngleValue. The element's own angleValue is
        // checked only here, one tick after the finishing one, when the result must have been
        // carried over into it.
        tick(1);
        EXPECT_NEAR(numberOf(element->angleValue), c.last, 1e-3) << c.what;
    }
    // No time: finished on the first step before turning.
    for (float seconds : {0.0f, 0.01f}) {
        // With one tick kept for finishing, 0.01 seconds leaves no tick for turning, just as 0
        // seconds does. The forced angle must stay off in both cases, and two ticks are enough for
        // the effect to finish and leave the list.
        ESceneElement* element = add("still");
        (new VyEffectRotate(element, 90.0f, seconds))->attach(nullptr);
        tick(2);
        EXPECT_FALSE(element->forcedAngle) << seconds;
        EXPECT_TRUE(element->effects.isEmpty());
    }
}

// The end point is known as soon as the effect is attached: (100, 0) turned by 90 degrees about
// the origin is (0, 100), with x following the cosine and y the sine.
TEST_F(EffectKinds, RotateAroundCarriesTheElementRoundTheCentre) {
    ESceneElement* element = add("satellite", 100.0f, 0.0f);
    auto* orbit = new VyEffectRotateAround(element, 0.0f, 0.0f, 90.0f, 1.0f, 0.1f);
    orbit->attach(nullptr);
    EXPECT_NEAR(orbit->endX, 0.0f, 1e-3);
    EXPECT_NEAR(orbit->endY, 100.0f, 1e-3);
    tick(1);
    EXPECT_NEAR(numberOf(element->xValue), 100.0f * std::cos(10.0 * M_PI / 180.0), 1e-3);
    EXPECT_NEAR(numberOf(element->yValue), 100.0f * std::sin(10.0 * M_PI / 180.0), 1e-3);
    // One tick is 90 / 9 = 10 degrees along the orbit. The element's own angle has moved by the
    // same 10 degrees with the opposite sign.
    EXPECT_NEAR(element->forcedAngleValue, -10.0f, 1e-3);
    tick(8);
    // Unlike the plain rotations, whose tenth tick does the finishing, the orbit is already marked
    // finished on the ninth, the tick that uses up the last 10 degrees.
    EXPECT_TRUE(orbit->finished);  // the whole angle is used up
    EXPECT_NEAR(numberOf(element->xValue), 0.0f, 1e-2);
    EXPECT_NEAR(numberOf(element->yValue), 100.0f, 1e-2);

    // Angle 0: finished on the first step, where it was.
    ESceneElement* still = add("still", 40.0f, 30.0f);
    auto* none = new VyEffectRotateAround(still, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    none->attach(nullptr);
    tick(1);
    EXPECT_TRUE(none->finished);
    EXPECT_NEAR(numberOf(still->xValue), 40.0f, 1e-4);
    EXPECT_NEAR(numberOf(still->yValue), 30.0f, 1e-4);
    // One tick: no per-tick division by zero, the end point at once.
    ESceneElement* quick = add("quick", 10.0f, 0.0f);
    (new VyEffectRotateAround(quick, 0.0f, 0.0f, 180.0f, 0.0f, 0.01f))->attach(nullptr);
    // Half a turn about the origin takes (10, 0) to (-10, 0), and the single tick available must
    // cover all of it.
    tick(1);
    EXPECT_NEAR(numberOf(quick->xValue), -10.0f, 1e-4);
}

TEST_F(EffectKinds, WobblesGrowAndShrinkAndTheOneShotPutsTheScaleBack) {
    // A step of 0 discards the range as well: 0 and 3 become 0.2 and 7. A range of 0 beside a real
    // step replaces only the range, so 0.5 and 0 become 0.5 and 7.
    struct Defaults {
        float step, range, expectedStep, expectedRange;
    };
    for (const Defaults& d :
         {Defaults{0.0f, 3.0f, 0.2f, 7.0f}, Defaults{0.5f, 0.0f, 0.5f, 7.0f}, Defaults{0.5f, 2.0f, 0.5f, 2.0f}}) {
        float step = d.step, range = d.range;
        VyEffectWobble::applyCommandDefaults(&step, &range);
        EXPECT_EQ(step, d.expectedStep);
        EXPECT_EQ(range, d.expectedRange);
    }
    ESceneElement* element = add("wobbler");
    element->baseWidth = 10.0f;
    element->baseHeight = 20.0f;
    (new VyEffectWobble(element, 1.0f, 2.0f))->append();
    // With step 1 and range 2 the width goes from 10 to 12 in two ticks and the height stands at
    // 22 by the fourth. The fifth tick only changes the direction, so the sixth is the first to
    // shrink, taking the width to 11.
    tick(2);
    EXPECT_EQ(element->baseWidth, 12.0f);
    tick(2);
    EXPECT_EQ(element->baseHeight, 22.0f);
    tick(1);  // turns to shrinking
    tick(1);
    EXPECT_EQ(element->baseWidth, 11.0f);
    // Nothing while "a" is 0.
    element->aValue.setNumber(0.0f);
    tick(3);
    EXPECT_EQ(element->baseWidth, 11.0f);

    ESceneElement* once = add("once");
    once->sxValue.setNumber(2.0f);
    once->syValue.setNumber(3.0f);
    auto* wobble = new VyEffectWobbleOnce(once);
    wobble->append();
    EXPECT_TRUE(VyEffectWobbleOnce::isWobbling(once));
    // The first step: phase 10, "sx" a fifth of the way to 2 (1 - 0.2 sin 10), "sy" a fifth of
    // the way to 3 (1 - 0.2 cos 10).
    tick(1);
    const double tenDegrees = 10.0 * M_PI / 180.0;
    // The factors come from the two fifths multiplied together: 2 x 0.2 x 0.2 = 0.08 for "sx" and
    // 3 x 0.2 x 0.2 = 0.12 for "sy". The swing is thus in proportion to the scale the element had
    // when the wobble began.
    EXPECT_NEAR(numberOf(once->sxValue), 2.0 - 0.08 * std::sin(tenDegrees), 1e-4);
    EXPECT_NEAR(numberOf(once->syValue), 3.0 - 0.12 * std::cos(tenDegrees), 1e-4);
    // The scale has to be visibly off its start before the removal, otherwise the restoring checks
    // below would pass without anything having been restored.
    tick(2);
    EXPECT_NE(numberOf(once->sxValue), 2.0f);
    // No tick runs between the removal and the scale checks, so remove itself has to put "sx" and
    // "sy" back and end the wobbling state. The list is checked for being empty only after the
    // next tick.
    wobble->remove();
    EXPECT_FALSE(VyEffectWobbleOnce::isWobbling(once));
    EXPECT_EQ(numberOf(once->sxValue), 2.0f);
    EXPECT_EQ(numberOf(once->syValue), 3.0f);
    tick(1);
    EXPECT_TRUE(once->effects.isEmpty());
    // Left alone it decays (0.97 per tick below 0.01) and restores the scale.
    auto* decaying = new VyEffectWobbleOnce(once);
    decaying->append();
    // 160 ticks leave room for the decay: even from a strength of 1, 0.97 to the power 152 is
    // already below 0.01.
    tick(160);
    EXPECT_TRUE(once->effects.isEmpty());
    EXPECT_FALSE(VyEffectWobbleOnce::isWobbling(once));
    EXPECT_EQ(numberOf(once->sxValue), 2.0f);
}

TEST_F(EffectKinds, StretchDrawsWholePiecesAndAPartAtMostFiveHundred) {
    ESceneElement* from = add("from");
    ESceneElement* to = add("to", 1000.0f, 0.0f);
    VyTexture texture;
    VySceneImage picture;
    picture.texture = &texture;
    picture.columns = 1;
    picture.rows = 1;
    // A piece is two units shorter than the base height, and the ends lie 1000 apart. Height 5
    // gives pieces of 3, so 333 whole ones and a remainder. Height 12 gives pieces of 10, exactly
    // 100 with nothing left over. Height 3 gives pieces of 1 and would need 1000, so the limit of
    // 500 applies and no part piece follows.
    struct Case {
        float baseHeight;
        int whole;
        bool part;
    };
    for (const Case& c : {Case{5.0f, 333, true}, Case{3.0f, 500, false}, Case{12.0f, 100, false}}) {
        ESceneElement* rope = add("rope");
        rope->picture = &picture;
        rope->baseWidth = 4.0f;
        rope->baseHeight = c.baseHeight;
        auto* stretch = new VyEffectStretch(rope, from, to);
        stretch->attach(nullptr);
        // Attaching is enough to make the stretch the rope's current effect, before any tick. The
        // rope's own draw call then goes through it, and that draw is what the piece counts
        // describe.
        EXPECT_EQ(rope->currentEffect, stretch);
        tick(1);
        // However many pieces are laid out along the way, drawing must leave the rope's own
        // position as it found it, or the next tick would start from the wrong place.
        const float before = numberOf(rope->transform.absX);
        rope->draw(1.0f, false, true);
        EXPECT_EQ(stretch->lastWholePieces, c.whole) << c.baseHeight;
        EXPECT_EQ(stretch->lastPartPiece, c.part) << c.baseHeight;
        EXPECT_EQ(numberOf(rope->transform.absX), before);
        // The picture lives on the test's stack, while the rope stays in the fixture's scene until
        // after the test body ends. The pointer is cleared so the element does not outlive what it
        // points to.
        rope->picture = nullptr;
    }
    // Without both ends: finished at once.
    ESceneElement* loose = add("loose");
    // A missing end is noticed in the constructor, without any attach or tick. Because this effect
    // was never attached to the element, the test has to delete it itself.
    auto* missing = new VyEffectStretch(loose, from, nullptr);
    EXPECT_TRUE(missing->finished);
    delete missing;
}

TEST_F(EffectKinds, AStretchToAnElementThatEndedDrawsNothing) {
    // The far end is a look-effect copy, deleted mid-game while the rope still names it.
    VyTexture texture;
    // The picture is a single frame, one column by one row, shared by the source of the copy and
    // the rope; both have their pointers cleared at the end because it is a local object.
    VySceneImage picture;
    picture.texture = &texture;
    picture.columns = 1;
    picture.rows = 1;
    ESceneElement* from = add("from");
    ESceneElement* source = add("to", 1000.0f, 0.0f);
    source->picture = &picture;
    ESceneElement* to = makeEffectCopy(source);
    ASSERT_NE(to, nullptr);
    ESceneElement* rope = add("rope");
    rope->picture = &picture;
    rope->baseWidth = 4.0f;
    rope->baseHeight = 5.0f;
    auto* stretch = new VyEffectStretch(rope, from, to);
    stretch->attach(nullptr);
    tick(1);
    rope->draw(1.0f, false, true);
    // This first draw is the control: with the copy alive pieces do appear, so the zero after the
    // copy is gone comes from its end and not from a rope that could not draw anyway.
    EXPECT_GT(stretch->lastWholePieces, 0);

    // The copy goes in two steps, retired first and then purged from the scene. No scene tick runs
    // between that and the next draw, so the draw itself must notice that its far end no longer
    // exists; relying on the tick to finish the effect would be too late.
    retireEffectCopy(to);
    harness.scene()->purgeRetiredCopies();
    rope->draw(1.0f, false, true);
    EXPECT_EQ(stretch->lastWholePieces, 0);
    EXPECT_FALSE(stretch->lastPartPiece);
    rope->picture = nullptr;
    source->picture = nullptr;
}

// A picture that keeps every piece it is asked to draw: its source and screen corners
// (top-left, top-right, bottom-right, bottom-left).
struct PiecesPicture : VySceneImage {
    // Both lists grow by one entry per draw call, so the same index in each belongs to the same
    // piece, in drawing order.
    std::vector<std::array<float, 8>> sources, quads;
    // Each array holds four corners as x, y pairs, eight floats in all. They are copied by value
    // because the pointers belong to the caller and may refer to a buffer that is filled again for
    // the next piece.
    void draw(ESceneElement*, float, const float* source, const float* destination) override {
        std::array<float, 8> s{}, q{};
        std::copy(source, source + 8, s.begin());
        std::copy(destination, destination + 8, q.begin());
        sources.push_back(s);
        quads.push_back(q);
    }
};

TEST_F(EffectKinds, TheStretchsLastPieceShowsOnlyItsPartOfTheFrame) {
    fixtures::RecordingGraphic graphic;
    VyTexture texture;
    texture.picture = &graphic;
    texture.width = 8;
    texture.height = 30;
    PiecesPicture picture;
    picture.texture = &texture;
    picture.columns = 1;
    picture.rows = 1;
    ESceneElement* from = add("from");
    ESceneElement* to = add("to", 100.0f, 0.0f);
    ESceneElement* rope = add("rope");
    rope->picture = &picture;
    rope->baseWidth = 8.0f;
    rope->baseHeight = 32.0f;  // pieces 30 long: three whole ones and a third of one
    (new VyEffectStretch(rope, from, to))->attach(nullptr);
    tick(1);
    rope->draw(1.0f, false, true);
    ASSERT_EQ(picture.sources.size(), 4u);
    // In the corner order used here, indexes 2 and 3 are the top-right point and 4 and 5 the
    // bottom-right one, so this measures a piece along the direction of the rope.
    auto edge = [](const std::array<float, 8>& q) {  // top-right to bottom-right
        return std::hypot(q[4] - q[2], q[5] - q[3]);
    };
    // Source corners are in texture pixels. The only frame is the whole 8 x 30 texture, so a whole
    // piece runs from (0, 0) to (8, 30).
    const std::array<float, 8> whole{0.0f, 0.0f, 8.0f, 0.0f, 8.0f, 30.0f, 0.0f, 30.0f};
    for (int i = 0; i < 3; i++) {
        for (int k = 0; k < 8; k++)
            EXPECT_FLOAT_EQ(picture.sources[i][k], whole[k]) << "piece " << i << " corner value " << k;
    }
    // The part piece: the frame's top third, on a quad a third as long as a whole one.
    const std::array<float, 8> part{0.0f, 0.0f, 8.0f, 0.0f, 8.0f, 10.0f, 0.0f, 10.0f};
    for (int k = 0; k < 8; k++)
        EXPECT_NEAR(picture.sources[3][k], part[k], 1e-4) << "corner value " << k;
    // The quad has to shrink with its source, or the last piece would show a squeezed frame. Three
    // pieces of 30 cover 90 of the 100, and the 10 left are a third of a piece. The comparison is
    // with the first quad and not with 30, so it holds whatever even scale the screen corners
    // have.
    EXPECT_NEAR(edge(picture.quads[3]), edge(picture.quads[0]) / 3.0f, 1e-3);
    // The texture refers to a graphic on the test's stack, so the pointer is cleared before either
    // of them is destroyed.
    texture.picture = nullptr;
    rope->picture = nullptr;
}

TEST_F(EffectKinds, TheStretchShowsTheFrameAnimateFramesChooses) {
    // Two frames side by side, 8 wide, a cycle of two ticks: frame time 1 shows the second.
    fixtures::RecordingGraphic graphic;
    VyTexture texture;
    texture.picture = &graphic;
    texture.width = 16;
    texture.height = 30;
    ESceneElement* from = add("from");
    // A distance of 20 is shorter than one piece of 30, so each draw makes exactly one call, the
    // part piece. The left edge of that one source is therefore enough to tell which frame was
    // chosen.
    ESceneElement* to = add("to", 20.0f, 0.0f);
    struct Case {
        const char* what;
        bool property;
        float animateFrames, frameTime;
        std::int32_t contentTick;
        float left;  // the left edge of the frame drawn
    };
    // The rows set the two clocks against each other where it matters. With "animate_frames" at 0,
    // frame time 1 would show the second frame and tick 2 the first, so a left edge of 8 proves
    // the frame time was used. In the last row the same pair with a value of 3 gives 0, which
    // proves the tick was used.
    const Case cases[] = {
        {"no property: the frame time", false, 0.0f, 1.0f, 0, 8.0f},
        {"frame time rounded half away from zero", false, 0.0f, 0.5f, 0, 8.0f},
        {"below 0: the first frame", true, -1.0f, 1.0f, 0, 0.0f},
        {"0: the frame time", true, 0.0f, 1.0f, 2, 8.0f},
        {"above 0: the content's tick", true, 3.0f, 0.0f, 1, 8.0f},
        {"above 0: the content's tick, even", true, 3.0f, 1.0f, 2, 0.0f},
    };
    for (const Case& c : cases) {
        PiecesPicture picture;
        picture.texture = &texture;
        picture.columns = 2;
        picture.rows = 1;
        picture.frameRate = 100.0f;
        ESceneElement* rope = add("rope");
        rope->picture = &picture;
        rope->baseWidth = 8.0f;
        rope->baseHeight = 32.0f;
        rope->frameTime = c.frameTime;
        if (c.property)
            rope->findCustomProperty("animate_frames", true)->value.setNumber(c.animateFrames);
        (new VyEffectStretch(rope, from, to))->attach(nullptr);
        tick(1);
        // Both clocks are written after the tick and just before the draw, so whatever the tick
        // did to them has no part in the frame that is drawn.
        harness.content()->tickCounter = c.contentTick;
        rope->frameTime = c.frameTime;
        rope->draw(1.0f, false, true);
        ASSERT_EQ(picture.sources.size(), 1u) << c.what;
        EXPECT_EQ(picture.sources[0][0], c.left) << c.what;
        // The picture ends with this pass of the loop, but the rope stays in the scene and is
        // still there for the ticks of later rows. Its effect and its picture pointer therefore
        // both go first.
        rope->deleteEffects();
        rope->picture = nullptr;
    }
    texture.picture = nullptr;
}

// ---- Easing ----------------------------------------------------------------------------------

TEST_F(EffectKinds, EasingCurvesFromZeroToTen) {
    // The start is 0 and the target 10 over 100 ticks, so a value divided by 10 is the share of
    // the change. Linear gives 0.1 at t = 1, and the square curve 2 gives 10 x 0.01 x 0.01 = 0.001
    // there and 10 x 0.25 = 2.5 at the middle.
    struct Case {
        int curve;
        float first, middle;  // at t = 1 and t = d / 2 of d = 100
    };
    // Numbers outside the known curves, such as -3 and 120, behave like the linear curve 1. Curves
    // 10, 13, 28, 33, 34 and 35 are absent here and are covered by the table of quarter points
    // below.
    const Case cases[] = {
        {1, 0.1f, 5.0f},
        {2, 0.001f, 2.5f},
        {3, 0.199f, 7.5f},
        {4, 0.002f, 5.0f},
        {5, 1e-5f, 1.25f},
        {6, 0.29701f, 8.75f},
        {7, 4e-5f, 5.0f},
        {8, 1e-7f, 0.625f},
        {9, 0.394f, 9.375f},
        {11, 1e-9f, 0.3125f},
        {12, 0.490099f, 9.6875f},
        {14, 0.0012337f, 2.928932f},
        {15, 0.157073f, 7.071068f},
        {16, 0.0024672f, 5.0f},
        {17, 0.0101503f, 0.3125f},
        {18, 0.6696701f, 9.6875f},
        {19, 0.0056089f, 5.0f},
        {20, 0.0005f, 1.339746f},
        {21, 1.410674f, 8.660254f},
        {22, 0.0002f, 5.0f},
        {23, 0.0f, -0.15625f},
        {24, 0.0f, 10.15625f},
        {25, 0.0f, 5.0f},
        {26, -0.0017f, -0.876975f},
        {27, 0.0f, 10.876975f},
        {29, 0.0f, 2.34375f},
        {30, 0.0075625f, 7.65625f},
        {31, 0.0f, 5.0f},
        {32, -0.00468f, 0.9375f},
        {36, 0.1f, 5.0f},
        {-3, 0.1f, 5.0f},
        {120, 0.1f, 5.0f},
    };
    ESceneElement* carrier = add("carrier");
    EValue* value = harness.context()->findOrCreateVariable("#eased")->value;
    for (const Case& c : cases) {
        // The easing takes its start from what the variable holds when it is constructed, so the
        // variable is reset to 0 before every curve.
        value->setNumber(0.0f);
        EValue curve;
        curve.setNumber(static_cast<float>(c.curve));
        VyEffectEasing easing(carrier, &curve, value, harness.scene(), 10.0f, 1.0f, false);
        ASSERT_EQ(easing.duration, 100u);
        const float tolerance = 1e-3f;
        // From curve 23 to 31 only 26 and 30 have their first value compared. The 0.0 in that
        // column for the others, such as 24 or 29, is a filler and not an expected result.
        if (c.curve < 23 || c.curve > 31 || c.curve == 30 || c.curve == 26) {
            EXPECT_NEAR(easing.valueAt(1.0f), c.first, tolerance) << "curve " << c.curve;
        }
        EXPECT_NEAR(easing.valueAt(50.0f), c.middle, tolerance) << "curve " << c.curve;
        // Every fixed curve ends on the target.
        EXPECT_NEAR(easing.valueAt(100.0f), 10.0f, 1e-4) << "curve " << c.curve;
    }
    // The quarter points, where the in-out, elastic, back and bounce curves and the fixed
    // polynomials differ most from one another (the middle of many is 5 whatever their shape).
    struct Quarter {
        int curve;
        float quarter, threeQuarters;  // at t = 25 and 75 of 100
    };
    // The table can be checked by symmetry. For the in-out curves 10, 13, 25, 28 and 31 the two
    // values of a row add up to 10, as 0.3125 + 9.6875 do. Curve 29 mirrors 30 and 33 mirrors 35
    // crosswise: 0.273438 + 9.726562 is 10. Values below 0 or above 10 are intended, since several
    // of these curves overshoot on the way.
    const Quarter quarters[] = {
        {10, 0.3125f, 9.6875f},       {13, 0.15625f, 9.84375f},     {23, -0.055243f, 0.883883f},
        {25, 0.119694f, 9.880306f},   {28, -0.996818f, 10.996818f}, {29, 0.273438f, 5.273438f},
        {30, 4.726562f, 9.726562f},   {31, 1.171875f, 8.828125f},   {33, -0.429688f, -2.460938f},
        {34, 11.494141f, 10.107422f}, {35, 12.460938f, 10.429688f},
    };
    for (const Quarter& c : quarters) {
        value->setNumber(0.0f);
        EValue curve;
        curve.setNumber(static_cast<float>(c.curve));
        VyEffectEasing easing(carrier, &curve, value, harness.scene(), 10.0f, 1.0f, false);
        EXPECT_NEAR(easing.valueAt(25.0f), c.quarter, 1e-3f) << "curve " << c.curve;
        EXPECT_NEAR(easing.valueAt(75.0f), c.threeQuarters, 1e-3f) << "curve " << c.curve;
        EXPECT_NEAR(easing.valueAt(100.0f), 10.0f, 1e-4) << "curve " << c.curve;
    }
    // Curves 18 and 17 end exactly.
    for (int exact : {17, 18, 19}) {
        EValue curve;
        curve.setNumber(static_cast<float>(exact));
        value->setNumber(3.0f);
        VyEffectEasing easing(carrier, &curve, value, harness.scene(), 7.0f, 0.5f, false);
        // Half a second is 50 ticks, so t = 50 is the end and the comparison is exact. Curve 18
        // halves the remaining distance with every tenth of the time, so its plain formula would
        // stop 4 / 1024, about 0.004, short of 7 when going from 3 to 7. The end has to be treated
        // on its own.
        EXPECT_EQ(easing.valueAt(50.0f), 7.0f) << exact;
    }
}

TEST_F(EffectKinds, EasingSettingsFromAFunctionAndTheStepsOnTheVariable) {
    ESceneElement* carrier = add("carrier");
    EValue* value = harness.context()->findOrCreateVariable("#eased")->value;
    VyScriptFunction* settings = harness.context()->findOrCreateFunction(harness.intern("ease_settings"));
    // The settings are properties of one script function that all the rows share. Values stay
    // there until they are overwritten, so a new setting used by one row must be set by every row.
    auto set = [&](const char* key, float number) {
        settings->properties.findOrAdd(harness.intern(key), true)->value.setNumber(number);
    };
    // Type 0 reads a1, a2 and so on as points on the way, type 99 as coefficients. The number of
    // points is kept between 3 and 9: asking for 0 gives 3, and asking for 20 gives 9.
    struct Case {
        float type, points, a1, a2;
        int expectedPoints;
        float at[3];  // values at t = 25, 50, 100 of 100
    };
    // The points are joined by a smooth curve and not by straight lines. In the first row the
    // parabola through 0, 8 and 10 has 0.75 x 8 - 0.125 x 10 = 4.75 at a quarter of the time,
    // where a straight line would give 4. For type 99 the coefficients must add up to 1 to land on
    // the target; with all of them 0 the value never leaves the start.
    const Case cases[] = {
        // Three points: start, 0.8 of the change at the middle, target.
        {0.0f, 0.0f, 0.8f, 0.0f, 3, {4.75f, 8.0f, 10.0f}},
        {0.0f, 20.0f, 0.0f, 0.0f, 9, {NAN, NAN, 10.0f}},
        // Coefficients: a1 = 1 is linear; all zero stays at the start.
        {99.0f, 0.0f, 1.0f, 0.0f, 3, {2.5f, 5.0f, 10.0f}},
        {99.0f, 0.0f, 0.0f, 0.0f, 3, {0.0f, 0.0f, 0.0f}},
        {99.0f, 0.0f, 0.0f, 1.0f, 3, {0.625f, 2.5f, 10.0f}},
    };
    for (const Case& c : cases) {
        set("type", c.type);
        set("point_number", c.points);
        set("a1", c.a1);
        set("a2", c.a2);
        value->setNumber(0.0f);
        VyEffectEasing easing(carrier, &settings->selfValue, value, harness.scene(), 10.0f, 1.0f, false);
        EXPECT_EQ(easing.pointCount, c.expectedPoints);
        const float ts[3] = {25.0f, 50.0f, 100.0f};
        for (int i = 0; i < 3; i++) {
            // NAN in the table marks a moment that is not compared. The nine-point row checks only
            // its count and its end.
            if (!std::isnan(c.at[i])) {
                EXPECT_NEAR(easing.valueAt(ts[i]), c.at[i], 1e-3) << c.type << " at " << ts[i];
            }
        }
    }
    // Settings without a "type", or with one that is no number: the points curve. Curve 99
    // takes the powers one to five from a1 to a5 and leaves a0 and a6 unused.
    {
        // A second function is used because "type" has already been set on the first, and this
        // case needs settings that never had one.
        VyScriptFunction* plain = harness.context()->findOrCreateFunction(harness.intern("ease_plain"));
        plain->properties.findOrAdd(harness.intern("point_number"), true)->value.setNumber(1.0f);
        plain->properties.findOrAdd(harness.intern("a1"), true)->value.setNumber(0.8f);
        value->setNumber(0.0f);
        VyEffectEasing untyped(carrier, &plain->selfValue, value, harness.scene(), 10.0f, 1.0f, false);
        EXPECT_EQ(untyped.curve, 0);
        EXPECT_EQ(untyped.pointCount, 3);
        EXPECT_NEAR(untyped.valueAt(50.0f), 8.0f, 1e-3);
        // The text "99" is not read as the number 99. Any "type" that is not a number falls back
        // to curve 0.
        plain->properties.findOrAdd(harness.intern("type"), true)->value.setText(harness.intern("99"));
        VyEffectEasing textType(carrier, &plain->selfValue, value, harness.scene(), 10.0f, 1.0f, false);
        EXPECT_EQ(textType.curve, 0);

        set("type", 99.0f);
        set("a0", 5.0f);
        set("a1", 0.0f);
        set("a2", 0.0f);
        set("a3", 1.0f / 3.0f);
        set("a4", 1.0f / 3.0f);
        set("a5", 1.0f / 3.0f);
        set("a6", 5.0f);
        // At half time the third, fourth and fifth powers are 0.125, 0.0625 and 0.03125, each
        // weighted by a third, which gives about 0.729. Since a0 and a6 are 5, using either one
        // would throw both this value and the end far off.
        VyEffectEasing powers(carrier, &settings->selfValue, value, harness.scene(), 10.0f, 1.0f, false);
        EXPECT_NEAR(powers.valueAt(50.0f), 10.0f * (0.125f + 0.0625f + 0.03125f) / 3.0f, 1e-4);
        EXPECT_NEAR(powers.valueAt(100.0f), 10.0f, 1e-4);
    }
    // Text as the curve: six points, all inner ones at the start.
    EValue text;
    text.setText(harness.intern("fast"));
    value->setNumber(0.0f);
    VyEffectEasing fromText(carrier, &text, value, harness.scene(), 10.0f, 1.0f, false);
    EXPECT_EQ(fromText.curve, 0);
    EXPECT_EQ(fromText.pointCount, 6);
    // Six points over 100 ticks lie 20 apart, so t = 80 is the last inner point, where the curve
    // still passes through the start value. The whole change happens after it.
    EXPECT_NEAR(fromText.valueAt(80.0f), 0.0f, 1e-4);
    EXPECT_NEAR(fromText.valueAt(100.0f), 10.0f, 1e-4);

    // On the variable: linear steps of 0.1, busy while blocking, finished when it holds text.
    EValue linear;
    linear.setNumber(1.0f);
    value->setNumber(0.0f);
    // The last argument makes the easing blocking, which is what the activity count shows: 1 while
    // it runs and 0 once it has finished.
    auto* easing = new VyEffectEasing(carrier, &linear, value, harness.scene(), 10.0f, 1.0f, true);
    easing->attach(nullptr);
    tick(1);
    EXPECT_FLOAT_EQ(numberOf(*value), 0.1f);
    EXPECT_EQ(harness.content()->activityCount, 1);
    tick(1);
    EXPECT_FLOAT_EQ(numberOf(*value), 0.2f);
    // Text put into the variable halfway takes it away from the easing. The next tick must end the
    // effect instead of writing a number over the words, and must stop counting it as busy.
    value->setText(harness.intern("words"));
    tick(1);
    EXPECT_TRUE(easing->finished);
    EXPECT_EQ(harness.content()->activityCount, 0);
    // A variable holding text at the start: finished at once, nothing written.
    VyEffectEasing onText(carrier, &linear, value, harness.scene(), 10.0f, 1.0f, false);
    EXPECT_TRUE(onText.finished);
    EXPECT_EQ(value->type, vtText);
}

// ---- Highlight ---------------------------------------------------------------------------------

TEST_F(EffectKinds, HoverFadesTheHighlightToItsTarget) {
    // Fading in takes the given level, cut to 1 at the top but not limited at 0, so 1.5 becomes 1
    // while -1 stays -1. Fading out ignores the level and goes to 0, as the 0.7 row shows.
    struct Case {
        bool in;
        float given, target;
    };
    for (const Case& c : {Case{true, 1.0f, 1.0f}, Case{true, 0.5f, 0.5f}, Case{true, 1.5f, 1.0f},
                          Case{true, -1.0f, -1.0f}, Case{false, 0.7f, 0.0f}}) {
        ESceneElement* element = add("lamp");
        element->highlightValue.setNumber(0.25f);
        auto* hover = new VyEffectHover(element, c.in, false, c.given, 0.04f);
        EXPECT_EQ(hover->target, c.target) << c.given;
        hover->attach(nullptr);
        tick(2);
        // 0.04 seconds is four ticks, so two of them cover half the distance in equal steps. For
        // the target -1 that is 0.25 - 1.25 x 0.5 = -0.375.
        EXPECT_NEAR(numberOf(element->highlightValue), 0.25f + (c.target - 0.25f) * 0.5f, 1e-5) << c.given;
        tick(2);
        EXPECT_FLOAT_EQ(numberOf(element->highlightValue), c.target) << c.given;
    }
    // Already at its target: finished at once, the finish callback one tick later.
    ESceneElement* lit = add("lit");
    lit->highlightValue.setNumber(1.0f);
    auto* done = new VyEffectHover(lit, true, true, 1.0f, 1.0f);
    EXPECT_TRUE(done->finished);
    EXPECT_EQ(done->drivenValue, nullptr);
    done->setFinishNative(&EffectTest::onFinish);
    // The id is taken at once because the coming tick may already remove the finished effect. It
    // is what picks this effect's finish call out of the recorded ones.
    const std::uint32_t id = done->attach(nullptr)->id;
    tick(1);
    EXPECT_EQ(ticksOf("finish", id), std::vector<std::uint32_t>{sceneTick()});
    // Blocking hovers count busy while they run.
    (new VyEffectHover(lit, false, true, 0.0f, 0.5f))->attach(nullptr);
    tick(1);
    // The count of 1 comes from the new hover alone. The earlier one was created as blocking too,
    // but it had finished and no longer counts.
    EXPECT_EQ(harness.content()->activityCount, 1);
}

// ---- Ghost and shine ---------------------------------------------------------------------------

class EffectCopies : public EffectTest {
protected:
    // Every element made here points at the fixture's one picture, so a change of its blend mode
    // by an effect can be read directly from that member.
    ESceneElement* pictured(const char* name) {
        ESceneElement* element = add(name, 50.0f, 60.0f);
        element->picture = &picture;
        element->baseWidth = 40.0f;
        element->baseHeight = 30.0f;
        return element;
    }
    // A copy is recognised by carrying its source's name. Two elements of the same name in one
    // scene would be counted as copies of each other, which is why the loop over ghost lengths
    // makes a new name for each.
    int copiesInScene(ESceneElement* source) {
        int copies = 0;
        for (ESceneElement* element : harness.scene()->elements)
            copies += element != source && element->name == source->name ? 1 : 0;
        return copies;
    }
    // This body runs before the picture member is destroyed, and the base class with its scene
    // goes last. Without clearing the pointers the elements would spend that time referring to a
    // dead picture. Elements that hold a different picture are left alone.
    ~EffectCopies() override {
        for (ESceneElement* element : harness.scene()->elements) {
            if (element->picture == &picture)
                element->picture = nullptr;
        }
    }
    VySceneImage picture;
};

TEST_F(EffectCopies, GhostOutScheduleOfTheCopiesAndTheScaleRestored) {
    ESceneElement* element = pictured("vase");
    element->sxValue.setNumber(2.0f);
    VyEffectGhost* ghost = VyEffectGhost::create(element, GHOST_OUT, true, 2.0f);
    ASSERT_NE(ghost, nullptr);
    ghost->attach(nullptr);
    ASSERT_NE(ghost->copyOne, nullptr);
    ASSERT_NE(ghost->copyTwo, nullptr);
    EXPECT_EQ(copiesInScene(element), 2);
    EXPECT_EQ(ghost->copyOne->picture->blendMode, 2);
    EXPECT_EQ(element->fadeTotal, 200);
    ESceneElement* copy = ghost->copyOne;
    // Over 200 ticks the copies rise by 0.1 a tick to 4 at tick 40, hold until tick 100, then fall
    // by 0.04 a tick: 4 - 50 x 0.04 = 2 at tick 150 and 0.04 at tick 199. The steps name absolute
    // ticks, and the loop advances by the difference from the one before.
    struct Step {
        int tick;
        float alpha;
    };
    int at = 0;
    for (const Step& s : {Step{1, 0.1f}, Step{40, 4.0f}, Step{41, 4.0f}, Step{100, 4.0f}, Step{101, 3.96f},
                          Step{150, 2.0f}, Step{199, 0.04f}}) {
        tick(s.tick - at);
        at = s.tick;
        EXPECT_NEAR(numberOf(copy->aValue), s.alpha, 1e-3) << "tick " << s.tick;
        EXPECT_NEAR(numberOf(ghost->copyTwo->aValue), s.alpha, 1e-3) << "tick " << s.tick;
        EXPECT_EQ(harness.content()->activityCount, 1) << "tick " << s.tick;
    }
    // The element shrinks towards half its scale.
    EXPECT_NEAR(element->forcedScaleX, 2.0f - 1.0f * 199.0f / 200.0f, 1e-3);
    // Tick 200 drops the forced scale, which had come down to 1.005, and the element has its own 2
    // again. The effect and its two copies go one tick later, so both moments are checked apart.
    tick(1);
    EXPECT_FALSE(element->forcedScaleXOn);
    EXPECT_EQ(numberOf(element->sxValue), 2.0f);
    tick(1);
    EXPECT_TRUE(element->effects.isEmpty());
    EXPECT_EQ(copiesInScene(element), 0);
}

TEST_F(EffectCopies, GhostInEndsFullyOpaqueAtAnyLength) {
    int made = 0;
    // The first two lengths are shorter than one tick, yet the duration must still be at least 1.
    // The other two are 3 and 7 ticks, whose steps of 1/3 and 1/7 need not add up to exactly 1 in
    // floating point; the exact comparison requires the last tick to set full opacity itself.
    for (float seconds : {0.0f, 0.005f, 0.03f, 0.07f}) {
        const std::string name = "coin" + std::to_string(made++);
        ESceneElement* element = pictured(name.c_str());
        VyEffectGhost* ghost = VyEffectGhost::create(element, GHOST_IN, false, seconds);
        ASSERT_NE(ghost, nullptr);
        ghost->attach(nullptr);
        EXPECT_EQ(numberOf(element->aValue), 0.0f);
        // The duration is copied out first, so the test does not have to read it from the effect
        // once the ticks have run.
        const std::uint32_t duration = ghost->duration;
        EXPECT_GE(duration, 1u);
        tick(duration);
        EXPECT_EQ(numberOf(element->aValue), 1.0f) << seconds;
        EXPECT_EQ(numberOf(element->sxValue), 1.0f) << seconds;
        tick(1);
        EXPECT_EQ(copiesInScene(element), 0) << seconds;
    }
    // Over 2 seconds the copies brighten by 0.04 a tick through the first half, hold, and fade
    // by 0.1 a tick after 80 percent; the element comes up by 1 / 200 a tick.
    ESceneElement* element = pictured("ring");
    VyEffectGhost* ghost = VyEffectGhost::create(element, GHOST_IN, false, 2.0f);
    ASSERT_NE(ghost, nullptr);
    ghost->attach(nullptr);
    // This is the reverse of the ghost-out timing: a slow rise over the first half and a quick
    // fall over the last fifth. From tick 160 the copies lose 0.1 a tick, so 39 ticks later 4 -
    // 3.9 = 0.1 is left.
    struct Step {
        int tick;
        float copies, element;
    };
    int at = 0;
    for (const Step& s : {Step{1, 0.04f, 0.005f}, Step{100, 4.0f, 0.5f}, Step{101, 4.0f, 0.505f}, Step{160, 4.0f, 0.8f},
                          Step{161, 3.9f, 0.805f}, Step{199, 0.1f, 0.995f}}) {
        tick(s.tick - at);
        at = s.tick;
        EXPECT_NEAR(numberOf(ghost->copyOne->aValue), s.copies, 1e-3) << "tick " << s.tick;
        EXPECT_NEAR(numberOf(ghost->copyTwo->aValue), s.copies, 1e-3) << "tick " << s.tick;
        EXPECT_NEAR(numberOf(element->aValue), s.element, 1e-3) << "tick " << s.tick;
    }
    tick(2);
    EXPECT_EQ(copiesInScene(element), 0);
    // No picture: nothing made.
    ESceneElement* bare = add("bare");
    EXPECT_EQ(VyEffectGhost::create(bare, GHOST_IN, false, 1.0f), nullptr);
}

TEST_F(EffectCopies, ShinePulsesAndEndsOrIsReplaced) {
    ESceneElement* element = pictured("gem");
    // The roles are swapped when a shine starts. The element itself becomes the pulsing layer,
    // with blend mode 2 and an alpha of 0.1, while the copy takes over the plain look with mode 0
    // and full alpha. The copy needs a picture of its own, because the blend mode is stored in the
    // picture and would otherwise change for both.
    VyEffectShine* shine = VyEffectShine::startOn(element, false, 0.25f, 0.5f, 0.0f);
    ASSERT_NE(shine, nullptr);
    EXPECT_EQ(picture.blendMode, 2);
    EXPECT_FLOAT_EQ(numberOf(element->aValue), 0.1f);
    ASSERT_NE(shine->copy, nullptr);
    EXPECT_NE(shine->copy->picture, &picture);
    EXPECT_EQ(shine->copy->picture->blendMode, 0);
    EXPECT_FLOAT_EQ(numberOf(shine->copy->aValue), 1.0f);
    tick(100);
    // The speed is the phase gained in 100 ticks, so 0.25 adds 0.0025 a tick and the phase is 0.25
    // here.
    EXPECT_NEAR(numberOf(element->aValue), std::sin(0.25) * 0.5 + 0.01, 1e-4);
    // Ends when sin(phase) x 0.5 + 0.01 falls to 0: phase just past pi + 0.02.
    tick(1160);
    // At 0.0025 a tick, 1260 ticks give a phase of 3.15, just short of pi + 0.02 = 3.1616, which
    // is passed on tick 1265. The ten ticks that follow cross it, and the one after them lets the
    // finished effect leave the list.
    EXPECT_FALSE(shine->finished);
    tick(10);
    tick(1);
    EXPECT_TRUE(element->effects.isEmpty());
    EXPECT_EQ(picture.blendMode, 0);
    EXPECT_FLOAT_EQ(numberOf(element->aValue), 1.0f);
    EXPECT_EQ(copiesInScene(element), 0);

    // A size pulse, then a second shine command with speed 0: stopped and restored at once.
    VyEffectShine* sized = VyEffectShine::startOn(element, true, 50.0f, 0.5f, 0.5f);
    tick(1);
    // Speed 50 moves the phase by 0.5 on the first tick. Width follows the sine and height the
    // cosine, so they swell out of step: the width is about 49.6 and the height about 43.2.
    EXPECT_NEAR(element->baseWidth, (std::sin(0.5) * 0.5 + 1.0) * 40.0, 1e-3);
    EXPECT_NEAR(element->baseHeight, (std::cos(0.5) * 0.5 + 1.0) * 30.0, 1e-3);
    // A speed of 0 starts nothing and returns null, but the shine already running is still
    // stopped. No tick follows before the checks, so the look and size must be put back within
    // this call.
    EXPECT_EQ(VyEffectShine::startOn(element, true, 0.0f, 0.5f, 0.0f), nullptr);
    EXPECT_TRUE(sized->removed);
    EXPECT_EQ(picture.blendMode, 0);
    EXPECT_EQ(element->baseWidth, 40.0f);
    EXPECT_FLOAT_EQ(numberOf(element->aValue), 1.0f);
    // Replacing a shine keeps the new one's look.
    VyEffectShine::startOn(element, true, 50.0f, 0.5f, 0.5f);
    tick(1);
    VyEffectShine* replacement = VyEffectShine::startOn(element, true, 0.25f, 0.0f, 0.7f);
    ASSERT_NE(replacement, nullptr);
    // An alpha amplitude of 0 selects the defaults: it becomes 0.5, and the size amplitude of 0.7
    // that was passed is dropped to 0.
    EXPECT_EQ(replacement->alphaAmplitude, 0.5f);
    EXPECT_EQ(replacement->sizeAmplitude, 0.0f);
    // The old shine must restore the element before the new one measures it. In the other order
    // the start width would be the swollen 49.6, and the element would keep that size when the new
    // shine ends.
    EXPECT_EQ(replacement->startWidth, 40.0f);
    // This tick clears out the replaced shine. That must not undo the new one's blend mode or take
    // its copy away, so exactly one effect and one copy remain.
    tick(1);
    EXPECT_EQ(picture.blendMode, 2);
    EXPECT_EQ(element->effects.count(), 1);
    EXPECT_EQ(copiesInScene(element), 1);
}

TEST_F(EffectCopies, GradientColoursItsCornersAndDrawsTheElement) {
    ESceneElement* element = pictured("panel");
    const float top[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float bottom[4] = {0.0f, 0.0f, 1.0f, 0.5f};
    auto* gradient = new VyEffectGradient(element, top, bottom);
    gradient->attach(nullptr);
    for (int corner = 0; corner < 4; corner++) {
        // Corners 0 and 1 are the top edge and 2 and 3 the bottom edge, the same round order in
        // which pieces are drawn.
        const float* expected = corner < 2 ? top : bottom;
        for (int channel = 0; channel < 4; channel++)
            EXPECT_EQ(gradient->colours[corner][channel], expected[channel]) << corner << "," << channel;
    }
    tick(1);
    EXPECT_EQ(element->currentEffect, gradient);
    float corners[8];
    // The gradient holds its own corner positions, which the tick brings into line with the
    // element's transform; they are compared exactly because they are the same numbers.
    element->transform.getCorners(corners);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(gradient->corners[i], corners[i]);
    // Removing the gradient clears the current effect at once, with no tick needed, so the next
    // draw of the element no longer goes through it.
    gradient->remove();
    EXPECT_EQ(element->currentEffect, nullptr);
}

}  // namespace
