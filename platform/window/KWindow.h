// The game window and its device. Only what the game base uses is declared here; the window
// layer completes the class.
#pragma once

#include "platform/base/KObjectListable.h"

class KWindow {
public:
    virtual ~KWindow() = default;
    // Pumps the window's pending events; the game's event handler may run here.
    virtual void processEvents() = 0;
    // The mean of the last eight frame times in milliseconds (16.667 before any frame).
    virtual double getFrameTime() = 0;
};
