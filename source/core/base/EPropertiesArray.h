// A table of named script values (scene variables, element custom properties, script objects),
// kept in creation order. Names are interned by the caller and compared by pointer.
#pragma once

#include <memory>

#include "source/core/base/ENamedArray.h"
#include "source/core/base/EProducer.h"
#include "source/core/base/EValue.h"

class EPropertiesArray {
public:
    // Inline: every scene element holds a table, and elements are made by the hundred.
    EPropertiesArray() = default;
    // Frees the entry list and every pool block and run.
    virtual ~EPropertiesArray();
    EPropertiesArray(const EPropertiesArray&) = delete;
    EPropertiesArray& operator=(const EPropertiesArray&) = delete;

    // The first entry named name; when there is none and add is set, a new cleared value of
    // that name appended to the entries; else null.
    ENamedValue* findOrAdd(EInternedString name, bool add);

    // A new cleared value of that name appended without looking for one (for callers that
    // know the name is not there yet).
    ENamedValue* add(EInternedString name);
    // Room for count values made before any other (a store read into a new object knows how
    // many it will add): the first run and the entry list get that size, so an object read
    // whole costs two allocations of the size it needs. Does nothing once a value was made.
    void reserve(int count);
    const ENamedArray<ENamedValue*>& entries() const { return m_entries; }
    // Forgets every entry. The records stay in the pool until the table goes (a value record
    // may still be referred to), so a reference taken before reads a value, not freed memory.
    void removeAll() { m_entries.removeAll(); }

private:
    // The first values come from one small run made at the first add (or sized by reserve):
    // most tables hold a few values (script objects read from a store, plain elements), and a
    // pool block of 100 for each was most of the cost of making them. Later values come from
    // the pool's blocks; the pool itself is made only then, so a small table stays small.
    static constexpr int FIRST_RUN_VALUES = 8;
    std::unique_ptr<ENamedValue[]> m_firstRun;
    int m_firstRunSize = 0;
    int m_firstRunUsed = 0;
    std::unique_ptr<EProducer<ENamedValue>> m_pool;
    ENamedArray<ENamedValue*> m_entries{10};
};

// The value of the named property, added when write is set and it is missing; null otherwise.
inline EValue* customProperty(EPropertiesArray* properties, EInternedString name, bool write) {
    ENamedValue* entry = properties->findOrAdd(name, write);
    return entry ? &entry->value : nullptr;
}
