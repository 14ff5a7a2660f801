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
