// An array of named records found by interned name. Names are compared by pointer, so a key
// must be interned first; a text that is not the interned pointer never matches.
#pragma once

#include <type_traits>

#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"

// The record's interned name: its public member `name`, else its getName().
template <typename R>
inline EInternedString namedRecordName(const R* record) {
    if constexpr (requires { record->name; })
        return record->name;
    else
        return record->getName();
}

// P is the record pointer type (ENamedArray<VyConfigurationValue*>).
template <typename P>
class ENamedArray : public EArray<P, 0> {
    static_assert(std::is_pointer_v<P>, "ENamedArray holds record pointers");

public:
    using EArray<P, 0>::EArray;

    // The first record whose name pointer equals name, or null.
    P find(EInternedString name) const {
        for (int i = 0; i < this->count(); i++) {
            P record = (*this)[i];
            if (record && namedRecordName(record) == name)
                return record;
        }
        return nullptr;
    }
};
