// A classic match-three scene made by the tests: a 400 x 400 "table" element centred at
// (300, 300) (cells of 40 x 40 on a 10 x 10 board, the top-left cell's centre at (120, 120)) and
// a settings object built by script text from a board drawn in characters.
#pragma once

#include <string>
#include <vector>

#include "compat/win32/Win32.h"
#include "source/minigames/match3/VyScenesMatch3.h"
#include "source/minigames/match3/VyScenesMatch3Effects.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptHost.h"
#include "tests/SceneObjects/SceneTestSupport.h"

struct Match3Kind {
    int color = 0;
    int type = 0;
    int dropChance = 1;
};

struct Match3Board {
    int cols = 10;
    int rows = 10;
    // One string per row: '.' no figure, a digit the kind index placed there.
    std::vector<std::string> figures;
    // One string per row of cell types ('0'..'7'); none: type 0 everywhere.
    std::vector<std::string> types;
    std::vector<Match3Kind> kinds = {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}};
    // More script lines, after the object and before "created".
    std::string extra;
    bool created = true;
};

class Match3Test : public SceneTest {
protected:
    Match3Test() {
        win32::srand(1);
        scene = adoptScene<VyScenesMatch3>("match3_test");
        table = addElement(scene, "table", 300.0f, 300.0f, 400.0f, 400.0f);
        scene->scriptContext->findOrCreateVariable("$table")->value->setPointer(vtElement, table);
    }

    // The settings script of a board.
    static std::string settingsText(const Match3Board& board) {
        std::string text = "new_object #mg_match3Properties\nset #mg_match3Properties.table $table\n";
        text += "set #mg_match3Properties.cols " + std::to_string(board.cols) + "\n";
        text += "set #mg_match3Properties.rows " + std::to_string(board.rows) + "\n";
        for (std::size_t i = 0; i < board.kinds.size(); i++) {
            const std::string name = "#k" + std::to_string(i);
            text += "new_object " + name + "\nset " + name + ".background 0\nset " + name + ".foreground 0\n";
            text += "set " + name + ".color " + std::to_string(board.kinds[i].color) + "\n";
            text += "set " + name + ".type " + std::to_string(board.kinds[i].type) + "\n";
            text += "set " + name + ".drop_chance " + std::to_string(board.kinds[i].dropChance) + "\n";
            text += "set #mg_match3Properties.figures[" + std::to_string(i) + "] " + name + "\n";
        }
        for (int row = 0; row < board.rows; row++) {
            for (int column = 0; column < board.cols; column++) {
                const int k = row * board.cols + column;
                const std::string name = "#f" + std::to_string(k);
                char figure = '.';
                if (row < int(board.figures.size()) && column < int(board.figures[std::size_t(row)].size()))
                    figure = board.figures[std::size_t(row)][std::size_t(column)];
                char type = '0';
                if (row < int(board.types.size()) && column < int(board.types[std::size_t(row)].size()))
                    type = board.types[std::size_t(row)][std::size_t(column)];
                text += "new_object " + name + "\n";
                text +=
                    "set " + name + ".figure " + (figure == '.' ? std::string("-1") : std::string(1, figure)) + "\n";
                text += "set " + name + ".bottom -1\nset " + name + ".top -1\n";
                text += "set " + name + ".type " + std::string(1, type) + "\n";
                text += "set #mg_match3Properties.fields[" + std::to_string(k) + "] " + name + "\n";
            }
        }
        text += board.extra;
        if (board.created)
            text += "set #mg_match3Properties.created 1\n";
        return text;
    }

    // Makes a 12 x 12 board's settings under the name "#larger", for a script to start with
    // "match3_reset #larger".
    void defineLargerBoard() {
        Match3Board larger;
        larger.cols = 12;
        larger.rows = 12;
        larger.figures = {"123"};
        std::string text = settingsText(larger);
        for (std::size_t at = text.find("#mg_match3Properties"); at != std::string::npos;
             at = text.find("#mg_match3Properties", at))
            text.replace(at, 20, "#larger");
        run(text);
    }

    // Runs script text in the scene's context, as the body of a new function called once.
    void run(const std::string& text) {
        VyScriptContext* context = scene->scriptContext;
        const std::string name = "test_step_" + std::to_string(runs++);
        const std::string wrapped = "fun " + name + " {\n" + text + "}\n";
        context->parseText(wrapped.c_str(), &context->topLevelBlock, "match3_test", false);
        context->link();
        context->runInitBlocks();
        context->run();
        context->findOrCreateFunction(harness.intern(name.c_str()))->call(true, nullptr);
    }

    // Parses script text at the top level of the scene's context (event functions).
    void define(const std::string& text) {
        VyScriptContext* context = scene->scriptContext;
        context->parseText(text.c_str(), &context->topLevelBlock, "match3_test", false);
        context->link();
        context->runInitBlocks();
        context->run();
    }
    float number(const char* name) {
        EValue* value = scene->scriptContext->findOrCreateVariable(name)->value;
        return value && value->type == vtNumber ? value->payload.number : -12345.0f;
    }

    // Builds the settings and ticks once, so the scene reads them.
    void configure(const Match3Board& board) {
        run(settingsText(board));
        tick();
    }

    void tick(int count = 1) {
        for (int i = 0; i < count; i++)
            scene->tickWithInput(pointerX, pointerY, button);
    }
    // A press and release at a screen point, a tick each.
    void press(float x, float y) {
        pointerX = x;
        pointerY = y;
        button = true;
        tick();
        button = false;
        tick();
    }
    // The screen centre of a cell (unturned table of scale 1).
    static float cellX(int column) { return 120.0f + 40.0f * float(column); }
    static float cellY(int row) { return 120.0f + 40.0f * float(row); }

    VyScenesMatch3::Figure* figureAt(int column, int row) {
        VyScenesMatch3::Cell* cell = scene->cellAt(column, row);
        return cell && cell->hasFigure ? cell->figure : nullptr;
    }
    int colorAt(int column, int row) {
        VyScenesMatch3::Figure* figure = figureAt(column, row);
        return figure ? figure->color : -1;
    }
    bool scriptError() const { return scene->scriptContext->host && scene->scriptContext->host->scriptError; }
    void clearScriptError() {
        if (scene->scriptContext->host)
            scene->scriptContext->host->scriptError = false;
    }

    // A full board of four colours with no three in a row anywhere and no move making one.
    static std::vector<std::string> stuckRows() {
        std::vector<std::string> rows;
        for (int row = 0; row < 10; row++) {
            std::string line;
            for (int column = 0; column < 10; column++)
                line += char('0' + ((column + 2 * row) % 4));
            rows.push_back(line);
        }
        return rows;
    }

    VyScenesMatch3* scene = nullptr;
    ESceneElement* table = nullptr;
    float pointerX = 0;
    float pointerY = 0;
    bool button = false;
    int runs = 0;
};
