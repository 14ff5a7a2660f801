// Stand-in for the Win32 window calls the game window uses: window classes, creation,
// styles, placement, focus, display modes, accelerators, the message queue and the
// execution state, over SDL2. Windows are always made able to carry an OpenGL context
// (the Direct3D 9 stand-in draws into them). Declarations and values are our own.
//
// The message queue is the main thread's: SDL events of our windows become the window
// messages below; other threads do not pump.
#pragma once

#include <cstdint>

#include "compat/win32/Win32.h"

struct SDL_Window;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LONG_PTR = std::intptr_t;
using ATOM = WORD;
using HINSTANCE = struct HINSTANCE__*;
using HICON = struct HICON__*;
using HCURSOR = struct HCURSOR__*;
using HBRUSH = struct HBRUSH__*;
using HACCEL = struct HACCEL__*;
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using EXECUTION_STATE = DWORD;

struct RECT {
    LONG left, top, right, bottom;
};
struct POINT {
    LONG x, y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char16_t* lpszMenuName;
    const char16_t* lpszClassName;
    HICON hIconSm;
};

struct DEVMODEW {
    DWORD dmSize;
    DWORD dmFields;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFrequency;
};

struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};

// Messages.
#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_SIZE 0x0005u
#define WM_ACTIVATE 0x0006u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_SETICON 0x0080u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u
#define WM_USER 0x0400u

#define WA_INACTIVE 0u
#define WA_ACTIVE 1u
#define WA_CLICKACTIVE 2u
#define SIZE_RESTORED 0u
#define SIZE_MINIMIZED 1u
#define ICON_SMALL 0u
#define ICON_BIG 1u

// Window and class styles.
#define WS_POPUP 0x80000000u
#define WS_VISIBLE 0x10000000u
#define WS_MINIMIZE 0x20000000u
#define WS_CAPTION 0x00C00000u
#define WS_SYSMENU 0x00080000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_EX_TOPMOST 0x00000008u
#define CS_DBLCLKS 0x0008u
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define CW_USEDEFAULT ((int)0x80000000u)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9

#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOACTIVATE 0x0010u
#define SWP_FRAMECHANGED 0x0020u
#define SWP_SHOWWINDOW 0x0040u
#define HWND_TOP ((HWND)0)
#define HWND_TOPMOST ((HWND)(LONG_PTR)-1)
#define HWND_NOTOPMOST ((HWND)(LONG_PTR)-2)

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXSMICON 49
#define SM_CYSMICON 50

#define ENUM_CURRENT_SETTINGS ((DWORD)-1)
#define DM_BITSPERPEL 0x00040000u
#define DM_PELSWIDTH 0x00080000u
#define DM_PELSHEIGHT 0x00100000u
#define DM_DISPLAYFREQUENCY 0x00400000u
#define CDS_FULLSCREEN 0x00000004u
#define DISP_CHANGE_SUCCESSFUL 0L
#define DISP_CHANGE_FAILED (-1L)

#define ES_SYSTEM_REQUIRED 0x00000001u
#define ES_DISPLAY_REQUIRED 0x00000002u
#define ES_CONTINUOUS 0x80000000u

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

#define FVIRTKEY 0x01u
#define FSHIFT 0x04u
#define FCONTROL 0x08u
#define FALT 0x10u

// Virtual keys the window layer itself needs (the input layer adds the rest).
#define VK_BACK 0x08u
#define VK_TAB 0x09u
#define VK_RETURN 0x0Du
#define VK_SHIFT 0x10u
#define VK_CONTROL 0x11u
#define VK_MENU 0x12u
#define VK_ESCAPE 0x1Bu
#define VK_SPACE 0x20u
#define VK_F1 0x70u
#define VK_F10 0x79u
#define VK_F12 0x7Bu

// The program's icon resource: our own picture, made in code.
#define IDI_GAME_ICON 160

// ---- Classes and windows -----------------------------------------------------------------

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
BOOL UnregisterClassW(const char16_t* className, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, const char16_t* className, WNDCLASSEXW* windowClass);
HICON LoadIconW(HINSTANCE instance, int resource);
HINSTANCE GetModuleHandleW(const char16_t* name);

// The window is made hidden unless WS_VISIBLE is in the style; x, y CW_USEDEFAULT centres it.
HWND CreateWindowExW(DWORD exStyle, const char16_t* className, const char16_t* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, void* menu, HINSTANCE instance, void* parameter);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL SetWindowTextW(HWND window, const char16_t* text);
LONG GetWindowLongW(HWND window, int index);
LONG SetWindowLongW(HWND window, int index, LONG value);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
HWND SetFocus(HWND window);
HWND GetFocus();
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
BOOL IsIconic(HWND window);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
int GetSystemMetrics(int index);
BOOL ClipCursor(const RECT* rect);

// ---- Display modes -----------------------------------------------------------------------

BOOL EnumDisplaySettingsW(const char16_t* device, DWORD modeIndex, DEVMODEW* mode);
// Full-screen display changes are made by SDL's desktop full screen, which keeps the
// desktop's mode: a request for the desktop's own size succeeds, any other fails.
LONG ChangeDisplaySettingsW(DEVMODEW* mode, DWORD flags);

// ---- Messages ----------------------------------------------------------------------------

BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT remove);
// Waits for the next message (of the window, or any when none is given); FALSE for WM_QUIT.
BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// A key message matching an entry becomes WM_COMMAND with the entry's command, sent to
// the window procedure; the key message itself is then dropped (returns non-zero).
int TranslateAcceleratorW(HWND window, HACCEL table, MSG* message);

// The screen saver is SDL's: a display requirement (continuous or a one-time reset of the idle
// timers, which SDL cannot express) turns it off; clearing the continuous state turns it back on.
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags);

namespace compat::win32 {

// The SDL window behind a window handle (for the drawing stand-ins).
SDL_Window* sdlWindowOf(HWND window);
// The SDL window of the window made last that is still alive, or none.
SDL_Window* newestSdlWindow();
// Makes sure SDL's video subsystem runs (idempotent). False without a display: neither an X
// nor a Wayland display is set and no SDL video driver is chosen by hand.
bool ensureVideo();
// Why video could not start or the last window could not be made, in the display system's
// words ("" while nothing failed).
const char* lastDisplayError();

// The drawing device's mode changes: the window into the desktop's full screen or out of it,
// and a windowed client size. The system decides the size a window gets (GetClientRect tells
// it, and a change reaches the window as WM_SIZE), which may not be the size asked for.
void setWindowFullScreen(HWND window, bool fullScreen);
void setClientSize(HWND window, int width, int height);
// The client size the display system really gave an SDL window (Win32WindowSize.cpp).
bool systemClientSize(SDL_Window* window, int* width, int* height);
// Whether a window manager runs on the window's display, to act on a request for full screen
// (false on an X display without one; true on displays that are not X).
bool systemHasWindowManager(SDL_Window* window);
// Places the window and sizes its client area on the display itself, in or out of SDL's full
// screen (Win32WindowSize.cpp).
void systemPlaceWindow(SDL_Window* window, int x, int y, int width, int height);

// Test hooks: the desktop reports this size and full-screen windows take it (0, 0: the real
// desktop; with SDL's offscreen driver a window cannot outgrow its size at creation, so such a
// test makes its window full screen from the start).
void setDesktopSize(int width, int height);
// While on, the system keeps every window at its size, as a window manager that refuses the
// sizes asked for does. Turning it off gives every window its mode and the size asked for last,
// as a window manager that grants late would.
void refuseWindowSizes(bool refuse);
// While on, the display runs without a window manager, as a bare X display does: nobody acts on
// a window's request for full screen, while the sizes and places asked for are given at once.
void runWithoutWindowManager(bool on);
// Test hooks: queue the events the system would send when the window gains or loses the
// keyboard focus, or the user asks to close it.
void injectFocusChange(HWND window, bool focused);
void injectCloseRequest(HWND window);
void injectKeyDown(HWND window, DWORD virtualKey, bool altDown);
// True when the screen saver is currently allowed.
bool isScreenSaverAllowed();
// The rectangle the pointer is confined to, on the screen and inclusive of its right and bottom
// edges (as ClipCursor takes it); false while the pointer is free.
bool currentCursorClip(RECT* rect);

}  // namespace compat::win32
