/*
 * Converts text between UTF-8 and UTF-16, building a new string on each call and keeping no state
 * between calls. toUtf16 gathers bytes into a code point and writes it as one or two units. The
 * counted toUtf8 joins surrogate pairs and leaves the byte layout to appendUtf8; the other
 * overload only measures the text first. A null pointer gives an empty string.
 */
#include "compat/win32/Win32Unicode.h"

#include <cstdint>

namespace compat {

namespace {

// Does not check cp: callers pass at most 0x10FFFF, and a surrogate value gets the three-byte
// form.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::u16string toUtf16(const char* text) {
    std::u16string out;
    if (!text)
        return out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned char lead = *p;
        std::uint32_t cp;
        int more;
        if (lead < 0x80) {
            cp = lead;
            more = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F;
            more = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F;
            more = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07;
            more = 3;
        } else {
            out += u'\uFFFD';
            ++p;
            continue;
        }
        int taken = 1;
        bool valid = true;
        for (int i = 0; i < more; ++i) {
            unsigned char next = p[taken];
            // The terminating zero fails this test too, so a sequence cut short by the end of the
            // text is not read past it.
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (next & 0x3F);
            ++taken;
        }
        // The byte that broke a sequence is not consumed but read again as a lead: E2 41 gives
        // U+FFFD, then "A".
        p += taken;
        if (!valid || cp > 0x10FFFF) {
            out += u'\uFFFD';
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here, which splits into 0xD83D and 0xDE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string toUtf8(const char16_t* text, std::size_t length, LoneSurrogate lone) {
    std::string out;
    if (!text)
        return out;
    for (std::size_t i = 0; i < length; ++i) {
        std::uint32_t unit = text[i];
        // A high surrogate in the last position fails the length check and counts as lone.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            std::uint32_t cp = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            appendUtf8(out, cp);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF && lone == LoneSurrogate::Replace) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::string toUtf8(const char16_t* text, LoneSurrogate lone) {
    if (!text)
        return std::string();
    std::size_t length = 0;
    while (text[length])
        ++length;
    return toUtf8(text, length, lone);
}

}  // namespace compat
