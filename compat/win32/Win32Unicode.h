// Strict UTF-8 <-> UTF-16 conversion used inside the Win32 stand-ins, where wide-character
// calls meet the UTF-8 names of the Linux file system. (The engine's own conversion with its
// line-feed rule is a different routine of the platform layer.)
#pragma once

#include <string>

namespace compat {

// Invalid UTF-8 becomes U+FFFD; code points above 0xFFFF become surrogate pairs.
std::u16string toUtf16(const char* text);
// What toUtf8 writes for a surrogate that is not part of a pair.
enum class LoneSurrogate {
    Keep,     // its own three-byte value, so that any UTF-16 name survives the round trip
    Replace,  // U+FFFD, so that the result is valid UTF-8 (texts shown by the desktop)
};

// Surrogate pairs are joined; a lone surrogate is written as the policy says. The one UTF-16 to
// UTF-8 conversion of the stand-ins.
std::string toUtf8(const char16_t* text, LoneSurrogate lone = LoneSurrogate::Keep);
std::string toUtf8(const char16_t* text, std::size_t length, LoneSurrogate lone = LoneSurrogate::Keep);

}  // namespace compat
