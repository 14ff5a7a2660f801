// The two texts the game reads before its window exists: "game.xml" and the options file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "source/core/services/VyGameInfo.h"
#include "source/core/services/VyGameOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The messages of a broken description go to the standard output; keep the run quiet.
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;

    VyGameInfo info;
    info.setStartValues();
    info.readXml(data, size);

    std::string text(reinterpret_cast<const char*>(data), size);
    EValue options[OPTION_COUNT];
    setDefaultOptions(options);
    readOptionsText(text.c_str(), options);
    formatOptionsText(options);
    return 0;
}
