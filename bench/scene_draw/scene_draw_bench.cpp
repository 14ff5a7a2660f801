// A scene of 500 picture elements at 1024 x 768 (atlas sprites, sprite-sheet animations,
// ".anim" frame animations, elements moved by a keyframe track, every fifth one faded), drawn
// frame after frame through the element draw path (ESceneElement::draw), and in the same run
// and window the same quads (same textures, blend modes, colours, source and screen corners,
// in the same order) straight through the engine's sprite batch. Moving the elements to the
// next frame (tracks, placement) is not timed; drawing, glFinish and the flip are.
// Run headless: SDL_VIDEODRIVER=offscreen bench_scene_draw. The report gives wall time and
// CPU time of each; the element path should cost at most 1.3x the batch alone in both.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <array>
#include <cstdint>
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
#include "source/SceneObjects/elements/ESceneElementProperty.h"
#include "source/SceneObjects/elements/VyAnimatedImage.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/services/VyAtlas.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyTexture.h"
#include "source/game/VyContent.h"

namespace {

constexpr int kElements = 500;
constexpr int kFrameCycle = 64;  // frames replayed: the states of the elements repeat after it

using bench::writeFile;

// An uncompressed 32-bit TGA, top row first, of a pattern tinted by the colour.
std::string tga(int width, int height, std::uint32_t colour) {
    std::string file(18, '\0');
    file[2] = 2;
    file[12] = char(width & 0xFF);
    file[13] = char(width >> 8);
    file[14] = char(height & 0xFF);
    file[15] = char(height >> 8);
    file[16] = 32;
    file[17] = 0x28;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t alpha = ((x / 8 + y / 8) % 2) ? 0xFF : 0x80;
            file += char(colour & 0xFF);
            file += char((colour >> 8) & 0xFF);
            file += char((colour >> 16) & 0xFF);
            file += char(alpha);
        }
    }
    return file;
}

// One quad as the batch gets it.
struct BatchedQuad {
    VyTexture* texture;
    int blendMode;
    float colour[4];
    float source[8];
    float destination[8];
};

struct SceneFixture {
    KWindowD3D9* window = nullptr;
    std::unique_ptr<VyResourceManager> manager;
    std::unique_ptr<VyAtlasList> atlases;
    std::unique_ptr<VyEngine> engine;
    VySpriteBatch sprites;
    std::unique_ptr<VyContent> content;
    std::unique_ptr<VyScene> scene;
    std::vector<std::unique_ptr<VyRenderable>> pictures;
    std::vector<std::unique_ptr<ESceneElement>> elements;
    std::vector<ESceneElementProperty*> tracks;
    std::vector<std::unique_ptr<ESceneElementProperty>> trackStore;
    // The quads of every frame of the cycle, as the element path hands them to the batch.
    std::vector<std::vector<BatchedQuad>> frames;

    SceneFixture() {
        bench::enterScratchFolder("/tmp/vy-scene-draw-XXXXXX");
        if (std::system("mkdir -p data/atlas pics anim") != 0)
            std::abort();
        writeFile("data/atlas/bench_01.tga", tga(256, 256, 0xFF3060C0u));
        for (int i = 0; i < 4; ++i) {
            writeFile("pics/sheet" + std::to_string(i) + ".tga",
                      tga(256, 128, 0xFF20A040u + std::uint32_t(i) * 0x100000u));
            writeFile("anim/frame_0" + std::to_string(i + 1) + ".tga",
                      tga(48, 48, 0xFFC04020u + std::uint32_t(i) * 0x10u));
        }
        writeFile("anim/walk.anim", "Duration=0.4\nframe_xx.tga=1:4\n");

        window = bench::openGameWindow(1024, 768, "scene draw bench");

        VyResourceSettings settings;
        settings.useGameWindow = false;
        manager = std::make_unique<VyResourceManager>(settings);
        atlases = std::make_unique<VyAtlasList>(manager.get());
        manager->settings().atlases = atlases.get();
        auto* atlas = new VyAtlas(manager.get(), "bench");
        std::string description = "pages=1\nformat=tga\n";
        for (int i = 0; i < 16; ++i)
            description += "sprites/s" + std::to_string(i) + ".png=" + std::to_string((i % 4) * 64) + "," +
                           std::to_string((i / 4) * 64) + ",64,64,1\n";
        atlas->parseDescription(description.c_str());
        atlases->atlases().append(atlas);

        engine = std::make_unique<VyEngine>();
        engine->resourceManager = manager.get();
        engine->atlasList = atlases.get();
        sprites.createSpriteBatch();
        engine->spriteBatch = &sprites;
        content = std::make_unique<VyContent>();
        scene = std::make_unique<VyScene>(content.get());

        for (int i = 0; i < kElements; ++i)
            addElement(i);
        for (auto& picture : pictures)
            picture->acquireTextures();
        for (int k = 0; k < kFrameCycle; ++k) {
            moveTo(k);
            frames.push_back(capture());
        }
        // Every quad has a loaded picture, or the comparison would measure less than a scene.
        for (const auto& frame : frames)
            for (const BatchedQuad& q : frame)
                if (!q.texture || !q.texture->picture) {
                    std::fprintf(stderr, "a picture did not load: %s\n", q.texture ? q.texture->name : "(none)");
                    std::abort();
                }
    }

    ~SceneFixture() {
        for (auto& picture : pictures)
            picture->releaseTextures();
        elements.clear();
        pictures.clear();
        scene.reset();
        content.reset();
        engine.reset();
        atlases.reset();
        manager.reset();
        delete window;
    }

    void addElement(int i) {
        auto element = std::make_unique<ESceneElement>();
        ESceneElement* e = element.get();
        const std::string name = std::string("e") + std::to_string(i);
        e->init(scene.get(), name.c_str());
        const int kind = i % 5;  // 0, 1 atlas sprites; 2 sheet; 3 ".anim"; 4 atlas sprite on a track
        if (kind == 2) {
            auto sheet = std::make_unique<VySceneImage>();
            sheet->setTexture(("pics/sheet" + std::to_string(i % 4) + ".tga").c_str());
            sheet->columns = 4;
            sheet->rows = 2;
            sheet->frameRate = 8;
            e->picture = sheet.get();
            pictures.push_back(std::move(sheet));
        } else if (kind == 3) {
            auto animation = std::make_unique<VyAnimatedImage>();
            animation->loadAnimFile("anim", "walk.anim");
            e->picture = animation.get();
            pictures.push_back(std::move(animation));
        } else {
            auto sprite = std::make_unique<VySceneImage>();
            sprite->setTexture(("sprites/s" + std::to_string(i % 16) + ".png").c_str());
            e->picture = sprite.get();
            pictures.push_back(std::move(sprite));
        }
        e->baseWidth = 48;
        e->baseHeight = 48;
        e->xValue.setNumber(float((i * 37) % 976) + 24);
        e->yValue.setNumber(float((i * 53) % 720) + 24);
        e->angleValue.setNumber(float(i % 7) * 5.0f);
        if (i % 5 == 1)
            e->aValue.setNumber(0.5f);
        if (kind == 4) {
            auto track = std::make_unique<ESceneElementProperty>();
            track->bind(e, 3, &e->xValue);
            const float x = e->xValue.payload.number;
            const std::int32_t keys[3] = {0, 32, 64};
            const float values[3] = {x, x + 40, x};
            for (int k = 0; k < 3; ++k) {
                track->keyFrames[k] = keys[k];
                track->keyValues[k] = values[k];
            }
            track->keyCount = 3;
            e->trackLength = 64;
            tracks.push_back(track.get());
            trackStore.push_back(std::move(track));
        }
        elements.push_back(std::move(element));
    }

    // The elements as they are at frame k of the cycle.
    void moveTo(int k) {
        for (auto& e : elements)
            e->frameTime = float(k * 3);
        for (ESceneElementProperty* track : tracks)
            track->apply();
        for (auto& e : elements)
            e->refresh();
    }

    // What the element path gives the batch for the elements as they are now.
    std::vector<BatchedQuad> capture() {
        std::vector<BatchedQuad> quads;
        for (auto& e : elements) {
            BatchedQuad q{};
            float r[4];
            e->picture->frameRect(roundToInt(e->frameTime), &r[0], &r[1], &r[2], &r[3]);
            q.texture = e->picture->currentTexture();
            q.blendMode = e->picture->blendMode;
            const float alpha = e->alphaValue.payload.number;
            const float colour[4] = {e->rValue.payload.number, e->gValue.payload.number, e->bValue.payload.number,
                                     alpha};
            std::copy(colour, colour + 4, q.colour);
            const float source[8] = {r[0], r[1], r[2], r[1], r[2], r[3], r[0], r[3]};
            std::copy(source, source + 8, q.source);
            e->getQuad(q.destination);
            quads.push_back(q);
        }
        return quads;
    }
};

SceneFixture& fixture() {
    static SceneFixture* made = new SceneFixture;
    return *made;
}

void elementDrawPath(benchmark::State& state) {
    SceneFixture& f = fixture();
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.moveTo(k);
        k = (k + 1) % kFrameCycle;
        state.ResumeTiming();
        f.window->setWorldView(0, 0, 0, 1, true);
        for (auto& e : f.elements)
            e->draw(1.0f, false, true);
        f.engine->endBatch();
        glFinish();
        f.window->flipBackBuffer(false);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(elementDrawPath)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void spriteBatchAlone(benchmark::State& state) {
    SceneFixture& f = fixture();
    int k = 0;
    for (auto _ : state) {
        const std::vector<BatchedQuad>& quads = f.frames[std::size_t(k)];
        k = (k + 1) % kFrameCycle;
        f.window->setWorldView(0, 0, 0, 1, true);
        KBatch* batch = f.sprites.batch();
        for (const BatchedQuad& q : quads) {
            f.sprites.beginBatch(q.texture, q.blendMode);
            q.texture->picture->setBlitColor(q.colour[0], q.colour[1], q.colour[2], q.colour[3]);
            q.texture->batchQuad(batch, q.source, q.destination);
        }
        f.sprites.endBatch();
        glFinish();
        f.window->flipBackBuffer(false);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(spriteBatchAlone)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
