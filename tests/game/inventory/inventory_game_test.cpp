// The quiet_harbour fixture's inventory, end to end: the engine starts the content, which makes
// an item of every kind from its inventory list; scripts reach them; picked items update on a
// bar stood in by the test, their plus item checks its close-up, and they draw, by pixels.
#include <gtest/gtest.h>

#include "compat/d3d9/D3D9.h"
#include "platform/window/KWindowD3D9.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyTexture.h"
#include "source/game/VyContent.h"
#include "source/game/inventory/VyGroupInventoryItem.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/game/inventory/VyPlusInventoryItem.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/ContentTicks.h"
#include "tests/support/EngineHarness.h"

namespace {

class InventoryGame : public EngineTest {
protected:
    void SetUp() override {
        content = bootFixtureContent(*this, "quiet_harbour");
        ASSERT_NE(content, nullptr);
        ASSERT_NE(content->inventory, nullptr);
        inventory = content->inventory;
    }
    VyInventoryItem* item(const char* name) { return inventory->findItem(findInternedString(name)); }
    float global(const char* name) {
        VyScriptVariable* variable = content->rootScene->scriptContext->findOrCreateVariable(name);
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : -1.0f;
    }

    VyContent* content = nullptr;
    VyInventory* inventory = nullptr;
};

TEST_F(InventoryGame, TheListMakesAnItemOfEveryKind) {
    struct Row {
        const char* name;
        int kind;
    };
    const Row rows[] = {{"crowbar", ITEM_PLAIN}, {"key", ITEM_PLAIN},  {"lens", ITEM_APARATUS},
                        {"chart", ITEM_PLAIN},   {"rope", ITEM_GROUP}, {"lantern", ITEM_PLUS}};
    ASSERT_EQ(inventory->items.count(), 6);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(rows[i].name);
        VyInventoryItem* found = inventory->items[i];
        EXPECT_STREQ(found->name, rows[i].name);
        EXPECT_EQ(found->kind, rows[i].kind);
        // The scenes' lookup and the scripts' "#^" variable find the same item.
        EXPECT_EQ(content->findInventoryItem(found->name), found);
        VyScriptVariable* variable =
            content->rootScene->scriptContext->findOrCreateVariable((std::string("#^") + rows[i].name).c_str());
        EXPECT_EQ(variable->value->payload.pointer, static_cast<VyInventoryItemBase*>(found));
    }
    auto* lantern = static_cast<VyPlusInventoryItem*>(item("lantern"));
    ASSERT_EQ(lantern->states.count(), 2);
    EXPECT_EQ(lantern->states[1], 2);
    EXPECT_NE(lantern->closeUpScene, nullptr);
}

TEST_F(InventoryGame, PickedItemsUpdateCheckTheirCloseUpAndDraw) {
    for (VyInventoryItem* each : inventory->items)
        each->loadImages();
    auto* rope = static_cast<VyGroupInventoryItem*>(item("rope"));
    EXPECT_EQ(rope->groups.count(), 1);
    VyInventoryItem* crowbar = item("crowbar");
    auto* lantern = static_cast<VyPlusInventoryItem*>(item("lantern"));
    crowbar->picked(1, 0);
    lantern->picked(1, 0);
    lantern->stateValue.setNumber(1.0f);
    // The bar the HUD will step: every item on it updated every tick, faded in.
    for (int t = 0; t < 60; t++) {
        for (VyInventoryItem* onBar : inventory->bar) {
            onBar->fadeAlpha = 1.0f;
            onBar->update();
        }
    }
    EXPECT_TRUE(crowbar->frameCreated);
    ASSERT_TRUE(lantern->frameCreated);
    EXPECT_EQ(lantern->mainPicture, lantern->statePictures[1]);
    EXPECT_EQ(global("##lantern_checks"), 6.0f);
    EXPECT_EQ(global("##inventory_items"), 2.0f);
    lantern->openScene();
    EXPECT_EQ(global("##lantern_clicked"), 1.0f);

    CapturedFrame frame;
    onFrameDrawn([&] {
        window()->getDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        crowbar->draw(0.3f);
        lantern->draw(0.3f);
        frame = captureFrame();
    });
    runFrames(1);
    onFrameDrawn(nullptr);
    ASSERT_FALSE(frame.empty());
    // Slot 0: the frame's purple back under the red crowbar; slot 1: the lantern's second
    // state (white). The flat bar lies at the top without a bar element, 10 pixels in.
    auto expectColour = [&](int x, int y, int r, int g, int b) {
        const std::uint32_t p = frame.at(x, y);
        EXPECT_NEAR(CapturedFrame::channel(p, 0), r, 3) << x << "," << y;
        EXPECT_NEAR(CapturedFrame::channel(p, 1), g, 3) << x << "," << y;
        EXPECT_NEAR(CapturedFrame::channel(p, 2), b, 3) << x << "," << y;
    };
    expectColour(int(crowbar->centreX()), int(crowbar->centreY()), 255, 0, 0);
    expectColour(int(lantern->centreX()), int(lantern->centreY()), 255, 255, 255);
    expectColour(int(crowbar->left) + 1, int(crowbar->top) + 1, 255, 0, 0);
    expectColour(int(crowbar->left) - 1, int(crowbar->centreY()), 0, 0, 0);
}

}  // namespace
