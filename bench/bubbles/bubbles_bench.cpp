// The bubble shooter at 1024 x 768 on a table of 25 columns of 24-unit bubbles:
//  - bulletTick: one tick of the scene (VySceneBubbleShooter::tick) with 300 grid bubbles and a
//    bullet of speed 40 whose every sub-step searches the nearest bubble. Goal: under 3% of a
//    10 ms tick (0.3 ms).
//  - burstAndDrop: a shot bursting a group of three and dropping the 150 bubbles that hung from
//    it (the group walk and the connection walk). Goal: under 5% of a tick (0.5 ms).
//  - drawBubbles / spriteBatchAlone: 400 bubbles drawn by the scene (drawBubbles), and in the
//    same run and window the same quads straight through the engine's sprite batch. Drawing,
//    glFinish and the flip are timed. Goal: the scene's drawing at most 1.3x the batch alone.
// Run headless: SDL_VIDEODRIVER=offscreen bench_bubbles.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cmath>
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
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTexture.h"
#include "source/game/VyContent.h"
#include "source/minigames/bubble_shooter/VySceneBubbleShooter.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

constexpr int kColumns = 25;

using bench::BatchedQuad;
using bench::writeFile;

struct BubbleFixture {
    VyStringTable table;
    VyStringTable* previousTable = nullptr;
    KWindowD3D9* window = nullptr;
    std::unique_ptr<VyResourceManager> manager;
    std::unique_ptr<VyEngine> engine;
    VySpriteBatch sprites;
    std::unique_ptr<VyContent> content;
    VySceneBubbleShooter* scene = nullptr;
    std::vector<BatchedQuad> quads;

    BubbleFixture() {
        table.addBuiltInNames();
        previousTable = setStringTable(&table);
        registerScriptCommands();
        buildSinCosTables();
        bench::enterScratchFolder("/tmp/vy-bubbles-XXXXXX");
        writeFile("bubble0.tga", bench::discTga(32, 0xFFE03020u));
        writeFile("bubble1.tga", bench::discTga(32, 0xFF20C040u));
        writeFile("bubble2.tga", bench::discTga(32, 0xFF3050E0u));
        writeFile("bubble3.tga", bench::discTga(32, 0xFFE0C030u));
        writeFile("render.tga", bench::discTga(4, 0x00000000u));

        window = bench::openGameWindow(1024, 768, "bubbles bench");
        bench::startDrawingEngine(manager, engine, sprites);
        content = std::make_unique<VyContent>();
        scene = makeScene();
    }

    ~BubbleFixture() {
        delete scene;
        content.reset();
        engine.reset();
        manager.reset();
        delete window;
        setStringTable(previousTable);
    }

    void set(VySceneBubbleShooter* owner, const char* name, float value) {
        owner->scriptContext->findOrCreateVariable(name)->value->setNumber(value);
    }

    ESceneElement* add(VySceneBubbleShooter* owner, const char* name, float x, float y, float w, float h,
                       const char* picture) {
        ESceneElement* element = owner->elementPool.produce();
        element->init(owner, name);
        element->xValue.setNumber(x);
        element->yValue.setNumber(y);
        element->baseWidth = w;
        element->baseHeight = h;
        if (picture) {
            VySceneImage* image = VySceneImage::produceFrom(&owner->imagePool);
            image->setTexture(picture);
            element->picture = image;
        }
        owner->elementList().append(element);
        return element;
    }

    // A started scene: a table of 25.5 x 34 fields of 24 units (25 columns, 33 rows), four
    // kinds, no starting rows, new rows never.
    VySceneBubbleShooter* makeScene() {
        auto* made = new VySceneBubbleShooter(content.get());
        made->localName = internString("bubbleshooter");
        made->fullName = made->localName;
        VyScriptContext* context = made->scriptContext;
        ESceneElement* tableElement = add(made, "table", 512, 375, 612, 700, nullptr);
        context->findOrCreateVariable("#_table")->value->setPointer(vtElement, tableElement);
        for (int i = 0; i < 4; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "bubble_%02d", i);
            made->normalKinds.push_back(
                add(made, name, -100, -100, 24, 24, ("bubble" + std::to_string(i) + ".tga").c_str()));
        }
        made->specialKinds = made->normalKinds;
        add(made, "render", 512, 384, 1024, 768, "render.tga");
        add(made, "gun", 512, 740, 32, 32, nullptr);
        add(made, "place_00", 512, 0, 24, 24, "bubble0.tga");
        add(made, "place_01", 560, 0, 24, 24, "bubble1.tga");
        for (ESceneElement* element : made->elementList())
            element->updateTransform();
        set(made, "#e_start_with_random_rows", -1.0f);
        set(made, "#_new_bubbles_after", 1.0e9f);
        made->tick();
        made->tick();
        made->tick();
        if (!made->started || made->columns != kColumns) {
            std::fprintf(stderr, "the bubble scene did not start (%d columns)\n", made->columns);
            std::abort();
        }
        made->lossIndex = 1 << 30;
        return made;
    }

    void clearGrid() {
        for (int i = 0; i < scene->fields.count(); ++i)
            scene->fields[i]->bubble = nullptr;
        VySceneBubbleShooter::deleteBubbles(scene->grid);
        VySceneBubbleShooter::deleteBubbles(scene->bursting);
        VySceneBubbleShooter::deleteBubbles(scene->falling);
        scene->pending = 0;
    }
    // Rows from the top, full, kinds in turn over four so no three of one kind touch... rows
    // shifted by two kinds, so neighbours differ.
    void fillRows(int first, int last, int fromColumn = 0) {
        for (int r = first; r <= last; ++r)
            for (int c = fromColumn; c < kColumns; ++c)
                if (!scene->fieldAt(r, c)->disabled || r > 0)
                    scene->placeInField(scene->makeBubble((c + 2 * r) % 4), scene->fieldAt(r, c));
    }

    std::vector<BatchedQuad> capture() {
        std::vector<BatchedQuad> list;
        for (int i = 0; i < scene->grid.count(); ++i) {
            VyFigure* figure = scene->grid[i];
            BatchedQuad q{};
            ESceneElement* e = figure->element;
            float r[4];
            e->picture->frameRect(roundToInt(figure->frameTime), &r[0], &r[1], &r[2], &r[3]);
            q.texture = e->picture->currentTexture();
            const float colour[4] = {1.0f, 1.0f, 1.0f, figure->alpha};
            std::copy(colour, colour + 4, q.colour);
            const float source[8] = {r[0], r[1], r[2], r[1], r[2], r[3], r[0], r[3]};
            std::copy(source, source + 8, q.source);
            figure->corners(q.destination);
            list.push_back(q);
        }
        return list;
    }
};

BubbleFixture& fixture() {
    static BubbleFixture* made = new BubbleFixture;
    return *made;
}

// One tick with 300 grid bubbles (rows 0..11) and a bullet of speed 40 crossing the empty lower
// table sideways: the nearest-bubble search runs in each of its 40 sub-steps. Goal: under 3% of
// a 10 ms tick (0.3 ms).
void bulletTick(benchmark::State& state) {
    BubbleFixture& f = fixture();
    f.clearGrid();
    f.fillRows(0, 11);
    if (f.scene->grid.count() != 300)
        state.SkipWithError("the grid is not 300 bubbles");
    f.set(f.scene, "#_bullet_speed", 40.0f);
    for (auto _ : state) {
        if (!f.scene->bullet) {
            f.scene->bullet = f.scene->makeBubble(0);
            f.scene->currentBullet->visible = false;
        }
        f.scene->bullet->mark = int(f.scene->tickCount);
        f.scene->bullet->setX(300.0f);
        f.scene->bullet->setY(600.0f);
        f.scene->directionX = 1.0f;
        f.scene->directionY = 0.0f;
        f.scene->cannonball = false;
        f.scene->tick();
    }
    if (!f.scene->bullet || f.scene->grid.count() != 300)
        state.SkipWithError("the bullet stuck or the grid changed");
}
BENCHMARK(bulletTick)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// A shot sticking to two bubbles of its kind in the top row: the three burst and the 150
// bubbles of rows 1..6 that hung only from them fall. Goal: under 5% of a tick (0.5 ms).
void burstAndDrop(benchmark::State& state) {
    BubbleFixture& f = fixture();
    std::int64_t dropped = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.clearGrid();
        f.scene->placeInField(f.scene->makeBubble(1), f.scene->fieldAt(0, 0));
        f.scene->placeInField(f.scene->makeBubble(1), f.scene->fieldAt(0, 1));
        for (int r = 1; r <= 6; ++r)
            for (int c = 0; c < kColumns; ++c)
                f.scene->placeInField(f.scene->makeBubble(2 + (r % 2)), f.scene->fieldAt(r, c));
        VySceneBubbleShooter::Figure* shot = f.scene->makeBubble(1);
        f.scene->placeInField(shot, f.scene->fieldAt(0, 2));
        state.ResumeTiming();
        f.scene->popMatches(shot);
        dropped += f.scene->falling.count();
    }
    state.counters["dropped"] = benchmark::Counter(double(dropped) / double(state.iterations()));
    if (f.scene->falling.count() != 150 || f.scene->bursting.count() != 3)
        state.SkipWithError("the shot did not burst 3 and drop 150");
}
BENCHMARK(burstAndDrop)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// 400 bubbles drawn by the scene, and in the same run the same quads straight through the
// sprite batch. Goal: the scene at most 1.3x the batch alone.
void drawBubbles(benchmark::State& state) {
    BubbleFixture& f = fixture();
    f.clearGrid();
    f.fillRows(0, 15);
    while (f.scene->grid.count() > 400)
        VySceneBubbleShooter::deleteBubbles(f.scene->falling),
            f.scene->removeFromGrid(
                static_cast<VySceneBubbleShooter::Figure*>(f.scene->grid[f.scene->grid.count() - 1]));
    f.quads = f.capture();
    if (f.quads.size() != 400)
        state.SkipWithError("not 400 bubbles");
    for (auto _ : state) {
        f.window->setWorldView(0, 0, 0, 1, true);
        f.scene->drawBubbles(1.0f);
        glFinish();
        f.window->flipBackBuffer(false);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(f.quads.size()));
}
BENCHMARK(drawBubbles)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

void spriteBatchAlone(benchmark::State& state) {
    BubbleFixture& f = fixture();
    for (auto _ : state) {
        f.window->setWorldView(0, 0, 0, 1, true);
        KBatch* batch = f.sprites.batch();
        for (const BatchedQuad& q : f.quads) {
            f.sprites.beginBatch(q.texture, 0);
            q.texture->picture->setBlitColor(q.colour[0], q.colour[1], q.colour[2], q.colour[3]);
            q.texture->batchQuad(batch, q.source, q.destination);
        }
        f.sprites.endBatch();
        glFinish();
        f.window->flipBackBuffer(false);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(f.quads.size()));
}
BENCHMARK(spriteBatchAlone)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
