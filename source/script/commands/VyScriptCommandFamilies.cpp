// The list of the command families and the registration of the base table.
#include "source/script/commands/VyScriptCommandFamilies.h"

#include <cstdlib>

#include "platform/system/KSystem.h"

namespace {

// The families in the order of their first rows in the base table; the placeholder rows last.
constexpr VyScriptCommandRegistration families[] = {
    registerDeclarationCommands, registerSceneCommands,     registerInventoryCommands,   registerInputCommands,
    registerFlowCommands,        registerMessageCommands,   registerApplicationCommands, registerElementCommands,
    registerParticleCommands,    registerAnimationCommands, registerEffectCommands,      registerPictureEffectCommands,
    registerDrawingCommands,     registerSoundCommands,     registerQueryCommands,       registerSpineCommands,
    registerObjectCommands,      registerEmptyCommands,     registerPlaceholderCommands,
};

// The extra element holds the end row that the assembly's constructor writes at index
// SCRIPT_COMMAND_ID_COUNT. The array has static storage, so the pointer kept in the registry stays
// valid until the program ends.
VyScriptCommandDescription baseTable[SCRIPT_COMMAND_ID_COUNT + 1];

}  // namespace

std::span<const VyScriptCommandRegistration> scriptCommandFamilies() {
    return families;
}

VyScriptCommandDescription* baseScriptCommandTable() {
    return baseTable;
}

void registerScriptCommands() {
    static bool registered = false;
    if (registered)
        return;
    // Set before the work starts. A later call returns at once; otherwise it would clear the live
    // table and insert it into the registry a second time.
    registered = true;
    VyScriptCommandAssembly assembly(baseTable);
    for (VyScriptCommandRegistration family : families)
        family(assembly);
    // All three kinds of mistake are logged before the abort, so one run shows every id to
    // correct. The listed ids are in range, so scriptCommandWord never returns null here.
    if (!assembly.complete()) {
        for (EScriptCommandId id : assembly.missingIds())
            logMessage("Command table: no family has a row for \"%s\"", scriptCommandWord(id));
        for (EScriptCommandId id : assembly.doubledIds())
            logMessage("Command table: \"%s\" has more than one row", scriptCommandWord(id));
        if (assembly.strayRows() > 0)
            logMessage("Command table: %d rows have no command id", assembly.strayRows());
        std::abort();
    }
    EArray<VyScriptCommandDescription*>& tables = scriptCommandTables();
    tables.insertAt(0);
    tables[0] = baseTable;
    // Runs last because it needs the type letters that the families have placed in the rows.
    countScriptCommandParameters(baseTable);
}
