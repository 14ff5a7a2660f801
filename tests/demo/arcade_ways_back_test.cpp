// The arcade's four games, each entered through its arch and left again by its sign, as a player
// does it: every game has a way back to the arcade, wholly on the screen.
#include <gtest/gtest.h>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/game/VyContent.h"
#include "tests/support/DemoGameTest.h"
#include "tests/support/LogText.h"

namespace {

// Drives one round trip per game through a single running content: a click on the arcade's door, a
// wait for the game's scene, a click on its "leave" sign, a wait for the arcade. The rounds share
// that state, so each must end in the arcade, where the next door is clicked.
class ArcadeWaysBack : public DemoGameTest {
protected:
    static float centreX(const ESceneElement* element) { return element->transform.absX.payload.number; }
    static float centreY(const ESceneElement* element) { return element->transform.absY.payload.number; }
    // Both conditions matter: the scene must be the main one and the transition must be over
    // before the test clicks in it. False means the wait ran out.
    bool arrivedAt(VyScene* scene) {
        return waitFor([&] { return content->mainScene == scene && content->transitionState == 0; }, 600);
    }
};

}  // namespace

TEST_F(ArcadeWaysBack, EveryGameLeadsBackToTheArcade) {
    content = bootToMenu();
    ASSERT_NE(content, nullptr);
    VyScene* arcade = content->findScene("arcade");
    ASSERT_NE(arcade, nullptr);
    content->gotoScene(arcade, nullptr);
    ASSERT_TRUE(arrivedAt(arcade));

    const struct {
        const char* door;
        const char* game;
    } games[] = {{"door_zuma", "zuma"},
                 {"door_tides", "arcade_tides"},
                 {"door_bubbles", "bubbleshooter"},
                 {"door_tiles", "arcade_tiles"}};
    for (const auto& entry : games) {
        // Names the game in a failure, since the same assertions run for every entry.
        SCOPED_TRACE(entry.game);
        ESceneElement* door = arcade->findElementByText(entry.door);
        VyScene* game = content->findScene(entry.game);
        ASSERT_TRUE(door && game);
        runFrames(5);
        clickScene(centreX(door), centreY(door));
        ASSERT_TRUE(arrivedAt(game));
        runFrames(10);

        ESceneElement* sign = game->findElementByText("leave");
        ASSERT_NE(sign, nullptr) << "no way back";
        EXPECT_TRUE(sign->visible);
        // The transform gives the sign's centre, so half the base size reaches its edges: a sign
        // 100 wide centred 50 right of screenOffsetX just passes.
        EXPECT_GE(centreX(sign) - sign->baseWidth / 2.0f, screenOffsetX);
        EXPECT_LE(centreX(sign) + sign->baseWidth / 2.0f, screenOffsetX + screenWidth);
        EXPECT_LE(centreY(sign) + sign->baseHeight / 2.0f, screenOffsetY + screenHeight);
        clickScene(centreX(sign), centreY(sign));
        // A fatal failure here ends the whole test, as the next door could not be clicked.
        ASSERT_TRUE(arrivedAt(arcade));
    }
    EXPECT_FALSE(content->scriptError) << logText();
}
