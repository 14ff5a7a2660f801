// UTF-8 <-> UTF-16 for the wide-character system calls. Characters are read as the engine's
// text routines read them (no validation beyond what decoding needs), and a line feed is
// written as carriage return plus line feed.
#include "platform/system/KSystem.h"
#include "platform/system/KSystemInternal.h"

#include <cstdint>

namespace {

// One UTF-8 character; a sequence cut by the terminator reads as 0 (end of text). A byte
// that starts no sequence reads as its own value.
std::uint32_t decodeUtf8(const unsigned char*& p) {
    unsigned char lead = *p;
    int more;
    std::uint32_t cp;
    if (lead < 0x80) {
        ++p;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        more = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        more = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        more = 3;
        cp = lead & 0x07;
    } else {
        ++p;
        return lead;
    }
    for (int i = 1; i <= more; ++i) {
        if (p[i] == 0)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += more + 1;
    return cp;
}

int utf8Length(std::uint32_t cp) {
    if (cp < 0x80)
        return 1;
    if (cp < 0x800)
        return 2;
    if (cp < 0x10000)
        return 3;
    if (cp <= 0x10FFFF)
        return 4;
    return 1;  // "?"
}

void encodeUtf8(char* out, std::uint32_t cp) {
    auto* o = reinterpret_cast<unsigned char*>(out);
    if (cp < 0x80) {
        o[0] = static_cast<unsigned char>(cp);
    } else if (cp < 0x800) {
        o[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        o[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        o[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        o[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0x10FFFF) {
        o[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        o[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else {
        o[0] = '?';
    }
}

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
        const auto* p = reinterpret_cast<const unsigned char*>(source);
        while (*p) {
            const unsigned char* before = p;
            std::uint32_t cp = decodeUtf8(p);
            if (cp == 0)
                break;  // a sequence cut by the end of the text
            int need = (cp == '\n' || (cp >= 0x10000 && cp <= 0x10FFFF)) ? 2 : 1;
            if (pos >= capacity - 2 || pos + need > capacity - 1) {
                p = before;
                complete = false;
                break;
            }
            if (cp == '\n') {
                destination[pos++] = u'\r';
                destination[pos++] = u'\n';
            } else if (cp >= 0x10000 && cp <= 0x10FFFF) {
                destination[pos++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                destination[pos++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            } else if (cp > 0x10FFFF) {
                destination[pos++] = u'?';
            } else {
                destination[pos++] = static_cast<char16_t>(cp);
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
            int need = cp == '\n' ? 2 : utf8Length(cp);
            if (pos >= capacity - 2 || pos + need > capacity - 1) {
                complete = false;
                break;
            }
            if (cp == '\n') {
                destination[pos++] = '\r';
                destination[pos++] = '\n';
            } else {
                encodeUtf8(destination + pos, cp);
                pos += need;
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
