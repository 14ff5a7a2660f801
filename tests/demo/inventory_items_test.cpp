// The demo's inventory: the content makes the items of its list (crowbar, key, lens, frame and
// the torn chart as plain items, the lantern as a plus item with three states and its close-up),
// their pictures are in the pack, and the lantern's close-up follows what has been fitted. The
// bar that shows them comes with the HUD; here the test steps the items as the bar will.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/engine/VyGame.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyFileData.h"
#include "source/core/services/VyTexture.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/game/VyContent.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyPlusInventoryItem.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/DemoGameTest.h"

namespace {

class DemoInventory : public DemoGameTest {
protected:
    void SetUp() override {
        DemoGameTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        content = bootToHarbour();
        ASSERT_NE(content, nullptr);
        ASSERT_NE(content->inventory, nullptr);
    }
};

TEST_F(DemoInventory, TheListMakesTheItemsAndTheLanternFollowsWhatIsFitted) {
    const char* plain[] = {"crowbar", "key", "lens", "frame", "chart"};
    for (const char* name : plain) {
        SCOPED_TRACE(name);
        VyInventoryItem* found = item(name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->kind, ITEM_PLAIN);
        EXPECT_FALSE(found->isPicked());
        // Its picture, rendered from SVG, is in the pack where the item looks for it.
        VyFileData file;
        EXPECT_TRUE(file.load(("data/chapter/inventory/" + std::string(name) + ".png").c_str()));
        file.release();
    }
    for (int piece = 1; piece <= 3; piece++) {
        VyFileData file;
        EXPECT_TRUE(file.load(("data/chapter/inventory/chart_0" + std::to_string(piece) + ".png").c_str())) << piece;
        file.release();
    }
    auto* lantern = dynamic_cast<VyPlusInventoryItem*>(item("lantern"));
    ASSERT_NE(lantern, nullptr);
    ASSERT_EQ(lantern->states.count(), 3);
    ASSERT_NE(lantern->closeUpScene, nullptr);

    // Picked and stepped as the bar will: its frame and three state pictures come.
    lantern->loadImages();
    lantern->picked(1, 0);
    VyInventoryItem* frame = item("frame");
    VyInventoryItem* lens = item("lens");
    auto step = [&](int ticks) {
        for (int i = 0; i < ticks; i++)
            lantern->update();
    };
    step(10);
    ASSERT_TRUE(lantern->frameCreated);
    ASSERT_EQ(lantern->statePictures.count(), 3);
    EXPECT_EQ(lantern->currentStateIndex(), 0);
    // The frame fitted: the second state; then the lens: the third, marked ready.
    frame->useUp();
    step(10);
    EXPECT_EQ(lantern->currentStateIndex(), 1);
    lens->useUp();
    step(10);
    EXPECT_EQ(lantern->currentStateIndex(), 2);
    EXPECT_EQ(lantern->markActiveValue.payload.number, 1.0f);
    EXPECT_FALSE(content->scriptError);
}

}  // namespace

// The empty lantern on the table at the lighthouse's foot stands out from the wall behind it:
// its cap and foot were once drawn in the wall's own colour, and a player saw nothing there. So
// does every other place there a player must click: the hoist high above the stair and the hatch
// up in the vault were once bare wall, and the keeper's lamp an empty niche until clicked, and a
// player found them only with the hint button.
TEST_F(DemoInventory, TheEmptyLanternAndTheWaysOnShowAgainstTheWall) {
    VyScene* base = content->findScene("lighthouse_base");
    ASSERT_NE(base, nullptr);
    content->gotoScene(base, nullptr);
    ASSERT_TRUE(waitFor([&] { return content->mainScene == base && content->transitionState == 0; }));
    runFrames(5);
    ESceneElement* lantern = base->findElementByText("lantern");
    ASSERT_TRUE(lantern && lantern->visible);
    const CapturedFrame frame = nextFrame();
    // The cap lies a sixth of the way down the picture, the wall just above the picture.
    const float x = lantern->cxValue.payload.number, top = lantern->cyValue.payload.number - 36.0f;
    const std::uint32_t wall = sceneAt(frame, x, top - 6.0f);
    const std::uint32_t cap = sceneAt(frame, x, top + 12.0f);
    EXPECT_GT(colourDistance(cap, wall), 120) << std::hex << cap << " on " << wall;

    // The same place with nothing but the wall drawn.
    ESceneElement* wallPicture = base->findElementByText("wall");
    ASSERT_NE(wallPicture, nullptr);
    std::vector<ESceneElement*> hidden;
    for (ESceneElement* element : base->elements) {
        if (element != wallPicture && element->visible) {
            element->visible = false;
            hidden.push_back(element);
        }
    }
    const CapturedFrame bare = nextFrame();
    for (ESceneElement* element : hidden)
        element->visible = true;
    // (The door to the harbour is drawn into the wall itself, the evening light beyond it.)
    for (const char* name :
         {"portal_hoist", "hatch_works", "lamp", "portal_lantern_room", "cabinet", "workbench", "iho_workbench"}) {
        SCOPED_TRACE(name);
        ESceneElement* place = base->findElementByText(name);
        ASSERT_TRUE(place && place->visible);
        const float w = place->transform.width.payload.number, h = place->transform.height.payload.number;
        const float left = place->cxValue.payload.number - w / 2.0f, upper = place->cyValue.payload.number - h / 2.0f;
        int drawn = 0, all = 0;
        for (float py = upper + 1.0f; py < upper + h; py += 2.0f) {
            for (float px = left + 1.0f; px < left + w; px += 2.0f) {
                all++;
                drawn += colourDistance(sceneAt(frame, px, py), sceneAt(bare, px, py)) > 60 ? 1 : 0;
            }
        }
        EXPECT_GT(drawn * 12, all) << drawn << " of " << all << " points differ from the bare wall";
    }
}

// The lantern's close-up at the lighthouse's foot: every picture in it is drawn at the size it
// was made (none stretched from a small one), and what is fitted shows on the table, the frame
// between the lantern's posts and then the lens behind it.
TEST_F(DemoInventory, TheLanternCloseUpShowsItsPartsAsTheyAreFitted) {
    VyScene* base = content->findScene("lighthouse_base");
    VyScene* closeUp = content->findScene("lantern");
    ASSERT_TRUE(base && closeUp);
    VyInventoryItem* lantern = item("lantern");
    VyInventoryItem* frame = item("frame");
    VyInventoryItem* lens = item("lens");
    for (VyInventoryItem* part : {lantern, frame, lens})
        part->picked(1, 0);
    content->gotoScene(base, nullptr);
    ASSERT_TRUE(waitFor([&] { return content->mainScene == base && content->transitionState == 0; }));
    runFrames(30);
    // The workbench opens the close-up of the lantern in the bag.
    clickScene(860.0f, 600.0f);
    ASSERT_TRUE(waitFor(
        [&] { return content->activeScene == closeUp && content->bottomLayer[0]->state == EMiniSceneInfo::OPEN; }));
    runFrames(10);

    for (ESceneElement* element : closeUp->elements) {
        if (!element->picture)
            continue;
        SCOPED_TRACE(element->name);
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        element->picture->frameRect(0, &x0, &y0, &x1, &y1);
        EXPECT_GE(x1 - x0 + 0.5f, element->transform.width.payload.number);
        EXPECT_GE(y1 - y0 + 0.5f, element->transform.height.payload.number);
    }

    ESceneElement* fittedFrame = closeUp->findElementByText("fitted_frame");
    ESceneElement* fittedLens = closeUp->findElementByText("fitted_lens");
    ASSERT_TRUE(fittedFrame && fittedLens);
    EXPECT_FALSE(fittedFrame->visible);
    EXPECT_FALSE(fittedLens->visible);
    // A point on the frame's left side, where the wall shows behind the empty lantern, and one
    // in the middle of the lens.
    const float frameX = 578.0f, frameY = 330.0f, lensX = 640.0f, lensY = 430.0f;
    const CapturedFrame empty = nextFrame();

    carry(frame);
    clickScene(640.0f, 384.0f);
    ASSERT_TRUE(waitFor([&] { return frame->isUsed(); }));
    runFrames(5);
    EXPECT_TRUE(fittedFrame->visible);
    EXPECT_FALSE(fittedLens->visible);
    const CapturedFrame withFrame = nextFrame();
    EXPECT_GT(colourDistance(sceneAt(withFrame, frameX, frameY), sceneAt(empty, frameX, frameY)), 60);

    carry(lens);
    clickScene(640.0f, 384.0f);
    ASSERT_TRUE(waitFor([&] { return lens->isUsed(); }));
    runFrames(5);
    EXPECT_TRUE(fittedLens->visible);
    const CapturedFrame withLens = nextFrame();
    EXPECT_GT(colourDistance(sceneAt(withLens, lensX, lensY), sceneAt(withFrame, lensX, lensY)), 60);
    EXPECT_FALSE(content->scriptError);
}
