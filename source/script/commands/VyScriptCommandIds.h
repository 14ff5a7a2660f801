// The command ids: the position of each command word's row in the base table, one for each line
// of VyScriptCommandIds.def, in that order.
#pragma once

enum EScriptCommandId : int {
#define VY_SCRIPT_COMMAND(word) CMD_##word,
#include "source/script/commands/VyScriptCommandIds.def"
#undef VY_SCRIPT_COMMAND
};

// The number of ids: the base table's rows before its end row.
constexpr int SCRIPT_COMMAND_ID_COUNT = 0
#define VY_SCRIPT_COMMAND(word) +1
#include "source/script/commands/VyScriptCommandIds.def"
#undef VY_SCRIPT_COMMAND
    ;

// The command word of an id: its built-in name, the very pointer the string table holds. Null
// for a number that is no id.
const char* scriptCommandWord(int id);
