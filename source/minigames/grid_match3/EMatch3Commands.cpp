// The board commands: the second command table, appended to the registry when the first grid
// match-three scene is made. A board value that names no board, or an element that is no
// figure, makes a command do nothing.
#include <cmath>
#include <mutex>

#include "platform/system/KSystem.h"
#include "source/core/base/VyBuiltInNames.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/minigames/grid_match3/EEffect.h"
#include "source/minigames/grid_match3/EField.h"
#include "source/minigames/grid_match3/EMatch3.h"
#include "source/minigames/grid_match3/ETable.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptContext.h"

namespace NSMatch3 {

namespace {

const EValue* valueIn(VyScriptContext* context, VyScriptCommand* command, int index) {
    if (!context || !command || index >= command->parameterCount())
        return nullptr;
    return context->evaluate(&command->parameters[index], false);
}

float numberIn(VyScriptContext* context, VyScriptCommand* command, int index, float fallback) {
    const EValue* value = valueIn(context, command, index);
    return value && value->type == vtNumber && std::isfinite(value->payload.number) ? value->payload.number : fallback;
}

bool isNumberIn(VyScriptContext* context, VyScriptCommand* command, int index) {
    const EValue* value = valueIn(context, command, index);
    return value && value->type == vtNumber && std::isfinite(value->payload.number);
}

// The output variable's record.
EValue* outputIn(VyScriptContext* context, VyScriptCommand* command, int index) {
    if (!context || !command || index >= command->parameterCount())
        return nullptr;
    return context->evaluate(&command->parameters[index], true);
}

ETable* boardIn(VyScriptContext* context, VyScriptCommand* command, int index) {
    const EValue* value = valueIn(context, command, index);
    if (!value || value->type != vtFunction || !value->payload.pointer)
        return nullptr;
    return dynamic_cast<ETable*>(static_cast<VyScriptFunction*>(value->payload.pointer));
}

ESceneElement* elementIn(VyScriptContext* context, VyScriptCommand* command, int index) {
    const EValue* value = valueIn(context, command, index);
    if (!value || value->type != vtElement || !value->payload.pointer)
        return nullptr;
    auto* element = static_cast<ESceneElement*>(value->payload.pointer);
    element->savedState = true;
    return element;
}

EFigure* figureIn(VyScriptContext* context, VyScriptCommand* command, int index) {
    return dynamic_cast<EFigure*>(elementIn(context, command, index));
}

// Integer part modulo 4, raised into 0..3; 2 when not a number.
int sideOf(VyScriptContext* context, VyScriptCommand* command, int index) {
    if (!isNumberIn(context, command, index))
        return 2;
    int side = truncateToInt(numberIn(context, command, index, 2.0f), -1000000000, 1000000000) % 4;
    return side < 0 ? side + 4 : side;
}

void commandDropSide(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementIn(context, command, 0);
    auto* scene = element ? dynamic_cast<EMatch3*>(element->scene) : nullptr;
    if (!scene)
        return;
    for (ETable* board : scene->boards) {
        if (board->boardElement == element) {
            board->setDropSideAndEmpty(sideOf(context, command, 1));
            return;
        }
    }
}

void commandDetachFigure(VyScriptContext* context, VyScriptCommand* command) {
    ETable* board = boardIn(context, command, 0);
    EFigure* figure = figureIn(context, command, 1);
    if (board && figure)
        board->detachFigure(figure, numberIn(context, command, 2, 0.0f));
}

void commandFireLightSurf(VyScriptContext* context, VyScriptCommand* command) {
    if (ETable* board = boardIn(context, command, 0))
        board->fireLightSurf(numberIn(context, command, 1, 10.0f));
}

void commandGetFigures(VyScriptContext* context, VyScriptCommand* command) {
    ETable* board = boardIn(context, command, 1);
    if (!board || !isNumberIn(context, command, 2))
        return;
    const float index = numberIn(context, command, 2, -1.0f);
    if (index < 0.0f || index >= 30.0f)
        return;
    EValue* output = outputIn(context, command, 0);
    EArray<EValue*>* figures = board->collectFigures(truncateToInt(index));
    if (output && figures)
        output->setPointer(vtArray, figures);
}

void commandGetFigure(VyScriptContext* context, VyScriptCommand* command) {
    ETable* board = boardIn(context, command, 1);
    if (!board || !isNumberIn(context, command, 2) || !isNumberIn(context, command, 3))
        return;
    EField* field = board->fieldAt(truncateToInt(numberIn(context, command, 2, -1.0f)),
                                   truncateToInt(numberIn(context, command, 3, -1.0f)));
    if (!field || !field->figure)
        return;
    if (EValue* output = outputIn(context, command, 0))
        output->setPointer(vtElement, static_cast<ESceneElement*>(field->figure));
}

void commandEmitPulse(VyScriptContext* context, VyScriptCommand* command) {
    if (ETable* board = boardIn(context, command, 0))
        board->emitPulse(truncateToInt(numberIn(context, command, 1, 0.0f)),
                         truncateToInt(numberIn(context, command, 2, 0.0f)), numberIn(context, command, 3, 0.0f),
                         numberIn(context, command, 4, 0.0f));
}

void commandReset(VyScriptContext* context, VyScriptCommand* command) {
    if (ETable* board = boardIn(context, command, 0))
        board->shuffle();
}

void commandEffectWhirl(VyScriptContext* context, VyScriptCommand* command) {
    if (EFigure* figure = figureIn(context, command, 0))
        new EEffectWhirl(figure, numberIn(context, command, 1, 0.0f), numberIn(context, command, 2, 0.0f));
}

void commandEffectEnd(VyScriptContext* context, VyScriptCommand* command) {
    EFigure* figure = figureIn(context, command, 0);
    if (!figure)
        return;
    const int key = truncateToInt(numberIn(context, command, 1, -1.0f));
    if (EEffect* effect = figure->findEffect(key))
        effect->endNow();
}

void commandCountByIndex(VyScriptContext* context, VyScriptCommand* command) {
    ETable* board = boardIn(context, command, 1);
    EValue* output = board ? outputIn(context, command, 0) : nullptr;
    if (!output)
        return;
    const float kind = numberIn(context, command, 2, -1.0f);
    const bool accepted = isNumberIn(context, command, 2) && kind >= 0.0f && kind <= 30.0f;
    output->setNumber(accepted ? float(board->countByKind(truncateToInt(kind))) : 0.0f);
}

// The rows; each name is a built-in name, the very pointer the string table holds.
VyScriptCommandDescription g_boardCommands[] = {
    {SCRIPT_COMMAND_ORDINARY, builtInNames[BN_drop_side], "e*", commandDropSide, 0},
    {SCRIPT_COMMAND_ORDINARY, builtInNames[BN_detach_figure], "fe*", commandDetachFigure, 0},
    {SCRIPT_COMMAND_ORDINARY, builtInNames[BN_fire_light_surf], "f*", commandFireLightSurf, 0},
    {SCRIPT_COMMAND_ORDINARY, builtInNames[BN_get_figures], "vf*", commandGetFigures, 0},
    {SCRIPT_COMMAND_ORDINARY, builtInNames[BN_get_figure], "vf**", commandGetFigure, 0},
    {SCRIPT_COMMAND_ORDINARY, builtInNames[BN_emit_pulse], "f****", commandEmitPulse, 0},
    {SCRIPT_COMMAND_ORDINARY, builtInNames[BN_reset], "f", commandReset, 0},
    {SCRIPT_COMMAND_ORDINARY, builtInNames[BN_effect_whirl], "***", commandEffectWhirl, 0},
    {SCRIPT_COMMAND_ORDINARY, builtInNames[BN_effect_end], "**", commandEffectEnd, 0},
    {SCRIPT_COMMAND_ORDINARY, builtInNames[BN_count_by_index], "vf*", commandCountByIndex, 0},
    {SCRIPT_COMMAND_ORDINARY, "", "", nullptr, 0},
};

}  // namespace

const VyScriptCommandDescription* boardCommandTable() {
    return g_boardCommands;
}

void registerBoardCommands() {
    // Scenes are made on the content loader's thread while the main thread may be searching the
    // registry: the table is appended once, and only into room the registry's storage already
    // has (it is made for ten tables), so the storage a search walks never moves.
    static std::once_flag once;
    std::call_once(once, [] {
        countScriptCommandParameters(g_boardCommands);
        EArray<VyScriptCommandDescription*>& tables = scriptCommandTables();
        if (tables.count() < tables.capacity() || tables.capacity() == 0)
            tables.append(g_boardCommands);
        else
            logMessage("Match-three board commands: the command registry is full");
    });
}

}  // namespace NSMatch3
