#pragma once

#include "source/core/base/EValue.h"

// The number a value holds, or -12345 when it holds none: a mark no test expects, so a value that
// is not a number fails the comparison instead of passing as 0.
inline float numberOrMark(const EValue& value) {
    return value.type == vtNumber ? value.payload.number : -12345.0f;
}
// The same for a value that may be missing: the mark for none.
inline float numberOrMark(const EValue* value) {
    return value ? numberOrMark(*value) : -12345.0f;
}
