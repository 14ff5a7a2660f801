// The process-wide input state of the game window: the pointer in game units and its mapping
// to window pixels, the keyboard-driven pointer, button latches, the wheel, the engine's key
// codes, touch emulation and the built-in pointer picture. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/window/KInputEvent.h"

class KWindow;
class KGraphic;

// Receiver of input records (the window's event handler).
using KInputRecordHandler = bool (*)(KInputEvent* event);

// ---- Engine key codes ----------------------------------------------------------------------

constexpr int KEY_CODE_COUNT = 100;  // codes 0 to 99; 100 means no key
constexpr int KEY_CODE_NONE = 100;

// The engine key codes scripts and the game name; a letter, digit, function or keypad key is
// its first code plus its offset (KEY_CODE_A + 2 is C, KEY_CODE_F1 + 9 is F10).
enum KEngineKeyCode : int {
    KEY_CODE_LEFT = 0,
    KEY_CODE_UP = 1,
    KEY_CODE_DOWN = 2,
    KEY_CODE_RIGHT = 3,
    KEY_CODE_SPACE = 4,
    KEY_CODE_LEFT_SHIFT = 5,
    KEY_CODE_RIGHT_SHIFT = 6,
    KEY_CODE_ENTER = 7,
    KEY_CODE_RIGHT_CONTROL = 8,
    KEY_CODE_LEFT_CONTROL = 9,
    KEY_CODE_F1 = 10,  // to F12 = 21
    KEY_CODE_BACKSPACE = 22,
    KEY_CODE_TAB = 23,
    KEY_CODE_ESCAPE = 24,
    KEY_CODE_A = 25,         // to Z = 50
    KEY_CODE_DIGIT_0 = 51,   // to 9 = 60
    KEY_CODE_KEYPAD_0 = 61,  // to 9 = 70
    KEY_CODE_KEYPAD_MULTIPLY = 71,
    KEY_CODE_KEYPAD_ADD = 72,
    KEY_CODE_KEYPAD_SUBTRACT = 73,
    KEY_CODE_KEYPAD_DECIMAL = 74,
    KEY_CODE_KEYPAD_DIVIDE = 75,
    KEY_CODE_CLEAR = 76,
    KEY_CODE_ALT = 77,
    KEY_CODE_LEFT_WINDOWS = 78,
    KEY_CODE_RIGHT_WINDOWS = 79,
    KEY_CODE_NUM_LOCK = 80,
    KEY_CODE_SCROLL_LOCK = 81,
    KEY_CODE_PUNCTUATION_FIRST = 82,  // the eleven punctuation keys, to 92
    KEY_CODE_END = 93,
    KEY_CODE_HOME = 94,
    KEY_CODE_DELETE = 95,
    KEY_CODE_INSERT = 96,
    KEY_CODE_PRINT_SCREEN = 97,
    KEY_CODE_PAGE_UP = 98,
    KEY_CODE_PAGE_DOWN = 99,
};

// The virtual key of an engine key code (0 for codes outside 0..99).
int getVirtualKeyOfKeyCode(int keyCode);
// The engine key code of a virtual key (100 for every key without one, and outside 0..255).
int getKeyCodeOfVirtualKey(int virtualKey);

// ---- State the engine reads and sets -------------------------------------------------------

// The mouse drives the pointer; when false the arrow keys do (keyboard mode) and Enter is
// the button.
extern bool mouseEnabled;
// Keyboard-mode step in pixels per poll (used truncated).
extern float pointerSpeed;
// A press of that button arrived since the engine last cleared the latches.
extern bool leftPressLatched;
extern bool rightPressLatched;
// The wheel value of the last wheel message; the engine's poll takes and clears it.
extern std::int16_t lastWheelDelta;
// Copy of the window's touch-emulation flag.
extern bool touchEmulationOn;

// ---- Pointer ---------------------------------------------------------------------------------

// Pointer position in game units (0 without an input window). In keyboard mode each call
// moves the virtual pointer by the held arrow keys; getMouseY also puts the system pointer
// there.
int getMouseX();
int getMouseY();
// The same with half-pixel rounding, without moving the keyboard pointer.
int getPointerGameX();
int getPointerGameY();
bool isMouseButtonDown();
// Window pixel p and game unit g: g = (p - offset) x scale, p = g / scale + offset.
// True when any value changed.
bool setPointerMapping(float offsetX, float offsetY, float scaleX, float scaleY);
// Moves the system pointer to a game position (nothing without an input window).
void setSystemPointerToGame(int x, int y);

// The creation-time set-up: key table, input window, mapping, keyboard pointer, mouse
// settings, wheel and a new pointer picture.
void setUpInput(KWindow* window);
// The window's clean-up: the pointer picture is deleted and the input window forgotten.
void releaseInput();
KWindow* getInputWindow();
// The built-in pointer picture (none when no picture could be made).
KGraphic* getPointerPicture();
// The built-in pointer as a PNG file image: 16 x 23 RGBA, a white arrow with a black
// outline pointing to the top-left corner.
const std::uint8_t* getBuiltInPointerPng(std::size_t* size);

// ---- Touch emulation -------------------------------------------------------------------------

// Before the handler: turns a mouse record into its touch form (kind 100), sending the
// handler what has to come first (a pending release, a double tap). A record left with
// kind 0 is dropped.
void touchPreProcess(KInputEvent* record, KInputRecordHandler handler);
// After the handler took a touch record: the mouse records that go with it.
void touchPostProcess(const KInputEvent& record, KInputRecordHandler handler);
// Each presentation: the delayed release after a touch end runs out.
void advanceTouchRelease(int elapsedMilliseconds, KInputRecordHandler handler);
// The window procedure's note of a touch record it delivers: the touch pointer follows it
// and is down from its begin to its end.
void noteTouchRecord(const KInputEvent& record);
// Forgets the touch history (tracking, pending release, last press).
void resetTouchEmulation();

// Test access to the touch pointer state and the mapping.
bool isTouchDown();
void getPointerMapping(float* offsetX, float* offsetY, float* scaleX, float* scaleY);
void setVirtualCursor(int x, int y);
