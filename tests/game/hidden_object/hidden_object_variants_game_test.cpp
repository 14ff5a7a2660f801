// The quiet_harbour fixture's silhouette cellar and interactive workshop, played through the
// whole engine by injected clicks to their ends, saved and loaded back mid-play, and the
// finished workshop saved and loaded into the game built afresh.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "compat/win32/Win32Input.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/game/VyContent.h"
#include "source/game/hud/VyPickingAnimation.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/game/hidden_object/VySceneIho.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryIhoItem.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/ContentTicks.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/LogText.h"
#include "tests/support/RecordedPicture.h"

namespace {

class HiddenObjectVariantsGame : public FixtureContentTest {
protected:
    void SetUp() override {
        // A second content of the same scenes, for a game loaded into a content built afresh.
        ASSERT_TRUE(useFixtureGame("quiet_harbour"));
        writeData("data/content.cfg", "main=main\nchapter=main\n");
        ASSERT_NE(boot(), nullptr);
        runUntil([this] { return game()->engine() && game()->engine()->currentContent; }, 600);
        content = game()->engine()->currentContent;
        ASSERT_NE(content, nullptr);
    }
    template <class Scene>
    Scene* enter(const char* name) {
        auto* scene = dynamic_cast<Scene*>(content->findScene(name));
        if (!scene)
            return nullptr;
        settle();
        content->gotoScene(scene, nullptr);
        settle();
        return content->mainScene == scene ? scene : nullptr;
    }
    // The sprite-batch quads a drawing makes, recorded instead of drawn.
    int recordedQuads(const std::function<void()>& draw) {
        fixtures::RecordedPicture recorder(1);
        VyEngine* engine = game()->engine();
        VySpriteBatch* drawing = engine->spriteBatch;
        endSpriteBatch();
        engine->spriteBatch = &recorder.sprites;
        draw();
        endSpriteBatch();
        engine->spriteBatch = drawing;
        return int(recorder.batch->quads.size());
    }
};

TEST_F(HiddenObjectVariantsGame, TheCellarIsASilhouetteRoundPlayedToItsEnd) {
    VySceneHo* cellar = enter<VySceneHo>("quay_ho_cellar");
    ASSERT_NE(cellar, nullptr);
    ASSERT_TRUE(cellar->started);
    ASSERT_TRUE(cellar->silhouettesOn);
    ASSERT_EQ(cellar->objects.count(), 2);
    EXPECT_EQ(cellar->visibleSilhouettes.count(), 2);
    EXPECT_EQ(global("##sil_entered"), 2.0f);

    click(200, 300);
    click(500, 300);
    EXPECT_EQ(global("##sil_found"), 2.0f);
    // Mid-play the game saves and loads back.
    {
        // A data path: the harness's data folder is a scratch folder of its own.
        const std::string path = "cellar.sav";
        VySaveStream writer(content);
        ASSERT_TRUE(writer.beginWrite() && cellar->serializeBinary(&writer));
        ASSERT_TRUE(writer.openWrite(path.c_str()) && writer.close());
        VySceneHOItem* buoy = cellar->findObject("ho_buoy");
        ASSERT_NE(buoy, nullptr);
        const int picked = buoy->lastFoundIndex;
        VySaveStream reader(content);
        ASSERT_TRUE(reader.openRead(path.c_str()));
        std::uint8_t tag = 0;
        EInternedString name = nullptr;
        ASSERT_TRUE(reader.serializeByte(tag) && reader.serializeString(name) && cellar->serializeBinary(&reader));
        reader.close();
        buoy = cellar->findObject("ho_buoy");
        ASSERT_NE(buoy, nullptr);
        EXPECT_EQ(buoy->lastFoundIndex, picked);
        EXPECT_EQ(cellar->objects.count(), 2);
    }
    click(800, 300);
    EXPECT_EQ(global("##sil_found"), 3.0f);
    // The disappears, the strikeouts and the sand run out; the round ends once.
    ticks(400);
    EXPECT_EQ(global("##sil_finished"), 1.0f);
    EXPECT_TRUE(cellar->finished);
    EXPECT_TRUE(cellar->visibleSilhouettes.isEmpty());
}

TEST_F(HiddenObjectVariantsGame, TheWorkshopIsAnInteractiveRoundPlayedToItsEnd) {
    auto* workshop = enter<VySceneIho>("quay_iho_workshop");
    ASSERT_NE(workshop, nullptr);
    ASSERT_EQ(workshop->objects.count(), 2);
    auto* gear = static_cast<VyInventoryIhoItem*>(workshop->findInventoryItem(findInternedString("gear")));
    auto* rope = static_cast<VyInventoryIhoItem*>(workshop->findInventoryItem(findInternedString("rope")));
    ASSERT_NE(gear, nullptr);
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(gear->pieceCount(), 2);

    // The pieces fly to their objects.
    click(200, 300);
    click(400, 300);
    click(600, 300);
    ticks(200);
    EXPECT_TRUE(gear->isPicked());
    EXPECT_TRUE(rope->isPicked());

    // Saved and loaded back mid-play, in both forms, each read into objects as a scene set up
    // afresh has them: nothing picked, no piece collected.
    auto forget = [](VyInventoryIhoItem* item) {
        item->VyInventoryItemBase::picked.setNumber(0.0f);
        for (VyInventoryIhoItem::Piece* piece : item->pieces)
            piece->collected = piece->picked = false;
    };
    auto collected = [](VyInventoryIhoItem* item) {
        int n = 0;
        for (VyInventoryIhoItem::Piece* piece : item->pieces)
            n += piece->collected ? 1 : 0;
        return n;
    };
    {
        const std::string path = "workshop.sav";
        VySaveStream writer(content);
        ASSERT_TRUE(writer.beginWrite() && workshop->serializeBinary(&writer));
        ASSERT_TRUE(writer.openWrite(path.c_str()) && writer.close());
        forget(gear);
        VySaveStream reader(content);
        ASSERT_TRUE(reader.openRead(path.c_str()));
        std::uint8_t tag = 0;
        EInternedString name = nullptr;
        ASSERT_TRUE(reader.serializeByte(tag) && reader.serializeString(name) && workshop->serializeBinary(&reader));
        reader.close();
        EXPECT_TRUE(gear->isPicked());
        EXPECT_EQ(collected(gear), 2);
        pugi::xml_document document;
        VySaveArchive archive(content);
        archive.writing = 1;
        archive.currentNode = document;
        archive.serializeScene(*workshop);
        forget(gear);
        forget(rope);
        VySaveArchive xml(content);
        xml.reading = 1;
        xml.currentNode = document.child("Scene");
        EXPECT_TRUE(workshop->serializeXml(&xml));
        EXPECT_TRUE(rope->isPicked());
        EXPECT_EQ(collected(gear), 2);
    }

    // Taken from the bar and dropped on nothing, the gear flies back to its slot showing both
    // of the pieces that the load gave it.
    ticks(30);
    click(gear->xValue.payload.number, gear->yValue.payload.number);
    ASSERT_EQ(content->interaction.carriedItem, gear);
    click(100.0f, 500.0f);
    EXPECT_EQ(content->interaction.carriedItem, nullptr);
    ASSERT_EQ(content->pickingAnimations->running.count(), 1);
    EXPECT_EQ(content->pickingAnimations->running[0]->mode, VyPickingAnimation::BACK_TO_SLOT);
    EXPECT_EQ(recordedQuads([this] { content->drawPickingAnimations(); }), 2);
    ticks(160);
    // Back in its slot, the bar's drawing lets it be taken again (this fixture's HUD has no bar
    // background, whose drawing would draw the bar).
    recordedQuads([workshop] { workshop->drawItems(); });

    // Each is taken from the bar and used on its place; it shrinks out of the bar.
    for (auto [item, x, y] : {std::tuple{gear, 900.0f, 300.0f}, std::tuple{rope, 750.0f, 150.0f}}) {
        ticks(30);
        click(item->xValue.payload.number, item->yValue.payload.number);
        ASSERT_EQ(content->interaction.carriedItem, item) << item->name;
        click(x, y);
        ticks(40);
        EXPECT_TRUE(item->isUsed()) << item->name;
    }
    ticks(5);
    EXPECT_TRUE(workshop->finished);
    EXPECT_EQ(global("##iho_finished"), 1.0f);

    // Saved once finished and loaded into the game built afresh: the workshop comes back
    // finished and does not report it again.
    const std::string path = dataFolder() + "/finished.sav";
    {
        VySaveStream writer(content);
        ASSERT_TRUE(writer.beginWrite() && content->serializeGameStateBinary(&writer));
        ASSERT_TRUE(writer.openWrite(path.c_str()) && writer.close());
    }
    VyEngine* engine = game()->engine();
    ASSERT_EQ(engine->loadContent("chapter"), 0);
    VyContent* again = engine->nextContent();
    ASSERT_NE(again, nullptr);
    auto* reloaded = dynamic_cast<VySceneIho*>(again->findScene("quay_iho_workshop"));
    ASSERT_NE(reloaded, nullptr);
    ASSERT_FALSE(reloaded->finished);
    ASSERT_TRUE(again->loadGame(path.c_str(), false));
    ASSERT_EQ(reloaded->objects.count(), 2);
    ASSERT_TRUE(reloaded->objects[0]->isUsed() && reloaded->objects[1]->isUsed());
    again->startScene = reloaded;
    content->gotoScene(nullptr, nullptr);
    runUntil(
        [&] { return engine->currentContent == again && again->mainScene == reloaded && again->transitionState == 0; },
        600);
    ASSERT_EQ(engine->currentContent, again);
    content = again;
    ticks(5);
    EXPECT_TRUE(reloaded->finished);
    EXPECT_EQ(global("##iho_finished"), 1.0f);
}

// Restarted from the quay's script, the workshop sets its objects up as on its first load: each
// object's pictures taken and sized to its slot on the bar, not drawn at no size at all.
TEST_F(HiddenObjectVariantsGame, ARestartedWorkshopShowsItsObjectsOnTheBarAgain) {
    auto* workshop = enter<VySceneIho>("quay_iho_workshop");
    ASSERT_NE(workshop, nullptr);
    VyScene* quay = workshop->parentScene;
    ASSERT_NE(quay, nullptr);
    VyScriptContext* context = quay->scriptContext;
    context->parseText("fun restart_workshop {\n goto_clean quay_iho_workshop\n}\n", &context->topLevelBlock,
                       "restart_test", false);
    context->link();
    context->findOrCreateFunction(internString("restart_workshop"))->call(true, nullptr);
    settle();
    ASSERT_EQ(content->mainScene, workshop);
    ASSERT_EQ(workshop->objects.count(), 2);
    for (VyInventoryIhoItem* item : workshop->objects) {
        EXPECT_TRUE(item->picturesLoaded) << item->name;
        EXPECT_GT(item->drawnWidth, 0.0f) << item->name;
    }
}

// A root handler of the bar's take that restarts the workshop: the take runs inside the bar's
// walk over the objects a restart deletes, so the restart is refused there as one from the
// workshop's own events is, and the taken object is carried on.
TEST_F(HiddenObjectVariantsGame, ARestartAskedByTheRootsTakeHandlerIsRefusedWhileTheBarSteps) {
    auto* workshop = enter<VySceneIho>("quay_iho_workshop");
    ASSERT_NE(workshop, nullptr);
    click(200, 300);
    click(400, 300);
    click(600, 300);
    ticks(200);
    auto* gear = static_cast<VyInventoryIhoItem*>(workshop->findInventoryItem(findInternedString("gear")));
    ASSERT_NE(gear, nullptr);
    ASSERT_TRUE(gear->isPicked());
    VyScriptContext* root = content->rootScriptContext();
    ASSERT_NE(root, nullptr);
    root->parseText("fun on_take_inventory_item %item {\n set ##takes 1\n goto_clean quay_iho_workshop\n}\n",
                    &root->topLevelBlock, "take_test", false);
    // Linking is a load-time step that shows the script's scene while it links; the game goes
    // on in the workshop.
    VyScene* shown[2] = {content->mainScene, content->activeScene};
    root->link();
    content->mainScene = shown[0];
    content->activeScene = shown[1];
    ticks(30);
    click(gear->xValue.payload.number, gear->yValue.payload.number);
    EXPECT_EQ(global("##takes"), 1.0f);
    EXPECT_TRUE(logHas("goto_clean: a scene cannot be restarted while its script runs"));
    EXPECT_EQ(content->interaction.carriedItem, gear);
    ASSERT_EQ(workshop->objects.count(), 2);
    EXPECT_EQ(workshop->objects.find(findInternedString("gear")), gear);
    // Once the bar's step is over, the root may restart the workshop.
    root->findOrCreateFunction(internString("on_take_inventory_item"))->call(true, nullptr);
    settle();
    EXPECT_EQ(content->mainScene, workshop);
    EXPECT_EQ(content->interaction.carriedItem, nullptr);
    EXPECT_EQ(workshop->objects.count(), 2);
}

}  // namespace
