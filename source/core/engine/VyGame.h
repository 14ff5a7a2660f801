// The one game object: the game's own derivation of the platform layer's game base. It owns the
// window, the string table, the game description and the player's options, shows the start-up
// splash and runs the frame loop.
#pragma once

#include "platform/game/KGame.h"
#include "source/core/base/EValue.h"
#include "source/core/services/VyGameInfo.h"
#include "source/core/services/VyGameOptions.h"
#include "source/core/services/VyGameServices.h"
#include "source/core/base/VyStringTable.h"

class KWindow;
class VyEngine;
class VyContent;
class VySplash;
struct KInputEvent;

class VyGame : public KGame, public VyGameServices {
public:
    // Sets the option defaults, mounts "data.pak", reads "game.xml", sets the screen globals and
    // makes the state folder. Becomes the process-wide game.
    VyGame();
    ~VyGame() override;

    const char* getWindowTitle() override;
    const char* getStateFolderName() override;
    const char* getStateRootFolderName() override;
    const char* getSettingString() override;
    // The run: the start, then frames until the loop ends. A failed start ends by telling, on
    // standard error, the failure lines of the log.
    void main() override;
    // The start of the run, before the frame loop: the single-instance check, the options, the
    // window and the splash. False when the game must not run (another instance runs, or the
    // window could not be made).
    bool start();
    // The game could not start: no window could be made, or the engine found nothing to start.
    // The process then ends with a failure status. (Another instance running is no failure.)
    bool hasStartFailed() const { return m_startFailed; }

    // One frame; false when the loop must end.
    virtual bool frame();
    void stepEngine();
    // Makes the engine, starts it and installs it (the frame the splash ends, and the frame
    // after a restart).
    void createEngine();
    // The engine, or null (during the splash, and between a restart and the next frame).
    VyEngine* engine() const { return m_engine; }
    void updateSplash();
    // The clean-up on quit: resources, window and pack loader go, the options are written.
    bool cleanup();
    void pause();
    void resume();
    // Over the frame left on screen: a dim, then the content's "paused_menu" scene (when it has
    // one and a white picture to dim with).
    void drawPausedMenu(VyContent* content);

    // Game description, options and packs.
    bool mountMainPack();
    bool loadGameXml();
    void updateScreenGlobals();
    void loadOptionsAndWindow();
    // Reads the options file (defaults kept when it is missing).
    void loadOptions();
    void createWindow();
    bool saveOptions() override;
    bool supportsHdTextures();
    bool setHdMode(bool on) override;
    void remountPacks();
    // The options file's path; false when it does not fit.
    bool getOptionsPath(char* buffer, int size);

    // The window's event handler: activation, deactivation, system suspend and resume.
    static bool onWindowEvent(KInputEvent* event);
    bool applyHardwareCursorOption() override;
    bool forceFullScreenIfNeeded() override;
    void setWorldView(float x, float y, float angle, float zoom) override;

    VyStringTable& getStringTable() { return m_stringTable; }
    VySplash* getSplash() const { return m_splash; }
    bool isSuspended() const { return m_suspended; }
    bool isHdState() const { return m_hdState; }
    bool getAtlasUse() const { return m_atlasUse; }
    int getAtlasTextureFormat() const { return m_atlasTextureFormat; }
    // The engine stores the atlas settings it read from game.cfg.
    void setAtlasSettings(bool atlasUse, int atlasTextureFormat) {
        m_atlasUse = atlasUse;
        m_atlasTextureFormat = atlasTextureFormat;
    }

protected:
    VyStringTable m_stringTable;
    VyStringTable* m_previousStringTable = nullptr;
    VySplash* m_splash = nullptr;
    VyEngine* m_engine = nullptr;
    // An engine was made before in this run: the next one is announced as a replacement.
    bool m_engineMadeBefore = false;
    bool m_startFailed = false;
    bool m_suspended = false;
    bool m_hdState = false;
    bool m_atlasUse = true;
    int m_atlasTextureFormat = 0;
};

// The game object, made on the first call (under the game's singleton lock), with its state
// folder.
VyGame* getGame();
// The game object when one exists, without making one.
VyGame* findGame();
// Deletes the game object and clears the process-wide pointer (the end of the run).
void deleteGame();
// Ends the process-wide services a run started (the text faces' batch, the resources, the
// system services' start flag, the pack loader), so that a later run starts them afresh. Part
// of the clean-up on quit; the window and the game object are the caller's.
void shutdownGameServices();
// The picture pack for the HD option: "data_hd.pak" or "data_sd.pak".
const char* picturePackName(bool hdOn);
// Test hook: the game window is made by this function instead of as the Direct3D 9 window
// (none: back to the Direct3D 9 window).
void setGameWindowFactory(KWindow* (*factory)());
