// The input record the game window hands to the game's event handler.
#pragma once

#include <cstdint>

// Event kinds. The numbers are the ones the game's event handlers and scripts test.
enum KInputEventKind : int {
    K_EVENT_NONE = 0,           // a record that is not delivered
    K_EVENT_POINTER_MOVED = 1,  // also sent at (-1000, -1000) after a touch release
    K_EVENT_BUTTON_RELEASED = 2,
    K_EVENT_BUTTON_PRESSED = 3,
    K_EVENT_CHARACTER_8BIT = 5,  // a character below 256, just before its K_EVENT_CHARACTER
    K_EVENT_KEY_PRESSED = 6,     // also auto-repeat
    K_EVENT_KEY_RELEASED = 7,
    K_EVENT_DOUBLE_CLICK = 8,  // preceded by a K_EVENT_BUTTON_PRESSED of the same button
    K_EVENT_WHEEL = 11,
    K_EVENT_CONTEXT_MENU = 12,
    K_EVENT_ACTIVATED = 13,
    K_EVENT_DEACTIVATED = 14,  // also once per round of the presentation's wait for focus
    K_EVENT_SUSPENDING = 16,   // the system is about to suspend
    K_EVENT_RESUMED = 17,
    K_EVENT_CHARACTER = 50,      // a UTF-16 character
    K_EVENT_LOW_MEMORY = 102,    // never sent by this window; the game logs it
    K_EVENT_NETWORK_LOST = 116,  // never sent by this window; the game tells the scripts
    K_EVENT_NETWORK_BACK = 117,
    K_EVENT_TOUCH = 100,       // touch emulation only
    K_EVENT_DOUBLE_TAP = 106,  // touch emulation only
};

// Buttons of pointer records.
enum KMouseButton : int {
    K_BUTTON_NONE = 0,
    K_BUTTON_LEFT = 1,
    K_BUTTON_RIGHT = 2,
    K_BUTTON_MIDDLE = 3,
};

// Phases of touch records.
enum KTouchPhase : int {
    K_TOUCH_BEGIN = 0,
    K_TOUCH_MOVE = 1,
    K_TOUCH_END = 2,
};

// A plain record, zero-filled before each use (keyCode 100 when no key is involved).
struct KInputEvent {
    int kind = K_EVENT_NONE;  // a KInputEventKind
    int x = 0;                // pointer position in game units
    int y = 0;
    int button = K_BUTTON_NONE;  // a KMouseButton
    std::int16_t wheelDelta = 0;
    std::uint8_t keyByte = 0;
    int virtualKey = 0;
    int message = 0;    // the window message that produced the record
    int keyCode = 100;  // engine key code; 100 when none
    int lParam = 0;
    int character = 0;
    int touchPhase = 0;  // a KTouchPhase
    int touchCount = 0;
    int touchIndex = 0;
    int touchFlag = 0;
    int touchX = 0;
    int touchY = 0;
    int previousTouchX = 0;
    int previousTouchY = 0;
};
