/*
 * Copies the name byte by byte, coding the bytes a path could misread; a null name gives an empty
 * text.
 */
#include "source/core/base/VySafeFileName.h"

#include <cstdio>

std::string safeFileName(const char* name) {
    std::string out;
    if (!name)
        return out;
    bool leading = true;
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // '%' is coded as well: a typed "%2F" becomes "%252F" and stays apart from a coded '/'.
        const bool encode =
            c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '%' || (leading && c == '.');
        if (c != '.')
            leading = false;
        if (encode) {
            char hex[4];
            std::snprintf(hex, sizeof(hex), "%%%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}
