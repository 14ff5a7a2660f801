// Shared set-up of the inventory tests: the scene tests' content and scenes, a game
// configuration the test fills, a resource manager whose pictures record, a sprite batch that
// records its quads, a font that records the lines drawn with it, and the content's inventory
// with its bar in the state the HUD would leave.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/KTextEncoding.h"
#include "platform/text/KTrueText.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyFont.h"

#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTexture.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "tests/SceneObjects/SceneTestSupport.h"
#include "tests/support/RecordingGraphic.h"

// A face of 10-pixel glyphs, 20 high, that notes every single line drawn with it: the text and
// where (left-aligned lines at x; centred lines at the middle of x1..x2).
class RecordingTextFace : public KTrueText {
public:
    struct Line {
        std::string text;
        float x, y;
        bool centred;
    };
    std::vector<Line> lines;

    int getDefaultEncoding() override { return K_TEXT_ENCODING_UTF8; }
    bool isCharSupported(int) override { return true; }
    int getHeight() override { return 20; }
    float getStringWidth(const void* text, float, float, int) override {
        return 10.0f * float(textCharCount(text, K_TEXT_ENCODING_UTF8));
    }
    void drawStringLeft(const void* text, int x, int y, int, int) override {
        lines.push_back({static_cast<const char*>(text), float(x), float(y), false});
    }
    void drawStringCentered(const void* text, int x1, int x2, int y, int) override {
        lines.push_back({static_cast<const char*>(text), float(x1 + x2) / 2.0f, float(y), true});
    }
};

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
        EArray<VyFont*>& fonts = harness.engine()->fonts.table();
        if (fonts.count() > 1 && fonts[1] == &recordingFont)
            fonts[1] = nullptr;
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

    // A game.cfg line; a key given again has its line rewritten (the first of repeated keys
    // would count).
    void set(const char* key, const char* text) {
        VyConfigurationValue* line = configuration->findValue(key);
        (line ? line : configuration->addValue(key))->setText(text);
    }
    // Font 1 (the one a font setting of 0 or 1 names) becomes a recording face.
    RecordingTextFace* useRecordingFont() {
        if (!recordingFont.textFace)
            recordingFont.textFace = new RecordingTextFace;
        EArray<VyFont*>& fonts = harness.engine()->fonts.table();
        while (fonts.count() < 2)
            fonts.append(nullptr);
        fonts[1] = &recordingFont;
        return static_cast<RecordingTextFace*>(recordingFont.textFace);
    }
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
    VyFont recordingFont;
};
