// The boathouse's second round is played with silhouettes: once the four things of the first
// round are found by name, the things of the second come as their silhouettes into the middle
// of the HUD's bar; a found one crumbles into sand, grains falling over the bar where it stood,
// the others close up, and the riddle after the round is written out again. A found thing's
// name in the list is struck through from end to end: once the line has run its length it lies
// over the name, overhanging both ends of it alike, not off to one side.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <cstdlib>
#include <cstdint>
#include <cmath>
#include <set>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/DemoGameTest.h"

namespace {

struct Thing {
    const char* name;
    float x, y;
};
const Thing FIRST_ROUND[] = {
    {"ho_net", 300, 125}, {"ho_oar", 722, 518}, {"ho_compass", 1068, 318}, {"ho_anchor", 1046, 560}};
const Thing SECOND_ROUND[] = {
    {"ho_bucket", 246, 578}, {"ho_bell", 810, 118}, {"ho_boot", 950, 615}, {"ho_flag", 404, 222}};

class BoathouseSilhouettes : public DemoGameTest {
protected:
    void SetUp() override {
        DemoGameTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        content = bootToHarbour();
        ASSERT_NE(content, nullptr);
        boathouse = enterBoathouse();
        ASSERT_NE(boathouse, nullptr);
    }
    bool waitFor(const std::function<bool()>& done, int frames = 1000) {
        runUntil(done, frames);
        return done();
    }
    void find(const Thing& thing) {
        VySceneHOItem* object = boathouse->findObject(thing.name);
        ASSERT_NE(object, nullptr) << thing.name;
        runFrames(3);
        clickScene(thing.x, thing.y);
        ASSERT_TRUE(waitFor([&] { return object->lastFoundIndex == 1; }, 300)) << thing.name;
    }
    float sceneNumber(const char* name) {
        VyScriptVariable* variable = boathouse->scriptContext->findVariable(internString(name));
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : -999.0f;
    }
    // The share of the points of a silhouette's box (56 x 64 around its centre, the box the bar
    // fits these pictures into) that show the silhouettes' cream; the bar itself is dusk purple
    // with a tan rim.
    static float creamShare(const CapturedFrame& frame, float x, float y) { return share(frame, x, y, true); }
    // The share of the points of the same box lighter than the bar: where grains of sand are.
    static float lightShare(const CapturedFrame& frame, float x, float y) { return share(frame, x, y, false); }
    static float share(const CapturedFrame& frame, float x, float y, bool creamOnly) {
        int cream = 0;
        int all = 0;
        for (float dy = -32.0f; dy <= 32.0f; dy += 2.0f) {
            for (float dx = -28.0f; dx <= 28.0f; dx += 2.0f) {
                const std::uint32_t pixel = sceneAt(frame, x + dx, y + dy);
                const int r = CapturedFrame::channel(pixel, 0);
                const int g = CapturedFrame::channel(pixel, 1);
                const int b = CapturedFrame::channel(pixel, 2);
                const bool light = creamOnly ? r > 180 && g > 170 && b > 130 && r - b > 15 : r + g + b > 360;
                cream += light ? 1 : 0;
                all++;
            }
        }
        return float(cream) / float(all);
    }
    // The objects in the bar have stopped sliding at the given centres.
    bool barAt(std::set<float> centres) {
        std::set<float> seen;
        for (VySceneHOItem* object : boathouse->visibleSilhouettes)
            seen.insert(object->x);
        return seen == centres;
    }

    VySceneHo* boathouse = nullptr;
};

TEST_F(BoathouseSilhouettes, TheSecondRoundIsPlayedWithSilhouettesThatCrumbleWhenFound) {
    // The first round is a list of names.
    ASSERT_TRUE(waitFor([&] { return boathouse->currentIteration == 1 && !boathouse->objects.isEmpty(); }));
    runFrames(5);
    EXPECT_FALSE(boathouse->silhouettesOn);
    EXPECT_TRUE(boathouse->visibleSilhouettes.isEmpty());
    for (const Thing& thing : FIRST_ROUND)
        find(thing);

    // The second: the four silhouettes slide into the middle of the bar, 120 apart.
    ASSERT_TRUE(waitFor([&] { return boathouse->currentIteration == 2 && boathouse->silhouettesOn; }));
    EXPECT_EQ(sceneNumber("#ho_is_siluete"), 1.0f);
    ASSERT_TRUE(waitFor([&] { return barAt({460.0f, 580.0f, 700.0f, 820.0f}); }, 200));
    VySceneHOItem* bell = boathouse->findObject("ho_bell");
    ASSERT_NE(bell, nullptr);
    const float bellX = bell->x;
    {
        const CapturedFrame frame = nextFrame();
        for (VySceneHOItem* object : boathouse->visibleSilhouettes) {
            EXPECT_FLOAT_EQ(object->y, 724.0f);
            const float share = creamShare(frame, object->x, object->y);
            EXPECT_GT(share, 0.25f) << object->name << " is not drawn in the bar";
        }
        // Between them, the bar.
        EXPECT_LT(creamShare(frame, 520.0f, 724.0f), 0.02f);
    }

    // The bell is found: its silhouette crumbles, grains of sand falling over the bar.
    find(SECOND_ROUND[1]);
    ASSERT_TRUE(waitFor([&] { return bell->sandTicks > 0; }, 300));
    EXPECT_FALSE(bell->silhouette->visible);
    float most = 0.0f;
    for (int i = 0; i < 6; i++) {
        runFrames(4);
        most = std::max(most, lightShare(nextFrame(), bellX, 724.0f));
    }
    EXPECT_GT(most, 0.03f) << "no sand falls where the bell stood";
    EXPECT_LT(most, 0.25f) << "the bell's silhouette is still drawn whole";
    // Once the sand has run, it is gone from the bar and the other three close up.
    ASSERT_TRUE(waitFor([&] { return boathouse->visibleSilhouettes.indexOf(bell) < 0; }, 400));
    ASSERT_TRUE(waitFor([&] { return barAt({520.0f, 640.0f, 760.0f}); }, 200));
    runFrames(60);
    {
        const CapturedFrame frame = nextFrame();
        for (VySceneHOItem* object : boathouse->visibleSilhouettes)
            EXPECT_GT(creamShare(frame, object->x, object->y), 0.25f) << object->name;
        EXPECT_LT(lightShare(frame, bellX, 724.0f), 0.02f);
    }

    // The rest of the round, then the riddle, which is written out again.
    for (const Thing& thing : SECOND_ROUND)
        if (boathouse->findObject(thing.name) && boathouse->findObject(thing.name)->lastFoundIndex == 0)
            find(thing);
    ASSERT_TRUE(waitFor([&] { return boathouse->riddleStarted; }));
    runFrames(3);
    EXPECT_FALSE(boathouse->silhouettesOn);
    EXPECT_EQ(sceneNumber("#ho_is_siluete"), 0.0f);
    EXPECT_TRUE(boathouse->visibleSilhouettes.isEmpty());
    EXPECT_FALSE(content->scriptError);
}

class BoathouseStrikeout : public BoathouseSilhouettes {
protected:
    // The sparks that run along a name with its line, still flying over the list.
    bool sparksFlying() {
        for (VyParticleSystemInstance* instance : content->particles.running)
            if (instance->owner && std::strcmp(instance->owner->name, "ho_found") == 0)
                return true;
        return false;
    }

    // Left and right ends (scene x) of what the test finds within a name's row: from 12 above
    // to 14 below the object's list point (the other row of names is 23 away), across its
    // column. Both -1 when nothing is found.
    struct Extent {
        int left = -1;
        int right = -1;
    };
    static Extent extent(const CapturedFrame& frame, const VySceneHOItem* object, bool (*test)(int, int, int)) {
        Extent found;
        for (int y = int(object->y) - 12; y < int(object->y) + 14; y++) {
            for (int x = int(object->x) - 100; x < int(object->x) + 100; x++) {
                const std::uint32_t pixel = sceneAt(frame, float(x), float(y));
                if (!test(CapturedFrame::channel(pixel, 0), CapturedFrame::channel(pixel, 1),
                          CapturedFrame::channel(pixel, 2)))
                    continue;
                found.left = found.left < 0 ? x : std::min(found.left, x);
                found.right = std::max(found.right, x);
            }
        }
        return found;
    }
    // The line's amber (#e0a84a, and its blend with the dusk of the bar).
    static bool amber(int r, int /*g*/, int b) { return r > 120 && r - b > 70; }
    // A struck name's grey.
    static bool grey(int r, int g, int b) { return r > 95 && std::abs(r - g) <= 10 && std::abs(g - b) <= 10; }
};

TEST_F(BoathouseStrikeout, AFoundNameIsStruckThroughFromEndToEnd) {
    ASSERT_TRUE(waitFor([&] { return boathouse->currentIteration == 1 && !boathouse->objects.isEmpty(); }, 1000));
    runFrames(5);
    // The net, a long name, and the oar, a short one.
    find(FIRST_ROUND[0]);
    find(FIRST_ROUND[1]);
    VySceneHOItem* net = boathouse->findObject("ho_net");
    VySceneHOItem* oar = boathouse->findObject("ho_oar");
    ASSERT_TRUE(waitFor([&] { return net->foundCount == 1 && oar->foundCount == 1; }, 600));
    ASSERT_TRUE(waitFor([&] { return !sparksFlying(); }, 600));
    const CapturedFrame frame = nextFrame();

    for (const VySceneHOItem* object : {net, oar}) {
        SCOPED_TRACE(object->name);
        // The name as the list measures it, left-aligned from its rounded left edge.
        const float width = boathouse->listTextWidth(boathouse->listText(object));
        ASSERT_GT(width, 20.0f);
        const float left = std::round(object->x - width / 2.0f);
        const float right = left + width;

        const Extent line = extent(frame, object, amber);
        const Extent word = extent(frame, object, grey);
        ASSERT_GE(line.left, 0) << "no line is drawn";
        ASSERT_GE(word.left, 0) << "the struck name is not drawn grey";
        // The line covers the word as drawn...
        EXPECT_LT(line.left, word.left);
        EXPECT_GT(line.right, word.right);
        // ...and runs past either end of the measured name by about as much (it is 20 longer).
        const float before = left - float(line.left);
        const float after = float(line.right) - right;
        EXPECT_GE(before, 6.0f);
        EXPECT_LE(before, 14.0f);
        EXPECT_GE(after, 6.0f);
        EXPECT_LE(after, 14.0f);
        EXPECT_NEAR(before, after, 3.0f);
    }
    EXPECT_FALSE(content->scriptError);
}

}  // namespace
