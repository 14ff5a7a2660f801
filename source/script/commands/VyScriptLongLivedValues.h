// Values that outlive the command that makes them.
#pragma once

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EValue.h"
#include "source/core/services/VyServices.h"
#include "source/script/VyScriptContext.h"

// A value from the engine's value pool, or from the root scene's pool when there is no engine.
inline EValue* newLongLivedValue(VyScriptContext* context) {
    if (EProducer<EValue>* pool = getValuePool())
        return pool->produce();
    VyScriptContext* root = context->rootContext();
    return root && root->scene ? root->scene->valuePool.produce() : nullptr;
}
