// The windowed size of the game window and the choice between the wide and the normal screen,
// made from the game description and the desktop before the window is created.
#pragma once

#include "source/core/services/VyGameInfo.h"

// What the layout needs to know of the desktop (the game window answers it).
class VyDesktop {
public:
    virtual ~VyDesktop() = default;
    virtual int getDesktopWidth() = 0;
    virtual int getDesktopHeight() = 0;
    // Whether a window with this client area fits on the desktop with its frame.
    virtual bool windowFitsOnDesktop(int clientWidth, int clientHeight) = 0;
};

struct VyWindowLayout {
    int windowedWidth = 0;
    int windowedHeight = 0;
    bool wide = false;  // whether the wide screen is kept
};

// The windowed size, and whether the wide screen is kept: it is given up (unless "ForceWide")
// when the desktop's aspect is closer to the normal screen's than to the wide one's. Giving it
// up centres the normal screen in the wide area through the screen globals.
VyWindowLayout chooseWindowLayout(const VyGameInfo& info, bool wide, VyDesktop& desktop);
