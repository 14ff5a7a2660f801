// What the effect kinds share to read and write an element's script-visible values.
#pragma once

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/core/base/EValueNumbers.h"

namespace effectvalues {

// A value read as a number: 0 when it holds none.
using ::numberOf;

// Writes a script-visible value of the element as a number; the next refresh applies it.
inline void writeNumber(ESceneElement* element, EValue& value, float number) {
    value.setNumber(number);
    element->markChanged();
}

}  // namespace effectvalues
