// The clipboard's text comes from other programs: any bytes must become 8-bit text with no
// more characters than bytes, plain ASCII unchanged, and the 8-bit text's own UTF-8 form
// must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "compat/win32/Win32Input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    const std::string latin = compat::win32::utf8ToLatin1(text.c_str());
    if (latin.size() > text.size())
        std::abort();
    if (latin.find('\0') != std::string::npos)
        std::abort();
    // Plain ASCII passes unchanged.
    bool ascii = true;
    for (unsigned char c : text)
        ascii = ascii && c < 0x80;
    if (ascii && latin != text)
        std::abort();
    // Its own UTF-8 form reads back as the same 8-bit text.
    std::string utf8;
    for (unsigned char c : latin) {
        if (c < 0x80) {
            utf8 += char(c);
        } else {
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    if (compat::win32::utf8ToLatin1(utf8.c_str()) != latin)
        std::abort();
    return 0;
}
