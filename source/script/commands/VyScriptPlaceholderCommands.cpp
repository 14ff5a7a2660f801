// The placeholder rows: every command whose handler is not built yet, grouped by the family it
// belongs to. Each runs the shared fallback handler, which reports "not available yet". When a
// family's handlers are built, its rows move from here into the family's own file. Every family
// has its handlers now, so no row is left here.
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

void registerPlaceholderCommands(VyScriptCommandAssembly& /*assembly*/) {}
