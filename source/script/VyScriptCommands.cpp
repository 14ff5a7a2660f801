// The registry of command tables and the shared handlers.
#include <cstdio>
#include <cstring>

#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptContext.h"

// Keeps the list of command tables, counts the type letters of their rows and finds a row by its
// name, beside two handlers that rows can share. The list is a local static, made on first use, so
// a caller can ask for it at any moment.
EArray<VyScriptCommandDescription*>& scriptCommandTables() {
    static EArray<VyScriptCommandDescription*> tables(10);
    return tables;
}

void countScriptCommandParameters(VyScriptCommandDescription* table) {
    for (VyScriptCommandDescription* row = table; row && row->name && row->name[0]; row++)
        row->parameterCount = static_cast<std::int32_t>(std::strlen(row->types));
}

const VyScriptCommandDescription* findScriptCommand(EInternedString name) {
    if (!name)
        return nullptr;
    for (VyScriptCommandDescription* table : scriptCommandTables()) {
        for (const VyScriptCommandDescription* row = table; row && row->name && row->name[0]; row++) {
            // Addresses are compared, not characters: equal text stored elsewhere does not match.
            if (row->name == name)
                return row;
        }
    }
    return nullptr;
}

void scriptEmptyCommand(VyScriptContext*, VyScriptCommand*) {}

void scriptCommandNotAvailable(VyScriptContext* context, VyScriptCommand* command) {
    if (!context)
        return;
    char message[SCRIPT_ERROR_BUFFER_SIZE];
    const char* name = command && command->description ? command->description->name : "?";
    std::snprintf(message, sizeof(message), "%s: not available yet", name);
    context->reportError(message);
}
