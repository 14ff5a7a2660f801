// Text conversion and path building with any bytes and any destination capacity: nothing
// may be written past the capacity and every result ends with a terminator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compat/win32/Win32Unicode.h"
#include "platform/system/KSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = false;
    if (!started) {
        initSystemServices();
        setStateFolder("/tmp/state");
        started = true;
    }
    if (size < 1)
        return 0;
    int capacity = data[0] % 64;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string first = text.substr(0, text.find('\0'));

    // Exactly `capacity` units, so that the sanitizer sees any write past them.
    std::vector<char16_t> wide(static_cast<std::size_t>(capacity));
    int units = utf8ToUtf16(capacity ? wide.data() : nullptr, first.c_str(), capacity);
    if (capacity > 0 && (units < 1 || units > capacity || wide[static_cast<std::size_t>(units - 1)] != 0))
        std::abort();

    std::u16string source;
    for (std::size_t i = 1; i + 1 < size; i += 2)
        source += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    source = source.substr(0, source.find(u'\0'));
    std::vector<char> narrow(static_cast<std::size_t>(capacity));
    int bytes = utf16ToUtf8(capacity ? narrow.data() : nullptr, source.c_str(), capacity);
    if (capacity > 0 && (bytes < 1 || bytes > capacity || narrow[static_cast<std::size_t>(bytes - 1)] != 0))
        std::abort();

    char path[260];
    makeDataPath(first.c_str(), path);
    if (std::strlen(path) > 259)
        std::abort();
    std::string second = text.find('\0') == std::string::npos ? "" : text.substr(text.find('\0') + 1);
    if (std::strlen(combineRelativePath(first.c_str(), second.c_str())) > 259)
        std::abort();

    std::string roundTrip = compat::toUtf8(compat::toUtf16(first.c_str()).c_str());
    (void)roundTrip;
    return 0;
}
