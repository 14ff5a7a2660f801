// A map from pointers (interned names, objects) to small values, for lookups over many items
// at once: open addressing in one flat table, no allocation per item. Items are only added,
// never removed; the first value given for a key stays.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

template <typename Key, typename Value>
class EPointerMap {
    static_assert(std::is_pointer_v<Key>, "EPointerMap keys are pointers");
    static_assert(std::is_trivially_copyable_v<Value>, "EPointerMap values are plain");

public:
    // Room for expected keys without growing.
    explicit EPointerMap(std::size_t expected = 0) { resize(slotsFor(expected)); }

    // Adds the key with the value unless the key is present; null keys are never added.
    void add(Key key, Value value) {
        if (!key)
            return;
        if (2 * (m_used + 1) > m_slots.size())
            resize(2 * m_slots.size());
        Slot& slot = m_slots[find(key)];
        if (!slot.key) {
            slot = {key, value};
            m_used++;
        }
    }

    // The value of the key, or null when it is absent.
    const Value* get(Key key) const {
        if (!key)
            return nullptr;
        const Slot& slot = m_slots[find(key)];
        return slot.key ? &slot.value : nullptr;
    }

    std::size_t size() const { return m_used; }

    // Asks for the key's first slot ahead of its lookup or add: a batch of keys whose slots lie
    // far apart in a large table then waits for them together, not one after another.
    void prefetch(Key key) const { __builtin_prefetch(&m_slots[firstSlot(key)]); }

    // Room for expected keys in all without growing on the way.
    void reserve(std::size_t expected) {
        if (slotsFor(expected) > m_slots.size())
            resize(slotsFor(expected));
    }

    // Forgets every key, keeping the table's size.
    void clear() {
        m_slots.assign(m_slots.size(), Slot{nullptr, Value{}});
        m_used = 0;
    }

private:
    struct Slot {
        Key key;
        Value value;
    };

    // At most half full.
    static std::size_t slotsFor(std::size_t keys) { return std::bit_ceil(keys * 2 < 16 ? std::size_t{16} : keys * 2); }

    // Where the key's probe starts.
    std::size_t firstSlot(Key key) const {
        // Pointers to aligned objects share their low bits: mix them into the high ones.
        std::uint64_t bits = reinterpret_cast<std::uintptr_t>(key);
        bits = (bits ^ (bits >> 29)) * 0xbf58476d1ce4e5b9ULL;
        return static_cast<std::size_t>(bits ^ (bits >> 32)) & (m_slots.size() - 1);
    }

    // The slot holding the key, else the empty slot where it would go (linear probing).
    std::size_t find(Key key) const {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t at = firstSlot(key);
        while (m_slots[at].key && m_slots[at].key != key)
            at = (at + 1) & mask;
        return at;
    }

    void resize(std::size_t slots) {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(slots, Slot{nullptr, Value{}});
        for (const Slot& slot : old) {
            if (slot.key)
                m_slots[find(slot.key)] = slot;
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
};
