// Forty inventory items on a rounded-arc bar with wobble on, one of them hovered (its
// neighbours make room and shrink) and one carried on the pointer (its picture pulses):
// updated once per 10 ms tick, and drawn per frame with their frames and counters through
// VyInventoryItem::draw, beside the same quads (frame back, picture, counter frame) drawn
// straight through the engine's sprite batch in the same run and window.
// Run headless: SDL_VIDEODRIVER=offscreen bench_items. Goals: the update under 0.1 ms (1% of a
// tick); the item draw within 1.3x of the straight draw (CPU time).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/support/BenchSupport.h"
#include "platform/graphics/KGraphic.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "platform/window/KWindowD3D9.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTexture.h"
#include "source/game/VyContent.h"
#include "source/game/inventory/VyFigure.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryItem.h"

namespace {

constexpr int kItems = 40;

using bench::writeFile;

using bench::squareTga;

struct Fixture {
    KWindowD3D9* window = nullptr;
    std::unique_ptr<VyResourceManager> manager;
    std::unique_ptr<VyConfiguration> configuration;
    std::unique_ptr<VyEngine> engine;
    VySpriteBatch sprites;
    std::unique_ptr<VyContent> content;
    VyScene* frameScene = nullptr;
    VyScene* hud = nullptr;
    std::vector<std::unique_ptr<VySceneImage>> pictures;
    VyInventory* inventory = nullptr;
    VyTexture* itemTexture = nullptr;
    VyTexture* frameTexture = nullptr;

    VySceneImage* picture(const char* file) {
        pictures.push_back(std::make_unique<VySceneImage>());
        pictures.back()->setTexture(file);
        return pictures.back().get();
    }
    ESceneElement* element(VyScene* scene, const char* name, float w, float h, VySceneImage* image) {
        ESceneElement* e = scene->elementPool.produce();
        e->init(scene, name);
        e->baseWidth = w;
        e->baseHeight = h;
        e->picture = image;
        e->xValue.setNumber(0.0f);
        e->yValue.setNumber(0.0f);
        e->updateTransform();
        scene->elementList().append(e);
        return e;
    }
    ESceneGroup* group(VyScene* scene, const char* name, ESceneElement* member) {
        ESceneGroup* g = scene->groupPool.produce();
        g->init(scene, internString(name));
        g->members.append(member);
        scene->groups.append(g);
        return g;
    }

    Fixture() {
        bench::enterScratchFolder("/tmp/vy-items-XXXXXX");
        writeFile("item.tga", squareTga(16, "\x20\x80\xff\xff"));
        writeFile("frame.tga", squareTga(16, "\x80\x20\x80\xff"));
        buildSinCosTables();
        window = bench::openGameWindow(1024, 768, "items bench");
        VyResourceSettings settings;
        settings.useGameWindow = false;
        manager = std::make_unique<VyResourceManager>(settings);
        configuration = std::make_unique<VyConfiguration>(nullptr);
        for (const auto& [key, text] :
             std::vector<std::pair<const char*, const char*>>{{"hud.inventory.rounded_shape", "1"},
                                                              {"hud.inventory.rounded_delta", "0.05"},
                                                              {"hud.inventory.rounded_param_a", "30"},
                                                              {"hud.inventory.rounded_param_b", "10"},
                                                              {"hud.inventory.wooble", "1"},
                                                              {"hud.inventory.visible_items", "40"},
                                                              {"hud.inventory.dx", "24"},
                                                              {"hud.inventory.w", "24"},
                                                              {"hud.inventory.h", "24"},
                                                              {"hud.inventory.bound1", "2"},
                                                              {"hud.inventory.bound2", "2"}})
            configuration->addValue(key)->setText(text);
        engine = std::make_unique<VyEngine>();
        engine->resourceManager = manager.get();
        engine->gameConfiguration = configuration.get();
        sprites.createSpriteBatch();
        engine->spriteBatch = &sprites;
        content = std::make_unique<VyContent>();

        // The frame scene: a root, a back group and a counter group.
        frameScene = new VyScene(content.get());
        frameScene->fullName = internString("inventory_frame");
        content->scenes.append(frameScene);
        element(frameScene, "ROOT", 20, 20, nullptr);
        group(frameScene, "back", element(frameScene, "frame_back", 20, 20, picture("frame.tga")));
        group(frameScene, "count", element(frameScene, "counter", 8, 6, picture("frame.tga")));
        hud = new VyScene(content.get());
        hud->fullName = internString("hud");
        content->scenes.append(hud);
        content->hudScene = hud;
        ESceneElement* background = element(hud, "_hud_inventory_background", 1000, 80, nullptr);
        background->xValue.setNumber(512.0f);
        background->yValue.setNumber(720.0f);
        background->updateTransform();
        background->refresh();

        itemTexture = manager->getTexture("item.tga");
        frameTexture = manager->getTexture("frame.tga");
        manager->retain(itemTexture);
        manager->retain(frameTexture);
        if (!itemTexture->picture || !frameTexture->picture)
            std::abort();

        inventory = new VyInventory(content.get());
        inventory->visibleSlots = kItems;
        inventory->hudBackground = background;
        for (int i = 0; i < kItems; i++) {
            auto* item = new VyInventoryItem(inventory, ("item" + std::to_string(i)).c_str());
            inventory->addItem(item);
            item->totalCount.setNumber(3.0f);
            item->maxCount.setNumber(3.0f);
            item->picked(1, 0);
            item->mainPicture = itemTexture;
            item->picturesLoaded = true;
            item->fadeAlpha = 1.0f;
        }
        for (int t = 0; t < 100; t++)
            update();
        inventory->hoveredItem = inventory->bar[20];
        content->interaction.carriedItem = inventory->bar[5];
    }
    ~Fixture() {
        delete inventory;
        manager->release(itemTexture);
        manager->release(frameTexture);
        for (VyScene* scene : {frameScene, hud}) {
            content->scenes.remove(scene);
            delete scene;
        }
        content.reset();
        engine.reset();
        manager.reset();
        delete window;
    }

    void update() {
        for (VyInventoryItem* item : inventory->bar)
            item->update();
    }
    void drawItems() {
        for (VyInventoryItem* item : inventory->bar)
            item->draw(0.3f);
    }
    // The quads the items draw, straight: the frame back, the picture and the counter frame.
    void drawStraight() {
        KBatch* batch = sprites.batch();
        const float source[8] = {0, 0, 16, 0, 16, 16, 0, 16};
        for (VyInventoryItem* item : inventory->bar) {
            const float cx = item->centreX();
            const float cy = item->centreY();
            const float s = 1.0f + item->hoverFactor * 0.3f;
            const float a = item->drawAlpha();
            auto quad = [&](VyTexture* texture, float x, float y, float hw, float hh) {
                const float destination[8] = {x - hw, y - hh, x + hw, y - hh, x + hw, y + hh, x - hw, y + hh};
                sprites.beginBatch(texture, 0);
                texture->picture->setBlitColor(1, 1, 1, a);
                texture->batchQuad(batch, source, destination);
            };
            quad(frameTexture, cx, cy, 10.0f * s, 10.0f * s);
            quad(itemTexture, cx, cy, item->drawnWidth / 2.0f * s, item->drawnHeight / 2.0f * s);
            quad(frameTexture, item->left + item->drawnWidth, item->top + item->drawnHeight, 4.0f, 3.0f);
        }
        sprites.endBatch();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void itemsUpdate(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        f.update();
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(itemsUpdate)->Unit(benchmark::kMicrosecond);

void itemsDraw(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.window->setWorldView(0, 0, 0, 1, true);
        f.drawItems();
        f.engine->endBatch();
        glFinish();
    }
}
BENCHMARK(itemsDraw)->Unit(benchmark::kMicrosecond);

void straightDraw(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.window->setWorldView(0, 0, 0, 1, true);
        f.drawStraight();
        glFinish();
    }
}
BENCHMARK(straightDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
