// A named set of elements of one scene. Every scene embeds the group "*" whose members are
// its element list; further groups come from the scene file and from scripts. Groups never
// own their members.
#pragma once

#include <cstdint>

#include "source/core/base/EInternedString.h"
#include "source/core/base/ENamedArray.h"
#include "source/core/base/EValue.h"

class ESceneElement;
class VyScene;

class ESceneGroup {
public:
    ESceneGroup() = default;
    ESceneGroup(VyScene* owner, EInternedString groupName) { init(owner, groupName); }
    ESceneGroup(const ESceneGroup&) = delete;
    ESceneGroup& operator=(const ESceneGroup&) = delete;
    // A group that was initialised leaves the live objects: values naming it read as none.
    ~ESceneGroup() {
        if (m_entered)
            ELiveObjects::leave(this);
    }

    // Keeps the scene and the name, enters the group in the live objects (once), makes the self
    // value refer to the group, clears the changed flag.
    void init(VyScene* owner, EInternedString groupName) {
        scene = owner;
        name = groupName;
        if (!m_entered) {
            ELiveObjects::enter(this);
            m_entered = true;
        }
        selfValue.setPointer(vtGroup, this);
        changed = false;
    }

    // The jobs of the name prefixes: a "crop_" group crops its members to the scene's element
    // of the group's own name; a "mask_" group masks them with that element's picture.
    void applyNameRules();

    VyScene* scene = nullptr;
    EInternedString name = nullptr;
    EValue selfValue;
    ENamedArray<ESceneElement*> members{10};
    // The two settings of the scene file's group record (0 when not given).
    std::int32_t firstSetting = 0;
    std::int32_t secondSetting = 0;
    // Membership changed after loading (scripts, saves); only changed groups are saved.
    bool changed = false;

private:
    bool m_entered = false;
};
