// The element carried on the pointer: a click in its own scene puts it back and goes no
// further; a click elsewhere keeps it on the pointer.
#include <gtest/gtest.h>

#include "source/SceneObjects/elements/VySceneElementHoInfo.h"
#include "tests/SceneObjects/SceneTestSupport.h"

namespace {

class ContentCarrying : public SceneTest {
protected:
    // Presses (or only points) at the screen point with the element on the pointer.
    bool endDrag(VyScene* scene, ESceneElement* carried, bool press) {
        content()->interaction.carriedElement = carried;
        content()->interaction.pressEdge = press;
        return content()->endDragOfScene(scene);
    }
};

}  // namespace

TEST_F(ContentCarrying, AClickPutsBackOnlyAnElementOfTheScene) {
    VyScene* hall = registerScene("hall");
    VyScene* attic = registerScene("attic");
    ESceneElement* key = addElement(hall, "key");
    ESceneElement* coin = addElement(attic, "coin");
    // An element whose hidden-object record pairs it with an element of the hall.
    ESceneElement* ring = addElement(attic, "ring");
    ESceneElement* ringTwin = addElement(hall, "ring_twin");
    ring->hoInfo = attic->hoInfoPool.produce();
    ring->hoInfo->reset(ring);
    ring->hoInfo->picked = ringTwin;

    struct Case {
        const char* what;
        ESceneElement* carried;
        bool press;
        bool answer;
        bool putBack;
    };
    const Case cases[] = {
        {"no click", key, false, false, false},
        {"nothing carried", nullptr, true, false, false},
        {"an element of the scene", key, true, true, true},
        {"an element of another scene", coin, true, true, false},
        {"paired with an element of the scene", ring, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.carried) {
            c.carried->visible = false;
            c.carried->fadeIn = false;
        }
        EXPECT_EQ(endDrag(hall, c.carried, c.press), c.answer);
        if (c.putBack) {
            EXPECT_EQ(content()->interaction.carriedElement, nullptr);
            EXPECT_FALSE(content()->interaction.pressEdge);
            // Back in its place: it fades in again.
            EXPECT_TRUE(c.carried->visible);
            EXPECT_TRUE(c.carried->fadeIn);
        } else {
            EXPECT_EQ(content()->interaction.carriedElement, c.carried);
            EXPECT_EQ(content()->interaction.pressEdge, c.press);
            if (c.carried) {
                EXPECT_FALSE(c.carried->visible);
            }
        }
    }
    content()->interaction.carriedElement = nullptr;
}

TEST_F(ContentCarrying, AClickInTheCarriedElementsSceneDoesNotReachWhatLiesUnderIt) {
    auto [scene, wall, door, lens, far] = makeHall();
    ESceneElement* key = addElement(scene, "key", 700, 500, 50, 50);
    door->alwaysClickable = true;
    VyContent* c = content();
    c->activeScene = scene;
    key->takeToPointer();
    ASSERT_EQ(c->interaction.carriedElement, key);

    // Over the door without a press: the door is hovered, the key stays on the pointer.
    c->interaction.pointerX = 200.0f;
    c->interaction.pointerY = 200.0f;
    c->interaction.pressEdge = false;
    EXPECT_TRUE(scene->handlePointer());
    EXPECT_EQ(c->interaction.hoveredElement, door);
    EXPECT_EQ(c->interaction.carriedElement, key);

    // A press on the door puts the key back and takes the click.
    c->interaction.hoveredElement = c->interaction.clickedElement = nullptr;
    c->interaction.pressEdge = true;
    EXPECT_TRUE(scene->handlePointer());
    EXPECT_EQ(c->interaction.carriedElement, nullptr);
    EXPECT_EQ(c->interaction.clickedElement, nullptr);
    EXPECT_EQ(c->interaction.hoveredElement, nullptr);
    EXPECT_FALSE(c->interaction.pressEdge);
    EXPECT_TRUE(key->fadeIn);

    // The next press reaches the door.
    c->interaction.pressEdge = true;
    EXPECT_TRUE(scene->handlePointer());
    EXPECT_EQ(c->interaction.clickedElement, door);
}

// The element a click was about, for the dummy click and the over-click count: the first hover
// record set, in the order look, pick, the clicked element, use, go-to, move; none when no
// record is set.
TEST_F(ContentCarrying, TheClickedElementIsTheFirstHoverRecordSet) {
    VyScene* hall = registerScene("hall");
    ESceneElement* look = addElement(hall, "look");
    ESceneElement* pick = addElement(hall, "pick");
    ESceneElement* clicked = addElement(hall, "clicked");
    ESceneElement* use = addElement(hall, "use");
    ESceneElement* go = addElement(hall, "go");
    ESceneElement* move = addElement(hall, "move");
    VyInteractionState& input = content()->interaction;
    ELiveRef<ESceneElement> VyInteractionState::*records[] = {
        &VyInteractionState::lookTarget, &VyInteractionState::pickTarget,  &VyInteractionState::clickedElement,
        &VyInteractionState::useTarget,  &VyInteractionState::gotoElement, &VyInteractionState::moveTarget};
    ESceneElement* elements[] = {look, pick, clicked, use, go, move};
    // From all six set down to the last one alone: the first set one answers.
    for (int first = 0; first < 6; first++) {
        for (int i = 0; i < 6; i++)
            input.*records[i] = i >= first ? elements[i] : nullptr;
        EXPECT_EQ(content()->getClickedElement(), elements[first]) << first;
    }
    input.*records[5] = nullptr;
    EXPECT_EQ(content()->getClickedElement(), nullptr);
}
