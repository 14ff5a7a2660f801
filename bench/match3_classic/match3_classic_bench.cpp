// A classic match-three scene of 10 x 10 cells configured from its settings object.
//  - boardTick: one tick of a full board with 30 figures falling (moves) and 20 other figure
//    effects running (shakes). Goal: under 3% of a 10 ms tick (0.3 ms).
//  - stuckHintSearch: the hint search over a full board without moves (every figure, every
//    neighbour, every pattern), the reset it starts taken back each time. Goal: under 5% of a
//    tick (0.5 ms).
// Run: bench_match3_classic.
#include <benchmark/benchmark.h>

#include <string>

#include "compat/win32/Win32.h"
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
    return (column + 2 * row) % 4;
}

std::string settings() {
    std::string text =
        "fun build {\nnew_object #mg_match3Properties\nset #mg_match3Properties.table $table\n"
        "set #mg_match3Properties.hintTime 0\n";
    for (int i = 0; i < 4; i++) {
        const std::string name = "#k" + std::to_string(i);
        text += "new_object " + name + "\nset " + name + ".background 0\nset " + name + ".foreground 0\nset " + name +
                ".color " + std::to_string(i) + "\nset " + name + ".type 0\nset " + name +
                ".drop_chance 1\nset #mg_match3Properties.figures[" + std::to_string(i) + "] " + name + "\n";
    }
    for (int k = 0; k < 100; k++) {
        const std::string name = "#f" + std::to_string(k);
        text += "new_object " + name + "\nset " + name + ".figure " + std::to_string(stuckColour(k % 10, k / 10)) +
                "\nset " + name + ".bottom -1\nset " + name + ".top -1\nset " + name +
                ".type 0\nset #mg_match3Properties.fields[" + std::to_string(k) + "] " + name + "\n";
    }
    return text + "set #mg_match3Properties.created 1\n}\n";
}

struct Board {
    Board() {
        table.addBuiltInNames();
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
        context->findOrCreateVariable("$table")->value->setPointer(vtElement, element);
        const std::string text = settings();
        context->parseText(text.c_str(), &context->topLevelBlock, "bench", false);
        context->link();
        context->runInitBlocks();
        context->findOrCreateFunction(internString("build"))->call(true, nullptr);
        scene->tickWithInput(0, 0, false);
        if (!scene->configured)
            std::abort();
    }
    ~Board() {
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
        for (VyScenesMatch3::Cell& cell : scene->cells) {
            VyScenesMatch3::Figure* figure = cell.figure;
            if (!figure)
                continue;
            figure->effects.clear();
            figure->x = cell.centreX;
            figure->y = cell.centreY;
            figure->moving = false;
            figure->landed = false;
            if (n < 30)
                scene->addEffect(
                    figure, new VyScenesMatch3::EffectMove(scene, figure, cell.centreX, cell.centreY + 400.0f, 1.0f));
            else if (n < 50)
                scene->addEffect(figure, new VyScenesMatch3::EffectShake(scene, figure, 5));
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

}  // namespace

BENCHMARK_MAIN();
