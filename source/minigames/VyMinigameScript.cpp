/*
 * Converts between script values and the elements, functions and numbers that minigame code works
 * with. Events are sent in three steps: definedFunction finds the function, setNumberArguments
 * fills its formals, and the caller then calls it. A null context, array or function is accepted
 * and does nothing or yields an empty result.
 */
#include "source/minigames/VyMinigameScript.h"

#include "source/core/base/VyStringTable.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"

namespace VyMinigameScript {

ESceneElement* elementOf(const EValue* value) {
    return value && value->type == vtElement && !value->namesEndedObject()
               ? static_cast<ESceneElement*>(value->payload.pointer)
               : nullptr;
}

std::vector<ESceneElement*> elementsOf(EArray<EValue*>* array) {
    std::vector<ESceneElement*> elements;
    if (!array)
        return elements;
    // Entries without an element are kept as null, so an index in the result matches the index in
    // the script's array.
    for (int i = 0; i < array->count(); i++)
        elements.push_back(elementOf((*array)[i]));
    return elements;
}

void bindNative(VyScriptContext* context, const char* name, VyScriptNativeCallback callback) {
    if (!context)
        return;
    if (VyScriptFunction* function = context->findOrCreateFunction(internString(name)))
        function->nativeCallback = callback;
}

VyScriptFunction* definedFunction(VyScriptContext* context, const char* name) {
    if (!context)
        return nullptr;
    // The lookup may create an entry, so finding a function doesn't prove that the script has one;
    // its definition does.
    VyScriptFunction* function = context->findOrCreateFunction(internString(name));
    return function && function->definition ? function : nullptr;
}

void setNumberArguments(VyScriptFunction* function, const float* values, int count) {
    VyScriptCommand* definition = function ? function->definition : nullptr;
    if (!definition)
        return;
    // Slot 0 of a definition is the function itself; its formals follow.
    for (int i = 0; i < count && i + 1 < definition->parameterCount(); i++) {
        // values[0] goes to slot 1. Three numbers given to a function with two formals set those
        // two, and the third is dropped.
        EValue& slot = definition->parameters[i + 1];
        if (slot.type != vtVariable || !slot.payload.pointer)
            continue;
        if (EValue* formal = static_cast<VyScriptVariable*>(slot.payload.pointer)->value)
            formal->setNumber(values[i]);
    }
}

}  // namespace VyMinigameScript
