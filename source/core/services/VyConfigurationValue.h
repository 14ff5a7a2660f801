// One line of a configuration: its interned name and its text, with the text's float and
// integer forms. Values live in their configuration's pool.
#pragma once

#include <cstdint>

#include "source/core/base/EInternedString.h"

struct VyConfigurationValue {
    static constexpr int INLINE_CAPACITY = 32;  // texts of at most 31 characters are held inline

    EInternedString name = nullptr;  // the interned empty text for a line without '='
    char inlineText[INLINE_CAPACITY] = {};
    const char* longText = nullptr;  // a copy in the string table's buffer, for longer texts
    float floatValue = 0.0f;
    std::int32_t intValue = 0;
    std::uint8_t flags = 0;

    const char* getText() const { return longText ? longText : inlineText; }
    // Copies the text (inline, or into the string table's buffer when it has 32 characters
    // or more); both numeric forms are read from the whole text.
    void setText(const char* text);
};
