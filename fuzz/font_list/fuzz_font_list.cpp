// Font lists ("fonts.cfg"): the words read into font entries and the aliases resolved.
#include <cstdint>
#include <string>

#include "source/core/services/VyFontGenerator.h"
#include "source/core/base/VyStringTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // A table per input, so that names from earlier inputs do not pile up.
    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    {
        VyFontGenerator generator;
        generator.parseFontsText(text.c_str());
    }
    setStringTable(previous);
    return 0;
}
