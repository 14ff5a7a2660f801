// Reading and setting an element's script-visible values from the engine's code.
#pragma once

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/core/base/EValueNumbers.h"
#include "source/core/base/VyStringTable.h"

// The number of the element's value of that name (its built-in or custom property), or fallback
// when there is no element, no such value or it holds no number.
inline float elementNumber(ESceneElement* element, const char* name, float fallback = 0.0f) {
    return numberOr(element ? element->getProperty(internString(name)) : nullptr, fallback);
}

// Makes parent the element's parent, in the element and in its "parent" value.
inline void setParent(ESceneElement* element, ESceneElement* parent) {
    element->parent = parent;
    element->parentValue.setPointer(vtElement, parent);
}
