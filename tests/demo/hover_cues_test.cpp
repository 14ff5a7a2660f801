// Every place a player clicks in the demo answers the pointer before the click: walked over the
// places of each scene the player comes to, the pointer takes a shape of its own (not the plain
// arrow) and names the place on its tooltip. A place that shows neither looks like the picture
// behind it, and a new player never finds it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/DemoGameTest.h"

namespace {

class HoverCuesTest : public DemoGameTest {
protected:
    // Whether the last marking pass made the element a place to click: to look at, pick, click
    // or go through.
    static bool clickable(const ESceneElement* element) {
        return element->markLook || element->markPick || element->markClick || element->markGoto;
    }

    // Points at every visible, active place to click of the main scene in turn, on the first
    // spot of a 5 x 5 grid over it where it is the element the pointer is over, and expects a
    // shape of its own and a tooltip there. Places no spot of which lies open to the pointer (a
    // place under another) are left. Adds the places it pointed at to `walked`, by
    // "scene::element", with the shape the pointer took there.
    void walkScene(VyScene* scene, std::map<std::string, int>& walked) {
        ASSERT_NE(scene, nullptr);
        ASSERT_EQ(content->mainScene, scene);
        // Away from everything first, so that the marks are this scene's own.
        pointTo(screenOffsetX + 2.0f, screenOffsetY + 2.0f);
        runTicks(5);
        std::vector<ESceneElement*> places;
        for (ESceneElement* element : scene->elements) {
            if (element->visible && element->activeValue.payload.number != 0.0f && clickable(element))
                places.push_back(element);
        }
        const std::string sceneName = scene->fullName ? scene->fullName : "?";
        ASSERT_FALSE(places.empty()) << sceneName;
        for (ESceneElement* place : places) {
            const std::string name = sceneName + "::" + (place->name ? place->name : "?");
            SCOPED_TRACE(name);
            const float w = place->transform.width.payload.number, h = place->transform.height.payload.number;
            const float left = place->cxValue.payload.number - w / 2.0f;
            const float top = place->cyValue.payload.number - h / 2.0f;
            bool over = false;
            for (int row = 2; row >= 0 && !over; row = row == 2 ? 1 : (row == 1 ? 3 : (row == 3 ? 0 : -1))) {
                for (int column : {2, 1, 3, 0, 4}) {
                    const float x = left + w * (0.1f + 0.2f * float(column));
                    const float y = top + h * (0.1f + 0.2f * float(row));
                    if (x < screenOffsetX || x >= screenOffsetX + screenWidth || y < screenOffsetY ||
                        y >= screenOffsetY + screenHeight)
                        continue;
                    pointTo(x, y);
                    runTicks(2);
                    if (content->interaction.hoveredElement == place || content->getClickedElement() == place) {
                        over = true;
                        break;
                    }
                }
            }
            if (!over)
                continue;
            runFrames(2);
            walked[name] = content->pointer.shape;
            EXPECT_NE(content->pointer.shape, 0) << "the plain pointer";
            EXPECT_NE(content->pointer.sceneTooltipText(), "") << "no tooltip";
        }
    }

    bool enter(const char* sceneName) {
        VyScene* scene = content->findScene(sceneName);
        if (!scene)
            return false;
        content->gotoScene(scene, nullptr);
        runUntil([&] { return content->mainScene == scene && content->transitionState == 0; }, 900);
        runTicks(20);
        return content->mainScene == scene;
    }

    void setRoot(const char* name, float value) {
        content->rootScene->scriptContext->findOrCreateVariable(internString(name))->value->setNumber(value);
    }
};

}  // namespace

TEST_F(HoverCuesTest, EveryPlaceToClickShowsAShapeAndANameOnHover) {
    content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    std::map<std::string, int> walked;
    walkScene(content->mainScene, walked);
    // The lighthouse's foot with the workbench emptied: back from its close-up with the works
    // whole, the bench's end gives the frame and the bench opens the lantern's close-up.
    setRoot("##workbench_fitted", 1.0f);
    ASSERT_TRUE(enter("lighthouse_base"));
    walkScene(content->mainScene, walked);
    ASSERT_TRUE(enter("lantern_room"));
    walkScene(content->mainScene, walked);
    ASSERT_TRUE(enter("match3_lamp"));
    walkScene(content->mainScene, walked);
    // The places a new player missed (the big crate is its close-up's spot), each met on the
    // walk.
    for (const char* place :
         {"harbour::zz_crate", "harbour::lighthouse", "lighthouse_base::lamp", "lighthouse_base::workbench",
          "lantern_room::mount", "lantern_room::portal_lighthouse_base", "match3_lamp::portal_lighthouse_base"})
        EXPECT_EQ(walked.count(place), 1u) << place << " was not pointed at";
    // The ways down show the pointer's arrow down, not the one up.
    for (const char* down : {"lantern_room::portal_lighthouse_base", "match3_lamp::portal_lighthouse_base"})
        EXPECT_EQ(walked[down], 7) << down;
}

TEST_F(HoverCuesTest, TheArcadesBoothsAreNamedAndShowTheWayIn) {
    content = bootToMenu();
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(enter("arcade"));
    std::map<std::string, int> walked;
    walkScene(content->mainScene, walked);
    for (const char* booth :
         {"arcade::door_zuma", "arcade::door_tides", "arcade::door_bubbles", "arcade::door_tiles", "arcade::door_menu"})
        EXPECT_EQ(walked.count(booth), 1u) << booth << " was not pointed at";
}
