#include "source/core/services/VyAtlasSettings.h"

#include <cstring>

#include "source/core/services/VyConfiguration.h"

VyAtlasSettings readAtlasSettings(VyConfiguration* gameConfiguration) {
    VyAtlasSettings settings;
    if (!gameConfiguration)
        return settings;
    VyConfigurationValue* atlas = gameConfiguration->findValue("textures.atlas");
    settings.atlasUse = (atlas ? atlas->intValue : 1) == 1;

    VyConfigurationValue* format = gameConfiguration->findValue("textures.atlas_format");
    if (!format)
        return settings;
    // The stored text is the configuration's own (inline, or its copy in the string buffer).
    char* text = const_cast<char*>(format->getText());
    for (char* c = text; *c; ++c)
        if (*c >= 'A' && *c <= 'Z')
            *c = char(*c - 'A' + 'a');
    static const struct {
        const char* name;
        int code;
    } names[] = {{"dds", ATLAS_FORMAT_DDS},
                 {"png", ATLAS_FORMAT_PNG},
                 {"pvrt", ATLAS_FORMAT_PVRT},
                 {"pkm", ATLAS_FORMAT_PKM},
                 {"tga", ATLAS_FORMAT_TGA}};
    for (const auto& entry : names)
        if (std::strcmp(text, entry.name) == 0) {
            settings.atlasTextureFormat = entry.code;
            break;
        }
    return settings;
}
