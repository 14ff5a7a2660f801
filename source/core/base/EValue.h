// The script value: a payload, then its kind. The payload holds a whole pointer, so copies and
// clears always take the whole payload. Records are held in place by their owners and handed
// out by address.
#pragma once

#include <cstddef>
#include <cstdint>

#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"
#include "source/core/base/ELiveObjects.h"

enum EValueType : int32_t {
    vtNone = 0,  // no value (a cleared record)
    vtUnset = vtNone,
    vtNumber = 1,  // a 32-bit float at the start of the payload
    vtText = 2,    // a text, normally an interned name
    vtElement = 4,
    vtGroup = 5,
    vtScene = 6,
    vtInventoryItem = 7,
    vtSound = 8,
    vtFunction = 9,
    vtTask = 10,
    vtSignal = 11,
    vtBlock = 12,        // a command block; only in command parameters
    vtVariable = 13,     // a reference to a variable; only in command parameters
    vtArray = 14,        // an EArray<EValue*>
    vtIndexing = 15,     // a[i] or a[i,j]; only in command parameters
    vtProperty = 16,     // a.b; only in command parameters
    vtSceneObject = 17,  // scene::x; only in command parameters
    vtWord = 18,         // a parameter word not yet bound
    vtObject = 19,       // a script object
    vtTime = 21,         // a 64-bit time stamp
};

class VyScriptHost;
class VyScriptObject;

struct EValue {
    union Payload {
        uint64_t word = 0;
        float number;
        EInternedString text;
        void* pointer;
        int64_t time;
    };

    Payload payload;
    EValueType type = vtNone;
    // A value naming an object that can end under it (an element, a group, a function, a task,
    // a signal) keeps the object's life serial (ELiveObjects), so that a value kept past the
    // object's end reads as none instead of the freed object. 0 for every other value, and for
    // such a value whose object was never entered (taken as it is).
    uint32_t serial = 0;

    constexpr void clear() {
        payload.word = 0;
        type = vtNone;
        serial = 0;
    }
    constexpr void setNumber(float number) {
        payload.word = 0;
        payload.number = number;
        type = vtNumber;
        serial = 0;
    }
    constexpr void setText(EInternedString text) {
        payload.word = 0;
        payload.text = text;
        type = vtText;
        serial = 0;
    }
    // True for the kinds whose objects are entered in ELiveObjects while they live.
    static constexpr bool carriesLifeSerial(EValueType kind) {
        return kind == vtElement || kind == vtGroup || kind == vtFunction || kind == vtTask || kind == vtSignal;
    }
    // A reference to an object of the given kind (element, group, scene, item, function, block).
    // A value of a kind whose objects end takes the object's life serial.
    void setPointer(EValueType kind, void* pointer) {
        payload.word = 0;
        payload.pointer = pointer;
        type = kind;
        serial = carriesLifeSerial(kind) ? ELiveObjects::serialOf(pointer) : 0;
    }
    // An element value of a known serial (the element's own "$" value).
    void setElement(void* element, uint32_t elementSerial) {
        payload.word = 0;
        payload.pointer = element;
        type = vtElement;
        serial = elementSerial;
    }
    void setTime(int64_t time) {
        payload.time = time;
        type = vtTime;
        serial = 0;
    }
    bool isNone() const { return type == vtNone; }
    // True for a value whose element, group, function, task or signal has ended.
    bool namesEndedObject() const { return serial && !ELiveObjects::isLive(payload.pointer, serial); }
    // Makes a value that names an ended object none; true when it did.
    bool forgetEndedObject() {
        if (!namesEndedObject())
            return false;
        clear();
        return true;
    }

    // Copies kind and the whole payload of source; a missing source makes the value none.
    static void copy(EValue* value, const EValue* source);
    // Appends the text form of the value to the zero-terminated text in buffer, which holds
    // capacity bytes in all; the result is cut to fit and always terminated. A missing value
    // appends nothing. Elements, groups and scenes are named through the scripts' host (without
    // one, only their kind's prefix is written, as for an absent object).
    static void appendText(const EValue* value, char* buffer, size_t capacity, const VyScriptHost* host);
    // The comparison of the language's tests: first op second, a missing value counting as
    // none.
    static bool compare(const EValue* first, const char* op, const EValue* second);
    // The array of an array value, else null.
    static EArray<EValue*>* asArray(const EValue* value);
    // The script object of an object value, else null.
    static VyScriptObject* asObject(const EValue* value);
};

static_assert(sizeof(EValue) == 16, "a script value is 16 bytes: payload, kind, serial");

// A named script value: the value, its interned name and one further word.
struct ENamedValue {
    EValue value;
    EInternedString name = nullptr;
    intptr_t extra = 0;
};

// Stores value at index of a value array, growing it first when the index is at or beyond the
// count: the capacity by whole growth steps, new slots null, the count the index plus one. A
// negative index does nothing.
void storeArrayEntry(EArray<EValue*>* array, int index, EValue* value);

// The number as "get_local_number" writes it in the user's locale: fixed, no decimals when it
// is whole, else two. Written into buffer (capacity bytes, always terminated).
void formatLocalNumber(float number, char* buffer, size_t capacity);
