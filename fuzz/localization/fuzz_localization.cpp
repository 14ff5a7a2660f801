// The localization table and the character sets. The input is "Localization.xml" (either
// form: a spreadsheet or LOCALIZATION records), then after a zero byte "Localization.cfg"
// (the character sets, "characters1=..."). Both are read by the engine from the text folder as
// the game reads them at start, and every text is then used as drawing uses it: looked up by
// its key and converted into each of the six encodings through each of the four buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "fuzz/FuzzEngine.h"
#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "platform/text/KTextEncoding.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyLocalization.h"

namespace {

// A converted text is read to its terminator, as drawing reads it (a missing one reads past the
// buffer, which the sanitizer reports).
void checkTerminated(const void* text, int encoding) {
    if (text) {
        volatile int length = textUnitLength(text, resolveTextEncoding(encoding));
        (void)length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = [] {
        std::filesystem::create_directories(fuzzScratchFolder() + "/data/texts");
        if (chdir(fuzzScratchFolder().c_str()) != 0)
            std::abort();
        createFallbackArchive();
        startFuzzDrawing();
        return true;
    }();
    (void)started;
    const void* zero = std::memchr(data, 0, size);
    const std::size_t tableSize = zero ? std::size_t(static_cast<const std::uint8_t*>(zero) - data) : size;
    writeFuzzScratch("data/texts/Localization.xml", data, tableSize);
    writeFuzzScratch("data/texts/Localization.cfg", zero ? data + tableSize + 1 : nullptr,
                     zero ? size - tableSize - 1 : 0);

    VyStringTable table;
    table.addBuiltInNames();
    VyStringTable* previous = setStringTable(&table);
    {
        FuzzEngine drawing;
        VyEngine& engine = drawing.engine;
        engine.loadLocalization();
        engine.loadCharacterSets();
        int looked = 0;
        for (const VyLocalizationEntry* entry : engine.localizationEntries()) {
            if (++looked > 200)
                break;
            for (int encoding = -1; encoding <= 5; encoding++) {
                checkTerminated(engine.getLocalizedText(entry->key, encoding), encoding);
                checkTerminated(convertUtf8TextForScene(entry->value, encoding), encoding);
                checkTerminated(convertUtf8TextForElement(entry->value, encoding), encoding);
                checkTerminated(convertUtf8TextForMeasuring(entry->value, encoding), encoding);
            }
        }
        engine.localization.releaseCharacterSetFile();
    }
    setStringTable(previous);
    clearLogBuffer();
    return 0;
}
