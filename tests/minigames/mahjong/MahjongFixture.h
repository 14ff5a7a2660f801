// A mahjong scene made by the tests: faces 60 x 80 ("mj_normal_00".. and "mj_special_00"..,
// each with a picture of no texture) and the default offsets (20, 10), so a field is 40 x 35;
// the table is the grid's size (columns x 40 by rows x 35) centred on (400, 300), so the scale
// is 1. A tile at column c, row r of layer L has its top-left corner at
// (400 - columns x 20 - 20 - 20 L + 40 c, 300 - rows x 17.5 - 10 - 10 L + 35 r) and its face is
// the 40 x 70 box from there.
#pragma once

#include <string>
#include <vector>

#include "compat/win32/Win32.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/minigames/mahjong/VyMahjongBoard.h"
#include "source/minigames/mahjong/VySceneMahjong.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/SceneObjects/SceneTestSupport.h"

class MahjongTest : public SceneTest {
protected:
    MahjongTest() {
        win32::srand(1);
        scene = adoptScene<VySceneMahjong>("mahjong");
    }
    ~MahjongTest() override {
        scene->deleteBoard();
        content()->mainScene = nullptr;
    }

    ESceneElement* pictured(const char* name, float x, float y, float w, float h, float z = 10.0f) {
        ESceneElement* element = addElement(scene, name, x, y, w, h, z);
        element->picture = VySceneImage::produceFrom(&scene->imagePool);
        return element;
    }

    // The scene's elements and settings; no board yet.
    void build(int normal = 6, int special = 3, int columns = 15, int rows = 15, bool withSelection = false) {
        this->columns = columns;
        this->rows = rows;
        for (int i = 0; i < normal; i++)
            pictured(("mj_normal_" + two(i)).c_str(), -100, -100, 60, 80);
        for (int i = 0; i < special; i++)
            pictured(("mj_special_" + two(i)).c_str(), -100, -100, 60, 80);
        table = addElement(scene, "table", 400, 300, float(columns) * 40.0f, float(rows) * 35.0f, 0);
        if (withSelection) {
            selection = pictured("selection", 0, 0, 10, 10, 0);
            glow = pictured("selection_glow", 0, 0, 10, 10, 0);
            glow->parent = selection;
        }
        scene->buildUpdateOrder();
        scene->setUpAfterLoad();
        set("#e_cols_count", float(columns));
        set("#e_rows_count", float(rows));
    }
    // A board with no tiles and input on.
    VyMahjongBoard* emptyBoard() {
        scene->deleteBoard();
        scene->board = new VyMahjongBoard(scene);
        scene->board->inputEnabled = true;
        return scene->board;
    }
    VyMahjongBoard* board() { return scene->board; }
    VyMahjongLayer* layer(int level) {
        VyMahjongLayer* layer = board()->bottom;
        while (layer && layer->level < level)
            layer = layer->above ? layer->above : board()->addLayerAbove(layer);
        return layer;
    }
    // A tile placed with its top cell at (column, row) on the layer (it may drop through).
    EFigure* put(int level, int column, int row, int face = 0, bool special = false) {
        board()->bottom->spareTiles->append(new EFigure(scene));
        if (!layer(level)->placeTile(row * columns + column))
            return nullptr;
        EArray<EFigure*>& tiles = *board()->bottom->boardTiles;
        EFigure* tile = tiles[tiles.count() - 1];
        board()->setFace(tile, face, special);
        board()->placeTilesHome();
        return tile;
    }
    // The middle of a tile's face on screen.
    float faceX(const EFigure* tile) const {
        return 400.0f - float(columns) * 20.0f - 20.0f - 20.0f * float(tile->layer->level) +
               40.0f * float(tile->topCell->column) + 20.0f;
    }
    float faceY(const EFigure* tile) const {
        return 300.0f - float(rows) * 17.5f - 10.0f - 10.0f * float(tile->layer->level) +
               35.0f * float(tile->topCell->row) + 35.0f;
    }

    void tick(int count = 1) {
        for (int i = 0; i < count; i++) {
            content()->interaction.pointerX = pointerX;
            content()->interaction.pointerY = pointerY;
            content()->interaction.pressEdge = clickNow;
            // Script runs clear the content's current scenes; the game sets them every tick.
            if (mainScene) {
                content()->mainScene = mainScene;
                mainScene->tick();
            }
            scene->tick();
            clickNow = false;
        }
    }
    void clickAt(float x, float y) {
        pointerX = x;
        pointerY = y;
        clickNow = true;
        tick();
    }
    void click(const EFigure* tile) { clickAt(faceX(tile), faceY(tile)); }

    void set(const char* name, float value) {
        scene->scriptContext->findOrCreateVariable(name)->value->setNumber(value);
    }
    float number(const char* name) {
        EValue* value = scene->scriptContext->findOrCreateVariable(name)->value;
        return value && value->type == vtNumber ? value->payload.number : 0.0f;
    }
    void define(const std::string& text) {
        VyScriptContext* context = scene->scriptContext;
        context->parseText(text.c_str(), &context->topLevelBlock, "mahjong_test", false);
        context->link();
        context->runInitBlocks();
        context->run();
    }
    // Counts each event in "#n_<event>".
    void recordEvents() {
        std::string text;
        for (const char* name : {"e_mj_on_select", "e_mj_on_bad_select", "e_mj_on_match_normal",
                                 "e_mj_on_match_special", "e_mj_on_finish"})
            text += std::string("fun ") + name + " {\n add #n_" + name + " 1\n}\n";
        define(text);
    }
    int count(const std::string& event) { return int(number(("#n_" + event).c_str())); }

    int specialTiles() {
        int n = 0;
        for (EFigure* tile : *board()->bottom->boardTiles)
            n += tile->special ? 1 : 0;
        return n;
    }

    static std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

    VySceneMahjong* scene = nullptr;
    ESceneElement* table = nullptr;
    ESceneElement* selection = nullptr;
    ESceneElement* glow = nullptr;
    int columns = 15;
    int rows = 15;
    float pointerX = 0.0f;
    float pointerY = 0.0f;
    bool clickNow = false;
    // The content's main scene, ticked before the board (none: left as it is).
    VyScene* mainScene = nullptr;
};
