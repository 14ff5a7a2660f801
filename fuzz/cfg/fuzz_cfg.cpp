// .cfg files and the text readers every data format shares: the configuration loaded from
// the input, its values looked up, and the same text walked by the token and brace readers.
#include <cstdint>
#include <string>

#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/core/base/VyBraceTokenizer.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextLineReader.h"
#include "source/core/base/VyTokenReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static bool started = [] {
        createFallbackArchive();
        setStateFolder(fuzzScratchFolder().c_str());
        return true;
    }();
    (void)started;
    std::string path = writeFuzzScratch("input.cfg", data, size);
    // A table per input, so that names from earlier inputs do not pile up.
    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    {
        VyConfiguration configuration(path.c_str());
        configuration.load();
        for (VyConfigurationValue* value : configuration.values()) {
            if (value->name)
                configuration.findValue(value->name);
            VyTokenReader reader(value->getText());
            float range[4];
            reader.nextRange(1.5f, range);
            reader.nextInt(0);
        }
        configuration.unload();
    }
    setStringTable(previous);

    std::string text(reinterpret_cast<const char*>(data), size);
    VyTextLineReader lines;
    lines.setText(text.c_str());
    while (lines.readLine()) {
        VyTokenReader tokens(lines.line());
        float pair[2];
        tokens.nextColorPair(pair);
        while (tokens.next()) {
        }
    }
    VyBraceTokenizer braces(text.c_str());
    for (int steps = 0; braces.next() && steps < 100000; steps++) {
    }
    return 0;
}
