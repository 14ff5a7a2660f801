#include "source/core/services/VyFontGenerator.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "source/core/services/VyAtlasSettings.h"
#include "source/core/base/VyBraceTokenizer.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyFileData.h"
#include "source/core/services/VyFont.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyServices.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"

namespace {

constexpr int DEFAULT_FONT_SIZE = 10;
constexpr std::size_t FONT_PATH_SIZE = 260;

const char* pageExtension(VyConfiguration* gameConfiguration) {
    switch (readAtlasSettings(gameConfiguration).atlasTextureFormat) {
    case ATLAS_FORMAT_DDS: return "dds";
    case ATLAS_FORMAT_PNG: return "png";
    default: return "tga";
    }
}

}  // namespace

int parseFontNumber(const char* text) {
    if (!text || !*text)
        return -1;
    for (const char* p = text; *p; p++)
        if (*p < '0' || *p > '9')
            return -1;
    return textToInt(text);
}

VyFontGenerator::VyFontGenerator() = default;

VyFontGenerator::~VyFontGenerator() = default;

bool VyFontGenerator::parseFontsCfg(const char* folder) {
    char path[FONT_PATH_SIZE];
    std::snprintf(path, sizeof(path), "%s/fonts.cfg", folder ? folder : "");
    VyFileData file;
    if (!file.load(path))
        return false;
    parseFontsText(reinterpret_cast<const char*>(file.data));
    file.release();
    return true;
}

void VyFontGenerator::parseFontsText(const char* text) {
    std::vector<MapedFont> aliases;
    int nextId = 1;
    VyBraceTokenizer tokens(text ? text : "");
    while (tokens.next()) {
        const char* token = tokens.token();
        if (!token || !*token || token[0] == ';')
            continue;
        std::string word = token;
        std::int16_t lineSpacing = 0;
        std::size_t slash = word.find('/');
        if (slash != std::string::npos) {
            lineSpacing = static_cast<std::int16_t>(textToInt(word.c_str() + slash + 1));
            word.resize(slash);
        }
        if (word[0] == '=') {
            int target = parseFontNumber(word.c_str() + 1);
            if (target == -1)
                continue;
            aliases.push_back({static_cast<std::int16_t>(nextId), static_cast<std::int16_t>(target), lineSpacing});
            nextId++;
            continue;
        }
        auto entry = std::make_unique<FontData>();
        std::size_t equals = word.find('=');
        if (equals != std::string::npos) {
            int size = parseFontNumber(word.c_str() + equals + 1);
            word.resize(equals);
            entry->size = static_cast<std::int16_t>(size == -1 ? DEFAULT_FONT_SIZE : size);
        } else {
            entry->size = DEFAULT_FONT_SIZE;
        }
        entry->faceName = internString(word.c_str());
        entry->lineSpacing = lineSpacing;
        entry->id = static_cast<std::int16_t>(nextId);
        entry->sourceId = -1;
        m_entries.push_back(std::move(entry));
        nextId++;
    }

    // Each alias copies only the entries present when it starts: with ids wrapping around at 16
    // bits an alias's own id can equal its target, and its copies would otherwise match it
    // again without end.
    for (const MapedFont& alias : aliases) {
        const std::size_t present = m_entries.size();
        for (std::size_t i = 0; i < present; i++) {
            const FontData* source = m_entries[i].get();
            if (source->id != alias.targetId)
                continue;
            auto copy = std::make_unique<FontData>();
            copy->faceName = source->faceName;
            copy->size = source->size;
            copy->id = alias.newId;
            // The copy uses the files of what it copies, so an alias of an alias still finds
            // the files of the font it ends at.
            copy->sourceId = source->sourceId == -1 ? source->id : source->sourceId;
            copy->lineSpacing = alias.lineSpacing != 0 ? alias.lineSpacing : source->lineSpacing;
            m_entries.push_back(std::move(copy));
        }
    }
}

bool VyFontGenerator::build(VyServices& services, const char* folder) {
    std::uint8_t atlasFlag = 1;
    if (services.gameConfiguration) {
        if (VyConfigurationValue* value = services.gameConfiguration->findValue("font.use_atlas"))
            atlasFlag = static_cast<std::uint8_t>(value->intValue);
    }
    m_entries.clear();
    if (!parseFontsCfg(folder))
        return false;
    VyResourceManager* manager = services.resourceManager;
    if (!manager)
        return true;
    const char* extension = pageExtension(services.gameConfiguration);
    EArray<VyFont*>& table = services.fonts.table();
    for (const std::unique_ptr<FontData>& entry : m_entries) {
        // Ids that wrapped to 0 or below have no slot in the table.
        if (entry->id <= 0)
            continue;
        const int fileId = entry->sourceId == -1 ? entry->id : entry->sourceId;
        char description[FONT_PATH_SIZE];
        char pageTemplate[FONT_PATH_SIZE];
        std::snprintf(description, sizeof(description), "%s/font_%d.ktext", folder, fileId);
        std::snprintf(pageTemplate, sizeof(pageTemplate), "%s/font_%d_0.%s", folder, fileId, extension);
        VyFont* font = manager->getFont(description);
        font->size = entry->size;
        font->faceName = internString(entry->faceName);
        font->atlasFlag = atlasFlag;
        font->pageTemplate = internString(pageTemplate);
        font->lineSpacing = entry->lineSpacing;
        if (entry->id >= table.count())
            table.growForIndex(entry->id);
        table[entry->id] = font;
    }
    return true;
}
