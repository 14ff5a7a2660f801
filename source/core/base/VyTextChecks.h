// Small character and prefix tests of the engine's text readers.
#pragma once

#include <cstring>
#include <string>

// Whether c is an ASCII decimal digit (never depends on the locale, unlike std::isdigit).
inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether text begins with prefix; false for a missing text or prefix.
inline bool startsWith(const char* text, const char* prefix) {
    return text && prefix && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The characters of a UTF-8 text (its bytes that do not continue a character).
inline int characterCount(const std::string& text) {
    int count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    return count;
}
