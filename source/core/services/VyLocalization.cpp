#include "source/core/services/VyLocalization.h"

#include <cstdio>
#include <cstring>

#include <pugixml.hpp>

#include "platform/system/KSystem.h"
#include "platform/text/KTextEncoding.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyFileData.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyServices.h"

namespace {

constexpr int CONVERSION_BUFFER_SIZE = 64 * 1024;
constexpr int MAX_CONVERTED_CODE_POINTS = 1000000;
constexpr int LOCALIZATION_GROW_STEP = 100;

// 32-bit units, so that every encoding's units are aligned.
std::uint32_t localizedTextBuffer[CONVERSION_BUFFER_SIZE / 4];
std::uint32_t sceneTextBuffer[CONVERSION_BUFFER_SIZE / 4];
std::uint32_t elementTextBuffer[CONVERSION_BUFFER_SIZE / 4];
std::uint32_t measuredTextBuffer[CONVERSION_BUFFER_SIZE / 4];

// The printable ASCII characters, blank to tilde.
struct PrintableAscii {
    char text[96] = {};
    constexpr PrintableAscii() {
        for (int c = 0x20; c <= 0x7E; c++)
            text[c - 0x20] = static_cast<char>(c);
    }
};
constexpr PrintableAscii printableAscii;

const void* convertInto(std::uint32_t* buffer, const char* text, int encoding) {
    if (!text)
        return nullptr;
    encoding = resolveTextEncoding(encoding);
    if (encoding == K_TEXT_ENCODING_UTF8)
        return text;
    if (encoding < 0 || encoding > K_TEXT_ENCODING_UTF32)
        return buffer;
    const int unitSize = textUnitSize(encoding);
    // The units that fit with the terminator after them.
    const int capacity = CONVERSION_BUFFER_SIZE / unitSize - 1;
    int readPosition = 0;
    int writePosition = 0;
    for (int n = 0; n < MAX_CONVERTED_CODE_POINTS; n++) {
        int codePoint = textDecodeChar(K_TEXT_ENCODING_UTF8, text, &readPosition, true);
        if (codePoint == 0)
            break;
        // Encode aside first: a character that does not fit whole ends the text before it.
        std::uint32_t scratch[2] = {};
        int units = 0;
        textEncodeChar(scratch, &units, codePoint, encoding);
        if (writePosition + units > capacity)
            break;
        std::memcpy(reinterpret_cast<unsigned char*>(buffer) + writePosition * unitSize, scratch,
                    static_cast<size_t>(units * unitSize));
        writePosition += units;
    }
    std::memset(reinterpret_cast<unsigned char*>(buffer) + writePosition * unitSize, 0, static_cast<size_t>(unitSize));
    return buffer;
}

const char* languagePathKey(int language) {
    switch (language) {
    case 1: return "localization.language.en.path";
    case 2: return "localization.language.de.path";
    case 3: return "localization.language.fr.path";
    case 4: return "localization.language.ru.path";
    case 5: return "localization.language.jp.path";
    case 6: return "localization.language.cn.path";
    default: return "localization.language.default.path";
    }
}

bool startsWithComment(const char* key) {
    return key[0] == ';';
}

}  // namespace

const void* convertUtf8Text(const char* text, int encoding) {
    return convertInto(localizedTextBuffer, text, encoding);
}

const void* convertUtf8TextForScene(const char* text, int encoding) {
    return convertInto(sceneTextBuffer, text, encoding);
}

const void* convertUtf8TextForElement(const char* text, int encoding) {
    return convertInto(elementTextBuffer, text, encoding);
}

const void* convertUtf8TextForMeasuring(const char* text, int encoding) {
    return convertInto(measuredTextBuffer, text, encoding);
}

int languageNumberFromCode(const char* code) {
    static const char* const codes[] = {"en", "de", "fr", "ru", "jp", "cn"};
    if (!code)
        return 0;
    for (int i = 0; i < 6; i++)
        if (std::strcmp(code, codes[i]) == 0)
            return i + 1;
    return 0;
}

VyLocalization::VyLocalization(VyServices& services) : m_services(services) {}

VyLocalization::~VyLocalization() = default;

std::string VyLocalization::languageTextPath(int language, const char* fileName) const {
    const char* folder = "data/texts";
    if (const VyConfiguration* gameConfiguration = m_services.gameConfiguration) {
        if (VyConfigurationValue* value = gameConfiguration->findValue(languagePathKey(language)))
            folder = value->getText();
    }
    char path[260];
    if (fileName)
        std::snprintf(path, sizeof(path), "%s/%s", folder, fileName);
    else
        std::snprintf(path, sizeof(path), "%s", folder);
    char absolute[260];
    return makeDataPath(path, absolute);
}

void VyLocalization::releaseCharacterSetFile() {
    if (m_characterSetFile && !m_ownCharacterSetFile && m_services.resourceManager)
        m_services.resourceManager->release(m_characterSetFile);
    m_characterSetFile = nullptr;
    m_ownCharacterSetFile.reset();
}

void VyLocalization::loadCharacterSets() {
    m_characterSets.removeAll();
    releaseCharacterSetFile();
    std::string path = languageTextPath(m_services.languageIndex, "Localization.cfg");
    if (VyResourceManager* resourceManager = m_services.resourceManager) {
        m_characterSetFile = resourceManager->getConfiguration(path.c_str());
        resourceManager->retain(m_characterSetFile);
    } else {
        m_ownCharacterSetFile = std::make_unique<VyConfiguration>(path.c_str());
        m_ownCharacterSetFile->load();
        m_characterSetFile = m_ownCharacterSetFile.get();
    }
    if (m_characterSetFile) {
        for (int n = 1;; n++) {
            char key[30];
            std::snprintf(key, sizeof(key), "characters%d", n);
            VyConfigurationValue* value = m_characterSetFile->findValue(key);
            if (!value)
                break;
            const char* text = value->getText();
            m_characterSets.append(text);
            logMessage("Number of characters #%d: %d", n, textCharCount(text, K_TEXT_ENCODING_UTF8));
        }
    }
    if (m_characterSets.isEmpty())
        m_characterSets.append(printableAscii.text);
    m_characterSets.append(nullptr);
    collectTextCodePoints(m_characterSets.count(), m_characterSets.data());
}

void VyLocalization::loadLocalization() {
    m_entries.removeAll();
    m_entries.setGrowStep(LOCALIZATION_GROW_STEP);
    m_pool = std::make_unique<EProducer<VyLocalizationEntry>>();

    // The table always comes from the default language's folder, then the data folder.
    const std::string candidates[] = {
        languageTextPath(0, "Localization.xml"),
        "Localization.xml",
        languageTextPath(0, "Localization.loc"),
        "Localization.loc",
    };
    VyFileData file;
    bool read = false;
    for (const std::string& candidate : candidates) {
        if (file.load(candidate.c_str())) {
            read = true;
            break;
        }
    }
    if (!read)
        return;
    pugi::xml_document document;
    pugi::xml_parse_result parsed = document.load_buffer(file.data, static_cast<size_t>(file.size));
    file.release();
    if (!parsed)
        return;

    auto addEntry = [this](const char* key, const char* value) {
        VyLocalizationEntry* entry = m_pool->produce();
        entry->key = internString(key);
        entry->value = internString(value);
        m_entries.append(entry);
    };

    pugi::xml_node table = document.child("Workbook").child("Worksheet").child("Table");
    if (table) {
        // A spreadsheet: each row's first cell is the key, the next cell the text.
        for (pugi::xml_node row = table.child("Row"); row; row = row.next_sibling()) {
            pugi::xml_node keyCell = row.child("Cell");
            const char* key = keyCell.child("Data").text().get();
            if (startsWithComment(key))
                continue;
            pugi::xml_node valueCell = keyCell.next_sibling("Cell");
            addEntry(key, valueCell.child("Data").text().get());
        }
        return;
    }
    pugi::xml_node root = document.child("LOCALIZATION");
    for (pugi::xml_node record = root.child("TEXT"); record; record = record.next_sibling()) {
        pugi::xml_node keyNode = record.child("TEXT_KEY");
        if (!keyNode)
            continue;
        const char* key = keyNode.text().get();
        if (startsWithComment(key))
            continue;
        addEntry(key, record.child("TEXT_VALUE").text().get());
    }
}

const void* VyLocalization::getLocalizedText(const char* key, int encoding) {
    if (!key)
        return nullptr;
    EInternedString interned = findInternedString(key);
    if (!interned)
        return nullptr;
    // Duplicate keys are all kept; the first one stands.
    for (VyLocalizationEntry* entry : m_entries) {
        if (entry->key == interned)
            return convertUtf8Text(entry->value, encoding);
    }
    return nullptr;
}
