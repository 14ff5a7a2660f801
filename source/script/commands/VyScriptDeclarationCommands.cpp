// The declaration rows: "include", read by the parser; "init", "fun", "task" and "action",
// which the script language's own passes handle and which never run as commands.
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

const VyScriptCommandRow declarationRows[] = {
    {CMD_include, SCRIPT_COMMAND_INCLUDE, "x", scriptEmptyCommand},
    {CMD_init, SCRIPT_COMMAND_INIT, "B", nullptr},
    {CMD_fun, SCRIPT_COMMAND_FUN, "fXXXXXXXXB", nullptr},
    {CMD_task, SCRIPT_COMMAND_TASK, "xvb", nullptr},
    {CMD_action, SCRIPT_COMMAND_TASK, "xvb", nullptr},
};

}  // namespace

void registerDeclarationCommands(VyScriptCommandAssembly& assembly) {
    assembly.add(declarationRows);
}
