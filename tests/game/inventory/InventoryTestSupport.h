// Shared set-up of the inventory tests: the scene tests' content and scenes, a game
// configuration the test fills, a resource manager whose pictures record, a sprite batch that
// records its quads, and the content's inventory with its bar in the state the HUD would leave.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTexture.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "tests/SceneObjects/SceneTestSupport.h"
#include "tests/support/RecordingGraphic.h"

class InventoryTest : public SceneTest {
protected:
    InventoryTest() {
        setTexturePictureFactory([]() -> KGraphic* { return new fixtures::RecordingGraphic; });
        VyResourceSettings settings;
        settings.useGameWindow = false;
        manager = std::make_unique<VyResourceManager>(settings);
        harness.engine()->resourceManager = manager.get();
        configuration = std::make_unique<VyConfiguration>(nullptr);
        harness.engine()->gameConfiguration = configuration.get();
        setSpriteBatchFactory([]() -> KBatch* { return madeBatch() = new fixtures::RecordingBatch; });
        sprites.createSpriteBatch();
        setSpriteBatchFactory(nullptr);
        batch = madeBatch();
        harness.engine()->spriteBatch = &sprites;
        inventory = std::make_unique<VyInventory>(content());
        inventory->contentName = harness.intern("main");
    }
    ~InventoryTest() override {
        inventory.reset();
        harness.engine()->spriteBatch = nullptr;
        harness.engine()->gameConfiguration = nullptr;
        harness.engine()->resourceManager = nullptr;
        manager.reset();
        setTexturePictureFactory(nullptr);
    }
    static fixtures::RecordingBatch*& madeBatch() {
        static fixtures::RecordingBatch* made = nullptr;
        return made;
    }

    // A game.cfg line.
    void set(const char* key, const char* text) { configuration->addValue(key)->setText(text); }
    // Files the resource layer finds (data path -> text; recording pictures "load" any).
    void files(const std::map<std::string, std::string>& items) { harness.mountFiles(items); }
    // The item, owned by the inventory.
    template <class Item>
    Item* add(Item* item) {
        inventory->addItem(item);
        return item;
    }
    // Runs the item's update n times.
    static void tick(VyInventoryItem* item, int n) {
        for (int i = 0; i < n; i++)
            item->update();
    }
    static float number(const EValue* value) {
        return value && value->type == vtNumber ? value->payload.number : -999.0f;
    }
    float value(VyInventoryItem* item, const char* name) { return number(item->getValue(harness.intern(name))); }

    std::unique_ptr<VyResourceManager> manager;
    std::unique_ptr<VyConfiguration> configuration;
    VySpriteBatch sprites;
    fixtures::RecordingBatch* batch = nullptr;
    std::unique_ptr<VyInventory> inventory;
};
