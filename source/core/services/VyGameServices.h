// The game object as the layers below the engine see it: the player's options, the game
// description, the clip rectangle and world view of drawing, and the few requests the scripts
// and the content make of the game (full screen, the cursor, HD pictures, the options file).
// The game object derives from it and implements the requests.
#pragma once

#include "source/core/base/EValue.h"
#include "source/core/services/VyGameInfo.h"
#include "source/core/services/VyGameOptions.h"

class VyGameServices {
public:
    // The first one made becomes the process-wide game services until it is deleted.
    VyGameServices();
    virtual ~VyGameServices();
    VyGameServices(const VyGameServices&) = delete;
    VyGameServices& operator=(const VyGameServices&) = delete;

    // The option records scripts share ("##fullscreen_mode" and the rest).
    EValue* getOption(VyGameOption option) { return &m_options[option]; }
    int getOptionInt(VyGameOption option) const { return optionToInt(m_options[option]); }
    bool isFullScreenOptionOn() const { return getOptionInt(OPTION_FULLSCREEN) != 0; }
    bool isHdOptionOn() const { return getOptionInt(OPTION_HD_GRAPHICS) > 0; }

    const VyGameInfo& getGameInfo() const { return m_info; }
    VyGameInfo& getGameInfo() { return m_info; }
    bool isWide() const { return m_wide; }
    bool isCollectorsEdition() const { return m_collectorsEdition; }
    // game.xml "GameVersion": the game's setting string.
    const char* getVersionText() const { return m_info.gameVersion.c_str(); }

    // Forces full screen when the desktop cannot hold the smallest window, telling the scripts;
    // true when it did.
    virtual bool forceFullScreenIfNeeded() = 0;
    // Shows or hides the system cursor as the "hardware_cursor" option says.
    virtual bool applyHardwareCursorOption() = 0;
    // Switches the HD state (the text scale and the picture packs follow); false when it was so.
    virtual bool setHdMode(bool on) = 0;
    // Writes the options file; false when it could not be written whole.
    virtual bool saveOptions() = 0;
    // Sets the window's world view and remembers it.
    virtual void setWorldView(float x, float y, float angle, float zoom) = 0;

    // The clip rectangle with which effects restrict drawing to a part of the screen.
    bool clipEnabled = false;
    float clipX1 = 0.0f, clipY1 = 0.0f, clipX2 = 0.0f, clipY2 = 0.0f;
    // The world view last set through setWorldView.
    float worldX = 0.0f, worldY = 0.0f, worldAngle = 0.0f, worldZoom = 1.0f;

protected:
    EValue m_options[OPTION_COUNT];
    VyGameInfo m_info;
    bool m_collectorsEdition = false;
    bool m_wide = true;
};

// The process-wide game services (the game object), or null.
VyGameServices* findGameServices();
