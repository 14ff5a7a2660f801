// Reading a scene's script values from the engine's code.
#pragma once

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EValue.h"
#include "source/core/base/VyStringTable.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

// The scene a value refers to, or null when it refers to none.
inline VyScene* sceneOf(const EValue* value) {
    return value && value->type == vtScene ? static_cast<VyScene*>(value->payload.pointer) : nullptr;
}

// The value of the scene's script variable of that name, or null when the scene has no script
// or no such variable (never creates one).
inline EValue* sceneVariable(VyScene* scene, const char* name) {
    if (!scene || !scene->scriptContext)
        return nullptr;
    EInternedString interned = findInternedString(name);
    VyScriptVariable* variable = interned ? scene->scriptContext->findVariable(interned) : nullptr;
    return variable ? variable->value : nullptr;
}
