// A scene element. Here: what scripts name it by (its scene, its interned name) and the value
// record that stands for it in script values.
#pragma once

#include "source/core/EInternedString.h"
#include "source/core/EValue.h"

class VyScene;

class ESceneElement {
public:
    ESceneElement() = default;
    virtual ~ESceneElement() = default;
    ESceneElement(const ESceneElement&) = delete;
    ESceneElement& operator=(const ESceneElement&) = delete;

    // Binds the element to its scene and name; its self value refers to it.
    virtual void init(VyScene* owner, EInternedString elementName) {
        scene = owner;
        name = elementName;
        selfValue.setPointer(vtElement, this);
    }

    VyScene* scene = nullptr;
    EInternedString name = nullptr;
    EValue selfValue;
};
