// UTF-8 <-> UTF-16 for the wide-character system calls. Characters are read as the engine's
// text routines read them (no validation beyond what decoding needs), and a line feed is
// written as carriage return plus line feed.
#include "platform/system/KSystem.h"
#include "platform/system/KSystemInternal.h"

#include <cstdint>
#include <cstring>

#include "platform/text/KTextEncoding.h"

namespace {

bool isHigh(std::uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLow(std::uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

namespace ksystem {

bool convertToUtf16(char16_t* destination, const char* source, int capacity, int* written) {
    if (written)
        *written = 0;
    if (!destination || capacity <= 0)
        return !source || !*source;
    int pos = 0;
    bool complete = true;
    if (source) {
        // A sequence cut by the end of the text reads as 0; a byte that starts no sequence
        // reads as its own value.
        int in = 0;
        while (source[in]) {
            std::uint32_t cp = static_cast<std::uint32_t>(textDecodeChar(K_TEXT_ENCODING_UTF8, source, &in, true));
            if (cp == 0)
                break;
            int need = (cp == '\n' || (cp >= 0x10000 && cp <= 0x10FFFF)) ? 2 : 1;
            if (pos >= capacity - 2 || pos + need > capacity - 1) {
                complete = false;
                break;
            }
            if (cp == '\n') {
                destination[pos++] = u'\r';
                destination[pos++] = u'\n';
            } else {
                // Surrogate pairs above 0xFFFF, '?' beyond the last code point.
                textEncodeChar(destination, &pos, static_cast<int>(cp), K_TEXT_ENCODING_UTF16);
            }
        }
    }
    destination[pos] = 0;
    if (written)
        *written = pos + 1;
    return complete;
}

bool convertToUtf8(char* destination, const char16_t* source, int capacity, int* written) {
    if (written)
        *written = 0;
    if (!destination || capacity <= 0)
        return !source || !*source;
    int pos = 0;
    bool complete = true;
    if (source) {
        const char16_t* p = source;
        while (*p) {
            std::uint32_t unit = *p;
            std::uint32_t cp = unit;
            int units = 1;
            if (isHigh(unit) && isLow(p[1])) {
                cp = 0x10000 + ((unit - 0xD800) << 10) + (p[1] - 0xDC00u);
                units = 2;
            } else if (isLow(unit) && isHigh(p[1])) {
                // the pair stored in reverse order
                cp = 0x10000 + ((p[1] - 0xD800u) << 10) + (unit - 0xDC00);
                units = 2;
            }
            char bytes[4];
            int length = 0;
            textEncodeChar(bytes, &length, static_cast<int>(cp), K_TEXT_ENCODING_UTF8);
            int need = cp == '\n' ? 2 : length;
            if (pos >= capacity - 2 || pos + need > capacity - 1) {
                complete = false;
                break;
            }
            if (cp == '\n') {
                destination[pos++] = '\r';
                destination[pos++] = '\n';
            } else {
                std::memcpy(destination + pos, bytes, static_cast<size_t>(length));
                pos += length;
            }
            p += units;
        }
    }
    destination[pos] = 0;
    if (written)
        *written = pos + 1;
    return complete;
}

}  // namespace ksystem

int utf8ToUtf16(char16_t* destination, const char* source, int capacity) {
    int written = 0;
    ksystem::convertToUtf16(destination, source, capacity, &written);
    return written;
}

int utf16ToUtf8(char* destination, const char16_t* source, int capacity) {
    int written = 0;
    ksystem::convertToUtf8(destination, source, capacity, &written);
    return written;
}
