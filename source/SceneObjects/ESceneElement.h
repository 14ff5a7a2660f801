// A scene element. Here: what scripts name it by (its scene, its interned name) and the value
// record that stands for it in script values.
#pragma once

#include "source/core/EPropertiesArray.h"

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

    // The built-in property of that name (position, size and the like), or null. This base
    // has none; element kinds that keep such values answer for them.
    virtual EValue* getProperty(EInternedString) { return nullptr; }
    // Asks for the element's properties to be refreshed before they are read or drawn next.
    void markChanged() { changed = true; }

    VyScene* scene = nullptr;
    EInternedString name = nullptr;
    EValue selfValue;
    bool changed = false;
    // Values scripts store under names the element does not know itself.
    EPropertiesArray customProperties;
};
