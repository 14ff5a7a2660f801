// Sway motion and animated textures: the swing sequence, "disable_wiggler", drift and scale
// pulses, the alpha offset a refresh adds; the quads an animated texture draws at a few frame
// times, its pause stopping "active", and both objects made from their scene-file records and
// copied with their element.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/game/KRandom.h"
#include "source/SceneObjects/elements/EAnimateTexture.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/EWiggler.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/game/VyContent.h"
#include "tests/SceneObjects/PictureFixture.h"

namespace {

class SwayTest : public PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        seedRandom(4242);
        content = std::make_unique<VyContent>();
        scene = std::make_unique<VyScene>(content.get());
    }
    void TearDown() override {
        elements.clear();
        images.clear();
        scene.reset();
        content.reset();
        PictureTest::TearDown();
    }
    // A 64 x 32 element showing a 64 x 32 sheet, its top-left corner at (x, y).
    ESceneElement* element(float x = 0, float y = 0) {
        auto image = std::make_unique<VySceneImage>();
        image->setTexture(picture("sea.png").c_str());
        image->acquireTextures();
        auto made = std::make_unique<ESceneElement>();
        ESceneElement* e = made.get();
        e->init(scene.get(), ("e" + std::to_string(elements.size())).c_str());
        e->picture = image.get();
        e->baseWidth = 64;
        e->baseHeight = 32;
        e->xValue.setNumber(x + 32);
        e->yValue.setNumber(y + 16);
        e->updateTransform();
        images.push_back(std::move(image));
        elements.push_back(std::move(made));
        return e;
    }
    EWiggler* sway(ESceneElement* e, const EWiggler::Parameters& parameters) {
        e->wiggler = new EWiggler(e);
        e->wiggler->parameters = parameters;
        e->wiggler->setUp();
        return e->wiggler;
    }
    static float number(const EValue& value) { return value.type == vtNumber ? value.payload.number : -12345.0f; }

    std::unique_ptr<VyContent> content;
    std::unique_ptr<VyScene> scene;
    std::vector<std::unique_ptr<VySceneImage>> images;
    std::vector<std::unique_ptr<ESceneElement>> elements;
};

// Period 2 s, amplitude 10 at angle 0: set-up puts the angle at -10 and the period at 200
// ticks; the first half swing goes down from 0 to -20, the next comes back up to 0.
TEST_F(SwayTest, SwingSequence) {
    ESceneElement* e = element();
    EWiggler::Parameters p;
    p.enabled = 1;
    p.swingPeriod = 2;
    p.swingAmplitude = 10;
    EWiggler* w = sway(e, p);
    EXPECT_FLOAT_EQ(number(e->angleValue), -10.0f);
    EXPECT_FLOAT_EQ(w->parameters.swingPeriod, 200.0f);
    e->tick();
    EXPECT_NEAR(number(e->angleValue), 0.0f, 0.01f);
    EXPECT_LT(number(e->angleValue), 0.0f);
    for (int i = 1; i < 200; i++)
        e->tick();
    EXPECT_NEAR(number(e->angleValue), -20.0f, 1e-4f);
    // The turn: direction up from -20.
    e->tick();
    EXPECT_NEAR(number(e->angleValue), -20.0f, 1e-4f);
    EXPECT_TRUE(w->swingUp);
    for (int i = 0; i < 100; i++)
        e->tick();
    EXPECT_NEAR(number(e->angleValue), -10.0f, 1e-3f);
    for (int i = 0; i < 100; i++)
        e->tick();
    EXPECT_NEAR(number(e->angleValue), 0.0f, 1e-3f);
}

// "disable_wiggler" freezes every channel; the alpha offset keeps its last value and the
// refresh still adds it.
TEST_F(SwayTest, DisableWigglerFreezesEveryChannel) {
    ESceneElement* e = element();
    EWiggler::Parameters p;
    p.enabled = 1;
    p.swingPeriod = 1;
    p.swingAmplitude = 5;
    p.alphaPeriod = 1;
    p.alphaAmount = 40;
    EWiggler* w = sway(e, p);
    for (int i = 0; i < 30; i++)
        e->tick();
    const float angle = number(e->angleValue);
    const float offset = w->alphaOffset;
    EXPECT_NE(offset, 0.0f);
    e->refresh();
    EXPECT_NEAR(number(e->alphaValue), 1.0f + offset, 1e-6f);
    e->disableWigglerValue.setNumber(1.0f);
    for (int i = 0; i < 30; i++)
        e->tick();
    EXPECT_EQ(number(e->angleValue), angle);
    EXPECT_EQ(w->alphaOffset, offset);
    EXPECT_EQ(w->running, 0);
    e->refresh();
    EXPECT_NEAR(number(e->alphaValue), 1.0f + offset, 1e-6f);
    e->disableWigglerValue.setNumber(0.4f);
    e->tick();
    EXPECT_EQ(w->running, 1);
    EXPECT_NE(number(e->angleValue), angle);
}

// A drift without way-points: the range is a draw between 0.5 and 1.5 of the given one, and
// "x" follows cos(2 pi c / period) x range + base. A scale pulse below 0 writes 0; amounts of
// 0 leave the scale alone.
TEST_F(SwayTest, DriftAndScalePulses) {
    ESceneElement* e = element(100, 100);
    const float baseX = number(e->xValue);
    EWiggler::Parameters p;
    p.enabled = 1;
    p.driftPeriod = 4;
    p.driftXRange = 10;
    p.scalePeriod = 1;
    p.scaleXAmount = 150;
    EWiggler* w = sway(e, p);
    const float range = w->parameters.driftXRange;
    EXPECT_GE(range, 5.0f);
    EXPECT_LE(range, 15.0f);
    float lowestSx = 10.0f;
    for (int c = 1; c <= 100; c++) {
        e->tick();
        ASSERT_NEAR(number(e->xValue), std::cos(2.0f * 3.14159265f * float(c) / 400.0f) * range + baseX, 1e-3f) << c;
        lowestSx = std::min(lowestSx, number(e->sxValue));
    }
    EXPECT_EQ(lowestSx, 0.0f);
    EXPECT_FLOAT_EQ(number(e->syValue), 1.0f);
}

// The alpha pulse: sin((2 pi c - pi / 2) / period) x amount / 100, its clock starting again
// after a whole period.
TEST_F(SwayTest, AlphaPulseFollowsItsSine) {
    ESceneElement* e = element();
    EWiggler::Parameters p;
    p.enabled = 1;
    p.alphaPeriod = 1;
    p.alphaAmount = 40;
    EWiggler* w = sway(e, p);
    for (int c = 1; c <= 100; c++) {
        e->tick();
        const float expected = std::sin((2.0f * 3.14159265f * float(c) - 3.14159265f / 2.0f) / 100.0f) * 0.4f;
        ASSERT_NEAR(w->alphaOffset, expected, 1e-4f) << c;
    }
    // The tick after a whole period only restarts the clock.
    const float last = w->alphaOffset;
    e->tick();
    EXPECT_EQ(w->alphaOffset, last);
    EXPECT_EQ(w->alphaClock, 0);
}

// Randomised swings keep their periods and amplitudes inside their ranges; a way-point drift
// runs its path from the element's place to a point a drawn range away, and a new path starts
// where the last one ended.
TEST_F(SwayTest, RandomisedSwingsAndWayPointsStayInTheirRanges) {
    ESceneElement* e = element(100, 100);
    EWiggler::Parameters p;
    p.enabled = 1;
    p.swingPeriod = 1;
    p.swingAmplitude = 30;
    p.swingRandomised = 1;
    p.driftPeriod = 1;
    p.driftXRange = 20;
    p.xWayPoints = 1;
    EWiggler* w = sway(e, p);
    // Set-up: an amplitude between A/3 and 2A/3, a period floored between 0.8 and 1.2 of it.
    EXPECT_GE(w->parameters.swingAmplitude, 10.0f);
    EXPECT_LE(w->parameters.swingAmplitude, 20.0f);
    EXPECT_GE(w->parameters.swingPeriod, 80.0f);
    EXPECT_LE(w->parameters.swingPeriod, 120.0f);
    EXPECT_EQ(w->parameters.swingPeriod, std::floor(w->parameters.swingPeriod));
    const float baseX = 132.0f;
    for (int path = 0; path < 12; path++) {
        SCOPED_TRACE(path);
        const float from = number(e->xValue);
        const float range = w->parameters.driftXRange;
        EXPECT_GE(range, 10.0f);
        EXPECT_LE(range, 20.0f);
        EXPECT_EQ(w->pathX[0], from);
        EXPECT_TRUE(w->pathX[2] == from - range || w->pathX[2] == from + range) << w->pathX[2];
        // Past the base by more than half a range, the next point is back toward it.
        if (from + range / 2.0f > baseX + range) {
            EXPECT_EQ(w->pathX[2], from - range);
        }
        if (baseX - range > from - range / 2.0f) {
            EXPECT_EQ(w->pathX[2], from + range);
        }
        const float period = w->parameters.driftPeriod;
        EXPECT_GE(period, 80.0f);
        EXPECT_LE(period, 100.0f);
        const float end = w->pathX[2];
        const int ticks = int(std::ceil(period));
        for (int c = 0; c < ticks; c++)
            e->tick();
        EXPECT_NEAR(number(e->xValue), end, 0.05f * range);
        e->tick();  // the next path
    }
    // Later half swings: between 2A/3 and A, or less where the bound cuts them.
    for (int i = 0; i < 2000; i++) {
        e->tick();
        ASSERT_LE(w->parameters.swingAmplitude, 30.0f) << i;
        ASSERT_GE(w->parameters.swingPeriod, 80.0f) << i;
        ASSERT_LE(w->parameters.swingPeriod, 120.0f) << i;
    }
}

// Speed 10 (a cycle every 10 s of frame time), loop, no pause: two quads side by side, the start
// of the picture in the right part, the rest in the left. A negative speed runs the cycle
// backwards (the picture scrolls the other way) rather than pushing the quad's edges past
// each other.
TEST_F(SwayTest, AnimatedTextureScrollsThePicture) {
    ESceneElement* e = element();
    auto* animation = new EAnimateTexture(e);
    e->animateTexture = animation;
    animation->loop = 1;
    animation->verticalOn = 0;
    struct Case {
        float speed;
        float time;
        float split;  // texture x where the picture is cut
    };
    for (const Case& c : {Case{10, 250, 16}, Case{10, 500, 32}, Case{10, 1250, 16}, Case{-10, 250, 48}}) {
        SCOPED_TRACE(c.time);
        SCOPED_TRACE(c.speed);
        animation->horizontalSpeed = c.speed;
        e->frameTime = c.time;
        const size_t first = batch->quads.size();
        e->drawPicture(1.0f);
        ASSERT_EQ(batch->quads.size(), first + 2);
        const auto& start = batch->quads[first];
        const auto& rest = batch->quads[first + 1];
        // Source x: 0 .. split, then split .. 64.
        EXPECT_NEAR(start[0], 0.0f, 1e-4f);
        EXPECT_NEAR(start[2], c.split, 1e-4f);
        EXPECT_NEAR(rest[0], c.split, 1e-4f);
        EXPECT_NEAR(rest[2], 64.0f, 1e-4f);
        // Screen x: the start at the right, 64 - split wide from the left edge on.
        EXPECT_NEAR(start[8], 64.0f - c.split, 1e-3f);
        EXPECT_NEAR(start[10], 64.0f, 1e-3f);
        EXPECT_NEAR(rest[8], 0.0f, 1e-3f);
        EXPECT_NEAR(rest[10], 64.0f - c.split, 1e-3f);
        // Full height.
        EXPECT_NEAR(start[13], 32.0f, 1e-3f);
    }
}

// A pause of 2 s: after the second wrap the element's "active" is 0 for 200 scene ticks, the
// frame time standing still, then 1 again. A pause of the most ticks a file can give never
// ends (rather than its end wrapping into the past).
TEST_F(SwayTest, AnimatedTexturePauseStopsActive) {
    for (std::int32_t pause : {200, 2147483647}) {
        SCOPED_TRACE(pause);
        ESceneElement* e = element();
        auto* animation = new EAnimateTexture(e);
        e->animateTexture = animation;
        animation->horizontalSpeed = 10;
        animation->loop = 1;
        animation->verticalOn = 0;
        animation->horizontalPause = pause;
        int stoppedAt = -1;
        int resumedAt = -1;
        for (int tick = 1; tick <= 2600 && resumedAt < 0; tick++) {
            scene->tickCount = std::uint32_t(tick);
            if (e->activeValue.payload.number >= 1.0f)
                e->frameTime += 1.0f;
            e->drawPicture(1.0f);
            const bool active = e->activeValue.payload.number != 0.0f;
            if (!active && stoppedAt < 0)
                stoppedAt = tick;
            if (active && stoppedAt >= 0)
                resumedAt = tick;
        }
        // The frame time wrapped at 1000 (first toggle) and 2000 (second: the pause).
        EXPECT_EQ(stoppedAt, 2000);
        EXPECT_EQ(resumedAt, pause == 200 ? 2201 : -1);
        EXPECT_EQ(animation->toggleCount, pause == 200 ? 0 : 2);
        EXPECT_FLOAT_EQ(e->frameTime, 2000.0f);
    }
}

// The "D" and "a" records make their objects ("a" only when its first field is 1); a reversed
// direction starts the toggle count at -1, the vertical setting winning; a copied element gets
// its own animated texture and no sway.
TEST_F(SwayTest, RecordsMakeTheObjectsAndCopiesDuplicateTheTexture) {
    fixtures::ZipItem file;
    file.name = "data/test/harbour.scene";
    file.data =
        "O boat:boat.png\n"
        "I boat.png\n"
        "D 1 2 10 0 0 0 0 0 0 3 4 0 1 0 1.5 20 0\n"
        "a 1 1 1 0 1 0 2 0 3 0 10 0\n"
        "O sea:sea.png\n"
        "a 0 1 1 1 1 1 1 1 1 1 1 1\n"
        "O cloud\n"
        "a 1 0 1 1 1 0 0 0 0 0 5 5\n";
    mount({file});
    scene->loadSceneFile("data/test", "harbour");
    ESceneElement* boat = scene->findElementByText("boat");
    ESceneElement* sea = scene->findElementByText("sea");
    ESceneElement* cloud = scene->findElementByText("cloud");
    ASSERT_TRUE(boat && sea && cloud);
    ASSERT_NE(boat->wiggler, nullptr);
    const EWiggler::Parameters& p = boat->wiggler->parameters;
    EXPECT_EQ(p.enabled, 1);
    EXPECT_FLOAT_EQ(p.swingPeriod, 2.0f);
    EXPECT_FLOAT_EQ(p.swingAmplitude, 10.0f);
    EXPECT_FLOAT_EQ(p.driftPeriod, 3.0f);
    EXPECT_FLOAT_EQ(p.driftXRange, 4.0f);
    EXPECT_EQ(p.xWayPoints, 1);
    EXPECT_FLOAT_EQ(p.alphaPeriod, 1.5f);
    EXPECT_FLOAT_EQ(p.alphaAmount, 20.0f);
    ASSERT_NE(boat->animateTexture, nullptr);
    const EAnimateTexture& a = *boat->animateTexture;
    EXPECT_EQ(a.loop, 1);
    EXPECT_EQ(a.horizontalOn, 1);
    EXPECT_EQ(a.verticalOn, 0);
    EXPECT_EQ(a.horizontalReversed, 1);
    EXPECT_EQ(a.horizontalPause, 200);
    EXPECT_FLOAT_EQ(a.horizontalDuration, 300.0f);
    EXPECT_FLOAT_EQ(a.horizontalSpeed, 10.0f);
    EXPECT_EQ(a.toggleCount, -1);
    EXPECT_EQ(a.picture, boat->picture);
    EXPECT_EQ(sea->animateTexture, nullptr);
    ASSERT_NE(cloud->animateTexture, nullptr);
    EXPECT_EQ(cloud->animateTexture->toggleCount, 0);

    // Set-up after the load runs the sway's set-up.
    boat->setUpAfterLoad();
    EXPECT_FLOAT_EQ(boat->wiggler->parameters.swingPeriod, 200.0f);
    EXPECT_FLOAT_EQ(number(boat->angleValue), -10.0f);

    ESceneElement copy(*boat);
    ASSERT_NE(copy.animateTexture, nullptr);
    EXPECT_NE(copy.animateTexture, boat->animateTexture);
    EXPECT_EQ(copy.animateTexture->element, &copy);
    EXPECT_EQ(copy.animateTexture->picture, boat->picture);
    EXPECT_EQ(copy.animateTexture->toggleCount, -1);
    EXPECT_EQ(copy.wiggler, nullptr);
}

}  // namespace
