#include "source/core/engine/VyGame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "compat/win32/Win32Cursor.h"
#include "compat/win32/Win32Files.h"
#include "platform/graphics/KGraphicsFactory.h"
#include "platform/resources/KResource.h"
#include "platform/sound/KSoundSystem.h"
#include "platform/system/KSystem.h"
#include "platform/text/KTrueText.h"
#include "platform/window/KInput.h"
#include "platform/window/KWindowD3D9.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/EArchiveResourceLoader.h"
#include "source/core/services/VyAtlas.h"
#include "source/core/base/EMath.h"
#include "source/core/base/ENotificationCenter.h"
#include "source/core/base/EProcessLocks.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyFileData.h"
#include "platform/system/KSafeFile.h"
#include "source/core/base/VySafeFileName.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/engine/VySplash.h"
#include "source/core/services/VyWindowLayout.h"
#include "platform/graphics/KGraphic.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyEditText.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/core/services/VyResourceManager.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

namespace {

VyGame* theGame = nullptr;

// Calls a function of the running content's root script with (1, none); nothing when the
// scripts do not define it.
void callRootScriptFunction(VyEngine* engine, const char* name) {
    VyContent* content = engine ? engine->currentContent : nullptr;
    VyScene* root = content ? content->rootScene : nullptr;
    if (!root || !root->scriptContext)
        return;
    if (VyScriptFunction* function = root->scriptContext->findOrCreateFunction(internString(name)))
        function->call(true, nullptr);
}

// The network state as the active scene's scripts see it: "##ios_no_internet" and a signal.
void tellNetworkState(VyEngine* engine, float noInternet, const char* signalName) {
    VyContent* content = engine ? engine->currentContent : nullptr;
    VyScene* scene = content ? content->activeScene : nullptr;
    if (!scene || !scene->scriptContext)
        return;
    VyScriptVariable* variable = scene->scriptContext->findOrCreateVariable("##ios_no_internet");
    if (variable && variable->value)
        variable->value->setNumber(noInternet);
    scene->fireEvent(signalName);
}
// A character, a key press or a button press goes to the text-entry field that has the focus in
// the running content's active scene; nothing takes it when no field has the focus.
void sendToFocusedEditField(VyEngine* engine, KInputEvent* event) {
    VyContent* content = engine ? engine->currentContent : nullptr;
    VyScene* scene = content ? content->activeScene : nullptr;
    ESceneElement* element = scene ? scene->findFocusedEditElement() : nullptr;
    if (element)
        element->editField->handleInput(event);
}

KWindow* (*windowFactory)() = nullptr;

// A log line that tells of a failure: one ending ", ERROR", ", FAILED" or ", WARNING", a
// loading error, or a pack that could not be mounted. `text` is the line after its time stamp.
bool isFailureLine(std::string_view text) {
    for (std::string_view ending : {", ERROR", ", FAILED", ", WARNING"})
        if (text.ends_with(ending))
            return true;
    return text.starts_with("Loading error") || text.starts_with("Resource: missing archive");
}

// Whether every log line already goes to standard error (VY_LOG=stderr, or the echo is on).
bool logReachesStderr() {
    const char* diagnostics = std::getenv("VY_LOG");
    return logEchoToStderr || (diagnostics && std::strcmp(diagnostics, "stderr") == 0);
}

// Standard error gets the failure lines of the log (the memory buffer keeps the first lines of
// the run, those of the start among them), unless every line already goes there.
void reportStartFailure() {
    if (logReachesStderr())
        return;
    int used = 0;
    const char* buffer = getLogBuffer(&used);
    const std::string log(buffer, static_cast<size_t>(std::max(used, 0)));
    std::string report = "The game could not start. From its log:\n";
    for (size_t start = 0; start < log.size();) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        const std::string_view line(log.data() + start, end - start);
        // "hh:mm:ss: " before the text.
        if (line.size() > 10 && isFailureLine(line.substr(10)))
            report.append(line).append("\n");
        start = end + 1;
    }
    std::fputs(report.c_str(), stderr);
    std::fflush(stderr);
}

// The desktop as the game window reports it.
class WindowDesktop : public VyDesktop {
public:
    explicit WindowDesktop(KWindow* window) : m_window(window) {}
    int getDesktopWidth() override { return m_window->getDesktopWidth(); }
    int getDesktopHeight() override { return m_window->getDesktopHeight(); }
    bool windowFitsOnDesktop(int clientWidth, int clientHeight) override {
        return m_window->windowFitsOnDesktop(clientWidth, clientHeight);
    }

private:
    KWindow* m_window;
};

// The text scale from the HD option, unless the description fixes it. The description's reader
// keeps only font scales in range (or -1, none); one set otherwise is ignored here as well.
void updateTextScale(const VyGameInfo& info, bool hdOn) {
    if (!info.hdResolution)
        return;
    textScale = hdOn ? 1.0f : 0.5f;
    if (VyGameInfo::isFontScale(info.fontScale))
        textScale = info.fontScale;
}

// Copies a UTF-8 text into a buffer, cut when too long at the last whole character that fits.
void copyWholeCharacters(char* buffer, size_t size, const std::string& text) {
    size_t length = text.size() < size - 1 ? text.size() : size - 1;
    if (length < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            length--;
    text.copy(buffer, length);
    buffer[length] = 0;
}

}  // namespace

VyGame* getGame() {
    KSysLockAutoRelease lock(&gameSingletonLock);
    if (!theGame) {
        VyGame* game = new VyGame();
        theGame = game;
        game->createStatePath();
        initSystemServices();
    }
    return theGame;
}

VyGame* findGame() {
    return theGame;
}

void deleteGame() {
    VyGame* game = theGame;
    delete game;
    theGame = nullptr;
}

VyGame::VyGame() {
    if (!theGame)
        theGame = this;
    // The engine's name lookups use this game's table.
    m_previousStringTable = setStringTable(&m_stringTable);
    initSystemServices();
    setDefaultOptions(m_options);
    m_splash = nullptr;
    mountMainPack();
    m_collectorsEdition = m_info.collectorsEdition;
    m_wide = m_info.wideScreen;
    m_suspended = false;
    m_hdState = false;
    m_options[OPTION_MUSIC_FADE_OFF].setNumber(0.0f);
    updateScreenGlobals();
    m_atlasUse = true;
    createStatePath();
    initSystemServices();
}

void setGameWindowFactory(KWindow* (*factory)()) {
    windowFactory = factory;
}

VyGame::~VyGame() {
    delete m_engine;
    m_engine = nullptr;
    delete m_splash;
    m_splash = nullptr;
    // The name lookups go back to the table they used before, unless another table has been
    // installed since.
    if (::getStringTable() == &m_stringTable)
        setStringTable(m_previousStringTable);
    if (theGame == this)
        theGame = nullptr;
}

const char* VyGame::getWindowTitle() {
    static char title[150];
    copyWholeCharacters(title, sizeof(title), m_info.gameName);
    return title;
}

const char* VyGame::getStateFolderName() {
    // The name becomes one folder inside the maker folder: a separator, a colon or leading dots
    // in it are kept as text (a plain name stays as it is), so the state never lands elsewhere.
    static char folder[100];
    copyWholeCharacters(folder, sizeof(folder), safeFileName(m_info.safeGameName.c_str()));
    return folder;
}

const char* VyGame::getStateRootFolderName() {
    return m_info.makerFolder.c_str();
}

const char* VyGame::getSettingString() {
    return getVersionText();
}

bool VyGame::mountMainPack() {
    EArchiveResourceLoader::instance()->mount("data.pak");
    return loadGameXml();
}

bool VyGame::loadGameXml() {
    m_info.setStartValues();
    VyFileData file;
    if (!file.load("game.xml"))
        return false;
    bool ok = m_info.readXml(file.data, static_cast<size_t>(file.size));
    file.release();
    return ok;
}

void VyGame::updateScreenGlobals() {
    screenOffsetX = 0.0f;
    screenOffsetY = 0.0f;
    float w = m_wide ? m_info.wideScreenWidth : m_info.screenWidth;
    float h = m_info.screenHeight;
    wideScreenWidth = m_info.wideScreenWidth;
    screenPortrait = m_info.portraitMode;
    if (m_info.portraitMode) {
        float swap = w;
        w = h;
        h = swap;
    }
    screenWidth = w;
    screenHeight = h;
    screenHalfWidth = w / 2.0f;
    screenHalfHeight = h / 2.0f;
}

bool VyGame::getOptionsPath(char* buffer, int size) {
    return makeOptionsPath(getStatePath(), m_collectorsEdition, buffer, size);
}

void VyGame::loadOptions() {
    char path[STATE_PATH_SIZE];
    if (!getOptionsPath(path, sizeof(path)))
        return;
    VyFileData file;
    if (!file.load(path))
        return;
    readOptionsText(reinterpret_cast<const char*>(file.data), m_options);
    file.release();
}

bool VyGame::saveOptions() {
    char path[STATE_PATH_SIZE];
    if (!getOptionsPath(path, sizeof(path))) {
        logMessage("Game: options path too long, ERROR");
        return false;
    }
    std::string text = formatOptionsText(m_options);
    if (!writeFileSafely(path, text.data(), text.size())) {
        logMessage("Game: cannot write options file %s, ERROR", path);
        return false;
    }
    return true;
}

void VyGame::main() {
    if (start()) {
        while (frame()) {
        }
    }
    if (m_startFailed)
        reportStartFailure();
}

bool VyGame::start() {
    if (activatePreviousInstance(getStateFolderName())) {
        // Said on the terminal too: whoever started this one sees no window of its own.
        static const char notice[] = "Game: another instance is already running; its window was brought to the front";
        logMessage("%s", notice);
        if (!logReachesStderr()) {
            std::fprintf(stderr, "%s\n", notice);
            std::fflush(stderr);
        }
        return false;
    }
    // The first splash picture decodes while the window is made.
    VySplash::prefetchFirstPicture();
    loadOptionsAndWindow();
    if (!m_window) {
        VySplash::dropPrefetchedPicture();
        m_startFailed = true;
        return false;
    }
    gameEventCenter.postEvent(GAME_EVENT_STARTED, this, nullptr);
    m_splash = new VySplash(this);
    return true;
}

bool VyGame::frame() {
    if (!m_window)
        return false;
    if (!m_suspended) {
        updateLogicTicks();
        stepEngine();
        m_window->setWorldView(0.0f, 0.0f, 0.0f, 1.0f, false);
        onIdle();
        Sleep(0);
        m_window->flipBackBuffer(true);
    } else {
        // Only the system's resume event clears the flag, so the events keep flowing while
        // the game itself stands still.
        m_window->processEvents();
        Sleep(10);
    }
    if (m_window->isQuitRequested()) {
        cleanup();
        return false;
    }
    if (!m_window->hasFocus())
        pause();
    return true;
}

void VyGame::stepEngine() {
    if (m_splash)
        updateSplash();
    // The splash and the engine share only the frame in which the splash ends: the engine is
    // made and updated at once.
    if (m_splash)
        return;
    if (!m_engine)
        createEngine();
    if (!m_engine || !m_engine->ready)
        return;
    m_engine->update();
    if (!m_engine->quitRequested)
        return;
    if (m_engine->startFailed)
        m_startFailed = true;
    if (m_engine->restartRequested) {
        // The next frame makes a new engine, which starts at the restart target.
        KSysLockAutoRelease guard(&engineLock);
        delete m_engine;
        m_engine = nullptr;
    } else if (m_window) {
        m_window->setQuitRequested(true);
    }
}

void VyGame::createEngine() {
    VyEngine* made = new VyEngine(this);
    made->lowEnd = false;
    made->init();
    made->ready = true;
    made->running = true;
    {
        KSysLockAutoRelease guard(&engineLock);
        m_engine = made;
        if (m_window)
            m_window->resetFrameTiming();
        m_lag = 0.0;
    }
    gameEventCenter.postEvent(GAME_EVENT_ENGINE_INSTALLED, this, made);
    if (m_engineMadeBefore)
        gameEventCenter.postEvent(GAME_EVENT_ENGINE_REPLACED, this, made);
    m_engineMadeBefore = true;
}

void VyGame::updateSplash() {
    if (!m_splash)
        return;
    m_splash->step();
    if (m_splash->getTime() >= SPLASH_PICTURE_END_MS && (!m_engine || m_engine->ready)) {
        delete m_splash;
        m_splash = nullptr;
    }
}

bool VyGame::cleanup() {
    if (m_engine) {
        callRootScriptFunction(m_engine, "on_cleanup");
        m_engine->closing = true;
        VyConfiguration* gameCfg = m_engine->gameConfiguration;
        const VyConfigurationValue* survey = gameCfg ? gameCfg->findValue("game.is_survey") : nullptr;
        if (survey && survey->intValue > 0)
            m_engine->openSurveyLink();
        delete m_engine;
        m_engine = nullptr;
    }
    shutdownGameServices();
    delete m_window;
    m_window = nullptr;
    saveOptions();
    return true;
}

void shutdownGameServices() {
    // The batch all text faces draw through goes before the window and its device.
    if (textFaceBatch)
        deleteTextFaceBatch();
    shutdownResources();
    stopSystemServices();
    EArchiveResourceLoader::deleteInstance();
}

void VyGame::pause() {
    pauseAllSounds();
    // No draw, input or ticks until the game is resumed.
    if (m_engine && m_engine->ready) {
        if (VyContent* content = m_engine->currentContent) {
            // What the player carried goes back where it came from.
            if (ESceneElement* carried = content->interaction.carriedElement) {
                carried->releaseFromPointer();
                content->interaction.carriedElement = nullptr;
            }
            drawPausedMenu(content);
        }
        m_engine->running = false;
        if (m_engine->resourceManager)
            m_engine->resourceManager->pauseVideos();
    }
}

void VyGame::drawPausedMenu(VyContent* content) {
    VyScene* menu = content->findScene("paused_menu");
    KGraphic* white = menu && content->whitePicture ? content->whitePicture->currentGraphic() : nullptr;
    if (!white)
        return;
    // The frame left behind is dimmed, and the menu drawn over it from the screen's centre.
    white->setBlendFactors(K_BLEND_SOURCE_ALPHA, K_BLEND_ONE_MINUS_SOURCE_ALPHA);
    white->setBlitColor(1.0f, 1.0f, 1.0f, 1.0f);
    white->fillRect(0.0f, 0.0f, m_info.wideScreenWidth, screenHeight, 0.0f, 0.0f, 0.0f, 0.75f);
    if (menu->camera) {
        menu->camera->centreX = screenOffsetX + screenWidth * 0.5f;
        menu->camera->centreY = screenOffsetY + screenHeight * 0.5f;
    }
    menu->drawDefault(1.0f);
}

void VyGame::resume() {
    if (!m_window || !m_window->hasFocus())
        return;
    m_suspended = false;
    const bool engineReady = m_engine && m_engine->ready;
    VyContent* content = engineReady ? m_engine->currentContent : nullptr;
    // With a pause menu the sounds stay paused behind it.
    resumeAllSounds(content && content->findScene("paused_menu"));
    if (!engineReady)
        return;
    m_engine->running = true;
    if (m_engine->resourceManager)
        m_engine->resourceManager->resumeVideos();
    if (content) {
        const VyConfigurationValue* multiplier =
            m_engine->gameConfiguration ? m_engine->gameConfiguration->findValue("particle_multiplier") : nullptr;
        content->particleMultiplier = multiplier ? std::clamp(multiplier->floatValue, 0.0f, 1.0f) : 1.0f;
        callRootScriptFunction(m_engine, "on_resume");
        content->forcedTickCount = 1;
    }
    // The time spent away makes no burst of ticks.
    m_window->resetFrameTiming();
    m_lag = 0.0;
    VyConfiguration* gameCfg = m_engine->gameConfiguration;
    const VyConfigurationValue* disableMouse = gameCfg ? gameCfg->findValue("disable_mouse") : nullptr;
    mouseEnabled = !(disableMouse && disableMouse->floatValue != 0.0f);
    const VyConfigurationValue* cursorSpeed = gameCfg ? gameCfg->findValue("cursor_speed") : nullptr;
    pointerSpeed = cursorSpeed ? cursorSpeed->floatValue : 1.0f;
}

bool VyGame::onWindowEvent(KInputEvent* event) {
    VyGame* game = findGame();
    if (!game || !event)
        return true;
    switch (event->kind) {
    case K_EVENT_BUTTON_PRESSED:
    case K_EVENT_KEY_PRESSED:
    case K_EVENT_CHARACTER: sendToFocusedEditField(game->m_engine, event); break;
    case K_EVENT_ACTIVATED: game->resume(); break;
    case K_EVENT_DEACTIVATED: game->pause(); break;
    case K_EVENT_SUSPENDING:
        if (game->isFullScreenOptionOn())
            game->m_suspended = true;
        break;
    case K_EVENT_RESUMED: game->m_suspended = false; break;
    case K_EVENT_LOW_MEMORY: logMessage("LOW MEMORY"); break;
    case K_EVENT_NETWORK_LOST: tellNetworkState(game->m_engine, 1.0f, "ios_network_disabled"); break;
    case K_EVENT_NETWORK_BACK: tellNetworkState(game->m_engine, 0.0f, "ios_network_enabled"); break;
    default: break;
    }
    return true;
}

void VyGame::loadOptionsAndWindow() {
    loadOptions();
    createWindow();
    buildSinCosTables();
    if (m_info.hdResolution) {
        EArchiveResourceLoader::instance()->mount(picturePackName(isHdOptionOn()));
        if (isHdOptionOn() && !supportsHdTextures()) {
            m_options[OPTION_HD_GRAPHICS].setNumber(0.0f);
            setHdMode(false);
        }
    }
}

void VyGame::createWindow() {
    setRendererKind(3);  // Direct3D 9
    KWindow* window = windowFactory ? windowFactory() : new KWindowD3D9();
    m_window = window;

    m_hdState = getOptionInt(OPTION_HD_GRAPHICS) > 0;
    updateTextScale(m_info, m_hdState);
    window->setAspectCorrection(getOptionInt(OPTION_FIXED_ASPECT_RATIO) != 0);

    WindowDesktop desktop(window);
    VyWindowLayout layout = chooseWindowLayout(m_info, m_wide, desktop);
    m_wide = layout.wide;
    window->setWindowedSize(layout.windowedWidth, layout.windowedHeight);

    // The sizes of game.xml, which may hold any number.
    if (!window->createGameWindow(truncateToInt(screenWidth), truncateToInt(screenHeight), 32,
                                  getOptionInt(OPTION_FULLSCREEN) == 0, getWindowTitle())) {
        delete window;
        m_window = nullptr;
        return;
    }

    window->setEventHandler(&VyGame::onWindowEvent);
    window->setMaxFrameRate(60);
    if (m_collectorsEdition) {
        char folder[STATE_PATH_SIZE];
        int length = std::snprintf(folder, sizeof(folder), "%s/CE", getStatePath());
        if (length > 0 && length < STATE_PATH_SIZE) {
            WCHAR wideFolder[STATE_PATH_SIZE];
            utf8ToUtf16(wideFolder, folder, STATE_PATH_SIZE);
            CreateDirectoryW(wideFolder, nullptr);
        }
    }
    if (getOptionInt(OPTION_HARDWARE_CURSOR) == 0)
        hideSystemCursor();
    window->setSoftwareCursor(false);
    window->resetFrameTiming();
    m_lag = 0.0;
}

bool VyGame::supportsHdTextures() {
    if (!m_window)
        return false;
    int width = 0;
    int height = 0;
    if (!m_window->getMaxTextureSize(&width, &height))
        return false;
    return width >= 4096 && height >= 4096;
}

bool VyGame::setHdMode(bool on) {
    if (on == m_hdState)
        return false;
    m_hdState = on;
    updateTextScale(m_info, getOptionInt(OPTION_HD_GRAPHICS) > 0);
    remountPacks();
    return true;
}

void VyGame::remountPacks() {
    EArchiveResourceLoader* loader = EArchiveResourceLoader::instance();
    removeResourceArchives();
    loader->mount("data.pak");
    loader->mount(picturePackName(isHdOptionOn()));
    // The pictures in use come from the packs mounted now: the textures and fonts are read
    // again, with the atlas maps of these packs.
    if (!m_engine)
        return;
    if (m_engine->atlasList) {
        m_engine->atlasList->followPackSwitch();
    } else if (VyResourceManager* manager = m_engine->resourceManager) {
        manager->unloadTextures();
        manager->reloadTextures();
    }
}

bool VyGame::applyHardwareCursorOption() {
    if (getOptionInt(OPTION_HARDWARE_CURSOR) != 0) {
        systemCursorHidden = false;
        while (ShowCursor(TRUE) < 0) {
        }
    } else {
        hideSystemCursor();
    }
    return true;
}

bool VyGame::forceFullScreenIfNeeded() {
    if (!m_window || isFullScreenOptionOn() || m_window->windowFitsOnDesktop(800, 600))
        return false;
    m_options[OPTION_FULLSCREEN].setNumber(1.0f);
    // The scripts are told through the root function the content bound.
    VyContent* content = m_engine ? m_engine->currentContent : nullptr;
    if (VyScriptFunction* function = content ? content->rootFunctions[VyContent::ON_FORCED_FULLSCREEN_MODE] : nullptr)
        function->call(true, nullptr);
    return true;
}

void VyGame::setWorldView(float x, float y, float angle, float zoom) {
    worldX = x;
    worldY = y;
    worldAngle = angle;
    worldZoom = zoom;
    if (m_window)
        m_window->setWorldView(x, y, angle, zoom, false);
}

const char* picturePackName(bool hdOn) {
    return hdOn ? "data_hd.pak" : "data_sd.pak";
}
