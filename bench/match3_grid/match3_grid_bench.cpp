// A grid match-three scene with one board of 20 x 20 cells, every cell holding a figure, every
// figure one child figure (400 + 400 figures), read from a level file of two tables.
//  - levelFieldByField: the level file read and taken apart field by field (loadInfoFile);
//    levelBytesAlone: the same file's bytes read whole and released. Goal: at most 2x.
//  - boardTick: one tick of the board. Goal: under 5% of a 10 ms tick (0.5 ms).
//  - boardDraw: the board's figures drawn through the board (EFigure::draw); elementsDrawn: the
//    same figure elements drawn with ESceneElement::draw directly, in the same order. Goal: at
//    most 1.3x. Both include the batch's end, glFinish and the flip.
//  - fallStepEmptied: the fall step of the emptied board with no active spawner (every cell asks
//    whether a figure can still reach it). Goal: under 2% of a tick (0.2 ms).
//  - fallingTick: a board tick while every column falls and spawns and landed fields are checked
//    (the board is emptied again every 150 ticks). Goal: under 5% of a tick (0.5 ms).
//  - possibleMoves: the search for possible moves on the full board, run on every idle tick
//    after 100. Goal: under 3% of a tick (0.3 ms).
// Run headless: SDL_VIDEODRIVER=offscreen bench_match3_grid.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/support/BenchSupport.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "platform/window/KWindowD3D9.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyAtlas.h"
#include "source/core/services/VyFileData.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/game/VyContent.h"
#include "source/minigames/grid_match3/EField.h"
#include "source/minigames/grid_match3/EInfoFile.h"
#include "source/minigames/grid_match3/EMatch3.h"
#include "source/minigames/grid_match3/ETable.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

using bench::writeFile;

// An uncompressed 32-bit TGA of one colour with a chequered alpha.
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
            file += char(colour & 0xFF);
            file += char((colour >> 8) & 0xFF);
            file += char((colour >> 16) & 0xFF);
            file += char(((x / 4 + y / 4) % 2) ? 0xFF : 0xC0);
        }
    }
    return file;
}

void putU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; i++)
        bytes[at + std::size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

// Two 20 x 20 tables, every cell with a figure of kinds 0..4, spawners on the top row.
std::string levelFile() {
    NSMatch3::EInfoTable table;
    table.columns = 20;
    table.rows = 20;
    for (int r = 0; r < 20; r++) {
        for (int c = 0; c < 20; c++) {
            NSMatch3::EInfoCell& cell = table.cell(r, c);
            cell.flags = NSMatch3::CELL_EXISTS;
            cell.figure = (r * 3 + c) % 5;
            if (r == 0) {
                cell.hasSpawner = 1;
                cell.directions[2] = 1;
                for (int k = 0; k < 5; k++)
                    cell.chances[k] = 1.0f;
            }
        }
    }
    for (int i = 0; i < NSMatch3::INFO_FIGURE_COUNT; i++)
        table.palette[i].kind = i;
    std::string bytes(NSMatch3::INFO_V2_TABLES_AT + 2 * NSMatch3::INFO_TABLE_BYTES, '\0');
    putU32(bytes, 0, NSMatch3::INFO_FILE_MAGIC);
    putU32(bytes, 4, 2);
    putU32(bytes, 8, std::uint32_t(bytes.size()));
    putU32(bytes, 28, 2);
    for (int i = 0; i < 2; i++)
        table.write(reinterpret_cast<std::uint8_t*>(
            &bytes[NSMatch3::INFO_V2_TABLES_AT + std::size_t(i) * NSMatch3::INFO_TABLE_BYTES]));
    return bytes;
}

struct GridFixture {
    KWindowD3D9* window = nullptr;
    std::unique_ptr<VyResourceManager> manager;
    std::unique_ptr<VyAtlasList> atlases;
    std::unique_ptr<VyEngine> engine;
    VySpriteBatch sprites;
    std::unique_ptr<VyContent> content;
    NSMatch3::EMatch3* scene = nullptr;
    std::vector<std::unique_ptr<VySceneImage>> pictures;
    NSMatch3::ETable* board = nullptr;

    GridFixture() {
        bench::enterScratchFolder("/tmp/vy-match3-grid-XXXXXX");
        if (std::system("mkdir -p data/scenes pics") != 0)
            std::abort();
        for (int i = 0; i < 6; ++i)
            writeFile("pics/figure" + std::to_string(i) + ".tga",
                      tga(32, 32, 0xFF204080u + std::uint32_t(i) * 0x183010u));
        writeFile("data/scenes/grid.m3bin", levelFile());

        window = bench::openGameWindow(1024, 768, "grid match-three bench");
        VyResourceSettings settings;
        settings.useGameWindow = false;
        manager = std::make_unique<VyResourceManager>(settings);
        atlases = std::make_unique<VyAtlasList>(manager.get());
        manager->settings().atlases = atlases.get();
        engine = std::make_unique<VyEngine>();
        engine->resourceManager = manager.get();
        engine->atlasList = atlases.get();
        sprites.createSpriteBatch();
        engine->spriteBatch = &sprites;
        registerScriptCommands();
        content = std::make_unique<VyContent>();
        scene = new NSMatch3::EMatch3(content.get());
        scene->localName = internString("grid");
        scene->fullName = scene->localName;
        scene->folder = internString("data/scenes");

        ESceneElement* boardElement = addElement("match3", 512, 384, 740, 740, -1);
        (void)boardElement;
        for (int i = 0; i < 5; i++) {
            char name[16];
            std::snprintf(name, sizeof name, "figure_%02d", i);
            ESceneElement* prototype = addElement(name, -100, -100, 34, 34, i);
            prototype->picture = picture(i);
            // One decoration child per prototype: every figure gets a child figure.
            std::snprintf(name, sizeof name, "shine_%02d", i);
            ESceneElement* child = addElement(name, 6, -6, 12, 12, -1);
            child->picture = picture(5);
            child->parentName = prototype->name;
        }
        scene->buildUpdateOrder();
        scene->setUpAfterLoad();
        scene->onContentInit();
        board = scene->boards[0];
        int figures = 0;
        for (NSMatch3::EField* field : board->fields)
            figures += field->figure && field->figure->childFigures.count() == 1 ? 1 : 0;
        if (figures != 400) {
            std::fprintf(stderr, "the board holds %d figures with a child, not 400\n", figures);
            std::abort();
        }
        board->tick();
    }

    VySceneImage* picture(int i) {
        auto image = std::make_unique<VySceneImage>();
        image->setTexture(("pics/figure" + std::to_string(i) + ".tga").c_str());
        pictures.push_back(std::move(image));
        return pictures.back().get();
    }

    ESceneElement* addElement(const char* name, float x, float y, float w, float h, int index) {
        ESceneElement* element = scene->elementPool.produce();
        element->init(scene, name);
        element->xValue.setNumber(x);
        element->yValue.setNumber(y);
        element->baseWidth = w;
        element->baseHeight = h;
        if (index >= 0)
            element->indexValue.setNumber(float(index));
        scene->elementList().append(element);
        return element;
    }
};

GridFixture& fixture() {
    static GridFixture* made = new GridFixture;
    return *made;
}

void levelFieldByField(benchmark::State& state) {
    fixture();
    for (auto _ : state) {
        NSMatch3::EInfoFile* level = NSMatch3::loadInfoFile("data/scenes", "grid");
        if (!level || level->tables.count() != 2)
            std::abort();
        benchmark::DoNotOptimize(level->tables[1]->cells[399].figure);
        delete level;
    }
}
BENCHMARK(levelFieldByField)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void levelBytesAlone(benchmark::State& state) {
    fixture();
    for (auto _ : state) {
        VyFileData data;
        if (!data.load("data/scenes/grid.m3bin"))
            std::abort();
        benchmark::DoNotOptimize(data.data[data.size - 1]);
        data.release();
    }
}
BENCHMARK(levelBytesAlone)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void boardTick(benchmark::State& state) {
    GridFixture& f = fixture();
    for (auto _ : state)
        f.board->tick();
    state.SetItemsProcessed(state.iterations() * 800);
}
BENCHMARK(boardTick)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Every figure back on its field at rest, drop side 2 (the spawners' side).
void refill(NSMatch3::ETable* board) {
    board->setDropSideAndEmpty(2);
    board->dropSideValue.setNumber(2.0f);
    for (NSMatch3::EField* field : board->fields) {
        board->spawnFigureAt(field, (field->row * 3 + field->column) % 5);
        field->moveState = 0;
    }
}

void possibleMoves(benchmark::State& state) {
    GridFixture& f = fixture();
    refill(f.board);
    for (auto _ : state) {
        f.board->findPossibleMoves();
        benchmark::DoNotOptimize(f.board->possibleMoves.size());
    }
    state.counters["moves"] = double(f.board->possibleMoves.size());
}
BENCHMARK(possibleMoves)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void fallStepEmptied(benchmark::State& state) {
    GridFixture& f = fixture();
    // Side 0: the spawners work for side 2 only, so nothing can reach any cell.
    f.board->setDropSideAndEmpty(0);
    f.board->dropSideValue.setNumber(0.0f);
    for (auto _ : state)
        f.board->fallStep();
    refill(f.board);
}
BENCHMARK(fallStepEmptied)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void fallingTick(benchmark::State& state) {
    GridFixture& f = fixture();
    f.board->setDropSideAndEmpty(2);
    int ticks = 0;
    for (auto _ : state) {
        if (++ticks % 150 == 0) {
            state.PauseTiming();
            f.board->setDropSideAndEmpty(2);
            state.ResumeTiming();
        }
        f.board->tick();
    }
    refill(f.board);
}
BENCHMARK(fallingTick)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void boardDraw(benchmark::State& state) {
    GridFixture& f = fixture();
    for (auto _ : state) {
        f.window->setWorldView(0, 0, 0, 1, true);
        f.board->draw(1.0f);
        f.engine->endBatch();
        glFinish();
        f.window->flipBackBuffer(false);
    }
    state.SetItemsProcessed(state.iterations() * f.board->activeFigures.count());
}
BENCHMARK(boardDraw)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void elementsDrawn(benchmark::State& state) {
    GridFixture& f = fixture();
    for (auto _ : state) {
        f.window->setWorldView(0, 0, 0, 1, true);
        for (NSMatch3::EFigure* figure : f.board->activeFigures)
            static_cast<ESceneElement*>(figure)->draw(1.0f, true, false);
        f.engine->endBatch();
        glFinish();
        f.window->flipBackBuffer(false);
    }
    state.SetItemsProcessed(state.iterations() * f.board->activeFigures.count());
}
BENCHMARK(elementsDrawn)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
