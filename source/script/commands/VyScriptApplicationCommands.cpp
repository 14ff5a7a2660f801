// "quit" and "restart": the game ends, or makes a new engine, at its next engine step.
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/services/VyServices.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/commands/VyScriptCommandSupport.h"
#include "source/script/VyScriptContext.h"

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
