// The application and content commands that are built: "quit" and "restart", after which the
// game ends, or makes a new engine, at its next engine step.
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/services/VyServices.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/commands/VyScriptCommandSupport.h"

namespace {

void scriptQuit(VyScriptContext*, VyScriptCommand*) {
    requestEngineQuit();
}

void scriptRestart(VyScriptContext* context, VyScriptCommand* command) {
    // The new engine starts at this scene; anything but a scene means the normal start scene.
    const EValue* target = readSlot(context, command, 0);
    const VyScene* scene =
        target && target->type == vtScene ? static_cast<const VyScene*>(target->payload.pointer) : nullptr;
    requestEngineRestart(scene && scene->fullName ? scene->fullName : "");
}

const VyScriptCommandRow applicationRows[] = {
    {CMD_quit, SCRIPT_COMMAND_ORDINARY, "", scriptQuit},
    {CMD_restart, SCRIPT_COMMAND_ORDINARY, "c", scriptRestart},
};

}  // namespace

void registerApplicationCommands(VyScriptCommandAssembly& assembly) {
    assembly.add(applicationRows);
}
