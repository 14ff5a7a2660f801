// Localization tables: the input up to its first zero byte as "data/texts/Localization.xml" (a
// spreadsheet or a LOCALIZATION document), the rest as "data/texts/Localization.cfg" (the
// character sets); both are loaded as the engine's start-up loads them, then every key of the
// table is looked up and its text converted into every encoding, and the character sets are
// used to collect the code points fonts are made of. The first of duplicate keys stands.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyLocalization.h"
#include "source/core/services/VyServices.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The language folder lies in the scratch folder, named by game.cfg's path setting; the
    // scratch folder is the state folder, so that its absolute paths are kept whole.
    static bool started = [] {
        std::filesystem::create_directories(fuzzScratchFolder() + "/data/texts");
        setStateFolder(fuzzScratchFolder().c_str());
        const std::string settings = "localization.language.default.path=" + fuzzScratchFolder() + "/data/texts\n";
        writeFuzzScratch("game.cfg", reinterpret_cast<const std::uint8_t*>(settings.data()), settings.size());
        createFallbackArchive();
        return true;
    }();
    (void)started;
    const std::uint8_t* zero = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t tableSize = zero ? std::size_t(zero - data) : size;
    writeFuzzScratch("data/texts/Localization.xml", data, tableSize);
    const std::size_t setsStart = zero ? tableSize + 1 : size;
    writeFuzzScratch("data/texts/Localization.cfg", data + setsStart, size - setsStart);

    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    {
        VyServices services;
        VyConfiguration settings((fuzzScratchFolder() + "/game.cfg").c_str());
        settings.load();
        services.gameConfiguration = &settings;
        VyLocalization& localization = services.localization;
        localization.loadCharacterSets();
        localization.loadLocalization();
        for (const VyLocalizationEntry* entry : localization.entries()) {
            const void* first = localization.getLocalizedText(entry->key, 0);
            if (!first)
                __builtin_trap();
            for (int encoding = 0; encoding <= 5; encoding++)
                localization.getLocalizedText(entry->key, encoding);
        }
        localization.getLocalizedText("no such key", 0);
    }
    clearLogBuffer();
    setStringTable(previous);
    return 0;
}
