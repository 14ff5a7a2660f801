// Win32 input over SDL2 (see Win32Input.h).
#include "compat/win32/Win32Input.h"

#include <SDL.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compat/win32/Win32Unicode.h"

// What an HGLOBAL points to here: a plain heap block whose size is fixed when it is made. Nothing
// resizes the bytes afterwards, so the address GlobalLock gives out holds until the block is
// deleted.
struct HGLOBAL__ {
    std::vector<unsigned char> bytes;
};

namespace {

// The system's double-click rule: a second press of the same button within this time and
// within a box of this size around the first is a double click.
constexpr UINT DOUBLE_CLICK_MS = 500;
constexpr int DOUBLE_CLICK_BOX = 4;

// One physical key. The scan code and the extended flag go into a key message's lParam; the flag
// tells apart keys that share a scan code, such as Enter and keypad Enter, both 0x1C. Row order
// matters where a virtual key appears twice, because scancodeOf takes the first match.
struct KeyRow {
    SDL_Scancode sdl;
    UINT virtualKey;
    UINT scanCode;
    bool extended;
};

// The keys of a US layout. Keypad digits are listed with Num Lock on; keyInfoOf gives the
// navigation keys they become with Num Lock off.
constexpr KeyRow KEY_ROWS[] = {
    {SDL_SCANCODE_A, 'A', 0x1E, false},
    {SDL_SCANCODE_B, 'B', 0x30, false},
    {SDL_SCANCODE_C, 'C', 0x2E, false},
    {SDL_SCANCODE_D, 'D', 0x20, false},
    {SDL_SCANCODE_E, 'E', 0x12, false},
    {SDL_SCANCODE_F, 'F', 0x21, false},
    {SDL_SCANCODE_G, 'G', 0x22, false},
    {SDL_SCANCODE_H, 'H', 0x23, false},
    {SDL_SCANCODE_I, 'I', 0x17, false},
    {SDL_SCANCODE_J, 'J', 0x24, false},
    {SDL_SCANCODE_K, 'K', 0x25, false},
    {SDL_SCANCODE_L, 'L', 0x26, false},
    {SDL_SCANCODE_M, 'M', 0x32, false},
    {SDL_SCANCODE_N, 'N', 0x31, false},
    {SDL_SCANCODE_O, 'O', 0x18, false},
    {SDL_SCANCODE_P, 'P', 0x19, false},
    {SDL_SCANCODE_Q, 'Q', 0x10, false},
    {SDL_SCANCODE_R, 'R', 0x13, false},
    {SDL_SCANCODE_S, 'S', 0x1F, false},
    {SDL_SCANCODE_T, 'T', 0x14, false},
    {SDL_SCANCODE_U, 'U', 0x16, false},
    {SDL_SCANCODE_V, 'V', 0x2F, false},
    {SDL_SCANCODE_W, 'W', 0x11, false},
    {SDL_SCANCODE_X, 'X', 0x2D, false},
    {SDL_SCANCODE_Y, 'Y', 0x15, false},
    {SDL_SCANCODE_Z, 'Z', 0x2C, false},
    {SDL_SCANCODE_1, '1', 0x02, false},
    {SDL_SCANCODE_2, '2', 0x03, false},
    {SDL_SCANCODE_3, '3', 0x04, false},
    {SDL_SCANCODE_4, '4', 0x05, false},
    {SDL_SCANCODE_5, '5', 0x06, false},
    {SDL_SCANCODE_6, '6', 0x07, false},
    {SDL_SCANCODE_7, '7', 0x08, false},
    {SDL_SCANCODE_8, '8', 0x09, false},
    {SDL_SCANCODE_9, '9', 0x0A, false},
    {SDL_SCANCODE_0, '0', 0x0B, false},
    {SDL_SCANCODE_RETURN, VK_RETURN, 0x1C, false},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E, false},
    {SDL_SCANCODE_TAB, VK_TAB, 0x0F, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0x39, false},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0x0C, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0x0D, false},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0x1B, false},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0x2B, false},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5, 0x2B, false},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0x28, false},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, 0x29, false},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0x33, false},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0x34, false},
    {SDL_SCANCODE_SLASH, VK_OEM_2, 0x35, false},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, 0x56, false},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A, false},
    {SDL_SCANCODE_F1, 0x70, 0x3B, false},
    {SDL_SCANCODE_F2, 0x71, 0x3C, false},
    {SDL_SCANCODE_F3, 0x72, 0x3D, false},
    {SDL_SCANCODE_F4, 0x73, 0x3E, false},
    {SDL_SCANCODE_F5, 0x74, 0x3F, false},
    {SDL_SCANCODE_F6, 0x75, 0x40, false},
    {SDL_SCANCODE_F7, 0x76, 0x41, false},
    {SDL_SCANCODE_F8, 0x77, 0x42, false},
    {SDL_SCANCODE_F9, 0x78, 0x43, false},
    {SDL_SCANCODE_F10, 0x79, 0x44, false},
    {SDL_SCANCODE_F11, 0x7A, 0x57, false},
    {SDL_SCANCODE_F12, 0x7B, 0x58, false},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0x37, true},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0x46, false},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, 0x45, false},
    {SDL_SCANCODE_INSERT, VK_INSERT, 0x52, true},
    {SDL_SCANCODE_HOME, VK_HOME, 0x47, true},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0x49, true},
    {SDL_SCANCODE_DELETE, VK_DELETE, 0x53, true},
    {SDL_SCANCODE_END, VK_END, 0x4F, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0x51, true},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, 0x4D, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0x4B, true},
    {SDL_SCANCODE_DOWN, VK_DOWN, 0x50, true},
    {SDL_SCANCODE_UP, VK_UP, 0x48, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0x45, true},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0x35, true},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0x37, false},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0x4A, false},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, 0x4E, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true},
    {SDL_SCANCODE_KP_1, 0x61, 0x4F, false},
    {SDL_SCANCODE_KP_2, 0x62, 0x50, false},
    {SDL_SCANCODE_KP_3, 0x63, 0x51, false},
    {SDL_SCANCODE_KP_4, 0x64, 0x4B, false},
    {SDL_SCANCODE_KP_5, 0x65, 0x4C, false},
    {SDL_SCANCODE_KP_6, 0x66, 0x4D, false},
    {SDL_SCANCODE_KP_7, 0x67, 0x47, false},
    {SDL_SCANCODE_KP_8, 0x68, 0x48, false},
    {SDL_SCANCODE_KP_9, 0x69, 0x49, false},
    {SDL_SCANCODE_KP_0, 0x60, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, 0x53, false},
    {SDL_SCANCODE_CLEAR, VK_CLEAR, 0x4C, false},
    {SDL_SCANCODE_LCTRL, VK_LCONTROL, 0x1D, false},
    {SDL_SCANCODE_LSHIFT, VK_LSHIFT, 0x2A, false},
    {SDL_SCANCODE_LALT, VK_LMENU, 0x38, false},
    {SDL_SCANCODE_LGUI, VK_LWIN, 0x5B, true},
    {SDL_SCANCODE_RCTRL, VK_RCONTROL, 0x1D, true},
    {SDL_SCANCODE_RSHIFT, VK_RSHIFT, 0x36, false},
    {SDL_SCANCODE_RALT, VK_RMENU, 0x38, true},
    {SDL_SCANCODE_RGUI, VK_RWIN, 0x5C, true},
    {SDL_SCANCODE_APPLICATION, VK_APPS, 0x5D, true},
};

// Keypad keys with Num Lock off, in the order KP_1 .. KP_9, KP_0, KP_PERIOD.
constexpr UINT KEYPAD_NAVIGATION[] = {VK_END,  VK_DOWN, VK_NEXT,  VK_LEFT,   VK_CLEAR, VK_RIGHT,
                                      VK_HOME, VK_UP,   VK_PRIOR, VK_INSERT, VK_DELETE};

// The messages carry the generic modifier keys; the state keeps both sides.
UINT messageKeyOf(UINT virtualKey) {
    switch (virtualKey) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return virtualKey;
    }
}

// Pairs an engine window with its SDL window. The SDL side may be null: such a window has its
// origin taken as (0, 0) and is found only through id 0, as the first in the list.
struct AttachedWindow {
    HWND window = nullptr;
    SDL_Window* sdl = nullptr;
};

struct InputState {
    std::vector<AttachedWindow> windows;
    // Indexed by virtual key, mouse buttons included. Modifiers are recorded under their left or
    // right key, so the entries for VK_SHIFT, VK_CONTROL and VK_MENU stay false and isHeld works
    // them out from the two sides.
    std::array<bool, 256> keyDown{};
    // Pressed since GetAsyncKeyState last asked about the key (its low bit).
    std::array<bool, 256> pressedSinceQuery{};
    // The pointer: client position inside the window it was last seen in.
    HWND pointerWindow = nullptr;
    POINT pointerClient{0, 0};
    // False until an event or SetCursorPos gives a position, and again once the pointer's window
    // is detached; GetCursorPos then asks SDL instead of using pointerClient.
    bool pointerKnown = false;
    bool pointerInside = false;
    // Double clicks: the last press that could start one.
    int lastPressButton = 0;
    DWORD lastPressTime = 0;
    POINT lastPressPoint{0, 0};
};

// The one instance, built on first use, that the Win32 calls, the event translation and the push
// helpers share.
InputState& state() {
    static InputState s;
    return s;
}

SDL_Window* sdlOf(HWND window) {
    for (const AttachedWindow& w : state().windows)
        if (w.window == window)
            return w.sdl;
    return nullptr;
}

// Id 0 means the first attached window. firstWindowId gives 0 when that window has no SDL window,
// so pushed events still find their way to it. Other ids are matched against the attached windows,
// and null means that none fits.
HWND windowFor(std::uint32_t id) {
    auto& windows = state().windows;
    if (id == 0)
        return windows.empty() ? nullptr : windows.front().window;
    return compat::win32::inputWindowOf(id);
}

// SDL's modifier bit of a lock key's light; 0 for any other key.
int lightOf(UINT virtualKey) {
    switch (virtualKey) {
    case VK_CAPITAL: return KMOD_CAPS;
    case VK_NUMLOCK: return KMOD_NUM;
    case VK_SCROLL: return KMOD_SCROLL;
    default: return 0;
    }
}

// Whether a lock key's light is on. The lights belong to the keyboard, not to our window: a
// light switched while another window had the keyboard reaches only SDL's modifier state
// (which it brings up to date when our window has the keyboard again), so it is asked each
// time, never kept.
bool isLightOn(UINT virtualKey) {
    const int light = lightOf(virtualKey);
    return light != 0 && SDL_WasInit(SDL_INIT_VIDEO) && (SDL_GetModState() & light) != 0;
}

// Looks first at what the translated events recorded, then at SDL's own state. Generic modifiers
// are settled before that second step, so they count as held only when an event recorded one of
// their sides. A key outside 0 to 255 is never held, which also keeps the array index in range.
bool isHeld(UINT virtualKey) {
    const InputState& s = state();
    if (virtualKey >= 256)
        return false;
    if (s.keyDown[virtualKey])
        return true;
    switch (virtualKey) {
    case VK_SHIFT: return s.keyDown[VK_LSHIFT] || s.keyDown[VK_RSHIFT];
    case VK_CONTROL: return s.keyDown[VK_LCONTROL] || s.keyDown[VK_RCONTROL];
    case VK_MENU: return s.keyDown[VK_LMENU] || s.keyDown[VK_RMENU];
    default: break;
    }
    // What SDL itself knows of the hardware (keys and buttons held outside our events).
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    if (virtualKey == VK_LBUTTON || virtualKey == VK_RBUTTON || virtualKey == VK_MBUTTON) {
        Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
        Uint32 mask = virtualKey == VK_LBUTTON   ? SDL_BUTTON_LMASK
                      : virtualKey == VK_RBUTTON ? SDL_BUTTON_RMASK
                                                 : SDL_BUTTON_MMASK;
        return (buttons & mask) != 0;
    }
    int numKeys = 0;
    const Uint8* keys = SDL_GetKeyboardState(&numKeys);
    // Several keys can share a virtual key, so the search goes on past a row that is up: VK_RETURN
    // is held when either Enter key is. The numKeys test keeps the index inside SDL's array.
    for (const KeyRow& row : KEY_ROWS)
        if (row.virtualKey == virtualKey && row.sdl < numKeys && keys[row.sdl])
            return true;
    return false;
}

// Builds the low word of a mouse message's wParam from the state at the time of the call, so
// callers must record a button change first. Left button with Shift gives MK_LBUTTON | MK_SHIFT, 1
// + 4 = 5.
WPARAM mouseKeyFlags() {
    WPARAM flags = 0;
    if (isHeld(VK_LBUTTON))
        flags |= MK_LBUTTON;
    if (isHeld(VK_RBUTTON))
        flags |= MK_RBUTTON;
    if (isHeld(VK_MBUTTON))
        flags |= MK_MBUTTON;
    if (isHeld(VK_SHIFT))
        flags |= MK_SHIFT;
    if (isHeld(VK_CONTROL))
        flags |= MK_CONTROL;
    return flags;
}

// Packs x into the low word and y into the high word. Both are cut to 16 bits first, or the sign
// bits of a negative x would spill into y: (-1, 2) becomes 0x0002FFFF.
LPARAM pointParam(int x, int y) {
    return LPARAM((std::uint32_t(std::uint16_t(y)) << 16) | std::uint16_t(x));
}

// Screen position of the window's client area, the offset between client and screen coordinates in
// all the calls below. It stays (0, 0) for a window with no SDL window, which makes the two
// systems the same.
void windowOrigin(HWND window, int* x, int* y) {
    *x = 0;
    *y = 0;
    if (SDL_Window* sdl = sdlOf(window))
        SDL_GetWindowPosition(sdl, x, y);
}

// Called for button events as well as motion, so a press that comes without a move before it still
// updates the position GetCursorPos reports.
void notePointer(HWND window, int x, int y) {
    InputState& s = state();
    s.pointerWindow = window;
    s.pointerClient = POINT{LONG(x), LONG(y)};
    s.pointerKnown = true;
    s.pointerInside = true;
}

// Turns one SDL key event into a key message and, for a few keys, a WM_CHAR after it. The
// side-specific key is recorded before anything is posted, so isHeld already sees the new state;
// the message itself carries the generic key. Keys without a row in KEY_ROWS are dropped.
void postKey(const SDL_KeyboardEvent& key, HWND window, compat::win32::PostMessageFunction post) {
    InputState& s = state();
    const bool numLock = isLightOn(VK_NUMLOCK);
    compat::win32::KeyInfo info;
    if (!compat::win32::keyInfoOf(key.keysym.scancode, numLock, &info))
        return;
    const bool down = key.type == SDL_KEYDOWN;
    const UINT vk = info.virtualKey;
    // Read before the entry is overwritten: it tells a first press from an auto-repeat, both for
    // the pressed-since-query record and for bit 30 below.
    const bool wasDown = s.keyDown[vk];
    s.keyDown[vk] = down;
    // Both the sided and the generic key are marked, because GetAsyncKeyState clears just the
    // entry it was asked about. Asking for VK_SHIFT therefore leaves the mark of VK_LSHIFT in
    // place.
    if (down && !wasDown) {
        s.pressedSinceQuery[vk] = true;
        s.pressedSinceQuery[messageKeyOf(vk)] = true;
    }

    const UINT messageKey = messageKeyOf(vk);
    // The event's own modifier bits count too, so Alt is noticed even if its press never came
    // through here.
    const bool alt = isHeld(VK_MENU) || (key.keysym.mod & KMOD_ALT) != 0;
    // The Win32 layout: repeat count 1 in the low word, scan code in bits 16 to 23, then extended
    // (24), Alt (29), previously down (30) and being released (31). A first press of A, scan code
    // 0x1E, gives 0x001E0001 and its release 0xC01E0001.
    LPARAM lParam = LPARAM(1) | LPARAM(info.scanCode & 0xFF) << 16;
    if (info.extended)
        lParam |= LPARAM(1) << 24;
    if (alt)
        lParam |= LPARAM(1) << 29;
    if (!down || key.repeat || wasDown)
        lParam |= LPARAM(1) << 30;
    if (!down)
        lParam |= LPARAM(1) << 31;

    // The system keeps Print Screen's press for itself: only its release arrives.
    if (down && messageKey == VK_SNAPSHOT)
        return;
    // Alt combinations, F10 and Alt itself go out as system key messages. On the release of Alt
    // the key is already recorded as up, so the test for VK_MENU is what keeps that message a
    // WM_SYSKEYUP.
    UINT message;
    if (alt || messageKey == VK_F10 || messageKey == VK_MENU)
        message = down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
    else
        message = down ? WM_KEYDOWN : WM_KEYUP;
    post(window, message, WPARAM(messageKey), lParam);

    // Keys that type a control character (SDL sends text only for printable characters).
    if (down && message == WM_KEYDOWN && !isHeld(VK_CONTROL)) {
        // Testing for WM_KEYDOWN above leaves out Alt combinations, and Control is left out as
        // well. Auto-repeats pass, so holding Backspace posts a WM_CHAR of 8 for each repeat. Both
        // Enter keys arrive as VK_RETURN and type 13.
        WPARAM character = 0;
        switch (messageKey) {
        case VK_BACK: character = 8; break;
        case VK_TAB: character = 9; break;
        case VK_RETURN: character = 13; break;
        case VK_ESCAPE: character = 27; break;
        default: break;
        }
        if (character)
            post(window, WM_CHAR, character, lParam);
    }
}

// Posts one WM_CHAR per UTF-16 unit, so a character above U+FFFF arrives as two messages, high
// surrogate first.
void postText(const char* text, HWND window, compat::win32::PostMessageFunction post) {
    std::u16string units = compat::toUtf16(text);
    for (char16_t unit : units)
        post(window, WM_CHAR, WPARAM(unit), 1);
}

// Turns a button event into a down, up or double-click message. Buttons other than left, right and
// middle are ignored and do not even move the recorded pointer.
void postButton(const SDL_MouseButtonEvent& button, HWND window, compat::win32::PostMessageFunction post) {
    InputState& s = state();
    UINT downMessage, upMessage, doubleMessage, vk;
    switch (button.button) {
    case SDL_BUTTON_LEFT:
        downMessage = WM_LBUTTONDOWN, upMessage = WM_LBUTTONUP, doubleMessage = WM_LBUTTONDBLCLK, vk = VK_LBUTTON;
        break;
    case SDL_BUTTON_RIGHT:
        downMessage = WM_RBUTTONDOWN, upMessage = WM_RBUTTONUP, doubleMessage = WM_RBUTTONDBLCLK, vk = VK_RBUTTON;
        break;
    case SDL_BUTTON_MIDDLE:
        downMessage = WM_MBUTTONDOWN, upMessage = WM_MBUTTONUP, doubleMessage = WM_MBUTTONDBLCLK, vk = VK_MBUTTON;
        break;
    default: return;
    }
    notePointer(window, button.x, button.y);
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    if (down && !s.keyDown[vk])
        s.pressedSinceQuery[vk] = true;
    // Set before mouseKeyFlags runs, so a down message lists its own button among those held.
    s.keyDown[vk] = down;
    const LPARAM where = pointParam(button.x, button.y);
    if (!down) {
        post(window, upMessage, mouseKeyFlags(), where);
        // Releasing the right button also asks for the context menu. That message carries screen
        // coordinates, unlike the button messages, hence the window origin added to the client
        // point.
        if (vk == VK_RBUTTON) {
            int ox, oy;
            windowOrigin(window, &ox, &oy);
            post(window, WM_CONTEXTMENU, WPARAM(window), pointParam(button.x + ox, button.y + oy));
        }
        return;
    }
    const DWORD now = timeGetTime();
    // The unsigned subtraction stays right when the millisecond counter wraps round. The box
    // reaches 2 pixels each way: after a press at (100, 100), a second one 300 ms later at (102,
    // 99) is a double click, while one at (103, 100) is a new first press. A double click takes
    // the place of the down message.
    const bool isDouble = s.lastPressButton == button.button && now - s.lastPressTime < DOUBLE_CLICK_MS &&
                          std::abs(int(button.x) - int(s.lastPressPoint.x)) <= DOUBLE_CLICK_BOX / 2 &&
                          std::abs(int(button.y) - int(s.lastPressPoint.y)) <= DOUBLE_CLICK_BOX / 2;
    if (isDouble) {
        // A third press starts a new click.
        s.lastPressButton = 0;
        post(window, doubleMessage, mouseKeyFlags(), where);
    } else {
        // Any press that is not a double click becomes the new first press, so pressing another
        // button in between breaks the pair. SDL numbers buttons from 1, so the 0 stored after a
        // double click matches none.
        s.lastPressButton = button.button;
        s.lastPressTime = now;
        s.lastPressPoint = POINT{LONG(button.x), LONG(button.y)};
        post(window, downMessage, mouseKeyFlags(), where);
    }
}

}  // namespace

// ---- Key and button state ------------------------------------------------------------------

std::int16_t GetAsyncKeyState(int virtualKey) {
    // Gives 0x8000 while the key is held, plus 1 if it was pressed since the last query. Asking
    // clears that mark, so a quick tap between two polls is reported exactly once, even if the key
    // is already up again.
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    std::uint16_t value = isHeld(UINT(virtualKey)) ? 0x8000u : 0u;
    bool& pressed = state().pressedSinceQuery[std::size_t(virtualKey)];
    if (pressed)
        value |= 1u;
    pressed = false;
    return std::int16_t(value);
}

std::int16_t GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    // The same high bit as GetAsyncKeyState, but the low bit here is the light of a lock key and
    // is 0 for other keys. Reading it leaves the pressed-since-query marks alone.
    std::uint16_t value = isHeld(UINT(virtualKey)) ? 0x8000u : 0u;
    if (isLightOn(UINT(virtualKey)))
        value |= 1u;
    return std::int16_t(value);
}

UINT GetDoubleClickTime() {
    return DOUBLE_CLICK_MS;
}

// ---- Cursor position -----------------------------------------------------------------------

BOOL GetCursorPos(POINT* point) {
    if (!point)
        return FALSE;
    const InputState& s = state();
    if (!s.pointerKnown) {
        int x = 0, y = 0;
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_GetGlobalMouseState(&x, &y);
        *point = POINT{LONG(x), LONG(y)};
        return TRUE;
    }
    int ox, oy;
    // The window origin is fetched on every call, so the answer follows a window that was moved
    // while the pointer's client position stayed as last recorded.
    windowOrigin(s.pointerWindow, &ox, &oy);
    *point = POINT{s.pointerClient.x + ox, s.pointerClient.y + oy};
    return TRUE;
}

// Takes screen coordinates and keeps them relative to the window the pointer was last seen in, or
// else the first attached one. With the window at (200, 100), a call for (250, 130) stores (50,
// 30).
BOOL SetCursorPos(int x, int y) {
    InputState& s = state();
    HWND window = s.pointerWindow ? s.pointerWindow : windowFor(0);
    int ox, oy;
    windowOrigin(window, &ox, &oy);
    s.pointerWindow = window;
    s.pointerClient = POINT{LONG(x - ox), LONG(y - oy)};
    // Recorded here without waiting for a motion event, so a GetCursorPos right after this call
    // gives the new position.
    s.pointerKnown = true;
    if (SDL_Window* sdl = sdlOf(window))
        SDL_WarpMouseInWindow(sdl, x - ox, y - oy);
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
    if (!point)
        return FALSE;
    int ox, oy;
    windowOrigin(window, &ox, &oy);
    point->x -= ox;
    point->y -= oy;
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
    if (!point)
        return FALSE;
    int ox, oy;
    windowOrigin(window, &ox, &oy);
    point->x += ox;
    point->y += oy;
    return TRUE;
}

// ---- Clipboard -----------------------------------------------------------------------------

namespace {

// The process's side of the clipboard. Text lives on the desktop clipboard through SDL, and the
// two text handles are just copies for callers to read. The bitmap exists nowhere else. The
// clipboard owns all three handles, so callers must not free them.
struct Clipboard {
    bool open = false;
    HGLOBAL text = nullptr;         // the last text handed out (CF_TEXT)
    HGLOBAL unicodeText = nullptr;  // the last text handed out (CF_UNICODETEXT)
    HGLOBAL bitmap = nullptr;       // CF_DIB, kept in the process
};

Clipboard& clipboard() {
    static Clipboard c;
    return c;
}

// Clears the caller's handle as well, so a second release of the same slot does nothing.
void release(HGLOBAL& memory) {
    delete memory;
    memory = nullptr;
}

// Copies the bytes, so the source may go away afterwards. Text callers count the terminator in the
// size, which c_str() guarantees to be there.
HGLOBAL makeMemory(const void* bytes, std::size_t size) {
    auto* memory = new HGLOBAL__;
    memory->bytes.assign(static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + size);
    return memory;
}

// The desktop's text as UTF-8 (empty and false when there is none).
bool desktopText(std::string* text) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText())
        return false;
    char* raw = SDL_GetClipboardText();
    if (!raw)
        return false;
    *text = raw;
    // SDL allocated the string, so SDL must free it, and not before it has been copied. An empty
    // string counts as no text.
    SDL_free(raw);
    return !text->empty();
}

}  // namespace

// The flags are ignored: memory is zeroed whatever was asked for, and the handle is never itself
// the data address, so callers have to go through GlobalLock.
HGLOBAL GlobalAlloc(UINT, std::size_t bytes) {
    auto* memory = new HGLOBAL__;
    memory->bytes.assign(bytes, 0);
    return memory;
}

void* GlobalLock(HGLOBAL memory) {
    return memory ? memory->bytes.data() : nullptr;
}

// Locks are not counted and nothing is pinned, so unlocking only reports whether there was a
// handle.
BOOL GlobalUnlock(HGLOBAL memory) {
    return memory ? TRUE : FALSE;
}

std::size_t GlobalSize(HGLOBAL memory) {
    return memory ? memory->bytes.size() : 0;
}

// Null is allowed. The null result is the Win32 sign of success.
HGLOBAL GlobalFree(HGLOBAL memory) {
    delete memory;
    return nullptr;
}

// The window is ignored and one flag serves the whole process: a second open fails until
// CloseClipboard. Reading, setting and emptying the clipboard need it open, while
// IsClipboardFormatAvailable does not.
BOOL OpenClipboard(HWND) {
    Clipboard& c = clipboard();
    if (c.open)
        return FALSE;
    c.open = true;
    return TRUE;
}

BOOL CloseClipboard() {
    Clipboard& c = clipboard();
    if (!c.open)
        return FALSE;
    c.open = false;
    return TRUE;
}

BOOL EmptyClipboard() {
    Clipboard& c = clipboard();
    if (!c.open)
        return FALSE;
    // The text copies handed out earlier are kept, so a caller still reading one is not cut off;
    // the next request for the same format replaces it.
    release(c.bitmap);
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_SetClipboardText("");
    return TRUE;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    std::string text;
    switch (format) {
    case CF_TEXT:
    case CF_UNICODETEXT: return desktopText(&text) ? TRUE : FALSE;
    case CF_DIB: return clipboard().bitmap ? TRUE : FALSE;
    default: return FALSE;
    }
}

// Text is fetched from the desktop on each call, so a change made by another program is seen. The
// handle stays valid until the same format is asked for again, when the older copy is deleted.
HGLOBAL GetClipboardData(UINT format) {
    Clipboard& c = clipboard();
    if (!c.open)
        return nullptr;
    std::string text;
    switch (format) {
    case CF_TEXT: {
        if (!desktopText(&text))
            return nullptr;
        std::string latin = compat::win32::utf8ToLatin1(text.c_str());
        release(c.text);
        // The size includes the terminator: "abc" takes 4 bytes here and 8 as CF_UNICODETEXT.
        c.text = makeMemory(latin.c_str(), latin.size() + 1);
        return c.text;
    }
    case CF_UNICODETEXT: {
        if (!desktopText(&text))
            return nullptr;
        std::u16string wide = compat::toUtf16(text.c_str());
        release(c.unicodeText);
        c.unicodeText = makeMemory(wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
        return c.unicodeText;
    }
    case CF_DIB: return c.bitmap;
    default: return nullptr;
    }
}

// On success the clipboard takes over the memory, and the caller must not use or free it
// afterwards. If the clipboard is not open, the memory stays with the caller. Text is converted,
// passed to the desktop and deleted at once, so there is no handle left to return; a bitmap is
// kept and its handle returned.
HGLOBAL SetClipboardData(UINT format, HGLOBAL memory) {
    Clipboard& c = clipboard();
    if (!c.open || !memory)
        return nullptr;
    switch (format) {
    case CF_TEXT: {
        // Latin-1 bytes up to the terminator (each its own code point), written out as UTF-8.
        std::u16string wide;
        for (unsigned char byte : memory->bytes) {
            if (!byte)
                break;
            wide += char16_t(byte);
        }
        delete memory;
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_SetClipboardText(compat::toUtf8(wide.c_str()).c_str());
        return nullptr;
    }
    case CF_UNICODETEXT: {
        std::u16string wide;
        // Units are put together low byte first, so the bytes E9 00 become U+00E9. Reading stops
        // at a zero unit or at the end of the block, and an odd last byte is ignored.
        for (std::size_t i = 0; i + 1 < memory->bytes.size(); i += 2) {
            char16_t unit = char16_t(memory->bytes[i] | (memory->bytes[i + 1] << 8));
            if (!unit)
                break;
            wide += unit;
        }
        delete memory;
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_SetClipboardText(compat::toUtf8(wide.c_str()).c_str());
        return nullptr;
    }
    case CF_DIB:
        release(c.bitmap);
        c.bitmap = memory;
        return memory;
    // A format that is not kept still consumes the memory.
    default: delete memory; return nullptr;
    }
}

// ---- Windows and events ----------------------------------------------------------------------

namespace compat::win32 {

// Attaching a window again replaces its entry instead of adding a second one, but moves it to the
// end of the list. The first entry matters: it receives events with id 0 and is the target of the
// push helpers.
void attachInputWindow(HWND window, SDL_Window* sdlWindow) {
    if (!window)
        return;
    detachInputWindow(window);
    state().windows.push_back(AttachedWindow{window, sdlWindow});
    // Typed characters arrive as text events.
    if (SDL_WasInit(SDL_INIT_VIDEO) && !SDL_IsTextInputActive())
        SDL_StartTextInput();
}

void detachInputWindow(HWND window) {
    auto& s = state();
    for (auto it = s.windows.begin(); it != s.windows.end(); ++it) {
        if (it->window == window) {
            s.windows.erase(it);
            // The erase makes the iterator invalid, so the loop must end here; attachInputWindow
            // keeps each window to one entry anyway.
            break;
        }
    }
    // The stored client position means nothing without its window, so it is dropped and
    // GetCursorPos falls back to SDL's global position.
    if (s.pointerWindow == window) {
        s.pointerWindow = nullptr;
        s.pointerKnown = false;
    }
}

HWND inputWindowOf(std::uint32_t sdlWindowId) {
    for (const AttachedWindow& w : state().windows)
        if (w.sdl && SDL_GetWindowID(w.sdl) == sdlWindowId)
            return w.window;
    return nullptr;
}

// Posts the messages for one SDL event. True means the event was an input event and has been dealt
// with, even if no attached window matched and nothing was posted; false leaves it to the caller.
bool translateInputEvent(const SDL_Event& event, PostMessageFunction post) {
    if (!post)
        return false;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        HWND window = windowFor(event.key.windowID);
        if (window)
            postKey(event.key, window, post);
        return true;
    }
    case SDL_TEXTINPUT: {
        HWND window = windowFor(event.text.windowID);
        if (window)
            postText(event.text.text, window, post);
        return true;
    }
    case SDL_MOUSEMOTION: {
        HWND window = windowFor(event.motion.windowID);
        if (!window)
            return true;
        notePointer(window, event.motion.x, event.motion.y);
        post(window, WM_MOUSEMOVE, mouseKeyFlags(), pointParam(event.motion.x, event.motion.y));
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        HWND window = windowFor(event.button.windowID);
        if (window)
            postButton(event.button, window, post);
        return true;
    }
    case SDL_MOUSEWHEEL: {
        HWND window = windowFor(event.wheel.windowID);
        if (!window)
            return true;
        int steps = event.wheel.y;
        // With a flipped direction SDL reports the steps with the opposite sign, so they are
        // turned back before use.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            steps = -steps;
        if (steps == 0)
            return true;
        POINT where;
        GetCursorPos(&where);
        // The signed distance goes into the high word, and the 16-bit casts keep its sign from
        // running past it. One step towards the user is -120, or 0xFF88, giving 0xFF880000 before
        // the key flags are added. The position in a wheel message is in screen coordinates, hence
        // GetCursorPos.
        const WPARAM delta = WPARAM(std::uint16_t(std::int16_t(steps * WHEEL_DELTA))) << 16;
        post(window, WM_MOUSEWHEEL, delta | mouseKeyFlags(), pointParam(where.x, where.y));
        return true;
    }
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
            // The pointer left the client area: over the frame, or beyond it.
            HWND window = windowFor(event.window.windowID);
            if (!window)
                return true;
            state().pointerInside = false;
            POINT where;
            GetCursorPos(&where);
            // Tells the engine that the pointer is no longer over its client area. The position is
            // the last one recorded, turned into screen coordinates, since the leave event brings
            // none of its own.
            post(window, WM_NCMOUSEMOVE, 0, pointParam(where.x, where.y));
            return true;
        }
        return false;
    default: return false;
    }
}

// Looks up a key by SDL scan code; false means it has no row. The info pointer may be null when
// only that answer is wanted.
bool keyInfoOf(int sdlScancode, bool numLock, KeyInfo* info) {
    for (const KeyRow& row : KEY_ROWS) {
        if (row.sdl != sdlScancode)
            continue;
        KeyInfo found{row.virtualKey, row.scanCode, row.extended};
        if (!numLock) {
            int index = -1;
            // SDL numbers the keypad KP_1 to KP_9 and then KP_0 in one run, which is the order of
            // KEYPAD_NAVIGATION. KP_4 gives index 3, VK_LEFT, and KP_0 gives index 9, VK_INSERT.
            // Scan code and extended flag stay as they are, so keypad Left can still be told from
            // the arrow key.
            if (sdlScancode >= SDL_SCANCODE_KP_1 && sdlScancode <= SDL_SCANCODE_KP_0)
                index = sdlScancode - SDL_SCANCODE_KP_1;
            else if (sdlScancode == SDL_SCANCODE_KP_PERIOD)
                index = 10;
            if (index >= 0)
                found.virtualKey = KEYPAD_NAVIGATION[index];
        }
        if (info)
            *info = found;
        return true;
    }
    return false;
}

// The reverse lookup, for pushKey. Where two keys share a virtual key the first row wins, so
// VK_RETURN gives the main Enter key. Generic modifiers give the left key, and 0, SDL's unknown
// scan code, stands for no match.
int scancodeOf(UINT virtualKey) {
    for (const KeyRow& row : KEY_ROWS)
        if (row.virtualKey == virtualKey)
            return row.sdl;
    switch (virtualKey) {
    case VK_SHIFT: return SDL_SCANCODE_LSHIFT;
    case VK_CONTROL: return SDL_SCANCODE_LCTRL;
    case VK_MENU: return SDL_SCANCODE_LALT;
    default: return 0;
    }
}

// Writes one byte per character, with '?' for each character above U+00FF and for each broken
// sequence. The bytes C3 A9 give 3 << 6 | 0x29 = 0xE9, while E2 82 AC is U+20AC and becomes '?'.
// Null gives an empty string.
std::string utf8ToLatin1(const char* text) {
    std::string out;
    if (!text)
        return out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned char lead = *p;
        if (lead < 0x80) {
            out += char(lead);
            ++p;
            continue;
        }
        // C0, C1 and stray continuation bytes get length 0 and count as broken. Bytes from F5 up
        // would pass the test for three-byte leads, so the next check sets them to 0 as well.
        int length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
        if (lead >= 0xF5)
            length = 0;
        std::uint32_t code = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        int taken = 1;
        bool valid = length > 0;
        for (; valid && taken < length; ++taken) {
            // The terminator is not a continuation byte either, so a sequence cut off by the end
            // of the text stops here and is not read past. C3 followed by 'A' gives '?' and then
            // 'A', because taken is still 1.
            if ((p[taken] & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (p[taken] & 0x3F);
        }
        // Over-long forms, surrogates and values beyond Unicode are broken sequences too.
        if (valid && ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
                      (length == 4 && (code < 0x10000 || code > 0x10FFFF))))
            valid = false;
        out += valid && code < 256 ? char(code) : '?';
        p += taken;  // a broken sequence is skipped up to the byte that broke it
    }
    return out;
}

// Forgets held keys, pressed marks, the pointer and any half-made double click, and switches the
// lock lights off in SDL's modifier state. Attached windows stay attached.
void resetInputState() {
    InputState& s = state();
    s.keyDown.fill(false);
    s.pressedSinceQuery.fill(false);
    SDL_SetModState(SDL_Keymod(SDL_GetModState() & ~(KMOD_CAPS | KMOD_NUM | KMOD_SCROLL)));
    s.pointerWindow = nullptr;
    s.pointerClient = POINT{0, 0};
    s.pointerKnown = false;
    s.pointerInside = false;
    s.lastPressButton = 0;
    s.lastPressTime = 0;
}

namespace {
Uint32 firstWindowId() {
    auto& windows = state().windows;
    return windows.empty() || !windows.front().sdl ? 0 : SDL_GetWindowID(windows.front().sdl);
}
}  // namespace

// Queues a key event that takes the same path through translateInputEvent as a real one. Because
// keyInfoOf is applied on the way, a keypad digit such as 0x64 arrives as VK_LEFT unless the Num
// Lock light is on. A key with no scan code is queued but then dropped by postKey.
void pushKey(UINT virtualKey, bool down, bool repeat, std::uint16_t modifiers) {
    // The keyboard switches a lock key's light as the key goes down, before the event is read.
    if (const int light = lightOf(virtualKey); light != 0 && down && !repeat)
        SDL_SetModState(SDL_Keymod(SDL_GetModState() ^ light));
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = firstWindowId();
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = SDL_Scancode(scancodeOf(virtualKey));
    event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
    event.key.keysym.mod = modifiers;
    SDL_PushEvent(&event);
}

void pushText(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = firstWindowId();
    // The event has room for 31 bytes and a terminator, which the zeroed event supplies. Anything
    // longer is cut off, so long text needs several calls.
    std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
    SDL_PushEvent(&event);
}

void pushMouseMove(int clientX, int clientY) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = firstWindowId();
    event.motion.x = clientX;
    event.motion.y = clientY;
    SDL_PushEvent(&event);
}

// The button is SDL's number (SDL_BUTTON_LEFT and so on), not a virtual key. Double clicks come
// from the timing and position of the pushed presses, as postButton does not look at the click
// count.
void pushMouseButton(int button, bool down, int clientX, int clientY) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = firstWindowId();
    event.button.button = Uint8(button);
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = clientX;
    event.button.y = clientY;
    SDL_PushEvent(&event);
}

void pushWheel(int steps) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = firstWindowId();
    event.wheel.y = steps;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&event);
}

// Returns a copy of the CF_DIB bytes, or an empty string when there is no bitmap. The clipboard
// need not be open, and the result outlives a later EmptyClipboard.
std::string clipboardBitmap() {
    HGLOBAL bitmap = clipboard().bitmap;
    if (!bitmap)
        return std::string();
    return std::string(bitmap->bytes.begin(), bitmap->bytes.end());
}

}  // namespace compat::win32
