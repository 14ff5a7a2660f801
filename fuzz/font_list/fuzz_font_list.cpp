// Font lists ("fonts.cfg"): the words read into font entries and the aliases resolved; then the
// list is used as the engine's start-up uses it: written to a language folder, read from there
// and built into the font table of a resource manager, every font of the table retained (its
// ".ktext" loads, or fails as a missing file does), asked for its face and released. Every
// font in the table uses the files of a font the list names.
#include <cstdint>
#include <string>

#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyFont.h"
#include "source/core/services/VyFontGenerator.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyServices.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static bool started = [] {
        createFallbackArchive();
        return true;
    }();
    (void)started;
    std::string text(reinterpret_cast<const char*>(data), size);
    // A table per input, so that names from earlier inputs do not pile up.
    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    {
        VyFontGenerator generator;
        generator.parseFontsText(text.c_str());
        for (const auto& entry : generator.entries()) {
            // A copy names the entry whose files it uses, which is one of the list's own.
            if (entry->sourceId != -1) {
                bool found = false;
                for (const auto& other : generator.entries())
                    found = found || (other->id == entry->sourceId && other->sourceId == -1);
                if (!found)
                    __builtin_trap();
            }
        }
    }
    {
        writeFuzzScratch("fonts.cfg", data, size);
        VyServices services;
        VyResourceManager manager;
        services.resourceManager = &manager;
        VyFontGenerator generator;
        generator.build(services, fuzzScratchFolder().c_str());
        EArray<VyFont*>& fonts = services.fonts.table();
        const std::string prefix = fuzzScratchFolder() + "/font_";
        for (int id = 0; id < fonts.count(); id++) {
            if (!fonts[id])
                continue;
            if (std::string(fonts[id]->path).compare(0, prefix.size(), prefix) != 0)
                __builtin_trap();
            services.fonts.retainFont(id, true);
            services.fonts.getTextFace(id);
            services.fonts.retainFont(id, false);
        }
    }
    clearLogBuffer();
    setStringTable(previous);
    return 0;
}
