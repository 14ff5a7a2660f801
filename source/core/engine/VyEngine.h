// The engine object: the one context that exists while the game runs. It makes and owns the
// services the layers below reach through VyServices, loads and switches the contents, and runs
// each frame's update.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"
#include "source/core/base/ENamedArray.h"
#include "source/core/services/VyDisplayOptions.h"
#include "source/game/VyContentHost.h"

class KSysThread;
class KTextFace;
class VyAtlasList;
class VyConfiguration;
class VyFont;
class VyContent;
class VyGame;
class VyResourceManager;
class VySpriteBatch;

// The engine's services (VyServices) are its base, the record the layers below reach them
// through; the contents it makes see it as their host (VyContentHost).
class VyEngine : public VyContentHost {
public:
    // What the player is told, once, when the state folder cannot be written, followed by the
    // folder (the home folder written as "~").
    static constexpr const char* UNSAVED_PROGRESS_MESSAGE = "Progress cannot be saved in ";
    // Becomes the process-wide engine until it is deleted.
    VyEngine();
    ~VyEngine() override;
    VyEngine(const VyEngine&) = delete;
    VyEngine& operator=(const VyEngine&) = delete;

    // Makes the video manager (owned; one decode thread, one frame decoded ahead) when there is
    // none yet.
    void makeVideoManager();

    // --- Localization (the localization service's) ---

    using VyLocalizationEntry = ::VyLocalizationEntry;
    std::string languageTextPath(int language, const char* fileName) const {
        return localization.languageTextPath(language, fileName);
    }
    void loadCharacterSets() { localization.loadCharacterSets(); }
    void loadLocalization() { localization.loadLocalization(); }
    const void* getLocalizedText(const char* key, int encoding) { return localization.getLocalizedText(key, encoding); }
    const EArray<const char*>& characterSets() const { return localization.characterSets(); }
    const EArray<VyLocalizationEntry*>& localizationEntries() const { return localization.entries(); }

    // --- Fonts (the font table's) ---

    void buildFonts() { fonts.buildFonts(); }
    KTextFace* getTextFace(int fontId) { return fonts.getTextFace(fontId); }
    void retainFont(int fontId, bool take) { fonts.retainFont(fontId, take); }
    EArray<VyFont*>& fontTable() { return fonts.table(); }

    // --- Text drawing and transform groups (the text drawing service's) ---

    void beginTextScale() { textDrawing.beginTextScale(); }
    void endTextScale() { textDrawing.endTextScale(); }
    void drawString(KTextFace* face, const void* text, float x, float y, float r, float g, float b, float a) {
        textDrawing.drawString(face, text, x, y, r, g, b, a);
    }
    void drawOutlinedString(KTextFace* face, const void* text, int alignment, float x, float y, float outlineR,
                            float outlineG, float outlineB, float outlineA, float r, float g, float b, float a) {
        textDrawing.drawOutlinedString(face, text, alignment, x, y, outlineR, outlineG, outlineB, outlineA, r, g, b, a);
    }
    void drawOutlinedTextBlock(KTextFace* face, const void* text, int reveal, float x1, float x2, float y,
                               float outlineR, float outlineG, float outlineB, float outlineA, float r, float g,
                               float b, float a, float spacing, int thickness, bool alignRight, const void* tailText) {
        textDrawing.drawOutlinedTextBlock(face, text, reveal, x1, x2, y, outlineR, outlineG, outlineB, outlineA, r, g,
                                          b, a, spacing, thickness, alignRight, tailText);
    }
    void drawOutlinedTextBlockCentered(KTextFace* face, const void* text, int reveal, float x1, float x2, float centreY,
                                       float outlineR, float outlineG, float outlineB, float outlineA, float r, float g,
                                       float b, float a, float spacing, int thickness, const void* tailText) {
        textDrawing.drawOutlinedTextBlockCentered(face, text, reveal, x1, x2, centreY, outlineR, outlineG, outlineB,
                                                  outlineA, r, g, b, a, spacing, thickness, tailText);
    }
    void drawStringAlongQuad(KTextFace* face, const void* text, const float corners[8], float spacing, bool vertical,
                             bool centred, bool wrapped) {
        textDrawing.drawStringAlongQuad(face, text, corners, spacing, vertical, centred, wrapped);
    }
    void drawStringClipped(KTextFace* face, const void* text, float x1, float y1, float x2, float y2, float offsetX,
                           float offsetY, float spacing, int cursorIndex, VyTextCursorCallback callback,
                           void* callbackData) {
        textDrawing.drawStringClipped(face, text, x1, y1, x2, y2, offsetX, offsetY, spacing, cursorIndex, callback,
                                      callbackData);
    }
    void pushRotation(float degrees) { textDrawing.pushRotation(degrees); }
    void pushTranslation(float x, float y) { textDrawing.pushTranslation(x, y); }
    void pushScale(float sx, float sy) { textDrawing.pushScale(sx, sy); }
    void popTransforms() { textDrawing.popTransforms(); }
    const std::vector<int>& transformCounts() const { return textDrawing.transformCounts(); }

    // --- Start-up (bodies in VyEngineStartup.cpp) ---

    // The game's engine: makes and owns its resource manager and reads game.cfg (language,
    // text layout, hidden-object colours) and links.cfg. Becomes the process-wide engine.
    explicit VyEngine(VyGame* game);
    // The rest of the start-up, on the main thread right after construction: the video
    // manager, built-in names, script commands, character sets, atlas settings, fonts,
    // localization, the sprite batch, the configuration lists, the content list and the atlas
    // maps; then the content "main" is made, started and given a single first tick. An empty
    // content list (or one without "main") is reported in a message box and asks the game to
    // quit.
    void init();
    // Once per frame while ready: what the last load left for the main thread, the hand-over
    // of a loaded content, the loading percentage shown to the active scene, and, while
    // running, the frame's input polled and the content's logic ticks run under the update
    // lock.
    void update();
    // Opens links.cfg "survey_link" with the system's link handler: only an http or https
    // link, and nothing (a log line) when the key is missing.
    void openSurveyLink() override;
    // True when the content list or the generated-content list has the name; otherwise the
    // error goes to reportMessage.
    bool contentExists(const char* name) override;
    const EContentInfo* findContentInfo(EInternedString name) const override { return contentList.find(name); }
    void listContentNames(std::vector<EInternedString>* names) const override;
    // Loads the current profile's game state into the content being started: a save that
    // fails to read is put aside and the content started again from its files to read the
    // backup that took its place ("corrupted_profile" when none is left); "profile_loaded" is
    // fired in the running content's active scene when one loads.
    void loadProfile() override;

    VyGame* game = nullptr;
    // One record per line of "data/content.cfg", and the contents scripts made at run time.
    ENamedArray<EContentInfo*> contentList{10};
    ENamedArray<EContentInfo*> generatedContentList{10};
    // Made, initialised and updated; running is cleared while the game is paused.
    bool ready = false;
    bool running = false;
    // The content could not be started (nothing to load): the quit that follows ends a failed
    // start.
    bool startFailed = false;
    // links.cfg (retained through the manager; none without a manager).
    VyConfiguration* linksConfiguration = nullptr;
    // Red, green and blue of the "normal", "complex", "hidden" and "subzone" hidden-object
    // colours, each game.cfg "ho.color.<kind>_<r|g|b>" / 255 (1 when absent).
    float hiddenObjectColors[12] = {};

    // --- Content loading and switching (bodies in VyEngineContents.cpp) ---

    // Starts building the named content on the loader thread (after starting the running
    // content's fade-out when game.cfg "scenes.transition.on_content_change" is 1). One load at
    // a time: false, with a message, while a load runs or a loaded content waits.
    bool startContentLoader(const char* name) override;
    // Builds the named content and places it in the next slot: the loader thread's body, also
    // callable on the main thread. The running content itself is not built again and a pushed
    // content of that name is taken back instead of being built. What concerns the running
    // content (its "content_loaded" signal, the pushed slot) is left for the main thread's
    // next update. 0 when something was placed or marked, -1 otherwise.
    int loadContent(const char* name) override;
    // Keeps the running content as the pushed one and starts loading the named one; nothing
    // for an unknown name or while a load runs.
    void pushContent(const char* name) override;
    // Starts loading the pushed content back (nothing without one).
    void popContent() override;
    bool hasPushedContent() const override { return pushedContent != nullptr; }
    EContentInfo* findGeneratedContentInfo(EInternedString name) override { return generatedContentList.find(name); }
    EContentInfo* addGeneratedContentInfo(EInternedString name) override;
    const char* findLink(const char* key) override;
    // The loaded content waiting for the running one's scene change to fade out, or none.
    VyContent* nextContent() override;
    // True while a content is being built.
    bool isLoading() const { return m_loading.load(); }
    float loadingPercentage() const { return m_loadingPercentage.load(); }
    // Called by the content being built as it progresses (any thread).
    void addLoadingPercentage(float amount) override;
    // True while the loader thread runs or a loaded content (or its results) still waits.
    bool isContentLoadPending();
    // Waits for the loader thread to end and deletes its holder (the engine does so before it
    // goes, and a content's scene switch before it swaps scenes).
    void waitForContentLoader() override;
    // True while the holder of a started loader thread is kept (until waitForContentLoader).
    bool hasContentLoaderThread() const { return m_loaderThread != nullptr; }

    // The content kept to return to (not deleted at a hand-over while it is the current one).
    VyContent* pushedContent = nullptr;
    // Set when the engine is being deleted.
    bool closing = false;

    // --- Input state (the input state service's; bodies in VyEngineInput.cpp) ---

    // The content being run (owned when the engine made it); none before the first content
    // starts.
    VyContent* currentContent = nullptr;

    // Samples the input state once per frame (the click scene from the running content's
    // active scene).
    void pollInput();
    void rollInputOver() { input.rollOver(); }
    // Everything released (made with the sprite batch at start-up).
    void clearInputState() { input.clear(); }

    // The display step of each logic tick: Alt+Enter flips the full-screen option (once the
    // Enter key is released), full screen is forced when the desktop cannot hold a window, the
    // window follows the option, and the playing sounds take their volumes again (a script may
    // have changed the volume options).
    void applyDisplayOptions() override;
    bool isLoadingContent() const override { return isLoading(); }
    // The full-screen state this engine last switched the window to (false when made).
    VyDisplayOptions displayOptions;

private:
    // Made by the game's engine; the test engines of the other constructor use their own.
    std::unique_ptr<VyResourceManager> m_ownedResourceManager;
    std::unique_ptr<VySpriteBatch> m_ownedSpriteBatch;
    std::unique_ptr<VyAtlasList> m_ownedAtlasList;

    // Content loading: the loader thread, and what a load hands to the main thread (the
    // next-content slot and the marks for the running content), published together under
    // the result lock.
    KSysThread* m_loaderThread = nullptr;
    std::mutex m_loaderResultLock;
    VyContent* m_nextContent = nullptr;
    bool m_markContentLoaded = false;
    bool m_takeBackPushed = false;
    std::atomic<bool> m_loading{false};
    std::atomic<float> m_loadingPercentage{0.0f};
    static void loaderThreadMain(void* name, void* unused);
    // The main thread's share of a finished load, then the hand-over when the running content
    // has faded out.
    void applyLoaderResults();
    void handOverNextContent();
    // Tells the resource manager whether a content runs: sounds play and take volumes only
    // then.
    void publishCurrentContent();
    void startMainContent();
    // Tells the player, once in the run, through the HUD's message of the first content that
    // shows its HUD, that progress cannot be saved (the state folder cannot be written).
    void tellUnsavedProgress();
    // Contents are deleted only by the engine that made them (tests hand their own in).
    VyContent* makeContent(const EContentInfo* record);
    void deleteContent(VyContent* content);
    void deleteContents();
    std::vector<VyContent*> m_madeContents;
    void reportLoadingError(const char* logText);
    std::vector<std::unique_ptr<EContentInfo>> m_contentRecords;
    // Held around each frame's update.
    std::mutex m_updateLock;
    // "data/textures.cfg", "data/hover.cfg", "data/systemScenes.cfg",
    // "data/missing_sounds.cfg", "data/lazyLoadedScenes.cfg" and "data/content.cfg".
    VyConfiguration* m_configurationLists[6] = {};
    void readGameConfiguration();
    void readContentList(VyConfiguration* contentFile);
    void releaseOwnedResources();
};

// The current engine, or null.
VyEngine* getEngine();
