// The display step that runs once per logic tick: Alt+Enter flips the full-screen option, and
// the window follows the full-screen and aspect options.
#pragma once

class KWindow;
class VyGameServices;

class VyDisplayOptions {
public:
    // Reads the Enter key as it is now (the window's events are pumped between reads).
    using KeyReader = bool (*)(void* user);

    // The game's options and requests, and its window (none: the options alone change).
    // altHeld: the Alt key in the engine's key state; enterPressed: Enter pressed since the last
    // tick in it. When Alt is held and Enter was pressed or is down, waits (pumping the window's
    // events) until Enter is released and then flips the "fullscreen" option. Then forces full
    // screen when the desktop cannot hold a window, and switches the window when the option
    // differs from the applied state; a failed switch puts the option back. The window's aspect
    // correction follows the "fixed_aspect_ratio" option whenever it changes (in full screen the
    // game is fitted again at once).
    void apply(VyGameServices* game, KWindow* window, bool altHeld, bool enterPressed, KeyReader enterDown, void* user);

    // Whether the window was last switched to full screen here (false at first).
    bool isFullScreenApplied() const { return m_fullScreenApplied; }

private:
    bool m_fullScreenApplied = false;
    // The aspect setting last passed to the window (-1: none yet).
    int m_aspectApplied = -1;
};
