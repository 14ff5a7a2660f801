// A named group of elements of a scene, in member order.
#pragma once

#include "source/core/EArray.h"
#include "source/core/EInternedString.h"
#include "source/core/EValue.h"

class ESceneElement;
class VyScene;

class ESceneGroup {
public:
    ESceneGroup() = default;
    ESceneGroup(VyScene* owner, EInternedString groupName) { init(owner, groupName); }
    // selfValue holds this group's own address, so a member-wise copy would carry a value still
    // referring to the source group.
    ESceneGroup(const ESceneGroup&) = delete;
    ESceneGroup& operator=(const ESceneGroup&) = delete;

    // Until this runs, a default-constructed group has a null scene and name; running it again
    // rebinds those but keeps the members.
    void init(VyScene* owner, EInternedString groupName) {
        scene = owner;
        name = groupName;
        selfValue.setPointer(vtGroup, this);
    }

    VyScene* scene = nullptr;
    EInternedString name = nullptr;
    EArray<ESceneElement*> members{50};
    EValue selfValue;
};
