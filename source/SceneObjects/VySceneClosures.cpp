/*
 * Lets native code run script closures and functions, and read a scene's script variables by name.
 * A flush empties the context's delayed list, then runs and deletes what it held in order of
 * delay. Deletion takes a closure off the context's delayed and waiting lists first, so neither
 * keeps a pointer to freed memory.
 */
#include "source/SceneObjects/VySceneClosures.h"

#include <algorithm>
#include <vector>

#include "source/SceneObjects/VyScene.h"
#include "source/core/VyStringTable.h"
#include "source/script/VyScriptContext.h"

const EValue* findSceneVariable(VyScene* scene, const char* name) {
    if (!scene || !scene->scriptContext || !name)
        return nullptr;
    EInternedString interned = findInternedString(name);
    // A name the string table does not know ends the lookup here, before the context is asked.
    VyScriptVariable* variable = interned ? scene->scriptContext->findVariable(interned) : nullptr;
    return variable ? variable->value : nullptr;
}

void runClosure(VyScriptClosure* closure) {
    if (!closure || !closure->context || !closure->block)
        return;
    closure->block->runCommands(closure->context);
}

void deleteClosure(VyScriptClosure* closure) {
    if (!closure)
        return;
    if (VyScriptContext* context = closure->context) {
        context->delayedClosures.remove(closure);
        context->waitingClosures.remove(closure);
    }
    delete closure;
}

void flushDelayedClosures(VyScriptContext* context) {
    if (!context)
        return;
    // Taken off the list first: a closure that runs may add new delayed closures, which wait
    // for their own time.
    std::vector<VyScriptClosure*> due(context->delayedClosures.begin(), context->delayedClosures.end());
    context->delayedClosures.removeAll();
    // The delay sets the order here and nothing waits for it. The sort is stable, so closures with
    // equal delays keep their list order: delays 5, 2, 5 run as the 2, the first 5, then the
    // second 5.
    std::stable_sort(due.begin(), due.end(),
                     [](const VyScriptClosure* a, const VyScriptClosure* b) { return a->delay < b->delay; });
    for (VyScriptClosure* closure : due) {
        runClosure(closure);
        deleteClosure(closure);
    }
}

void callSceneFunction(VyScriptFunction* function) {
    if (!function || !function->context || !function->definition)
        return;
    VyScriptCommand* definition = function->definition;
    // The body is the definition's last slot.
    definition->runBlockParameter(function->context, definition->parameterCount() - 1, true);
}
