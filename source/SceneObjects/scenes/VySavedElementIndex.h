// A scene's elements by name for one read of a save, made at the first lookup: a save names
// most of a scene's elements, and a search of the list for each would go over the list again
// and again. The first element of a name wins, as in the scene's own lookup. The names are
// kept in the slots of a flat table, so a lookup touches no element but the one it finds.
//
// One read keeps one index per scene (VySavedElementIndexes), shared by the scene's own
// records and by the references to its elements, so that each scene's list is gone over once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/save/VySaveResolver.h"

class VySavedElementIndex {
public:
    explicit VySavedElementIndex(VyScene* scene) : m_scene(scene) {}

    VyScene* scene() const { return m_scene; }

    ESceneElement* find(EInternedString name) {
        const Slot* slot = slotFor(name);
        return slot ? slot->element : nullptr;
    }

    // The element of that name, and the element after it in the list (or null): a save holds
    // its elements in list order, so that one is the likeliest to come next.
    ESceneElement* find(EInternedString name, ESceneElement*& following) {
        following = nullptr;
        const Slot* slot = slotFor(name);
        if (!slot)
            return nullptr;
        const auto& members = m_scene->mainGroup.members;
        if (slot->position + 1 < members.count())
            following = members[slot->position + 1];
        return slot->element;
    }

private:
    struct Slot {
        EInternedString name = nullptr;
        ESceneElement* element = nullptr;
        int position = 0;
    };

    const Slot* slotFor(EInternedString name) {
        if (!name)
            return nullptr;
        if (m_slots.empty())
            fill();
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = slotOf(name, mask);; at = (at + 1) & mask) {
            const Slot& slot = m_slots[at];
            if (slot.name == name)
                return &slot;
            if (!slot.name)
                return nullptr;
        }
    }

    static std::size_t slotOf(EInternedString name, std::size_t mask) {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(name) >> 3) * 0x9E3779B97F4A7C15ull >> 40) &
               mask;
    }

    void fill() {
        // Asking the scene first loads a lazy scene's tree.
        m_scene->findElement(nullptr);
        const auto& members = m_scene->mainGroup.members;
        const int count = members.count();
        std::size_t size = 16;
        while (size < static_cast<std::size_t>(count) * 2 + 1)
            size *= 2;
        m_slots.assign(size, Slot{});
        const std::size_t mask = size - 1;
        // The names are asked for a few elements ahead: each lies in an element of its own.
        constexpr int AHEAD = 24;
        for (int i = 0; i < count; i++) {
            if (i + AHEAD < count && members[i + AHEAD])
                __builtin_prefetch(&members[i + AHEAD]->name);
            ESceneElement* element = members[i];
            if (!element || !element->name)
                continue;
            std::size_t at = slotOf(element->name, mask);
            while (m_slots[at].name && m_slots[at].name != element->name)
                at = (at + 1) & mask;
            if (!m_slots[at].name)
                m_slots[at] = Slot{element->name, element, i};
        }
    }

    VyScene* m_scene;
    std::vector<Slot> m_slots;
};

// The indexes of the scenes a read has named, each made at its scene's first lookup: the read
// cache a scene manager gives a stream.
class VySavedElementIndexes final : public VySaveResolver::ReadCache {
public:
    // The scene of the last reference and its index (null when it names no scene), asked
    // again by the next one nearly always.
    EInternedString lastSceneName = nullptr;
    VySavedElementIndex* lastIndex = nullptr;

    // The index of that scene. It stays where it is while other scenes' indexes are added.
    VySavedElementIndex& of(VyScene* scene) {
        // A read names a few scenes: the list is short and the last one is the likeliest.
        for (auto index = m_indexes.rbegin(); index != m_indexes.rend(); ++index) {
            if (index->scene() == scene)
                return *index;
        }
        return m_indexes.emplace_back(scene);
    }

private:
    std::deque<VySavedElementIndex> m_indexes;
};
