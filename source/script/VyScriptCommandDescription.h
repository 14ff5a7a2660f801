// The command table of the script language: every statement begins with the name of a row,
// and the row gives the statement's kind, its parameter type letters and its handler. The rows
// of the engine's base table and their handlers belong to the command families
// (source/script/commands/); the language keeps the row type, the registry of tables and the
// two handlers that rows share.
#pragma once

#include <cstdint>

#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"

class VyScriptContext;
struct VyScriptCommand;

using VyScriptCommandHandler = void (*)(VyScriptContext* context, VyScriptCommand* command);

// Row kinds.
enum EScriptCommandKind : std::int32_t {
    SCRIPT_COMMAND_ORDINARY = 0,
    SCRIPT_COMMAND_INCLUDE = 1,
    SCRIPT_COMMAND_INIT = 2,
    SCRIPT_COMMAND_FUN = 3,
    SCRIPT_COMMAND_TASK = 4,  // "task" and "action"
    SCRIPT_COMMAND_ON = 5,
    SCRIPT_COMMAND_EVENT_HANDLER = 6,  // the "on_" rows
};

// One row. A table is an array of rows ended by a row whose name is the empty text.
struct VyScriptCommandDescription {
    std::int32_t kind;
    // The command word, entered in the string table as this very pointer.
    const char* name;
    // One letter per parameter slot, in order.
    const char* types;
    // Null for the declaration rows that never run as commands.
    VyScriptCommandHandler handler;
    // The number of type letters, set when the table is registered.
    std::int32_t parameterCount;
};

// The registered tables (pointers to their first rows), searched in this order. The engine's
// base table, which the command families make, comes first (registerScriptCommands).
EArray<VyScriptCommandDescription*>& scriptCommandTables();
// Sets every row's parameter count of a table from its type letters.
void countScriptCommandParameters(VyScriptCommandDescription* table);
// The first row, across the registered tables in order, whose name pointer is name; or null.
const VyScriptCommandDescription* findScriptCommand(EInternedString name);

// The shared handler of the rows that do nothing.
void scriptEmptyCommand(VyScriptContext* context, VyScriptCommand* command);
// The handler of rows whose commands are not built yet: reports the script error
// "not available yet".
void scriptCommandNotAvailable(VyScriptContext* context, VyScriptCommand* command);
