// The player's options file: the input is its text, read over the defaults as a start reads it;
// the options are then written as the game writes the file, read over fresh defaults and written
// again: the two files must be the same, and every volume must lie in 0..1 and every switch be
// 0 or 1, whatever the text held.
#include <cmath>
#include <cstdint>
#include <string>

#include "source/core/services/VyGameOptions.h"

namespace {

std::string reread(const std::string& text) {
    EValue options[OPTION_COUNT];
    setDefaultOptions(options);
    readOptionsText(text.c_str(), options);
    for (int i = 0; i < OPTION_COUNT; i++) {
        const EValue& value = options[i];
        if (value.type != vtNumber || !std::isfinite(value.payload.number) || value.payload.number < 0.0f ||
            value.payload.number > 1.0f)
            __builtin_trap();
    }
    return formatOptionsText(options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    // The file's text as it is read: up to its first zero byte.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string written = reread(text.c_str());
    if (reread(written) != written)
        __builtin_trap();
    return 0;
}
