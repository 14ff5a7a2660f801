// The engine object: the one context that exists while the game runs. Here: its message path,
// through which engine and script messages reach the host and the log, and its resource manager.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "source/core/EArray.h"
#include "source/core/EInternedString.h"
#include "source/core/EProducer.h"

class TheoraVideoManager;
class VyConfiguration;
class VyResourceManager;

class VyEngine {
public:
    // A host's receiver of engine messages.
    using MessageCallback = void (*)(const char* text, void* userData);

    // Becomes the process-wide engine until it is deleted.
    VyEngine();
    ~VyEngine();
    VyEngine(const VyEngine&) = delete;
    VyEngine& operator=(const VyEngine&) = delete;

    // Hands the message to the host callback when one is installed and the message level is
    // not negative, then writes it to the log. Messages are logged even without a callback,
    // so script errors are never lost.
    void reportMessage(const char* text);
    void setMessageCallback(MessageCallback callback, void* userData);

    std::int32_t messageLevel = 0;
    // The resource manager through which scripts take and drop their sounds (not owned here).
    VyResourceManager* resourceManager = nullptr;
    // game.cfg (not owned): language folders and font settings are read from it.
    VyConfiguration* gameConfiguration = nullptr;
    // The video kit's manager (owned; made by makeVideoManager).
    TheoraVideoManager* videoManager = nullptr;
    // Makes the video manager (one decode thread, one frame decoded ahead); its log lines go
    // to the log. Body in VyVideo.cpp.
    void makeVideoManager();
    // The current language: 0 default, 1 en, 2 de, 3 fr, 4 ru, 5 jp, 6 cn.
    std::int32_t languageIndex = 0;

    // --- Localization (bodies in VyLocalization.cpp) ---

    // One localized text: both texts interned.
    struct VyLocalizationEntry {
        EInternedString key = nullptr;
        EInternedString value = nullptr;
    };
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
    const EArray<VyLocalizationEntry*>& localizationEntries() const { return m_localizationEntries; }

private:
    MessageCallback m_messageCallback = nullptr;
    void* m_messageUserData = nullptr;

    EArray<const char*> m_characterSets;
    // The "Localization.cfg" the sets point into: retained through the manager, or owned
    // when there is no manager.
    VyConfiguration* m_characterSetFile = nullptr;
    std::unique_ptr<VyConfiguration> m_ownCharacterSetFile;
    void releaseCharacterSetFile();
    EArray<VyLocalizationEntry*> m_localizationEntries;
    std::unique_ptr<EProducer<VyLocalizationEntry>> m_localizationPool;
};

// The current engine, or null.
VyEngine* getEngine();
// The engine's message path; without an engine the message goes to the log.
void reportEngineMessage(const char* text);

// The engine's language index, or 0 while there is no engine.
int getLanguageIndex();
// Converts a UTF-8 text into an encoding (0 8-bit, 1 UTF-8: the text itself, 2 and 3 UTF-16,
// 4 byte-swapped UTF-16, 5 UTF-32; -1 the default encoding) in a 64 KB buffer that stays
// valid until the next conversion through the same buffer. A text too long for the buffer is
// cut at a character boundary. Null gives null. Localized texts, the scenes' counters and
// the elements' texts each have their own buffer.
const void* convertUtf8Text(const char* text, int encoding);
const void* convertUtf8TextForScene(const char* text, int encoding);
const void* convertUtf8TextForElement(const char* text, int encoding);
