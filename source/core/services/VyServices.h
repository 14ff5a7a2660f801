// The engine's services as the layers below the engine reach them. The engine derives from this
// record and fills it as it makes each service, in the order of its start-up; the record is the
// installed one from the start of the engine's construction to the end of its destruction. The
// layers below the engine use the accessors at the end of this header, never the engine object
// (a content reaches the services of the engine that made it through its VyContentHost); while
// no engine exists each accessor answers null (or does nothing).
#pragma once

#include <cstdint>

#include "source/core/base/EArray.h"
#include "source/core/base/EProducer.h"
#include "source/core/base/EValue.h"
#include "source/core/services/VyFontTable.h"
#include "source/core/services/VyInputState.h"
#include "source/core/services/VyLocalization.h"
#include "source/core/services/VyTextDrawing.h"

class KWindow;
class TheoraVideoManager;
class VyAtlasList;
class VyConfiguration;
class VyGameServices;
class VyResourceManager;
class VySpriteBatch;
class VyTexture;

class VyServices {
public:
    // A host's receiver of engine messages.
    using MessageCallback = void (*)(const char* text, void* userData);

    // Becomes the installed record (the last one made is the one the accessors see).
    VyServices();
    ~VyServices();
    VyServices(const VyServices&) = delete;
    VyServices& operator=(const VyServices&) = delete;

    // --- The message path ---

    // Hands the message to the host callback when one is installed and the message level is
    // not negative, then writes it to the log. Messages are logged even without a callback,
    // so script errors are never lost.
    void reportMessage(const char* text);
    void setMessageCallback(MessageCallback callback, void* userData);
    bool hasMessageCallback() const { return m_messageCallback != nullptr; }
    std::int32_t messageLevel = 0;

    // Arrays scripts make that outlive the scene that made them ("string_split"), and the
    // value records of their entries.
    EProducer<EArray<EValue*>> arrayPool;
    EProducer<EValue> valuePool;

    // --- Services the engine makes and owns (the record only points to them) ---

    // The resource manager: every file-backed resource by name.
    VyResourceManager* resourceManager = nullptr;
    // game.cfg: language folders, font and picture settings are read from it.
    VyConfiguration* gameConfiguration = nullptr;
    // The video kit's manager.
    TheoraVideoManager* videoManager = nullptr;
    // The current language: 0 default, 1 en, 2 de, 3 fr, 4 ru, 5 jp, 6 cn.
    std::int32_t languageIndex = 0;
    // The atlas descriptions and the "data/textures.cfg" list; none: every picture name is a
    // plain texture.
    VyAtlasList* atlasList = nullptr;
    // "data/hover.cfg": which pictures get a hover highlight; none or empty: all of them.
    VyConfiguration* hoverList = nullptr;
    // The shared sprite batch; none: nothing is batched.
    VySpriteBatch* spriteBatch = nullptr;
    // The window drawn into; none: the game's window.
    KWindow* window = nullptr;
    // The game whose engine this is (none for an engine made without a game).
    VyGameServices* gameServices = nullptr;

    // --- Services of the record's own, filled by the engine's start-up ---

    // The localization table and the character sets.
    VyLocalization localization{*this};
    // The font table, by font id.
    VyFontTable fonts{*this};
    // Text drawing and the transform groups of element drawing, into the window above.
    VyTextDrawing textDrawing{*this};
    // The keys, buttons and wheel as the last poll saw them.
    VyInputState input;

    // The sprite batch's binding and drawing (nothing without a batch).
    void beginBatch(VyTexture* texture, int blendMode);
    void endBatch();

    // The picture resource of a name, not retained: an atlas texture when allowed and the atlas
    // list has the name, else the plain texture. Null without a resource manager or a name.
    VyTexture* getTexture(const char* name, bool atlasAllowed);

    // --- State the layers below read or set ---

    // Set while the engine shuts down: fades end at once.
    bool shuttingDown = false;
    // Set by "quit" (and an empty content list); with restartRequested by "restart". The game
    // acts on them at its next engine step.
    bool quitRequested = false;
    bool restartRequested = false;

private:
    MessageCallback m_messageCallback = nullptr;
    void* m_messageUserData = nullptr;
};

// --- The accessors of the layers below the engine ---

VyResourceManager* getResourceManager();
VyConfiguration* getGameConfiguration();
TheoraVideoManager* getVideoManager();
VyConfiguration* getHoverList();
// The atlas descriptions (none: every picture name is a plain texture).
VyAtlasList* getAtlasList();
VySpriteBatch* getSpriteBatch();
// Draws what the sprite batch collected (nothing without an engine or a batch).
void endSpriteBatch();
VyLocalization* getLocalization();
VyFontTable* getFontTable();
VyTextDrawing* getTextDrawing();
VyInputState* getInputState();
// The engine's picture lookup (VyServices::getTexture); null while no engine exists.
VyTexture* getPictureTexture(const char* name, bool atlasAllowed);
// The value and array pools of the scripts.
EProducer<EValue>* getValuePool();
EProducer<EArray<EValue*>>* getArrayPool();
// True while the engine shuts down.
bool isEngineShuttingDown();
// The engine's message path; without an engine the message goes to the log.
void reportEngineMessage(const char* text);
// The engine's language index, or 0 while there is no engine.
int getLanguageIndex();

// "quit": the game ends at its next engine step (the restart target emptied). "restart": the
// game makes a new engine at its next step, which starts at the scene named (empty: the
// content's own first scene). Nothing while no engine exists.
void requestEngineQuit();
void requestEngineRestart(const char* sceneName);
// The scene a new engine starts in after a restart (empty: the content's own first scene).
const char* getRestartTarget();
void setRestartTarget(const char* sceneName);
