// What the minigame scenes share in talking to their scripts: reading elements out of script
// values, binding the scene's native functions and calling a script event with numbers.
#pragma once

#include <vector>

#include "source/core/base/EArray.h"
#include "source/core/base/EValue.h"
#include "source/script/VyScriptRecords.h"

class ESceneElement;
class VyScriptContext;

namespace VyMinigameScript {

// The element a value holds, or null for anything else.
ESceneElement* elementOf(const EValue* value);
// The elements of an array value (entries that hold no element stay, as null).
std::vector<ESceneElement*> elementsOf(EArray<EValue*>* array);
// Makes the context's function of that name (found or created) run the callback.
void bindNative(VyScriptContext* context, const char* name, VyScriptNativeCallback callback);
// The context's function of that name when the script defines it, else null.
VyScriptFunction* definedFunction(VyScriptContext* context, const char* name);
// Sets the function's first formal parameters to the numbers, as far as it has them.
void setNumberArguments(VyScriptFunction* function, const float* values, int count);

}  // namespace VyMinigameScript
