// Grid match-three level files: the input as the level of a scene of three boards, which is set
// up, started and ticked 100 times, then played: a few moves on every board, each ticked out.
// A level that does not read gives every board the default table; one that reads gives each
// board its table; no figure ever lies on two fields.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>

#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/minigames/grid_match3/EField.h"
#include "source/minigames/grid_match3/EFigure.h"
#include "source/minigames/grid_match3/EInfoFile.h"
#include "source/minigames/grid_match3/EMatch3.h"
#include "source/minigames/grid_match3/ETable.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

ESceneElement* addElement(VyScene* scene, const char* name, float x, float y, float size, int index) {
    ESceneElement* element = scene->elementPool.produce();
    element->init(scene, name);
    element->xValue.setNumber(x);
    element->yValue.setNumber(y);
    element->baseWidth = size;
    element->baseHeight = size;
    if (index >= 0)
        element->indexValue.setNumber(float(index));
    scene->elementList().append(element);
    return element;
}

// Every figure on at most one field, and on the field it names.
void checkFigures(const NSMatch3::ETable* board) {
    std::set<const NSMatch3::EFigure*> seen;
    for (const NSMatch3::EField* field : board->fields) {
        if (!field->figure)
            continue;
        if (!seen.insert(field->figure).second || field->figure->field != field)
            __builtin_trap();
    }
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
    writeFuzzScratch("grid.m3bin", data, size);
    std::unique_ptr<NSMatch3::EInfoFile> expected(NSMatch3::parseInfoFile(data, size));
    {
        VyContent content;
        NSMatch3::EMatch3 scene(&content);
        scene.localName = internString("grid");
        scene.fullName = scene.localName;
        scene.folder = internString(fuzzScratchFolder().c_str());
        addElement(&scene, "match3", 200, 300, 300, -1);
        addElement(&scene, "match3_02", 500, 300, 240, 2);
        addElement(&scene, "match3_01", 800, 300, 200, 1);
        char name[16];
        for (int i = 0; i < 6; i++) {
            std::snprintf(name, sizeof name, "figure_%02d", i);
            addElement(&scene, name, 0, 0, 20, i);
        }
        addElement(&scene, "figure_pattern", 0, 0, 20, -1);
        addElement(&scene, "selected_figure", 0, 0, 20, -1);
        addElement(&scene, "hint_figure", 0, 0, 20, -1);
        scene.buildUpdateOrder();
        scene.setUpAfterLoad();
        scene.onContentInit();
        for (int i = 0; i < 100; i++)
            scene.tick();
        if (scene.boards.count() != 3)
            __builtin_trap();
        // A few moves on every board: a field selected and swapped with a neighbour, the
        // board ticked until the move has played out. Fields and directions come from the
        // level's own bytes.
        for (int move = 0; move < 6; move++) {
            const std::uint8_t byte = size > 0 ? data[std::size_t(move * 7) % size] : 0;
            for (int i = 0; i < scene.boards.count(); i++) {
                NSMatch3::ETable* board = scene.boards[i];
                NSMatch3::EField* field = board->fieldAt(byte % (board->columns + 1), (byte / 16) % (board->rows + 1));
                board->selectField(field);
                board->requestSwap(board->toFallFrame(byte & 3));
            }
            for (int i = 0; i < 20; i++)
                scene.tick();
            for (int i = 0; i < scene.boards.count(); i++)
                checkFigures(scene.boards[i]);
        }
        for (int i = 0; i < 3; i++) {
            const NSMatch3::EInfoTable* played =
                expected ? expected->tables[i < expected->tables.count() ? i : expected->tables.count() - 1]
                         : NSMatch3::defaultInfoTable();
            if (scene.boards[i]->columns != int(played->columns) || scene.boards[i]->rows != int(played->rows))
                __builtin_trap();
        }
    }
    setStringTable(previous);
    return 0;
}
