/*
 * Thin helpers that let a scene run, flush or delete script closures; a null argument makes each
 * call do nothing.
 */
#include "source/SceneObjects/scenes/VySceneClosures.h"

#include <algorithm>
#include <vector>

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/script/VyScriptContext.h"

void runClosure(VyScriptClosure* closure) {
    if (closure)
        closure->run();
}

void deleteClosure(VyScriptClosure* closure) {
    if (!closure)
        return;
    if (VyScriptContext* context = closure->context) {
        // Both lists must drop the pointer before the delete, or they would keep a dangling one.
        context->delayedClosures.remove(closure);
        context->waitingClosures.remove(closure);
    }
    delete closure;
}

void flushDelayedClosures(VyScriptContext* context) {
    if (context)
        context->flushDelayedClosures();
}
