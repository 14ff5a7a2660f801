// Mahjong boards from fuzzed settings: the first bytes set the grid ("#e_cols_count",
// "#e_rows_count", any number), the offsets and shadows, the faces (count and size), the shade
// and the tiles asked for; the board is laid out and dealt as the scene's start does, then the
// rest of the input plays it: free pairs taken off, blocked and free tiles selected, clicks
// through the pointer, shuffles, hints, new boards asked for by "e_mahjong_reset", and ticks
// that run the shuffles' moves and redeals. After every step each tile on the board holds its
// two cells, which hold it, on its own layer; a board is dealt or refused, never hangs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzSceneKinds.h"
#include "compat/win32/Win32.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/minigames/mahjong/VyMahjongBoard.h"
#include "source/minigames/mahjong/VySceneMahjong.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

struct Reader {
    const std::uint8_t* at;
    const std::uint8_t* end;
    bool more() const { return at < end; }
    int byte() { return at < end ? *at++ : 0; }
    float signedByte() { return float(std::int8_t(byte())); }
    int number() { return std::int16_t(std::uint16_t(byte() | (byte() << 8))); }
};

// A grid setting: small whole numbers mostly, sometimes any number at all.
float gridNumber(Reader& in) {
    const int kind = in.byte();
    if (kind < 200)
        return float(kind % 24 - 2);
    if (kind < 230)
        return float(kind % 24) + 0.5f;
    const float wild[] = {1.0e30f, -1.0e30f, 1.0e-30f, 20.999f, 0.999f, 1.0f};
    return wild[kind % 6];
}

void set(VyScene& scene, const char* name, float value) {
    scene.scriptContext->findOrCreateVariable(name)->value->setNumber(value);
}

EFigure* tileAt(VyMahjongBoard* board, int index) {
    if (!board || board->tileCount() == 0)
        return nullptr;
    return (*board->bottom->boardTiles)[index % board->tileCount()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = [] {
        createFallbackArchive();
        return true;
    }();
    (void)started;
    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    table.addBuiltInNames();
    registerScriptCommands();
    Reader in{data, data + size};
    win32::srand(unsigned(in.byte()));
    {
        VyContent content;
        VySceneMahjong scene(&content);
        scene.localName = internString("mahjong");
        scene.fullName = scene.localName;
        const int normal = in.byte() % 8;
        const int special = in.byte() % 5;
        const float faceWidth = float(in.byte() % 120);
        const float faceHeight = float(in.byte() % 120);
        for (int i = 0; i < normal; i++) {
            const std::string name = "mj_normal_" + std::to_string(i);
            ESceneElement* face = addFuzzElement(&scene, name.c_str(), -100, -100, faceWidth, faceHeight, true);
            face->indexValue.setNumber(float(in.byte() % 4));
        }
        for (int i = 0; i < special; i++) {
            const std::string name = "mj_special_" + std::to_string(i);
            addFuzzElement(&scene, name.c_str(), -100, -100, faceWidth, faceHeight, true);
        }
        const int layout = in.byte();
        if (layout & 1)
            addFuzzElement(&scene, "table", 512, 384, float(in.byte() * 4), float(in.byte() * 3), false);
        if (layout & 2) {
            ESceneElement* selection = addFuzzElement(&scene, "selection", 0, 0, 10, 10, true);
            addFuzzElement(&scene, "selection_glow", 0, 0, 10, 10, true)->parent = selection;
        }
        const char* script =
            "fun e_mj_on_finish {\n add #finished 1\n}\n"
            "fun e_mj_on_match_special {\n add #special 1\n}\n"
            "fun again {\n call e_mahjong_reset #again\n}\n";
        VyScriptContext* context = scene.scriptContext;
        context->parseText(script, &context->topLevelBlock, "mahjong", false);
        context->link();
        context->runInitBlocks();
        scene.buildUpdateOrder();
        scene.setUpAfterLoad();
        set(scene, "#e_cols_count", gridNumber(in));
        set(scene, "#e_rows_count", gridNumber(in));
        if (layout & 4) {
            set(scene, "#e_x_offset", in.signedByte());
            set(scene, "#e_y_offset", in.signedByte());
            set(scene, "#e_x_shadow", in.signedByte());
            set(scene, "#e_y_shadow", in.signedByte());
        }
        if (layout & 8)
            set(scene, "mj_floor_shadow", in.signedByte() / 64.0f);
        // The tiles asked for: the scene's start (twelve pairs), or a number a script gives.
        if (layout & 16) {
            const int pairs = layout & 32 ? in.number() * (in.byte() + 1) : in.byte() % 40;
            set(scene, "#again", float(pairs));
            context->findOrCreateFunction(internString("again"))->call(true, nullptr);
        } else {
            scene.enter();
            scene.entered();
        }
        checkMahjongBoard(scene.board);

        int boards = 0;
        for (int step = 0; step < 200 && in.more(); step++) {
            VyMahjongBoard* board = scene.board;
            const int op = in.byte() % 8;
            switch (op) {
            case 0: {  // a free pair taken off, as two clicks on it do (a click finds only tiles
                       // on the board: the first may have matched the tile selected before)
                EFigure* pair[2] = {};
                if (board && board->valid && board->findFreePair(&pair[0], &pair[1])) {
                    for (EFigure* tile : pair) {
                        if (tile->topCell)
                            board->select(tile, board->isFree(tile));
                    }
                }
                break;
            }
            case 1:  // any tile selected, free or blocked by the rule
                if (EFigure* tile = tileAt(board, in.byte()))
                    board->select(tile, board->isFree(tile));
                break;
            case 2:  // a click through the pointer, on a tile's face or anywhere
                content.interaction.pressEdge = true;
                if (EFigure* tile = in.byte() & 1 ? tileAt(board, in.byte()) : nullptr) {
                    tile->updateTransform();
                    content.interaction.pointerX = tile->transform.absX.payload.number + 5.0f;
                    content.interaction.pointerY = tile->transform.absY.payload.number + 5.0f;
                } else {
                    content.interaction.pointerX = float(in.byte() * 4);
                    content.interaction.pointerY = float(in.byte() * 3);
                }
                scene.tick();
                content.interaction.pressEdge = false;
                break;
            case 3:  // the End key's shuffle
                if (board && board->valid && !board->shuffling)
                    board->gatherTiles();
                break;
            case 4: {  // a hint
                EArray<ESceneElement*> hints(10);
                scene.handleSceneClick(&hints);
                break;
            }
            case 5:  // a new board from the script (two at most: a board given up costs a hundred layouts)
                if (boards++ < 2) {
                    set(scene, "#again", float(in.byte() % 30 - 2));
                    context->findOrCreateFunction(internString("again"))->call(true, nullptr);
                }
                break;
            default: {  // ticks: moves, explosions, redeals
                const int count = in.byte() % 60 + 1;
                for (int i = 0; i < count; i++)
                    scene.tick();
                break;
            }
            }
            checkMahjongBoard(scene.board);
        }
        for (int i = 0; i < 150; i++)
            scene.tick();
        checkMahjongBoard(scene.board);
        scene.deactivate();
    }
    clearLogBuffer();
    setStringTable(previous);
    return 0;
}
