// The script value: a payload, then its kind. The payload holds a whole pointer, so copies and
// clears always take the whole payload. Records are held in place by their owners and handed
// out by address.
#pragma once

#include <cstdint>

#include "source/core/EInternedString.h"

enum EValueType : int32_t {
    vtUnset = 0,  // a cleared record
    vtNumber = 1,  // a 32-bit float at the start of the payload
    vtText = 2,  // an interned text
    vtElement = 4,
    vtGroup = 5,
    vtScene = 6,
    vtInventoryItem = 7,
    vtFunction = 9,
    vtBlock = 12,  // a command block
};

struct EValue {
    union Payload {
        uint64_t word = 0;
        float number;
        EInternedString text;
        void* pointer;
    };

    Payload payload;
    EValueType type = vtUnset;

    void clear() {
        payload.word = 0;
        type = vtUnset;
    }
    void setNumber(float number) {
        payload.word = 0;
        payload.number = number;
        type = vtNumber;
    }
    void setText(EInternedString text) {
        payload.word = 0;
        payload.text = text;
        type = vtText;
    }
    // A reference to an object of the given kind (element, group, scene, item, function, block).
    void setPointer(EValueType kind, void* pointer) {
        payload.word = 0;
        payload.pointer = pointer;
        type = kind;
    }
};

static_assert(sizeof(EValue) == 16, "a script value is 16 bytes: payload then kind");

// A named script value: the value, its interned name and one further word.
struct ENamedValue {
    EValue value;
    EInternedString name = nullptr;
    intptr_t extra = 0;
};
