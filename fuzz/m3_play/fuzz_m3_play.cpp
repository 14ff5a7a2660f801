// Grid match-three play: the first bytes (a three-byte length, then that many bytes) as the level
// of a one-board scene, the rest as presses, drags, refusals by the event handlers and board
// commands ("drop_side", "emit_pulse", "detach_figure", "reset", "effect_whirl"), played for 500
// ticks. Never a crash, a hang, or one figure on two fields.
#include <cstddef>
#include <cstdint>
#include <set>

#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/minigames/grid_match3/EEffect.h"
#include "source/minigames/grid_match3/EField.h"
#include "source/minigames/grid_match3/EInfoFile.h"
#include "source/minigames/grid_match3/EMatch3.h"
#include "source/minigames/grid_match3/ETable.h"
#include "source/script/VyScriptContext.h"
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

// The handlers answer from variables the input sets; the spawn handler may store a number.
const char* HANDLERS =
    "fun e_m3_on_select %t %f {\n set #e_m3_return #ok_select\n}\n"
    "fun e_m3_on_drag %t %f %n {\n set #e_m3_return #ok_drag\n}\n"
    "fun e_m3_on_mix %t %a %b {\n set #e_m3_return #ok_mix\n}\n"
    "fun e_m3_on_match %t %a %b %n {\n set #e_m3_return #ok_match\n}\n"
    "fun e_m3_on_spawn %t %f %r {\n set #e_m3_return #ok_spawn\n set %r #replace\n}\n";
const char* SWITCHES[] = {"#ok_select", "#ok_drag", "#ok_mix", "#ok_match", "#ok_spawn", "#replace"};

struct Reader {
    const std::uint8_t* at;
    const std::uint8_t* end;
    bool more() const { return at < end; }
    int byte() { return at < end ? *at++ : 0; }
    float signedByte() { return float(std::int8_t(byte())); }
};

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
    if (size < 3)
        return 0;
    std::size_t levelSize = std::size_t(data[0]) | std::size_t(data[1]) << 8 | std::size_t(data[2]) << 16;
    if (levelSize > size - 3)
        levelSize = size - 3;
    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    table.addBuiltInNames();
    registerScriptCommands();
    writeFuzzScratch("grid.m3bin", data + 3, levelSize);
    {
        VyContent content;
        NSMatch3::EMatch3 scene(&content);
        scene.localName = internString("grid");
        scene.fullName = scene.localName;
        scene.folder = internString(fuzzScratchFolder().c_str());
        addElement(&scene, "match3", 300, 300, 400, -1);
        char name[16];
        for (int i = 0; i < 6; i++) {
            std::snprintf(name, sizeof name, "figure_%02d", i);
            addElement(&scene, name, 0, 0, 20, i);
        }
        addElement(&scene, "selected_figure", 0, 0, 20, -1);
        addElement(&scene, "hint_figure", 0, 0, 20, -1);
        VyScriptContext* context = scene.scriptContext;
        context->parseText(HANDLERS, &context->topLevelBlock, "grid", false);
        context->link();
        context->runInitBlocks();
        for (const char* variable : SWITCHES)
            context->findOrCreateVariable(variable)->value->setNumber(1.0f);
        context->findOrCreateVariable("#replace")->value->clear();
        scene.buildUpdateOrder();
        scene.setUpAfterLoad();
        scene.onContentInit();
        NSMatch3::ETable* board = scene.boards[0];
        Reader input{data + 3 + levelSize, data + size};
        int ticks = 0;
        while (ticks < 500) {
            const int op = input.more() ? input.byte() % 10 : 9;
            const int column = input.byte() % 22 - 1;
            const int row = input.byte() % 22 - 1;
            NSMatch3::EField* field = board->fieldAt(column, row);
            switch (op) {
            case 0:  // a click
                board->selectField(field);
                break;
            case 1:  // a drag from the field
                board->selectField(field);
                board->requestSwap(board->toFallFrame(input.byte() & 3));
                break;
            case 2: {  // a handler's answer
                const int which = input.byte() % 6;
                EValue* value = context->findOrCreateVariable(SWITCHES[which])->value;
                const int answer = input.byte();
                if (answer == 255)
                    value->setText(internString("no"));
                else
                    value->setNumber(which == 5 ? float(answer % 40) - 5.0f : float(answer & 1));
                break;
            }
            case 3:  // "drop_side"
                board->setDropSideAndEmpty(input.byte() & 3);
                board->dropSideValue.setNumber(input.signedByte());
                break;
            case 4:  // "emit_pulse"
                board->emitPulse(column, row, input.signedByte(), input.signedByte());
                break;
            case 5:  // "detach_figure", the figure's position written first
                if (field && field->figure) {
                    NSMatch3::EFigure* figure = field->figure;
                    if (input.byte() & 1)
                        figure->rowValue.setNumber(input.signedByte() * 1.0e3f);
                    board->detachFigure(figure, float(input.byte() % 4));
                }
                break;
            case 6:  // "reset"
                board->shuffle();
                break;
            case 7:  // "effect_whirl"
                if (field && field->figure)
                    new NSMatch3::EEffectWhirl(field->figure, input.signedByte(), float(input.byte() % 3));
                break;
            case 8:  // a press through the pointer
                board->inputStep(float(input.byte() * 3), float(input.byte() * 3), input.byte() & 1);
                break;
            default: {
                const int count = input.more() ? input.byte() % 20 + 1 : 500;
                for (int i = 0; i < count && ticks < 500; i++, ticks++) {
                    scene.tick();
                    checkFigures(board);
                }
                break;
            }
            }
            checkFigures(board);
        }
    }
    setStringTable(previous);
    return 0;
}
