// Classic match-three scenes of 10 x 10 cells configured from their settings objects.
//  - boardTick: one tick of a full board with 30 figures falling (moves) and 20 other figure
//    effects running (shakes). Goal: under 3% of a 10 ms tick (0.3 ms).
//  - stuckHintSearch: the hint search over a full board without moves (every figure, every
//    neighbour, every pattern), the reset it starts taken back each time. Goal: under 5% of a
//    tick (0.5 ms).
//  - boardDraw: 100 figures drawn on their three layers (background, foreground and the
//    selection picture) by the scene; quadsDrawn: the same 300 quads, placed beforehand, drawn
//    straight through the sprite batch in the same order. Goal: at most 1.3x. Both include the
//    batch's end, glFinish and the flip.
// Run headless: SDL_VIDEODRIVER=offscreen bench_match3_classic.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/support/BenchSupport.h"
#include "compat/win32/Win32.h"
#include "platform/graphics/KGraphic.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "platform/window/KWindowD3D9.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyAtlas.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTexture.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/minigames/match3/VyScenesMatch3.h"
#include "source/minigames/match3/VyScenesMatch3Effects.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

// Colour of a cell on a board with no three in a line and no move that makes one.
int stuckColour(int column, int row) {
    // Along a row the colour steps by 1, so three neighbours in a row differ. Down a column it
    // steps by 2 and alternates, as 0, 2, 0, 2 in column 0. The only equal pairs within a line of
    // three are thus the two ends of a vertical one, and a swap would have to bring that colour in
    // from the side. Between the 0s of column 0 at rows 0 and 2, row 1 holds a 2 with a 3 to its
    // right, so no swap completes the line.
    return (column + 2 * row) % 4;
}

// Returns the script that Board parses and runs: one function, build, that makes the properties
// object, four figure kinds and 100 fields. The text refers to $table, so that variable has to
// point to an element before build is called.
std::string settings() {
    std::string text =
        "fun build {\nnew_object #mg_match3Properties\nset #mg_match3Properties.table $table\n"
        "set #mg_match3Properties.hintTime 0\n";
    // One kind for each colour stuckColour can return, 0 to 3, stored at the index equal to its
    // colour. The fields below pick their figure by that number, so the two ranges have to stay
    // the same. Background and foreground are 0 because this board is ticked and searched but not
    // drawn.
    for (int i = 0; i < 4; i++) {
        const std::string name = "#k" + std::to_string(i);
        text += "new_object " + name + "\nset " + name + ".background 0\nset " + name + ".foreground 0\nset " + name +
                ".color " + std::to_string(i) + "\nset " + name + ".type 0\nset " + name +
                ".drop_chance 1\nset #mg_match3Properties.figures[" + std::to_string(i) + "] " + name + "\n";
    }
    // Fields are numbered row by row, ten to a row: k = 37 is column 7, row 3, and gets colour (7
    // + 6) % 4 = 1. Another row length here would break the pattern that keeps the board free of
    // moves.
    for (int k = 0; k < 100; k++) {
        const std::string name = "#f" + std::to_string(k);
        text += "new_object " + name + "\nset " + name + ".figure " + std::to_string(stuckColour(k % 10, k / 10)) +
                "\nset " + name + ".bottom -1\nset " + name + ".top -1\nset " + name +
                ".type 0\nset #mg_match3Properties.fields[" + std::to_string(k) + "] " + name + "\n";
    }
    // created is set as the last statement, when the kinds and fields are already in the
    // properties object.
    return text + "set #mg_match3Properties.created 1\n}\n";
}

// A configured scene without window or pictures, for the benchmarks that do not draw. Each of them
// makes its own Board, so neither sees figures or effects left by the other.
struct Board {
    Board() {
        table.addBuiltInNames();
        // The table is put in place before the scene and its names are made, and the one it
        // replaces is kept so that the destructor can put it back.
        previous = setStringTable(&table);
        registerScriptCommands();
        scene = new VyScenesMatch3(&content);
        scene->localName = internString("match3_bench");
        scene->fullName = scene->localName;
        ESceneElement* element = scene->elementPool.produce();
        element->init(scene, "table");
        element->xValue.setNumber(300.0f);
        element->yValue.setNumber(300.0f);
        element->baseWidth = 400.0f;
        element->baseHeight = 400.0f;
        scene->elementList().append(element);
        VyScriptContext* context = scene->scriptContext;
        // The script only names $table, so the variable gets its element here, ahead of the call
        // to build.
        context->findOrCreateVariable("$table")->value->setPointer(vtElement, element);
        const std::string text = settings();
        context->parseText(text.c_str(), &context->topLevelBlock, "bench", false);
        context->link();
        context->runInitBlocks();
        // build exists as a callable function only after the text has been parsed and linked,
        // which fixes the order of these four calls.
        context->findOrCreateFunction(internString("build"))->call(true, nullptr);
        scene->tickWithInput(0, 0, false);
        // The single tick above has to leave the scene configured. Stopping here keeps the
        // benchmarks from timing a scene without its board.
        if (!scene->configured)
            std::abort();
    }
    ~Board() {
        // The scene goes first, while its string table is still the current one and content, which
        // it was built on, is still alive. The members are destroyed only after this body, in
        // reverse order, so content also goes before table.
        delete scene;
        setStringTable(previous);
    }
    VyStringTable table;
    VyStringTable* previous = nullptr;
    VyContent content;
    VyScenesMatch3* scene = nullptr;
};

void boardTick(benchmark::State& state) {
    Board board;
    VyScenesMatch3* scene = board.scene;
    for (auto _ : state) {
        state.PauseTiming();
        // 30 figures lifted a long way above their cells (they move back all tick long) and 20
        // others shaking; the moves never reach their targets within the measured tick.
        int n = 0;
        // The board is put back to the same state before each measured tick, outside the timer.
        // Without this the effects would pile up and the figures would drift from one iteration to
        // the next.
        for (VyScenesMatch3::Cell& cell : scene->cells) {
            VyScenesMatch3::Figure* figure = cell.figure;
            if (!figure)
                continue;
            figure->effects.clear();
            // Each figure starts from the centre of its cell, so an EffectMove target lies 400
            // units away from it in y.
            figure->x = cell.centreX;
            figure->y = cell.centreY;
            figure->moving = false;
            figure->landed = false;
            if (n < 30)
                scene->addEffect(
                    figure, new VyScenesMatch3::EffectMove(scene, figure, cell.centreX, cell.centreY + 400.0f, 1.0f));
            else if (n < 50)
                scene->addEffect(figure, new VyScenesMatch3::EffectShake(scene, figure, 5));
            // Counts figures, not cells, so an empty cell does not use up one of the 30 moves or
            // 20 shakes. On a full board the remaining 50 figures have no effect.
            n++;
        }
        state.ResumeTiming();
        scene->tickWithInput(0, 0, false);
    }
}
BENCHMARK(boardTick)->Unit(benchmark::kMicrosecond);

void stuckHintSearch(benchmark::State& state) {
    Board board;
    VyScenesMatch3* scene = board.scene;
    for (auto _ : state) {
        // DoNotOptimize makes the result count as used, so the compiler cannot drop it as dead.
        benchmark::DoNotOptimize(scene->findHint());
        state.PauseTiming();
        // The search found no move and started the reset: take it back.
        for (VyScenesMatch3::Cell& cell : scene->cells)
            if (cell.figure)
                cell.figure->effects.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(stuckHintSearch)->Unit(benchmark::kMicrosecond);

// ---- Drawing --------------------------------------------------------------------------------

using bench::writeFile;

// An uncompressed 32-bit TGA of one colour with a chequered alpha.
std::string tga(int width, int height, std::uint32_t colour) {
    // A TGA header is 18 bytes and the fields left at zero mean no image ID and no colour map.
    // Type 2 is uncompressed true colour. Width and height are stored low byte first, so 32
    // becomes 0x20, 0x00. The descriptor 0x28 says 8 alpha bits and rows from the top down.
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
            // TGA pixels are stored blue, green, red, alpha: 0xFF204080 gives 0x80, 0x40, 0x20.
            // The top byte of colour is not used, as alpha comes from the chequer.
            file += char(colour & 0xFF);
            file += char((colour >> 8) & 0xFF);
            file += char((colour >> 16) & 0xFF);
            // The squares are 4 x 4 pixels. Pixel (5, 2) gives 1 + 0, odd, so 0xFF; pixel (5, 6)
            // gives 1 + 1, even, so 0xC0.
            file += char(((x / 4 + y / 4) % 2) ? 0xFF : 0xC0);
        }
    }
    return file;
}

// A full 10 x 10 board of four kinds, each with a background and a foreground picture, every
// figure also showing the selection picture on its extra layer: 300 quads.
struct DrawBoard {
    KWindowD3D9* window = nullptr;
    std::unique_ptr<VyResourceManager> manager;
    std::unique_ptr<VyAtlasList> atlases;
    std::unique_ptr<VyEngine> engine;
    VySpriteBatch sprites;
    VyStringTable table;
    std::unique_ptr<VyContent> content;
    VyScenesMatch3* scene = nullptr;
    // Owns the images; the elements hold plain pointers to them, so an entry must stay here as
    // long as the scene can draw.
    std::vector<std::unique_ptr<VySceneImage>> pictures;
    // The quads of the scene's drawing, in its order: picture, source and corners.
    struct Quad {
        VySceneImage* picture;
        float source[8];
        float corners[8];
    };
    std::vector<Quad> quads;

    // Builds the scene in the order its parts depend on each other: picture files, string table,
    // window, resource services, engine, then scene, elements and script. The quads are recorded
    // last, from the finished board.
    DrawBoard() {
        bench::enterScratchFolder("/tmp/vy-match3-classic-XXXXXX");
        if (std::system("mkdir -p pics") != 0)
            std::abort();
        // Nine pictures of different colours. The largest, p8, is 0x204080 + 8 * 0x183010 =
        // 0xE1C100, so the sum does not carry into the top byte.
        for (int i = 0; i < 9; ++i)
            writeFile("pics/p" + std::to_string(i) + ".tga", tga(32, 32, 0xFF204080u + std::uint32_t(i) * 0x183010u));

        table.addBuiltInNames();
        setStringTable(&table);
        window = bench::openGameWindow(1024, 768, "classic match-three bench");
        VyResourceSettings settings;
        settings.useGameWindow = false;
        manager = std::make_unique<VyResourceManager>(settings);
        atlases = std::make_unique<VyAtlasList>(manager.get());
        // The atlas list is built from the manager and the manager's settings then point back to
        // it, so this link can only be made once both exist.
        manager->settings().atlases = atlases.get();
        engine = std::make_unique<VyEngine>();
        engine->resourceManager = manager.get();
        engine->atlasList = atlases.get();
        sprites.createSpriteBatch();
        engine->spriteBatch = &sprites;
        registerScriptCommands();
        content = std::make_unique<VyContent>();
        scene = new VyScenesMatch3(content.get());
        scene->localName = internString("match3_draw_bench");
        scene->fullName = scene->localName;
        VyScriptContext* context = scene->scriptContext;
        // The board element sits in the middle of the 1024 x 768 window. The picture index -1
        // leaves it without an image.
        ESceneElement* board = addElement("table", 512, 384, 400, 400, -1);
        context->findOrCreateVariable("$table")->value->setPointer(vtElement, board);
        // Kinds 0..3 (backgrounds 0..3, foregrounds 4..7) and the selection kind 4 (picture 8).
        std::string text =
            "fun build {\nnew_object #mg_match3Properties\nset #mg_match3Properties.table $table\n"
            "set #mg_match3Properties.hintTime 0\nset #mg_match3Properties.effectSelection 4\n";
        // Kind 2, for example, gets picture 2 behind and picture 6 in front. Kind 4 gets picture 8
        // as its background, while its foreground is written as 0 in the script although a $front4
        // element is made too. The prototypes stand at -100, -100, and the + 1 drops the $ from
        // the element's name.
        for (int i = 0; i < 5; i++) {
            const std::string kind = "#k" + std::to_string(i);
            const std::string back = "$back" + std::to_string(i);
            const std::string front = "$front" + std::to_string(i);
            context->findOrCreateVariable(back.c_str())
                ->value->setPointer(vtElement, addElement(back.c_str() + 1, -100, -100, 36, 36, i < 4 ? i : 8));
            context->findOrCreateVariable(front.c_str())
                ->value->setPointer(vtElement, addElement(front.c_str() + 1, -100, -100, 24, 24, i < 4 ? 4 + i : 8));
            text += "new_object " + kind + "\nset " + kind + ".background " + back + "\nset " + kind + ".foreground " +
                    (i < 4 ? front : std::string("0")) + "\nset " + kind + ".color " + std::to_string(i) + "\nset " +
                    kind + ".type 0\nset " + kind + ".drop_chance 1\nset #mg_match3Properties.figures[" +
                    std::to_string(i) + "] " + kind + "\n";
        }
        for (int k = 0; k < 100; k++) {
            const std::string name = "#f" + std::to_string(k);
            // stuckColour returns 0 to 3, so the selection kind 4 is not placed on a field.
            text += "new_object " + name + "\nset " + name + ".figure " + std::to_string(stuckColour(k % 10, k / 10)) +
                    "\nset " + name + ".bottom -1\nset " + name + ".top -1\nset " + name +
                    ".type 0\nset #mg_match3Properties.fields[" + std::to_string(k) + "] " + name + "\n";
        }
        text += "set #mg_match3Properties.created 1\n}\n";
        context->parseText(text.c_str(), &context->topLevelBlock, "bench", false);
        context->link();
        context->runInitBlocks();
        context->findOrCreateFunction(internString("build"))->call(true, nullptr);
        scene->tickWithInput(0, 0, false);
        if (!scene->configured)
            std::abort();
        ESceneElement* selection = scene->kinds[4].background;
        int shown = 0;
        for (VyScenesMatch3::Cell& cell : scene->cells) {
            if (!cell.figure)
                continue;
            // This gives each figure its third visible layer. It has to happen before recordQuads,
            // which skips layers that are not visible.
            cell.figure->layers[VyScenesMatch3::EXTRA_LAYER].show(selection, 0, 0);
            shown++;
        }
        if (shown != 100)
            std::abort();
        recordQuads();
        // 100 figures with three layers each make 300 quads. Any other count would mean that the
        // comparison with quadsDrawn no longer rests on the intended load.
        if (quads.size() != 300) {
            std::fprintf(stderr, "the board draws %zu quads, not 300\n", quads.size());
            std::abort();
        }
    }

    // Takes an element from the scene's pool, places it and adds it to the scene's list. A picture
    // index of 0 or more also loads that picture file; a negative one leaves the element without
    // an image.
    ESceneElement* addElement(const char* name, float x, float y, float w, float h, int picture) {
        ESceneElement* element = scene->elementPool.produce();
        element->init(scene, name);
        element->xValue.setNumber(x);
        element->yValue.setNumber(y);
        element->baseWidth = w;
        element->baseHeight = h;
        if (picture >= 0) {
            auto image = std::make_unique<VySceneImage>();
            image->setTexture(("pics/p" + std::to_string(picture) + ".tga").c_str());
            // The scene's load would have taken the textures; the figures draw with them.
            image->acquireTextures();
            // quadsDrawn follows texture->picture without checking it, so a picture that failed to
            // load has to stop the run here.
            if (!image->texture || !image->texture->picture)
                std::abort();
            // The plain pointer is taken before the move. Moving the unique_ptr, or a later growth
            // of the vector, does not move the image itself, so the pointer stays valid.
            element->picture = image.get();
            pictures.push_back(std::move(image));
        }
        scene->elementList().append(element);
        return element;
    }

    // The quads the scene draws, placed as it places them, in its order.
    void recordQuads() {
        static const int ORDER[3] = {VyScenesMatch3::BACKGROUND_LAYER, VyScenesMatch3::FOREGROUND_LAYER,
                                     VyScenesMatch3::EXTRA_LAYER};
        // Draw layers go from low to high with drawLayers itself included, and within one layer
        // the figures keep their order in the list. Both decide the order of the quads, which
        // quadsDrawn replays as it is.
        for (int layer = 0; layer <= scene->drawLayers; layer++) {
            for (VyScenesMatch3::Figure& figure : scene->figures) {
                if (figure.free || figure.drawLayer != layer)
                    continue;
                // Fills figure.screen, from which the corners are read below, so it must come
                // before the layers are visited.
                scene->computeScreenPlacement(&figure);
                for (int which : ORDER) {
                    VyScenesMatch3::Layer& picture = figure.layers[which];
                    if (!picture.visible || !picture.element)
                        continue;
                    Quad quad;
                    // The cast holds because addElement is the only place here that gives elements
                    // a picture, and it makes only VySceneImage objects.
                    quad.picture = static_cast<VySceneImage*>(picture.element->picture);
                    float rect[4];
                    quad.picture->frameRect(0, &rect[0], &rect[1], &rect[2], &rect[3]);
                    // Turns two opposite corners into four points going round the rectangle: 0, 0,
                    // 32, 32 would become (0,0), (32,0), (32,32), (0,32). The screen corners are
                    // listed in the same order, so each picture corner meets its own screen
                    // corner.
                    const float source[8] = {rect[0], rect[1], rect[2], rect[1], rect[2], rect[3], rect[0], rect[3]};
                    std::copy(source, source + 8, quad.source);
                    // All layers of a figure share figure.screen, so its three quads have the same
                    // corners and differ in picture and source.
                    const float corners[8] = {figure.screen[0], figure.screen[1], figure.screen[2], figure.screen[1],
                                              figure.screen[2], figure.screen[3], figure.screen[0], figure.screen[3]};
                    std::copy(corners, corners + 8, quad.corners);
                    quads.push_back(quad);
                }
            }
        }
    }
};

DrawBoard& drawBoard() {
    // Made on first use and never deleted, so both drawing benchmarks share one window, scene and
    // quad list, whichever of them runs first or alone.
    static DrawBoard* made = new DrawBoard;
    return *made;
}

void boardDraw(benchmark::State& state) {
    DrawBoard& f = drawBoard();
    for (auto _ : state) {
        f.window->setWorldView(0, 0, 0, 1, true);
        f.scene->drawFigures(1.0f);
        f.engine->endBatch();
        // GL may return from drawing calls before the work is done. glFinish waits for it, so the
        // drawing itself falls within the measured time.
        glFinish();
        f.window->flipBackBuffer(false);
    }
    // Counts 300 items per iteration, as quadsDrawn does, so the items per second of the two can
    // be compared directly.
    state.SetItemsProcessed(state.iterations() * std::int64_t(f.quads.size()));
}
BENCHMARK(boardDraw)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void quadsDrawn(benchmark::State& state) {
    DrawBoard& f = drawBoard();
    // Fetched once outside the loop, so the lookup is not part of the time per quad.
    KBatch* batch = f.sprites.batch();
    for (auto _ : state) {
        f.window->setWorldView(0, 0, 0, 1, true);
        for (const DrawBoard::Quad& quad : f.quads) {
            // The batch is begun again for each quad with that quad's texture and blend mode,
            // because neighbouring quads in the list usually use different pictures: background,
            // foreground, selection.
            f.sprites.beginBatch(quad.picture->texture, quad.picture->blendMode);
            quad.picture->texture->picture->setBlitColor(1.0f, 1.0f, 1.0f, 1.0f);
            quad.picture->texture->batchQuad(batch, quad.source, quad.corners);
        }
        // The frame ends with the same calls as in boardDraw, so the two times differ only in how
        // the quads reach the batch.
        f.engine->endBatch();
        glFinish();
        f.window->flipBackBuffer(false);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(f.quads.size()));
}
BENCHMARK(quadsDrawn)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
