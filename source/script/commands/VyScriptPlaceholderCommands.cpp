// The placeholder rows: every command whose handler is not built yet, grouped by the family it
// belongs to. Each runs the shared fallback handler, which reports "not available yet". When a
// family's handlers are built, its rows move from here into the family's own file.
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

const VyScriptCommandRow placeholderRows[] = {
    {CMD_set_input_text, SCRIPT_COMMAND_ORDINARY, "exxxxxxxx", scriptCommandNotAvailable},
    // Effects.
    // Queries and tests.
    {CMD_clear_focus, SCRIPT_COMMAND_ORDINARY, "e", scriptCommandNotAvailable},
};

}  // namespace

void registerPlaceholderCommands(VyScriptCommandAssembly& assembly) {
    assembly.add(placeholderRows);
}
