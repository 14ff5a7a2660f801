// The boathouse's list strikes a found thing's name through from end to end: once the line has
// run its length it lies over the name, overhanging both ends of it alike, not off to one side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/game/VyContent.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "tests/support/DemoGameTest.h"

namespace {

struct Thing {
    const char* name;
    float x, y;
};

class BoathouseStrikeout : public DemoGameTest {
protected:
    void SetUp() override {
        DemoGameTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        content = bootToHarbour();
        ASSERT_NE(content, nullptr);
        boathouse = dynamic_cast<VySceneHo*>(content->findScene("harbour_ho_boathouse"));
        ASSERT_NE(boathouse, nullptr);
        content->gotoScene(boathouse, nullptr);
        ASSERT_TRUE(waitFor([&] { return content->mainScene == boathouse && content->transitionState == 0; }, 1000));
    }

    VySceneHOItem* find(const Thing& thing) {
        VySceneHOItem* object = boathouse->findObject(thing.name);
        EXPECT_NE(object, nullptr) << thing.name;
        if (!object)
            return nullptr;
        runFrames(3);
        clickScene(thing.x, thing.y);
        EXPECT_TRUE(waitFor([&] { return object->lastFoundIndex == 1; }, 300)) << thing.name;
        return object;
    }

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

    VySceneHo* boathouse = nullptr;
};

TEST_F(BoathouseStrikeout, AFoundNameIsStruckThroughFromEndToEnd) {
    ASSERT_TRUE(waitFor([&] { return boathouse->currentIteration == 1 && !boathouse->objects.isEmpty(); }, 1000));
    runFrames(5);
    // A long name and a short one.
    VySceneHOItem* net = find({"ho_net", 280, 440});
    VySceneHOItem* oar = find({"ho_oar", 610, 548});
    ASSERT_TRUE(net && oar);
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
