// The boathouse is a hidden-object picture as the genre draws one: its things, of the size such
// things have there, lie among clutter, and some of the clutter lies in front of them, hiding a
// part of each while most of it still shows; a click anywhere in a thing's box finds it, also
// where the clutter covers it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/services/VyInteractionState.h"
#include "source/game/VyContent.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "tests/support/DemoGameTest.h"

namespace {

struct Box {
    float left, top, right, bottom;
};

class BoathouseClutter : public DemoGameTest {
protected:
    void SetUp() override {
        DemoGameTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        content = bootToHarbour();
        ASSERT_NE(content, nullptr);
        boathouse = enterBoathouse();
        ASSERT_NE(boathouse, nullptr);
        runFrames(5);
        for (ESceneElement* element : boathouse->elements) {
            if (element && std::strncmp(element->name, "ho_", 3) == 0)
                things.push_back(element);
        }
        ASSERT_FALSE(things.empty());
        float nearest = 1e9f;
        for (ESceneElement* thing : things)
            nearest = std::min(nearest, thing->zValue.payload.number);
        // What is drawn in front of every thing: the clutter there (and the way out, which lies
        // over none of them).
        for (ESceneElement* element : boathouse->elements) {
            if (element && element->visible && element->zValue.payload.number < nearest &&
                std::strncmp(element->name, "ho_", 3) != 0)
                inFront.push_back(element);
        }
    }

    static Box box(const ESceneElement* thing) {
        const float x = thing->cxValue.payload.number;
        const float y = thing->cyValue.payload.number;
        return {x - thing->baseWidth / 2.0f, y - thing->baseHeight / 2.0f, x + thing->baseWidth / 2.0f,
                y + thing->baseHeight / 2.0f};
    }
    // Every second pixel of a box, inset by one so that no sample falls on its edge.
    template <class Visit>
    static void forEachPoint(const Box& area, Visit visit) {
        for (float y = area.top + 1.0f; y < area.bottom - 1.0f; y += 2.0f) {
            for (float x = area.left + 1.0f; x < area.right - 1.0f; x += 2.0f)
                visit(x, y);
        }
    }
    static bool differs(const CapturedFrame& a, const CapturedFrame& b, float x, float y) {
        return colourDistance(sceneAt(a, x, y), sceneAt(b, x, y)) > 30;
    }
    // A frame with the things and the clutter in front shown or not.
    CapturedFrame frameWith(bool thingsShown, bool frontShown) {
        for (ESceneElement* thing : things)
            thing->visible = thingsShown;
        for (ESceneElement* element : inFront)
            element->visible = frontShown;
        runFrames(1);
        CapturedFrame frame = nextFrame();
        for (ESceneElement* thing : things)
            thing->visible = true;
        for (ESceneElement* element : inFront)
            element->visible = true;
        return frame;
    }

    VySceneHo* boathouse = nullptr;
    std::vector<ESceneElement*> things;
    std::vector<ESceneElement*> inFront;
};

}  // namespace

TEST_F(BoathouseClutter, TheThingsAreSmallAndLieAmongClutterPartlyHidden) {
    // The two rounds' things and the riddle's key.
    ASSERT_EQ(things.size(), 9u);
    for (const ESceneElement* thing : things) {
        SCOPED_TRACE(thing->name);
        const float longest = std::max(thing->baseWidth, thing->baseHeight);
        EXPECT_GE(longest, 40.0f);
        EXPECT_LE(longest, 100.0f);
        EXPECT_GE(std::min(thing->baseWidth, thing->baseHeight), 24.0f);
        // Found anywhere in their boxes, no two of them share a point.
        for (const ESceneElement* other : things) {
            if (other == thing)
                continue;
            const Box a = box(thing), b = box(other);
            EXPECT_TRUE(a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top)
                << thing->name << " overlaps " << other->name;
        }
    }

    const CapturedFrame all = frameWith(true, true);
    const CapturedFrame bare = frameWith(false, true);
    const CapturedFrame unhidden = frameWith(true, false);
    const CapturedFrame empty = frameWith(false, false);
    int partlyHidden = 0;
    for (const ESceneElement* thing : things) {
        SCOPED_TRACE(thing->name);
        const Box area = box(thing);
        // Round it, with the things gone, many colours: the clutter it lies among (a thing on a
        // bare wall has two or three round it).
        std::set<std::uint32_t> colours;
        forEachPoint(Box{area.left - 30.0f, area.top - 30.0f, area.right + 30.0f, area.bottom + 30.0f},
                     [&](float x, float y) { colours.insert(sceneAt(bare, x, y) & 0xF0F0F0u); });
        EXPECT_GE(colours.size(), 12u);
        // Of its own pixels (those it changes with the clutter in front gone), how many still
        // show with the clutter there.
        int own = 0, shown = 0;
        forEachPoint(area, [&](float x, float y) {
            own += differs(unhidden, empty, x, y);
            shown += differs(all, bare, x, y);
        });
        ASSERT_GT(own, 0);
        const float share = float(shown) / float(own);
        EXPECT_GE(share, 0.5f) << shown << " of " << own << " pixels show";
        if (share < 0.95f)
            partlyHidden++;
    }
    EXPECT_GE(partlyHidden, 5) << "things partly behind the clutter";
}

TEST_F(BoathouseClutter, AClickWhereTheClutterCoversAThingFindsIt) {
    const CapturedFrame all = frameWith(true, true);
    const CapturedFrame unhidden = frameWith(true, false);
    const CapturedFrame empty = frameWith(false, false);
    ASSERT_EQ(boathouse->objects.count(), 4);
    for (VySceneHOItem* object : boathouse->objects) {
        SCOPED_TRACE(object->name);
        ASSERT_EQ(object->instances.count(), 1);
        const ESceneElement* thing = object->instances[0];
        // A point of the thing's own picture that the clutter in front paints over.
        float coveredX = -1.0f, coveredY = -1.0f;
        forEachPoint(box(thing), [&](float x, float y) {
            if (coveredX < 0.0f && differs(unhidden, empty, x, y) && differs(all, unhidden, x, y)) {
                coveredX = x;
                coveredY = y;
            }
        });
        ASSERT_GE(coveredX, 0.0f) << "nothing lies in front of it";
        runFrames(3);
        clickScene(coveredX, coveredY);
        runUntil([&] { return object->lastFoundIndex == 1; }, 300);
        EXPECT_EQ(object->lastFoundIndex, 1) << "a click at " << coveredX << ", " << coveredY;
    }
}

// A run of wrong clicks costs a moment: four clicks on nothing, each within half a second of the
// last, start the over-click penalty (the game waits a few seconds, the pointer shows it and a
// line says why); a single wrong click, or clicks at a player's calm pace, cost nothing; once the
// penalty has run out a click on a thing finds it again.
TEST_F(BoathouseClutter, ARunOfWrongClicksCostsAMoment) {
    VyInteractionState& input = content->interaction;
    // A spot of the boathouse's wall, clear of every thing.
    const float wallX = 1000.0f, wallY = 250.0f;
    for (const ESceneElement* thing : things) {
        const Box at = box(thing);
        ASSERT_FALSE(at.left <= wallX && wallX <= at.right && at.top <= wallY && wallY <= at.bottom) << thing->name;
    }
    auto clickWall = [&](int ticksAfter) {
        clickScene(wallX, wallY);
        runTicks(ticksAfter);
    };
    // Calm clicks, a second apart, and a single one: no penalty.
    for (int i = 0; i < 5; i++)
        clickWall(100);
    EXPECT_EQ(input.overClickPenalty, 0) << "clicks a second apart are punished";
    // A run of wild clicks.
    for (int i = 0; i < 4; i++)
        clickWall(30);
    EXPECT_GT(input.overClickPenalty, 0) << "a run of wrong clicks costs nothing";
    EXPECT_LE(input.overClickPenalty, 500) << "the penalty lasts more than five seconds";
    EXPECT_TRUE(content->hudMessage.showing) << "no line says why the game waits";
    EXPECT_FALSE(content->messageShown.empty());
    // Waited out, the things are found again.
    runUntil([&] { return input.overClickPenalty == 0; }, 600);
    ASSERT_EQ(input.overClickPenalty, 0);
    VySceneHOItem* object = boathouse->objects[0];
    const ESceneElement* thing = object->instances[0];
    runFrames(3);
    clickScene(thing->cxValue.payload.number, thing->cyValue.payload.number);
    runUntil([&] { return object->lastFoundIndex == 1; }, 300);
    EXPECT_EQ(object->lastFoundIndex, 1);
    EXPECT_FALSE(content->scriptError);
}
