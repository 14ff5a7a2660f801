// ASCII letter case, the same in every locale: names in packs and on disk, file extensions and
// shader words compare this way. The one case-folding helper of the stand-ins and the layers
// above (the C library's tolower and strncasecmp follow the locale).
#pragma once

#include <cstddef>
#include <string>

namespace compat {

constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

constexpr char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The text with its ASCII capitals lowered (none: empty).
inline std::string asciiLowered(const char* text) {
    std::string out(text ? text : "");
    for (char& c : out)
        c = asciiLower(c);
    return out;
}

// Compares at most `count` characters, stopping after a terminator, ignoring ASCII letter case:
// below 0, 0 or above 0 as strncasecmp answers in the C locale.
inline int asciiCompareIgnoringCase(const char* a, const char* b, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char x = static_cast<unsigned char>(asciiLower(a[i]));
        const unsigned char y = static_cast<unsigned char>(asciiLower(b[i]));
        if (x != y)
            return int(x) - int(y);
        if (x == 0)
            return 0;
    }
    return 0;
}

}  // namespace compat
