// The localization table, the language folders and the character sets, and the conversion of
// UTF-8 texts into the encodings the drawing code asks for.
#pragma once

#include <memory>
#include <string>

#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"
#include "source/core/base/EProducer.h"

class VyConfiguration;
class VyServices;

// One localized text: both texts interned.
struct VyLocalizationEntry {
    EInternedString key = nullptr;
    EInternedString value = nullptr;
};

class VyLocalization {
public:
    // Reads game.cfg, the resource manager and the language index of the services it belongs
    // to at each call.
    explicit VyLocalization(VyServices& services);
    ~VyLocalization();
    VyLocalization(const VyLocalization&) = delete;
    VyLocalization& operator=(const VyLocalization&) = delete;

    // The absolute path of a language's text folder ("localization.language.XX.path" of
    // game.cfg, else "data/texts"), or of a file in it.
    std::string languageTextPath(int language, const char* fileName) const;
    // Reads the current language's "Localization.cfg" keys "characters1", "characters2", ...
    // (the printable ASCII set when there are none) and hands them to the text layer.
    void loadCharacterSets();
    // Reads the localization table of the default language folder (or the data folder).
    void loadLocalization();
    // The text of the first entry of the key in the encoding, or null.
    const void* getLocalizedText(const char* key, int encoding);
    // The character sets, ending with a null item.
    const EArray<const char*>& characterSets() const { return m_characterSets; }
    const EArray<VyLocalizationEntry*>& entries() const { return m_entries; }
    // Drops the "Localization.cfg" the sets point into (the engine does so before its resource
    // manager goes).
    void releaseCharacterSetFile();

private:
    VyServices& m_services;
    EArray<const char*> m_characterSets;
    // The "Localization.cfg" the sets point into: retained through the manager, or owned
    // when there is no manager.
    VyConfiguration* m_characterSetFile = nullptr;
    std::unique_ptr<VyConfiguration> m_ownCharacterSetFile;
    EArray<VyLocalizationEntry*> m_entries;
    std::unique_ptr<EProducer<VyLocalizationEntry>> m_pool;
};

// Converts a UTF-8 text into an encoding (0 8-bit, 1 UTF-8: the text itself, 2 and 3 UTF-16,
// 4 byte-swapped UTF-16, 5 UTF-32; -1 the default encoding) in a 64 KB buffer that stays
// valid until the next conversion through the same buffer. A text too long for the buffer is
// cut at a character boundary. Null gives null. Localized texts, the scenes' counters and
// the elements' texts each have their own buffer.
const void* convertUtf8Text(const char* text, int encoding);
const void* convertUtf8TextForScene(const char* text, int encoding);
const void* convertUtf8TextForElement(const char* text, int encoding);
// The buffer of texts that are measured, not drawn ("text_width").
const void* convertUtf8TextForMeasuring(const char* text, int encoding);
// The language number of a two-letter code: en 1, de 2, fr 3, ru 4, jp 5, cn 6, else 0.
int languageNumberFromCode(const char* code);
