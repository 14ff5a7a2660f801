// Strict UTF-8 <-> UTF-16 conversion used inside the Win32 stand-ins, where wide-character
// calls meet the UTF-8 names of the Linux file system. (The engine's own conversion with its
// line-feed rule is a different routine of the platform layer.)
#pragma once

#include <string>

namespace compat {

// Invalid UTF-8 becomes U+FFFD; code points above 0xFFFF become surrogate pairs.
std::u16string toUtf16(const char* text);
// Surrogate pairs are joined; a lone surrogate is written as its own three-byte value, so
// any UTF-16 name survives the round trip.
std::string toUtf8(const char16_t* text);
std::string toUtf8(const char16_t* text, std::size_t length);

}  // namespace compat
