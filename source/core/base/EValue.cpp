// Copies, comparison and the array and local-number helpers of script values.
#include "source/core/base/EValue.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <locale>
#include <sstream>

namespace {

bool isNoneValue(const EValue* value) {
    return !value || value->type == vtNone;
}

}  // namespace

// The serial is taken from source, not asked for again from ELiveObjects, so a copy of a value
// whose object has ended still reads as ended.
void EValue::copy(EValue* value, const EValue* source) {
    if (!value)
        return;
    if (!source) {
        value->clear();
        return;
    }
    value->payload.word = source->payload.word;
    value->type = source->type;
    value->serial = source->serial;
}

// Number, text and none are tried in that order, and the first kind found on either side decides.
// The other side then counts as 0 or as the empty text, so a none value equals both the number 0
// and an empty text.
bool EValue::compare(const EValue* first, const char* op, const EValue* second) {
    if (!op)
        op = "";
    bool firstNumber = first && first->type == vtNumber;
    bool secondNumber = second && second->type == vtNumber;
    if (firstNumber || secondNumber) {
        float a = firstNumber ? first->payload.number : 0.0f;
        float b = secondNumber ? second->payload.number : 0.0f;
        // The tolerance goes before the order: 1.00005 and 1 are equal, so "<" and ">" are both
        // false for them, while "<=" and ">=" are true.
        bool equal = std::fabs(a - b) <= 0.0001f;
        switch (op[0]) {
        case '=': return equal;
        case '<':
        case '>': {
            bool less = op[0] == '<';
            if (op[1] == '>')
                return !equal;
            if (op[1] == '=')
                return equal || (less ? a < b : a > b);
            if (op[1] == 0)
                return !equal && (less ? a < b : a > b);
            return false;
        }
        default: return false;
        }
    }
    bool firstText = first && first->type == vtText;
    bool secondText = second && second->type == vtText;
    if (firstText || secondText) {
        const char* a = firstText && first->payload.text ? first->payload.text : "";
        const char* b = secondText && second->payload.text ? second->payload.text : "";
        bool equal = std::strcmp(a, b) == 0;
        return op[0] == '=' ? equal : !equal;
    }
    bool firstNone = isNoneValue(first);
    bool secondNone = isNoneValue(second);
    if (firstNone || secondNone) {
        if (op[0] == '<' && op[1] == '>')
            return !(firstNone && secondNone);
        if (op[0] == '=' && op[1] == 0)
            return firstNone && secondNone;
    }
    // Only the payload words are compared here, not the kinds: two references are equal when they
    // hold the same address.
    uint64_t a = first ? first->payload.word : 0;
    uint64_t b = second ? second->payload.word : 0;
    return op[0] == '=' ? a == b : a != b;
}

EArray<EValue*>* EValue::asArray(const EValue* value) {
    return value && value->type == vtArray ? static_cast<EArray<EValue*>*>(value->payload.pointer) : nullptr;
}

VyScriptObject* EValue::asObject(const EValue* value) {
    return value && value->type == vtObject ? static_cast<VyScriptObject*>(value->payload.pointer) : nullptr;
}

void storeArrayEntry(EArray<EValue*>* array, int index, EValue* value) {
    if (!array || index < 0)
        return;
    if (index >= array->count())
        array->growForIndex(index);
    (*array)[index] = value;
}

void formatLocalNumber(float number, char* buffer, size_t capacity) {
    if (!buffer || capacity == 0)
        return;
    std::ostringstream stream;
    try {
        stream.imbue(std::locale(""));
    } catch (const std::exception&) {
        // An unknown locale in the environment: the classic one.
    }
    // Infinity equals its own truncation, so the finite test keeps it from counting as whole. 12
    // is written with no decimals; 2.5 gets two, with the decimal sign of the locale.
    bool whole = std::isfinite(number) && number == std::trunc(number);
    stream.setf(std::ios::fixed, std::ios::floatfield);
    stream.precision(whole ? 0 : 2);
    stream << number;
    // A text that is too long is cut to capacity - 1 characters, which leaves room for the
    // terminating zero.
    std::snprintf(buffer, capacity, "%s", stream.str().c_str());
}
