// Reading script values as numbers: what most of the engine's code does with a value it looks up.
#pragma once

#include "source/core/base/EValue.h"

// The number a value holds, or 0 when it holds none.
inline float numberOf(const EValue& value) {
    return value.type == vtNumber ? value.payload.number : 0.0f;
}

// The number a value holds, or fallback when it holds none.
inline float numberOr(const EValue& value, float fallback) {
    return value.type == vtNumber ? value.payload.number : fallback;
}

// The number of a value that may be missing (null), or fallback.
inline float numberOr(const EValue* value, float fallback) {
    return value && value->type == vtNumber ? value->payload.number : fallback;
}

// Whether the value is there and holds a number.
inline bool isNumber(const EValue* value) {
    return value && value->type == vtNumber;
}

// Whether the value is there and holds exactly this number.
inline bool holdsNumber(const EValue* value, float number) {
    return value && value->type == vtNumber && value->payload.number == number;
}

// Whether the value holds a number other than 0.
inline bool isNonZeroNumber(const EValue& value) {
    return value.type == vtNumber && value.payload.number != 0.0f;
}
inline bool isNonZeroNumber(const EValue* value) {
    return value && isNonZeroNumber(*value);
}
