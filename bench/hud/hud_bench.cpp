// The HUD of a content: its tick and its frame.
//
// hudTick: one 10 ms tick of the HUD's steps on a bar of thirty items that keeps scrolling
// from end to end (the slide, the scroll with every item's update, the item fades), three
// pick-up flights in the air (started again as each lands), the message, a tooltip typing in
// and the pointer's lights. Goal: under 2% of the tick (0.2 ms).
//
// hudFrame: the bar's items, the message text, the tooltip plate with its typed text and the
// pointer, drawn by the HUD; straightFrame: the same quads and text drawn straight through the
// engine's sprite batch and the text face, in the same run and window. Goal: hudFrame within
// 1.3x of straightFrame (CPU time).
//
// Run headless: SDL_VIDEODRIVER=offscreen bench_hud.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/support/BenchSupport.h"
#include "platform/graphics/KGraphic.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "platform/text/KTextFace.h"
#include "platform/window/KWindowD3D9.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyFontTable.h"
#include "source/core/services/VyLocalization.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTextDrawing.h"
#include "source/core/services/VyTexture.h"
#include "source/game/VyContent.h"
#include "source/game/hud/VyHudMessage.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/game/hud/VyPickingAnimation.h"
#include "source/game/hud/VyPointer.h"
#include "source/game/inventory/VyInventoryItem.h"

namespace {

constexpr int kItems = 30;
constexpr int kFlights = 3;
const char* const kTooltip = "The lantern post at the end of the quay";
const char* const kMessage = "It's locked.";

[[noreturn]] void fail(int where) {
    std::fprintf(stderr, "bench_hud: set-up step %d failed\n", where);
    std::abort();
}

void writeFile(const std::string& path, const std::string& bytes) {
    if (const std::filesystem::path parent = std::filesystem::path(path).parent_path(); !parent.empty())
        std::filesystem::create_directories(parent);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        fail(1);
    std::fclose(f);
}

using bench::squareTga;

// A picture that is one texture.
struct OnePicture : VyRenderable {
    VyTexture* texture = nullptr;
    VyTexture* currentTexture() override { return texture; }
    KGraphic* currentGraphic() override { return texture ? texture->picture : nullptr; }
    void frameRect(int, float* x0, float* y0, float* x1, float* y1) override {
        *x0 = *y0 = 0.0f;
        *x1 = texture->width;
        *y1 = texture->height;
    }
    bool frameAt(int, int*) override { return false; }
    void acquireTextures() override {}
    void releaseTextures() override {}
    void draw(ESceneElement*, float, const float*, const float*) override {}
    void collectTextures(EArray<const char*>*) override {}
};

struct Fixture {
    KWindowD3D9* window = nullptr;
    std::unique_ptr<VyResourceManager> manager;
    std::unique_ptr<VyConfiguration> configuration;
    std::unique_ptr<VyEngine> engine;
    VySpriteBatch sprites;
    std::unique_ptr<VyContent> content;
    VyScene* scene = nullptr;
    VyScene* hud = nullptr;
    VyInventoryBar* bar = nullptr;
    VyTexture* itemTexture = nullptr;
    VyTexture* plateTexture = nullptr;
    VyTexture* pointerTexture = nullptr;
    OnePicture itemPicture, platePicture, pointerPicture;
    std::vector<ESceneElement*> flightElements;
    KTextFace* face = nullptr;
    int tickCount = 0;

    ESceneElement* element(VyScene* owner, const char* name, float x, float y, float w, float h,
                           VyRenderable* picture) {
        ESceneElement* e = owner->elementPool.produce();
        e->init(owner, name);
        e->baseWidth = w;
        e->baseHeight = h;
        e->picture = picture;
        e->xValue.setNumber(x);
        e->yValue.setNumber(y);
        e->updateTransform();
        owner->elementList().append(e);
        return e;
    }

    Fixture() {
        char folder[] = "/tmp/vy-hud-XXXXXX";
        if (!mkdtemp(folder) || chdir(folder) != 0)
            fail(2);
        writeFile("item.tga", squareTga(32, "\x20\x80\xff\xff"));
        writeFile("plate.tga", squareTga(8, "\x40\x26\x2b\xd8"));
        writeFile("pointer.tga", squareTga(32, "\xc1\xe3\xf4\xff"));
        // The tooltip's font, drawn by the project's font tool.
        if (!bench::makeSansFont(VY_FONTGEN))
            fail(3);

        initSystemServices();
        createFallbackArchive();
        buildSinCosTables();
        window = new KWindowD3D9;
        window->setWindowedSize(1024, 768);
        if (!window->createGameWindow(1024, 768, 32, true, "hud bench"))
            fail(4);
        window->setMaxFrameRate(0);
        screenWidth = wideScreenWidth = 1024.0f;
        screenHeight = 768.0f;
        bench::startDrawingEngine(manager, engine, sprites);
        configuration = std::make_unique<VyConfiguration>(nullptr);
        for (const auto& [key, text] :
             std::vector<std::pair<const char*, const char*>>{{"hud.tooltip.font", "1"},
                                                              {"textures.atlas_format", "png"},
                                                              {"pointers.lights.timeout", "0.5"},
                                                              {"hud.inventory.visible_items", "8"}})
            configuration->addValue(key)->setText(text);
        engine->gameConfiguration = configuration.get();
        engine->fonts.buildFonts();
        engine->fonts.retainFont(1, true);
        face = engine->fonts.getTextFace(1);
        if (!face)
            fail(5);

        itemTexture = manager->getTexture("item.tga");
        plateTexture = manager->getTexture("plate.tga");
        pointerTexture = manager->getTexture("pointer.tga");
        for (VyTexture* texture : {itemTexture, plateTexture, pointerTexture}) {
            manager->retain(texture);
            if (!texture->picture)
                fail(6);
        }
        itemPicture.texture = itemTexture;
        platePicture.texture = plateTexture;
        pointerPicture.texture = pointerTexture;

        content = std::make_unique<VyContent>();
        scene = new VyScene(content.get());
        scene->fullName = internString("harbour");
        content->scenes.append(scene);
        content->rootScene = scene;
        scene->setUpAfterLoad();
        content->mainScene = content->activeScene = scene;
        hud = new VyScene(content.get());
        hud->fullName = internString("hud");
        content->scenes.append(hud);
        content->hudScene = hud;
        ESceneElement* background = element(hud, "inventory_background", 512, 723, 660, 90, nullptr);
        element(hud, "msg_back", 512, 620, 560, 56, &platePicture);
        element(hud, "msg_text", 512, 622, 520, 30, nullptr);
        for (int i = 0; i < kFlights; i++)
            flightElements.push_back(element(scene, ("shell_0" + std::to_string(i + 1)).c_str(), 200.0f + 250.0f * i,
                                             300.0f, 48, 48, &itemPicture));

        bar = new VyInventoryBar(content.get());
        content->inventory = content->inventoryBar = bar;
        bar->barElement = background;
        bar->barLeft = 512.0f - 330.0f;
        bar->barTop = 723.0f - 45.0f;
        bar->readSettings(configuration.get());
        for (int i = 0; i < kItems; i++) {
            auto* item = new VyInventoryItem(bar, ("item" + std::to_string(i)).c_str());
            bar->addItem(item);
            item->VyInventoryItemBase::picked.setNumber(1.0f);
            bar->addToBar(item);
            item->mainPicture = itemTexture;
            item->picturesLoaded = true;
            item->fadeAlpha = 1.0f;
        }
        content->pickingAnimations = std::make_unique<VyPickingAnimations>(content.get(), bar);
        content->hudMessage.bind(hud);
        content->showMessage(kMessage, 1000000, false);
        VyPointer& pointer = content->pointer;
        pointer.readSettings(configuration.get());
        pointer.bar = bar;
        pointer.shapeElements[0] = element(content->hudScene, "pointer_00", -100, -100, 32, 32, &pointerPicture);
        pointer.lightElements[0] = pointer.shapeElements[0];
        for (int i = 0; i < 3; i++)
            pointer.plates[0][i] = element(hud, "plate", -100, -100, 8, 32, &platePicture);
        content->interaction.pointerX = 600.0f;
        content->interaction.pointerY = 300.0f;
        // The pointer rests on the lantern post, which names itself on the tooltip.
        ESceneElement* post = element(scene, "post", 600, 300, 90, 340, &itemPicture);
        post->tooltipText = internString(kTooltip);
        content->interaction.hoveredElement = post;
        for (int t = 0; t < 100; t++)
            tick();
        // The work a tick does is there: the HUD shows, the flights fly, the bar scrolls.
        if (!content->showsHud() || content->pickingAnimations->running.count() < kFlights ||
            !content->pickingAnimations->carriesItem() || bar->scrollPosition == float(bar->firstVisibleSlot))
            fail(7);
    }
    ~Fixture() {
        content->pickingAnimations.reset();
        engine->fonts.retainFont(1, false);
        delete bar;
        content->inventory = content->inventoryBar = nullptr;
        for (VyTexture* texture : {itemTexture, plateTexture, pointerTexture})
            manager->release(texture);
        for (VyScene* each : {scene, hud}) {
            content->scenes.remove(each);
            delete each;
        }
        content->rootScene = content->mainScene = content->activeScene = content->hudScene = nullptr;
        content.reset();
        engine.reset();
        manager.reset();
        delete window;
    }

    // The HUD's steps of one tick.
    void tick() {
        tickCount++;
        // The bar keeps scrolling from one end to the other.
        if (bar->scrollPosition == float(bar->firstVisibleSlot))
            bar->lastPicked = bar->bar[bar->firstVisibleSlot == 0 ? kItems - 1 : 0];
        VyPickingAnimations& flights = *content->pickingAnimations;
        int flying = 0;
        for (VyPickingAnimation* record : flights.running)
            flying += record->mode != VyPickingAnimation::NONE ? 1 : 0;
        for (int i = flying; i < kFlights; i++) {
            ESceneElement* from = flightElements[std::size_t(tickCount + i) % flightElements.size()];
            content->startPickAnimation(VyPickingAnimation::TO_SLOT, from, bar->bar[(tickCount + i) % kItems], nullptr);
        }
        content->stepInventorySlide();
        content->tickHud();
        content->scrollInventoryBar();
        content->stepPointerLights();
        // The tooltip's typing starts over now and then.
        if (content->pointer.tooltipProgress > 200)
            content->pointer.tooltipProgress = 0;
    }

    void drawHud() {
        window->setWorldView(0, 0, 0, 1, true);
        bar->drawItems();
        content->drawPickingAnimations();
        ESceneElement* text = content->hudMessage.text;
        engine->textDrawing.drawString(face, convertUtf8Text(kMessage, face->getDefaultEncoding()),
                                       numberOf(text->transform.absX), numberOf(text->transform.absY), 1, 1, 1, 1);
        content->drawPointer();
        engine->endBatch();
    }

    static float numberOf(const EValue& value) { return value.type == vtNumber ? value.payload.number : 0.0f; }

    // The same quads and text, straight.
    void drawStraight() {
        window->setWorldView(0, 0, 0, 1, true);
        KBatch* batch = sprites.batch();
        auto quad = [&](VyTexture* texture, float x1, float y1, float x2, float y2, float a) {
            const float source[8] = {0, 0, texture->width, 0, texture->width, texture->height, 0, texture->height};
            const float destination[8] = {x1, y1, x2, y1, x2, y2, x1, y2};
            sprites.beginBatch(texture, 0);
            texture->picture->setBlitColor(1, 1, 1, a);
            texture->batchQuad(batch, source, destination);
        };
        for (VyInventoryItem* item : bar->bar) {
            const float s = 1.0f + item->hoverFactor * 0.3f;
            const float hw = item->drawnWidth / 2.0f * s, hh = item->drawnHeight / 2.0f * s;
            quad(itemTexture, item->centreX() - hw, item->centreY() - hh, item->centreX() + hw, item->centreY() + hh,
                 item->drawAlpha());
        }
        for (VyPickingAnimation* record : content->pickingAnimations->running) {
            if (record->phase == VyPickingAnimation::FLYING)
                quad(itemTexture, record->startX - 24, record->startY - 24, record->startX + 24, record->startY + 24,
                     1);
        }
        sprites.endBatch();
        const int encoding = face->getDefaultEncoding();
        engine->textDrawing.drawString(face, convertUtf8Text(kMessage, encoding), 512, 622, 1, 1, 1, 1);
        const float width = face->getStringWidth(convertUtf8Text(kTooltip, encoding), 0, 1, encoding);
        const float x = 640.0f, y = 320.0f;
        quad(plateTexture, x - 14, y - 5, x - 2, y + 27, 1);
        quad(plateTexture, x - 2, y - 5, x + width + 6, y + 27, 1);
        quad(plateTexture, x + width + 6, y - 5, x + width + 18, y + 27, 1);
        sprites.endBatch();
        engine->textDrawing.drawString(face, convertUtf8Text(kTooltip, encoding), x, y, 0.78f, 0.67f, 0.54f, 1);
        quad(pointerTexture, 584, 284, 616, 316, 1);
        sprites.endBatch();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void hudTick(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        f.tick();
}
BENCHMARK(hudTick)->Unit(benchmark::kMicrosecond);

void hudFrame(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.drawHud();
        glFinish();
    }
}
BENCHMARK(hudFrame)->Unit(benchmark::kMicrosecond);

void straightFrame(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.drawStraight();
        glFinish();
    }
}
BENCHMARK(straightFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
