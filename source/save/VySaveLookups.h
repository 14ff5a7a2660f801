// What both save forms look up when they read, beside the references their content resolves:
// sounds by resource name, and fresh records for values read from a save.
#pragma once

#include <cstdint>

#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"
#include "source/core/base/EValue.h"

class VySaveResolver;
class VySound;

// The sound of that resource name, made and retained when new; null without a name.
VySound* findSavedSound(EInternedString name);

// A value record for an entry read from a save (the engine's value pool, else the content's
// own), and a fresh array for an array value (the engine's array pool, else the content's own).
// Null when there is neither.
EValue* newSavedValue(VySaveResolver* content);
EArray<EValue*>* newSavedArray(VySaveResolver* content);

// True for the kinds a save stores (none, number, text, the references, arrays and times);
// the other kinds hold pointers that cannot travel in a save. In line: every value read asks.
inline bool isSavedValueKind(std::int32_t kind) {
    switch (kind) {
    case vtNone:
    case vtNumber:
    case vtText:
    case vtElement:
    case vtGroup:
    case vtScene:
    case vtInventoryItem:
    case vtSound:
    case vtFunction:
    case vtTask:
    case vtSignal:
    case vtArray:
    case vtTime: return true;
    default: return false;
    }
}

// A value's pointer payload as a pointer of type T, to read or write.
template <class T>
T*& pointerOf(EValue& value) {
    return reinterpret_cast<T*&>(value.payload.pointer);
}
