// The input record the game window hands to the game's event handler.
#pragma once

#include <cstdint>

// A plain record, zero-filled before each use (keyCode 100 when no key is involved).
struct KInputEvent {
    int kind = 0;             // event kind: 1 moved, 2 released, 3 pressed, 13 activated, 14 deactivated...
    int x = 0;                // pointer position in game units
    int y = 0;
    int button = 0;           // 1 left, 2 right, 3 middle, 0 none
    std::int16_t wheelDelta = 0;
    std::uint8_t keyByte = 0;
    int virtualKey = 0;
    int message = 0;          // the window message that produced the record
    int keyCode = 100;        // engine key code; 100 when none
    int lParam = 0;
    int character = 0;
    int touchPhase = 0;
    int touchCount = 0;
    int touchIndex = 0;
    int touchFlag = 0;
    int touchX = 0;
    int touchY = 0;
    int previousTouchX = 0;
    int previousTouchY = 0;
};
