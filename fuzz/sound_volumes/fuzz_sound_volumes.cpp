// Sound volume tables ("data/sounds/volumes.cfg") and the sound names that find their lines: the
// input is read as the volume table of a resource manager; then each of its keys, and each of
// its values' texts, is asked for as a sound name (with its markers: "@" looping, "!" voice,
// "&", ":N" variants, however many) and its effective volume worked out under option volumes and
// a fade the input's bytes give. A name makes at most its own sound and nine variants.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/core/base/EValue.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyGameOptions.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySound.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = [] {
        createFallbackArchive();
        return true;
    }();
    (void)started;
    const std::string path = writeFuzzScratch("volumes.cfg", data, size);
    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    {
        EValue options[OPTION_COUNT];
        setDefaultOptions(options);
        options[OPTION_SFX].setNumber(size > 0 ? float(data[0]) / 100.0f : 1.0f);
        options[OPTION_VOICE].setNumber(size > 1 ? float(std::int8_t(data[1])) / 50.0f : 1.0f);
        VyResourceSettings settings;
        settings.useGameWindow = false;
        settings.hasContent = true;
        settings.contentFadeLevel = size > 2 ? float(data[2]) / 128.0f : 1.0f;
        settings.options = options;
        VyResourceManager manager(settings);
        // The table read from the input, where the manager's own is read from the data folder.
        VyConfiguration* volumes = manager.getVolumeTable();
        volumes->unload();
        volumes->path = internString(path.c_str());
        volumes->load();
        const int count = volumes->values().count();
        for (int i = 0; i < count && i < 200; i++) {
            const VyConfigurationValue* value = volumes->values()[i];
            for (const char* name : {value->name ? static_cast<const char*>(value->name) : nullptr, value->getText()}) {
                if (!name || !*name)
                    continue;
                const std::string full = std::string("data/sounds/") + name;
                VySound* sound = manager.getSound(full.c_str(), false);
                if (sound->variants.count() > 9)
                    __builtin_trap();
                for (VySound* variant : sound->variants) {
                    if (variant->variants.count() > 0)
                        __builtin_trap();
                }
                sound->effectiveVolumePercent(manager.settings());
                sound->setVolume(0.5f, &manager);
            }
        }
    }
    clearLogBuffer();
    setStringTable(previous);
    return 0;
}
