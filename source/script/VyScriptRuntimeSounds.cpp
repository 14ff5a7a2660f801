// The sounds a script holds: taken when a scene activates (or when a sound command plays them,
// with run-time loading) and dropped when it deactivates.
#include "platform/system/KSystem.h"
#include "source/core/base/EProcessLocks.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySound.h"
#include "source/core/base/VyStringTable.h"
#include "source/script/VyScriptContext.h"

// Keeps one list of sounds per context, where each entry stands for one reference taken from the
// resource manager and given back on release. Preloading walks a block and its nested blocks and
// registers the sounds found in command parameters. This method picks the mode for the rest: the
// manager's setting wins, otherwise the script variable must hold exactly the number 1.
bool VyScriptContext::isRuntimeSoundLoadingOn() {
    VyResourceManager* manager = getResourceManager();
    if (manager && manager->settings().runtimeSoundLoading)
        return true;
    EInternedString name = findInternedString("#runtime_loading");
    VyScriptVariable* variable = name ? findVariable(name) : nullptr;
    const EValue* value = variable ? variable->value : nullptr;
    return value && value->type == vtNumber && value->payload.number == 1.0f;
}

void VyScriptContext::registerRuntimeSound(VySound* sound) {
    if (!sound)
        return;
    // With run-time loading off, a sound met twice is retained and listed twice, and the two
    // entries later release two references.
    bool runtime = isRuntimeSoundLoadingOn();
    bool held = false;
    // A marked sound whose count is still above 0 is not retained again; at count 0 it is taken
    // anew.
    if (runtime && sound->releaseMark) {
        // The count is the resource manager's, changed by the loader threads too.
        KSysLockAutoRelease guard(&resourceLock);
        held = sound->referenceCount > 0;
    }
    if (held)
        return;
    if (VyResourceManager* manager = getResourceManager())
        manager->retain(sound);
    else
        return;  // nothing can load it
    if (runtime)
        sound->releaseMark = 1;
    runtimeSounds.append(sound);
}

void VyScriptContext::releaseRuntimeSound(VySound* sound) {
    if (!sound || runtimeSounds.indexOf(sound) < 0)
        return;
    releaseResourceReference(sound);
    runtimeSounds.remove(sound);
}

void VyScriptContext::releaseRuntimeSounds() {
    bool runtime = isRuntimeSoundLoadingOn();
    for (VySound* sound : runtimeSounds) {
        if (!sound)
            continue;
        // Cleared before the reference goes, so the next registration retains the sound even if
        // another holder keeps its count above 0.
        if (runtime)
            sound->releaseMark = 0;
        releaseResourceReference(sound);
    }
    runtimeSounds.removeAll();
}

namespace {

void preloadBlockSounds(VyScriptBlock* block, VyScriptContext* context, int depth) {
    // The starting block has depth 0; the limit ends the descent even if blocks contain each
    // other.
    if (!block || depth > SCRIPT_BLOCK_DEPTH_LIMIT)
        return;
    for (VyScriptCommand* command : block->commands) {
        if (!command)
            continue;
        for (int i = 0; i < command->parameterCount(); i++) {
            EValue& slot = command->parameters[i];
            if (slot.type == vtBlock)
                preloadBlockSounds(static_cast<VyScriptBlock*>(slot.payload.pointer), context, depth + 1);
            else if (slot.type == vtSound)
                context->registerRuntimeSound(static_cast<VySound*>(slot.payload.pointer));
        }
    }
}

}  // namespace

void VyScriptBlock::preloadSounds(VyScriptContext* context) {
    if (!context || context->isRuntimeSoundLoadingOn())
        return;
    preloadBlockSounds(this, context, 0);
}
