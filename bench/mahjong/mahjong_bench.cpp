// The mahjong board of 144 tiles (24 special pairs) on a 15 x 15 grid, 1024 x 768:
//  - redeal: a new layout of the board's tiles and its deal (VyMahjongBoard::generateLayout and
//    assignFaces, with all the attempts the deal needs), as a shuffle runs it inside one tick.
//    Goal: under 20% of a 10 ms tick (2 ms). The counters: "worstUs" the slowest redeal seen, in processor time;
//    "layoutUs" the mean growth of the first layout; "attempts" the mean deal attempts,
//    "mostAttempts" the most, "newLayouts" the mean layouts grown again after six failed.
//  - boardTick: one board tick (VyMahjongBoard::tick): the free-pair search, a click that hits
//    no tile (every tile hit-tested) and the countdowns of 8 removed tiles. Goal: under 2% of a
//    tick (0.2 ms).
//  - drawTiles / spriteBatchAlone: the scene's drawing of the 144 tiles (VyScene::draw) and, in
//    the same run and window, the same quads straight through the engine's sprite batch.
//    Drawing, glFinish and the flip are timed. Goal: the scene at most 1.3x the batch alone.
//  - narrowBoard: a new board of 300 tiles on a grid of 1 x 4 cells, its layout and its deal
//    with every layout grown again. Goal: under 200 ms at worst ("worstUs"), 20 ms on average.
// Run headless: SDL_VIDEODRIVER=offscreen bench_mahjong.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "compat/win32/Win32.h"
#include "platform/graphics/KGraphic.h"
#include "platform/window/KWindowD3D9.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTexture.h"
#include "source/game/VyContent.h"
#include "source/minigames/mahjong/VyMahjongBoard.h"
#include "source/minigames/mahjong/VySceneMahjong.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

constexpr int kTiles = 144;

using bench::BatchedQuad;
using bench::writeFile;

struct MahjongFixture {
    VyStringTable table;
    VyStringTable* previousTable = nullptr;
    KWindowD3D9* window = nullptr;
    std::unique_ptr<VyResourceManager> manager;
    std::unique_ptr<VyEngine> engine;
    VySpriteBatch sprites;
    std::unique_ptr<VyContent> content;
    VySceneMahjong* scene = nullptr;

    MahjongFixture() {
        table.addBuiltInNames();
        previousTable = setStringTable(&table);
        registerScriptCommands();
        buildSinCosTables();
        bench::enterScratchFolder("/tmp/vy-mahjong-XXXXXX");
        for (int i = 0; i < 12; ++i) {
            const char pixel[4] = {char(40 + i * 15), char(200 - i * 10), char(120 + i * 8), char(0xFF)};
            writeFile("face" + std::to_string(i) + ".tga", bench::squareTga(64, pixel));
        }
        window = bench::openGameWindow(1024, 768, "mahjong bench");
        bench::startDrawingEngine(manager, engine, sprites);
        content = std::make_unique<VyContent>();
        scene = new VySceneMahjong(content.get());
        scene->localName = internString("mahjong");
        scene->fullName = scene->localName;
        add("table", 512, 384, 600, 525, nullptr);
        for (int i = 0; i < 12; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, i < 8 ? "mj_normal_%02d" : "mj_special_%02d", i < 8 ? i : i - 8);
            add(name, -100, -100, 60, 80, ("face" + std::to_string(i) + ".tga").c_str());
        }
        for (ESceneElement* element : scene->elementList())
            element->updateTransform();
        // The faces lend their pictures to the tiles; only the tiles are drawn.
        for (ESceneElement* element : scene->elementList()) {
            element->acquireResources();
            element->visible = false;
        }
        win32::srand(3);
        scene->startBoard(kTiles / 6);
        if (!scene->board || scene->board->tileCount() != kTiles) {
            std::fprintf(stderr, "the board did not deal %d tiles\n", kTiles);
            std::abort();
        }
        scene->tick();
        scene->tick();
    }

    ~MahjongFixture() {
        delete scene;
        content.reset();
        engine.reset();
        manager.reset();
        delete window;
        setStringTable(previousTable);
    }

    ESceneElement* add(const char* name, float x, float y, float w, float h, const char* picture) {
        ESceneElement* element = scene->elementPool.produce();
        element->init(scene, name);
        element->xValue.setNumber(x);
        element->yValue.setNumber(y);
        element->zValue.setNumber(0.0f);
        element->baseWidth = w;
        element->baseHeight = h;
        if (picture) {
            VySceneImage* image = VySceneImage::produceFrom(&scene->imagePool);
            image->setTexture(picture);
            element->picture = image;
        }
        scene->elementList().append(element);
        scene->updateOrder.append(element);
        return element;
    }

    // The quads the scene's drawing gives the batch: its visible pictured elements in its order.
    std::vector<BatchedQuad> capture() {
        std::vector<BatchedQuad> quads;
        for (ESceneElement* e : scene->elementList()) {
            if (!e->visible || !e->picture || !e->picture->currentTexture() || !e->picture->currentTexture()->picture)
                continue;
            BatchedQuad q{};
            float r[4];
            e->picture->frameRect(0, &r[0], &r[1], &r[2], &r[3]);
            q.texture = e->picture->currentTexture();
            const float colour[4] = {e->rValue.payload.number, e->gValue.payload.number, e->bValue.payload.number,
                                     e->alphaValue.payload.number};
            std::copy(colour, colour + 4, q.colour);
            const float source[8] = {r[0], r[1], r[2], r[1], r[2], r[3], r[0], r[3]};
            std::copy(source, source + 8, q.source);
            e->getQuad(q.destination);
            quads.push_back(q);
        }
        return quads;
    }
};

MahjongFixture& fixture() {
    static MahjongFixture* made = new MahjongFixture;
    return *made;
}

// The thread's processor time: the slowest redeal without the time other processes took.
double threadMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1.0e6 + double(now.tv_nsec) / 1.0e3;
}

void redeal(benchmark::State& state) {
    MahjongFixture& f = fixture();
    VyMahjongBoard* board = f.scene->board;
    double worst = 0.0;
    double attempts = 0.0;
    double layouts = 0.0;
    int mostAttempts = 0;
    double growth = 0.0;
    for (auto _ : state) {
        const double start = threadMicroseconds();
        board->generateLayout(0, 3);
        const double grown = threadMicroseconds();
        board->assignFaces(5, 0);
        const double spent = threadMicroseconds() - start;
        worst = std::max(worst, spent);
        growth += grown - start;
        attempts += board->dealAttempts;
        layouts += board->dealLayouts;
        mostAttempts = std::max(mostAttempts, board->dealAttempts);
    }
    const double runs = double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["worstUs"] = worst;
    state.counters["layoutUs"] = growth / runs;
    state.counters["attempts"] = attempts / runs;
    state.counters["mostAttempts"] = mostAttempts;
    state.counters["newLayouts"] = layouts / runs;
    if (board->tileCount() != kTiles)
        state.SkipWithError("the redeal changed the number of tiles");
    board->placeTilesHome();
}
BENCHMARK(redeal)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

void boardTick(benchmark::State& state) {
    MahjongFixture& f = fixture();
    VyMahjongBoard* board = f.scene->board;
    board->placeTilesHome();
    f.scene->tick();
    VyInteractionState& input = f.content->interaction;
    // Eight tiles waiting for deletion, made from spare tiles that never leave the list.
    for (int i = 0; i < 8; ++i) {
        auto* tile = new EFigure(f.scene);
        tile->countdown = 1 << 30;
        board->bottom->removedTiles->append(tile);
    }
    for (auto _ : state) {
        input.pointerX = 5.0f;
        input.pointerY = 5.0f;
        input.pressEdge = true;
        board->tick();
    }
    input.pressEdge = false;
    if (board->shuffling || board->tileCount() != kTiles)
        state.SkipWithError("the tick shuffled or removed tiles");
}
BENCHMARK(boardTick)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

std::vector<BatchedQuad>& quads() {
    static std::vector<BatchedQuad> list;
    return list;
}

void drawTiles(benchmark::State& state) {
    MahjongFixture& f = fixture();
    f.scene->board->placeTilesHome();
    f.scene->tick();
    quads() = f.capture();
    if (quads().size() != std::size_t(kTiles)) {
        std::fprintf(stderr, "%zu quads to draw\n", quads().size());
        state.SkipWithError("not 144 tiles to draw");
    }
    for (auto _ : state) {
        f.window->setWorldView(0, 0, 0, 1, true);
        f.scene->draw(1.0f, nullptr, false);
        f.engine->endBatch();
        glFinish();
        f.window->flipBackBuffer(false);
    }
    state.SetItemsProcessed(state.iterations() * kTiles);
}
BENCHMARK(drawTiles)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

void spriteBatchAlone(benchmark::State& state) {
    MahjongFixture& f = fixture();
    for (auto _ : state) {
        f.window->setWorldView(0, 0, 0, 1, true);
        KBatch* batch = f.sprites.batch();
        for (const BatchedQuad& q : quads()) {
            f.sprites.beginBatch(q.texture, 0);
            q.texture->picture->setBlitColor(q.colour[0], q.colour[1], q.colour[2], q.colour[3]);
            q.texture->batchQuad(batch, q.source, q.destination);
        }
        f.sprites.endBatch();
        glFinish();
        f.window->flipBackBuffer(false);
    }
    state.SetItemsProcessed(state.iterations() * kTiles);
}
BENCHMARK(spriteBatchAlone)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

// A new board of 300 tiles on a grid one column wide and four rows high: the costliest deal
// the layouts' fuzzing found. Its layouts hold some 150 layers, and a layout grown again after
// six failed attempts keeps the layers of the one before, so the growth's tries start high.
void narrowBoard(benchmark::State& state) {
    MahjongFixture& f = fixture();
    auto set = [&](const char* name, float value) {
        f.scene->scriptContext->findOrCreateVariable(name)->value->setNumber(value);
    };
    set("#e_cols_count", 1.0f);
    set("#e_rows_count", 4.0f);
    double worst = 0.0;
    double layouts = 0.0;
    unsigned seed = 1;
    for (auto _ : state) {
        win32::srand(seed++);
        const double start = threadMicroseconds();
        f.scene->startBoard(50);
        worst = std::max(worst, threadMicroseconds() - start);
        layouts += f.scene->board->dealLayouts;
        if (!f.scene->board->valid || f.scene->board->tileCount() != 300)
            state.SkipWithError("the narrow board did not deal 300 tiles");
    }
    state.counters["worstUs"] = worst;
    state.counters["newLayouts"] = layouts / double(std::max<std::int64_t>(1, state.iterations()));
    set("#e_cols_count", 15.0f);
    set("#e_rows_count", 15.0f);
    win32::srand(3);
    f.scene->startBoard(kTiles / 6);
}
BENCHMARK(narrowBoard)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
