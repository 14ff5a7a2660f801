// Stand-in for the Win32 input side over SDL2: the input messages (keys with virtual-key
// codes and scan codes, characters, mouse moves, buttons with double clicks, wheel, context
// menu, the pointer leaving the client area), the asynchronous and synchronous key states,
// the cursor position in client and screen coordinates, and the clipboard.
// Declarations and values are our own.
//
// SDL events reach the window message queue through translateInputEvent, which turns the
// input events of an attached window into the messages below and hands them to the queue's
// post function. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "compat/win32/Win32Window.h"

union SDL_Event;
struct SDL_Window;

// ---- Input messages ------------------------------------------------------------------------

#define WM_CONTEXTMENU 0x007Bu
#define WM_NCMOUSEMOVE 0x00A0u
#define WM_SYSCHAR 0x0106u
#define WM_MENUCHAR 0x0120u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_LBUTTONDBLCLK 0x0203u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_RBUTTONDBLCLK 0x0206u
#define WM_MBUTTONDOWN 0x0207u
#define WM_MBUTTONUP 0x0208u
#define WM_MBUTTONDBLCLK 0x0209u
#define WM_MOUSEWHEEL 0x020Au
#define WM_POWERBROADCAST 0x0218u
#define WM_DWMSENDICONICTHUMBNAIL 0x0323u
#define WM_DWMSENDICONICLIVEPREVIEWBITMAP 0x0326u

// Power notices (never sent on Linux: the window handles them for completeness).
#define PBT_APMQUERYSUSPEND 0x0000u
#define PBT_APMSUSPEND 0x0004u
#define PBT_APMRESUMEAUTOMATIC 0x0012u
#define BROADCAST_QUERY_DENY 0x424D5144

// System commands.
#define SC_KEYMENU 0xF100u
#define SC_SCREENSAVE 0xF140u
#define SC_MONITORPOWER 0xF170u
#define MNC_CLOSE 1

// Mouse-message key flags (first parameter of the mouse messages).
#define MK_LBUTTON 0x0001u
#define MK_RBUTTON 0x0002u
#define MK_SHIFT 0x0004u
#define MK_CONTROL 0x0008u
#define MK_MBUTTON 0x0010u

#define WHEEL_DELTA 120

// ---- Virtual keys --------------------------------------------------------------------------

#define VK_LBUTTON 0x01u
#define VK_RBUTTON 0x02u
#define VK_MBUTTON 0x04u
#define VK_BACK 0x08u
#define VK_TAB 0x09u
#define VK_CLEAR 0x0Cu
#define VK_RETURN 0x0Du
#define VK_SHIFT 0x10u
#define VK_CONTROL 0x11u
#define VK_MENU 0x12u
#define VK_PAUSE 0x13u
#define VK_CAPITAL 0x14u
#define VK_ESCAPE 0x1Bu
#define VK_SPACE 0x20u
#define VK_PRIOR 0x21u
#define VK_NEXT 0x22u
#define VK_END 0x23u
#define VK_HOME 0x24u
#define VK_LEFT 0x25u
#define VK_UP 0x26u
#define VK_RIGHT 0x27u
#define VK_DOWN 0x28u
#define VK_SNAPSHOT 0x2Cu
#define VK_INSERT 0x2Du
#define VK_DELETE 0x2Eu
#define VK_LWIN 0x5Bu
#define VK_RWIN 0x5Cu
#define VK_APPS 0x5Du
#define VK_NUMPAD0 0x60u
#define VK_NUMPAD9 0x69u
#define VK_MULTIPLY 0x6Au
#define VK_ADD 0x6Bu
#define VK_SUBTRACT 0x6Du
#define VK_DECIMAL 0x6Eu
#define VK_DIVIDE 0x6Fu
#define VK_F1 0x70u
#define VK_F10 0x79u
#define VK_F12 0x7Bu
#define VK_NUMLOCK 0x90u
#define VK_SCROLL 0x91u
#define VK_LSHIFT 0xA0u
#define VK_RSHIFT 0xA1u
#define VK_LCONTROL 0xA2u
#define VK_RCONTROL 0xA3u
#define VK_LMENU 0xA4u
#define VK_RMENU 0xA5u
#define VK_OEM_1 0xBAu
#define VK_OEM_PLUS 0xBBu
#define VK_OEM_COMMA 0xBCu
#define VK_OEM_MINUS 0xBDu
#define VK_OEM_PERIOD 0xBEu
#define VK_OEM_2 0xBFu
#define VK_OEM_3 0xC0u
#define VK_OEM_4 0xDBu
#define VK_OEM_5 0xDCu
#define VK_OEM_6 0xDDu
#define VK_OEM_7 0xDEu
#define VK_OEM_102 0xE2u

// ---- Key and button state ------------------------------------------------------------------

// High bit set while the key (or mouse button, VK_LBUTTON...) is down; low bit set when it
// went down since the last call that asked about it (that call clears it), so that a key
// pressed and released between two calls still shows once.
std::int16_t GetAsyncKeyState(int virtualKey);
// High bit: down; low bit: toggled on (Caps Lock, Num Lock, Scroll Lock).
std::int16_t GetKeyState(int virtualKey);
// GetSystemMetrics: whether the primary and secondary buttons are swapped (never, here).
#define SM_SWAPBUTTON 23

// The system's double-click time in milliseconds (500).
UINT GetDoubleClickTime();

// ---- Cursor position -----------------------------------------------------------------------

BOOL GetCursorPos(POINT* point);
// Moves the pointer; inside an attached window SDL warps it there (a move message follows).
BOOL SetCursorPos(int x, int y);
BOOL ScreenToClient(HWND window, POINT* point);
BOOL ClientToScreen(HWND window, POINT* point);

// ---- Clipboard -----------------------------------------------------------------------------

using HGLOBAL = struct HGLOBAL__*;

#define CF_TEXT 1u
#define CF_DIB 8u
#define CF_UNICODETEXT 13u
#define GMEM_MOVEABLE 0x0002u

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
void* GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
std::size_t GlobalSize(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);

// One opener at a time; FALSE while it is open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
BOOL IsClipboardFormatAvailable(UINT format);
// The clipboard keeps the data it returns (valid until the clipboard changes).
// CF_TEXT is the text as 8-bit characters (Latin-1), '?' standing for each character that
// has no 8-bit form; CF_UNICODETEXT is UTF-16. Both are terminated.
HGLOBAL GetClipboardData(UINT format);
// Takes the memory over. Text goes to the desktop's clipboard (CF_TEXT read as Latin-1);
// other formats (the screen copy's CF_DIB) stay inside the process.
HGLOBAL SetClipboardData(UINT format, HGLOBAL memory);

namespace compat::win32 {

// The queue's side: where a translated message goes.
using PostMessageFunction = void (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Input arrives only for attached windows (the game window attaches itself at creation).
void attachInputWindow(HWND window, SDL_Window* sdlWindow);
void detachInputWindow(HWND window);
HWND inputWindowOf(std::uint32_t sdlWindowId);

// Turns one SDL input event of an attached window into its messages. Keys, text, mouse
// motion, buttons, wheel and the pointer leaving the window are handled (true); any other
// event is left to the caller (false).
bool translateInputEvent(const SDL_Event& event, PostMessageFunction post);

// The key table: the virtual key, the set-1 scan code and the extended-key flag of an SDL
// scan code on a US layout (keypad keys follow Num Lock); false for keys without one.
struct KeyInfo {
    UINT virtualKey = 0;
    UINT scanCode = 0;
    bool extended = false;
};
bool keyInfoOf(int sdlScancode, bool numLock, KeyInfo* info);
// The SDL scan code of a virtual key (Num Lock on for the keypad); 0 when there is none.
int scancodeOf(UINT virtualKey);

// The text of the clipboard as 8-bit characters: UTF-8 read, characters above 255 and
// broken sequences become '?'.
std::string utf8ToLatin1(const char* text);

// Test hooks.
// Forgets held keys and buttons, the pointer and the double-click history, and puts the lock
// lights out.
void resetInputState();
// Pushes SDL events as the system would send them (window id 0: the first attached window).
void pushKey(UINT virtualKey, bool down, bool repeat = false, std::uint16_t modifiers = 0);
void pushText(const char* utf8);
void pushMouseMove(int clientX, int clientY);
void pushMouseButton(int button, bool down, int clientX, int clientY);  // 1 left, 2 middle, 3 right (SDL)
void pushWheel(int steps);
// The CF_DIB bytes on the clipboard (empty when none).
std::string clipboardBitmap();

}  // namespace compat::win32
