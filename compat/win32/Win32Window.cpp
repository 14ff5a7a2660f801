// Win32 window calls over SDL2 (see Win32Window.h).
#include "compat/win32/Win32Window.h"

#include "compat/win32/Win32Input.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compat/win32/Win32Unicode.h"

struct HWND__ {
    SDL_Window* sdl = nullptr;
    Uint32 id = 0;
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR userData = 0;
    bool visible = false;
    bool minimised = false;
    // In the desktop's full screen (as asked: the size is whatever the system gave).
    bool fullScreen = false;
    // The client area the system really gave, as last learnt.
    int clientWidth = 0;
    int clientHeight = 0;
    // The windowed client size asked for last (given when full screen ends, or when the system
    // stops refusing sizes).
    int wantedWidth = 0;
    int wantedHeight = 0;
};

struct HICON__ {
    int resource = 0;
};

struct HACCEL__ {
    std::vector<ACCEL> entries;
};

namespace {

struct RegisteredClass {
    WNDCLASSEXW description{};
    std::u16string name;
};

// Window state lives on the main thread, like the message queue it serves.
std::map<std::u16string, RegisteredClass>& classes() {
    static std::map<std::u16string, RegisteredClass> table;
    return table;
}
std::vector<HWND>& windows() {
    static std::vector<HWND> list;
    return list;
}
std::deque<MSG>& queue() {
    static std::deque<MSG> messages;
    return messages;
}
HWND foregroundWindow = nullptr;
HWND focusWindow = nullptr;
// Why video could not start or the last window could not be made.
std::string displayError;
// Test hooks: the desktop's size in place of the real one (0: the real one), and a system that
// keeps every window at its size.
int desktopWidthOverride = 0;
int desktopHeightOverride = 0;
bool sizesRefused = false;
bool withoutWindowManager = false;

// A display to show windows on is named: SDL's driver is chosen by hand, or an X or Wayland
// display is set.
bool displayNamed() {
    for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}
bool screenSaverAllowed = true;
HICON__ gameIcon{IDI_GAME_ICON};

// Window frame sizes used to turn client sizes into outer sizes: a caption bar and a thin
// border, as a typical desktop draws them.
constexpr int FRAME_BORDER = 1;
constexpr int FRAME_CAPTION = 24;

// The desktop's size (the test hook's when one is set); false when it cannot be read.
bool desktopSize(int& width, int& height) {
    if (desktopWidthOverride > 0 && desktopHeightOverride > 0) {
        width = desktopWidthOverride;
        height = desktopHeightOverride;
        return true;
    }
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return false;
    width = mode.w;
    height = mode.h;
    return true;
}

bool isLive(HWND window) {
    auto& list = windows();
    return window && std::find(list.begin(), list.end(), window) != list.end();
}

HWND windowOfId(Uint32 id) {
    for (HWND window : windows())
        if (window->id == id)
            return window;
    return nullptr;
}

// The game icon: a warm lantern light on a dark round plate, 32 x 32, drawn in code.
SDL_Surface* makeIconSurface() {
    constexpr int size = 32;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return nullptr;
    auto* pixels = static_cast<Uint32*>(surface->pixels);
    const int pitch = surface->pitch / 4;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float dx = float(x) + 0.5f - 16.0f;
            const float dy = float(y) + 0.5f - 16.0f;
            const float distance = std::sqrt(dx * dx + dy * dy);
            Uint32 colour = 0;
            if (distance < 15.5f) {
                const float glow = std::max(0.0f, 1.0f - distance / 11.0f);
                const int r = std::min(255, int(30 + 225 * glow));
                const int g = std::min(255, int(34 + 170 * glow));
                const int b = std::min(255, int(60 + 40 * glow));
                colour = 0xFF000000u | Uint32(r << 16) | Uint32(g << 8) | Uint32(b);
            }
            pixels[y * pitch + x] = colour;
        }
    }
    return surface;
}

void setIcon(HWND window) {
    if (SDL_Surface* icon = makeIconSurface()) {
        SDL_SetWindowIcon(window->sdl, icon);
        SDL_FreeSurface(icon);
    }
}

SDL_Keycode keycodeOf(DWORD virtualKey) {
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return SDL_Keycode(SDLK_a + (virtualKey - 'A'));
    if (virtualKey >= '0' && virtualKey <= '9')
        return SDL_Keycode(SDLK_0 + (virtualKey - '0'));
    if (virtualKey >= VK_F1 && virtualKey <= VK_F12)
        return SDL_Keycode(SDLK_F1 + (virtualKey - VK_F1));
    switch (virtualKey) {
    case VK_RETURN: return SDLK_RETURN;
    case VK_ESCAPE: return SDLK_ESCAPE;
    case VK_BACK: return SDLK_BACKSPACE;
    case VK_TAB: return SDLK_TAB;
    case VK_SPACE: return SDLK_SPACE;
    default: return SDLK_UNKNOWN;
    }
}

void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = timeGetTime();
    queue().push_back(m);
}

// Learns the client area the system really gave the window; a change (or `tell`) is told to
// the window as WM_SIZE, unless it is minimised.
void refreshClientSize(HWND window, bool tell) {
    int width = 0, height = 0;
    if (!compat::win32::systemClientSize(window->sdl, &width, &height))
        return;
    const bool changed = width != window->clientWidth || height != window->clientHeight;
    window->clientWidth = width;
    window->clientHeight = height;
    if ((changed || tell) && !window->minimised)
        post(window, WM_SIZE, SIZE_RESTORED, LPARAM((height << 16) | (width & 0xFFFF)));
}

// Whether a window manager acts on the window's requests for full screen.
bool windowManagerRuns(HWND window) {
    if (withoutWindowManager)
        return false;
    // The test hook's desktop comes with a window manager of its own.
    return desktopWidthOverride > 0 || compat::win32::systemHasWindowManager(window->sdl);
}

// Puts the window into the mode it is in now as far as the system goes: the desktop's full
// screen (with the test hook's desktop, the window simply takes its size), or out of it.
void applyFullScreen(HWND window) {
    const bool sdlFullScreen = (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (window->fullScreen && desktopWidthOverride > 0) {
        // The test hook's window manager puts the window over the desktop; without one nobody
        // does.
        if (!withoutWindowManager) {
            SDL_SetWindowPosition(window->sdl, 0, 0);
            SDL_SetWindowSize(window->sdl, desktopWidthOverride, desktopHeightOverride);
        }
    } else if (window->fullScreen != sdlFullScreen) {
        SDL_SetWindowFullscreen(window->sdl, window->fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    // Without a window manager nobody acts on the request (an X display leaves the window as it
    // is): the window covers the desktop itself, which the display grants at once.
    if (window->fullScreen && !windowManagerRuns(window)) {
        int left = 0, top = 0, width = 0, height = 0;
        if (desktopWidthOverride <= 0) {
            SDL_Rect bounds{};
            const int display = SDL_GetWindowDisplayIndex(window->sdl);
            if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0) {
                left = bounds.x;
                top = bounds.y;
            }
        }
        if (desktopSize(width, height))
            compat::win32::systemPlaceWindow(window->sdl, left, top, width, height);
    }
}

// A windowed client size asked for: given at once, unless the window is full screen or the
// system refuses sizes (then it is remembered).
void askClientSize(HWND window, int width, int height) {
    window->wantedWidth = width;
    window->wantedHeight = height;
    if (window->fullScreen || sizesRefused)
        return;
    SDL_SetWindowSize(window->sdl, width, height);
    refreshClientSize(window, false);
}

// Turns one SDL event into the messages of our windows.
void translateEvent(const SDL_Event& event) {
    // Keys, characters, the mouse and the pointer leaving a window are the input layer's.
    if (compat::win32::translateInputEvent(event, &post))
        return;
    switch (event.type) {
    case SDL_WINDOWEVENT: {
        HWND window = windowOfId(event.window.windowID);
        if (!window)
            return;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            foregroundWindow = window;
            focusWindow = window;
            post(window, WM_ACTIVATE, WA_ACTIVE, 0);
            post(window, WM_SETFOCUS, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (foregroundWindow == window)
                foregroundWindow = nullptr;
            if (focusWindow == window)
                focusWindow = nullptr;
            post(window, WM_ACTIVATE, WA_INACTIVE, 0);
            post(window, WM_KILLFOCUS, 0, 0);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            window->minimised = true;
            post(window, WM_SIZE, SIZE_MINIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            window->minimised = false;
            refreshClientSize(window, true);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
            // A window manager may have given the window another size than SDL thinks.
            refreshClientSize(window, false);
            break;
        case SDL_WINDOWEVENT_CLOSE: post(window, WM_CLOSE, 0, 0); break;
        default: break;
        }
        break;
    }
    case SDL_QUIT:
        // The session asks every window to close.
        for (HWND window : windows())
            post(window, WM_CLOSE, 0, 0);
        break;
    default: break;
    }
}

void pumpSdl() {
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        translateEvent(event);
}

bool matches(const MSG& m, HWND window, UINT filterMin, UINT filterMax) {
    if (window && m.hwnd != window)
        return false;
    if (filterMin == 0 && filterMax == 0)
        return true;
    return m.message >= filterMin && m.message <= filterMax;
}

bool takeMessage(MSG* out, HWND window, UINT filterMin, UINT filterMax, bool remove) {
    auto& q = queue();
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (!matches(*it, window, filterMin, filterMax))
            continue;
        if (out)
            *out = *it;
        if (remove)
            q.erase(it);
        return true;
    }
    return false;
}

void centre(int& x, int& y, int width, int height) {
    int desktopWidth = 0, desktopHeight = 0;
    if (desktopSize(desktopWidth, desktopHeight)) {
        x = (desktopWidth - width) / 2;
        y = (desktopHeight - height) / 2;
    } else {
        x = 0;
        y = 0;
    }
}

// Client size of an outer size, the reverse of AdjustWindowRectEx.
void clientSizeOf(DWORD style, int& width, int& height) {
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    width -= frame.right - frame.left;
    height -= frame.bottom - frame.top;
    width = std::max(width, 1);
    height = std::max(height, 1);
}

}  // namespace

// ---- Classes ---------------------------------------------------------------------------------

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc)
        return 0;
    std::u16string name(windowClass->lpszClassName);
    if (name.empty() || classes().count(name))
        return 0;
    RegisteredClass entry;
    entry.description = *windowClass;
    entry.name = name;
    classes()[name] = entry;
    classes()[name].description.lpszClassName = classes()[name].name.c_str();
    return ATOM(classes().size());
}

BOOL UnregisterClassW(const char16_t* className, HINSTANCE) {
    if (!className)
        return FALSE;
    return classes().erase(std::u16string(className)) ? TRUE : FALSE;
}

BOOL GetClassInfoExW(HINSTANCE, const char16_t* className, WNDCLASSEXW* windowClass) {
    if (!className)
        return FALSE;
    auto it = classes().find(std::u16string(className));
    if (it == classes().end())
        return FALSE;
    if (windowClass)
        *windowClass = it->second.description;
    return TRUE;
}

HICON LoadIconW(HINSTANCE, int resource) {
    return resource == IDI_GAME_ICON ? &gameIcon : nullptr;
}

HINSTANCE GetModuleHandleW(const char16_t*) {
    static int module = 0;
    return reinterpret_cast<HINSTANCE>(&module);
}

// ---- Windows ---------------------------------------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, const char16_t* className, const char16_t* title, DWORD style, int x, int y,
                     int width, int height, HWND, void*, HINSTANCE, void* parameter) {
    displayError.clear();
    if (!className)
        return nullptr;
    auto it = classes().find(std::u16string(className));
    if (it == classes().end()) {
        displayError = "the window class is not registered";
        return nullptr;
    }
    if (!compat::win32::ensureVideo())
        return nullptr;

    // The drawing device needs double buffering, a depth buffer and an 8-bit stencil buffer.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);

    int clientWidth = width, clientHeight = height;
    if (!(style & WS_POPUP))
        clientSizeOf(style, clientWidth, clientHeight);
    clientWidth = std::max(clientWidth, 1);
    clientHeight = std::max(clientHeight, 1);
    int left = x, top = y;
    if (x == CW_USEDEFAULT || y == CW_USEDEFAULT)
        centre(left, top, clientWidth, clientHeight);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (style & WS_POPUP)
        flags |= SDL_WINDOW_BORDERLESS;
    const std::string titleText = compat::toUtf8(title, compat::LoneSurrogate::Replace);
    SDL_Window* sdl = SDL_CreateWindow(titleText.c_str(), left, top, clientWidth, clientHeight, flags);
    if (!sdl) {
        displayError = SDL_GetError();
        return nullptr;
    }

    auto* window = new HWND__;
    window->sdl = sdl;
    window->id = SDL_GetWindowID(sdl);
    window->procedure = it->second.description.lpfnWndProc;
    window->style = style & ~WS_VISIBLE;
    window->exStyle = exStyle;
    window->clientWidth = window->wantedWidth = clientWidth;
    window->clientHeight = window->wantedHeight = clientHeight;
    windows().push_back(window);
    compat::win32::attachInputWindow(window, sdl);
    if (it->second.description.hIcon)
        setIcon(window);
    window->procedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(parameter));
    if (style & WS_VISIBLE)
        ShowWindow(window, SW_SHOW);
    return window;
}

BOOL DestroyWindow(HWND window) {
    if (!isLive(window))
        return FALSE;
    window->procedure(window, WM_DESTROY, 0, 0);
    compat::win32::detachInputWindow(window);
    auto& list = windows();
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
    auto& q = queue();
    q.erase(std::remove_if(q.begin(), q.end(), [window](const MSG& m) { return m.hwnd == window; }), q.end());
    if (foregroundWindow == window)
        foregroundWindow = nullptr;
    if (focusWindow == window)
        focusWindow = nullptr;
    SDL_DestroyWindow(window->sdl);
    delete window;
    return TRUE;
}

BOOL IsWindow(HWND window) {
    return isLive(window) ? TRUE : FALSE;
}

BOOL SetWindowTextW(HWND window, const char16_t* text) {
    if (!isLive(window))
        return FALSE;
    SDL_SetWindowTitle(window->sdl, compat::toUtf8(text, compat::LoneSurrogate::Replace).c_str());
    return TRUE;
}

LONG GetWindowLongW(HWND window, int index) {
    if (!isLive(window))
        return 0;
    if (index == GWL_STYLE)
        return LONG(window->style | (window->visible ? WS_VISIBLE : 0));
    if (index == GWL_EXSTYLE)
        return LONG(window->exStyle);
    return 0;
}

LONG SetWindowLongW(HWND window, int index, LONG value) {
    if (!isLive(window))
        return 0;
    const LONG previous = GetWindowLongW(window, index);
    if (index == GWL_STYLE) {
        window->style = DWORD(value) & ~WS_VISIBLE;
        SDL_SetWindowBordered(window->sdl, (window->style & WS_POPUP) ? SDL_FALSE : SDL_TRUE);
        if ((DWORD(value) & WS_VISIBLE) && !window->visible)
            ShowWindow(window, SW_SHOW);
    } else if (index == GWL_EXSTYLE) {
        window->exStyle = DWORD(value);
    }
    return previous;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
    if (!isLive(window))
        return 0;
    if (index == GWLP_USERDATA)
        return window->userData;
    return GetWindowLongW(window, index);
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
    if (!isLive(window))
        return 0;
    if (index == GWLP_USERDATA) {
        const LONG_PTR previous = window->userData;
        window->userData = value;
        return previous;
    }
    return SetWindowLongW(window, index, LONG(value));
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    if (!isLive(window))
        return FALSE;
    const bool fullScreen = window->fullScreen;
    if (!(flags & SWP_NOSIZE) && !fullScreen) {
        int clientWidth = width, clientHeight = height;
        if (!(window->style & WS_POPUP))
            clientSizeOf(window->style, clientWidth, clientHeight);
        askClientSize(window, clientWidth, clientHeight);
    }
    if (!(flags & SWP_NOMOVE) && !fullScreen)
        SDL_SetWindowPosition(window->sdl, x, y);
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST)
            window->exStyle |= WS_EX_TOPMOST;
        if (insertAfter == HWND_NOTOPMOST)
            window->exStyle &= ~WS_EX_TOPMOST;
    }
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(window, SW_SHOW);
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    if (!isLive(window) || !rect)
        return FALSE;
    *rect = RECT{0, 0, window->clientWidth, window->clientHeight};
    return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
    if (!isLive(window))
        return FALSE;
    const BOOL wasVisible = window->visible ? TRUE : FALSE;
    switch (command) {
    case SW_HIDE:
        SDL_HideWindow(window->sdl);
        window->visible = false;
        if (foregroundWindow == window)
            foregroundWindow = nullptr;
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        SDL_ShowWindow(window->sdl);
        SDL_MinimizeWindow(window->sdl);
        window->visible = true;
        // A minimised window gives up the foreground.
        if (!window->minimised)
            post(window, WM_ACTIVATE, WA_INACTIVE, 0);
        window->minimised = true;
        if (foregroundWindow == window)
            foregroundWindow = nullptr;
        if (focusWindow == window)
            focusWindow = nullptr;
        break;
    case SW_RESTORE:
        SDL_ShowWindow(window->sdl);
        SDL_RestoreWindow(window->sdl);
        window->visible = true;
        if (window->minimised) {
            window->minimised = false;
            foregroundWindow = window;
            focusWindow = window;
            post(window, WM_ACTIVATE, WA_ACTIVE, 0);
        }
        break;
    default:
        SDL_ShowWindow(window->sdl);
        window->visible = true;
        break;
    }
    return wasVisible;
}

BOOL UpdateWindow(HWND window) {
    return isLive(window) ? TRUE : FALSE;
}

HWND SetFocus(HWND window) {
    HWND previous = focusWindow;
    if (isLive(window) && !window->minimised) {
        SDL_SetWindowInputFocus(window->sdl);
        focusWindow = window;
    }
    return previous;
}

HWND GetFocus() {
    return focusWindow;
}

BOOL SetForegroundWindow(HWND window) {
    if (!isLive(window))
        return FALSE;
    SDL_RaiseWindow(window->sdl);
    if (!window->minimised)
        foregroundWindow = window;
    return TRUE;
}

HWND GetForegroundWindow() {
    return foregroundWindow;
}

BOOL IsIconic(HWND window) {
    return isLive(window) && window->minimised ? TRUE : FALSE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD) {
    if (!rect)
        return FALSE;
    if (style & WS_POPUP)
        return TRUE;
    const int caption = (style & WS_CAPTION) ? FRAME_CAPTION : 0;
    rect->left -= FRAME_BORDER;
    rect->right += FRAME_BORDER;
    rect->top -= FRAME_BORDER + caption;
    rect->bottom += FRAME_BORDER;
    return TRUE;
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        if (!compat::win32::ensureVideo())
            return 0;
        int width = 0, height = 0;
        if (!desktopSize(width, height))
            return 0;
        return index == SM_CXSCREEN ? width : height;
    }
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
    }
}

namespace {
// The window a pointer clip applies to: the focused one, else the newest.
HWND clipWindow() {
    return focusWindow ? focusWindow : (windows().empty() ? nullptr : windows().back());
}
}  // namespace

BOOL ClipCursor(const RECT* rect) {
    // The pointer is kept inside the focused game window while a clip is set.
    HWND window = clipWindow();
    if (!window)
        return rect ? FALSE : TRUE;
    if (!rect) {
        SDL_SetWindowMouseRect(window->sdl, nullptr);
        SDL_SetWindowGrab(window->sdl, SDL_FALSE);
        return TRUE;
    }
    // The rectangle is given on the screen, inclusive of its right and bottom edges; SDL
    // confines to a rectangle of the window.
    int left = 0, top = 0;
    SDL_GetWindowPosition(window->sdl, &left, &top);
    const SDL_Rect area{int(rect->left) - left, int(rect->top) - top, std::max(int(rect->right - rect->left) + 1, 1),
                        std::max(int(rect->bottom - rect->top) + 1, 1)};
    SDL_SetWindowMouseRect(window->sdl, &area);
    SDL_SetWindowGrab(window->sdl, SDL_TRUE);
    return TRUE;
}

// ---- Display modes ---------------------------------------------------------------------------

namespace {
DWORD bitsOf(Uint32 format) {
    const int bits = SDL_BITSPERPIXEL(format);
    return DWORD(bits == 24 ? 32 : (bits > 0 ? bits : 32));
}
}  // namespace

BOOL EnumDisplaySettingsW(const char16_t*, DWORD modeIndex, DEVMODEW* mode) {
    if (!mode || !compat::win32::ensureVideo())
        return FALSE;
    SDL_DisplayMode m{};
    if (modeIndex == ENUM_CURRENT_SETTINGS || (desktopWidthOverride > 0 && modeIndex == 0)) {
        if (SDL_GetCurrentDisplayMode(0, &m) != 0 && SDL_GetDesktopDisplayMode(0, &m) != 0)
            return FALSE;
        // The test hook's desktop has that one mode.
        if (desktopWidthOverride > 0) {
            m.w = desktopWidthOverride;
            m.h = desktopHeightOverride;
        }
    } else if (desktopWidthOverride > 0) {
        return FALSE;
    } else {
        if (int(modeIndex) >= SDL_GetNumDisplayModes(0))
            return FALSE;
        if (SDL_GetDisplayMode(0, int(modeIndex), &m) != 0)
            return FALSE;
        // Some drivers (the offscreen one) list their single mode without its size.
        if ((m.w == 0 || m.h == 0) && SDL_GetDesktopDisplayMode(0, &m) != 0)
            return FALSE;
    }
    mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    mode->dmBitsPerPel = bitsOf(m.format);
    mode->dmPelsWidth = DWORD(m.w);
    mode->dmPelsHeight = DWORD(m.h);
    mode->dmDisplayFrequency = DWORD(m.refresh_rate > 0 ? m.refresh_rate : 60);
    return TRUE;
}

LONG ChangeDisplaySettingsW(DEVMODEW* mode, DWORD) {
    if (!mode)
        return DISP_CHANGE_SUCCESSFUL;  // back to the registry mode: nothing changed
    DEVMODEW desktop{};
    if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &desktop))
        return DISP_CHANGE_FAILED;
    if ((mode->dmFields & DM_PELSWIDTH) && mode->dmPelsWidth != desktop.dmPelsWidth)
        return DISP_CHANGE_FAILED;
    if ((mode->dmFields & DM_PELSHEIGHT) && mode->dmPelsHeight != desktop.dmPelsHeight)
        return DISP_CHANGE_FAILED;
    return DISP_CHANGE_SUCCESSFUL;
}

// ---- Messages --------------------------------------------------------------------------------

BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
    pumpSdl();
    return takeMessage(message, window, filterMin, filterMax, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
    for (;;) {
        pumpSdl();
        MSG m{};
        if (takeMessage(&m, window, filterMin, filterMax, true) || takeMessage(&m, nullptr, WM_QUIT, WM_QUIT, true)) {
            if (message)
                *message = m;
            return m.message == WM_QUIT ? FALSE : TRUE;
        }
        if (window && !isLive(window))
            return -1;
        if (SDL_WasInit(SDL_INIT_VIDEO)) {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, 10))
                translateEvent(event);
        } else {
            Sleep(10);
        }
    }
}

BOOL TranslateMessage(const MSG*) {
    // Character messages are the input layer's.
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* message) {
    if (!message || !isLive(message->hwnd))
        return 0;
    return message->hwnd->procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!isLive(window))
        return 0;
    if (message == WM_SETICON) {
        if (lParam)
            setIcon(window);
        return 0;
    }
    return window->procedure(window, message, wParam, lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window && !isLive(window))
        return FALSE;
    post(window, message, wParam, lParam);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    post(nullptr, WM_QUIT, WPARAM(exitCode), 0);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE)
        DestroyWindow(window);
    return 0;
}

HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count) {
    if (!entries || count <= 0)
        return nullptr;
    auto* table = new HACCEL__;
    table->entries.assign(entries, entries + count);
    return table;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    if (!table)
        return FALSE;
    delete table;
    return TRUE;
}

int TranslateAcceleratorW(HWND window, HACCEL table, MSG* message) {
    if (!table || !message || !isLive(window) || message->hwnd != window)
        return 0;
    if (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)
        return 0;
    const bool alt = (message->lParam & (LPARAM(1) << 29)) != 0;
    for (const ACCEL& entry : table->entries) {
        if (!(entry.fVirt & FVIRTKEY) || entry.key != message->wParam)
            continue;
        if (bool(entry.fVirt & FALT) != alt)
            continue;
        window->procedure(window, WM_COMMAND, WPARAM(entry.cmd) | (WPARAM(1) << 16), 0);
        return 1;
    }
    return 0;
}

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags) {
    static EXECUTION_STATE current = ES_CONTINUOUS;
    const EXECUTION_STATE previous = current;
    compat::win32::ensureVideo();
    if (flags & ES_DISPLAY_REQUIRED) {
        SDL_DisableScreenSaver();
        screenSaverAllowed = false;
    } else if (flags & ES_CONTINUOUS) {
        SDL_EnableScreenSaver();
        screenSaverAllowed = true;
    }
    if (flags & ES_CONTINUOUS)
        current = flags;
    return previous;
}

namespace compat::win32 {

SDL_Window* sdlWindowOf(HWND window) {
    return isLive(window) ? window->sdl : nullptr;
}

void setWindowFullScreen(HWND window, bool fullScreen) {
    if (!isLive(window) || window->fullScreen == fullScreen)
        return;
    window->fullScreen = fullScreen;
    if (sizesRefused)
        return;  // the system leaves the window as it is
    applyFullScreen(window);
    refreshClientSize(window, false);
}

void setClientSize(HWND window, int width, int height) {
    if (isLive(window) && width > 0 && height > 0)
        askClientSize(window, width, height);
}

void setDesktopSize(int width, int height) {
    desktopWidthOverride = width > 0 && height > 0 ? width : 0;
    desktopHeightOverride = width > 0 && height > 0 ? height : 0;
}

void refuseWindowSizes(bool refuse) {
    if (refuse == sizesRefused)
        return;
    sizesRefused = refuse;
    if (refuse)
        return;
    // As a window manager that grants late: every window gets its mode and the size asked for.
    for (HWND window : windows()) {
        applyFullScreen(window);
        if (!window->fullScreen && window->wantedWidth > 0 && window->wantedHeight > 0)
            SDL_SetWindowSize(window->sdl, window->wantedWidth, window->wantedHeight);
        refreshClientSize(window, false);
    }
}

void runWithoutWindowManager(bool on) {
    withoutWindowManager = on;
}

bool currentCursorClip(RECT* rect) {
    HWND window = clipWindow();
    // The grab is asked for with the clip; SDL holds it while the window has the input focus.
    if (!rect || !isLive(window) || !(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MOUSE_GRABBED))
        return false;
    const SDL_Rect* area = SDL_GetWindowMouseRect(window->sdl);
    if (!area)
        return false;
    int left = 0, top = 0;
    SDL_GetWindowPosition(window->sdl, &left, &top);
    *rect = RECT{area->x + left, area->y + top, area->x + left + area->w - 1, area->y + top + area->h - 1};
    return true;
}

const char* lastDisplayError() {
    if (displayError.empty() && !SDL_WasInit(SDL_INIT_VIDEO) && displayNamed()) {
        // Video that did not start on the display named.
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        displayError = std::string("the display could not be opened (DISPLAY=") + (x11 ? x11 : "") +
                       ", WAYLAND_DISPLAY=" + (wayland ? wayland : "") + "): " + SDL_GetError();
    }
    return displayError.c_str();
}

SDL_Window* newestSdlWindow() {
    return windows().empty() ? nullptr : windows().back()->sdl;
}

bool ensureVideo() {
    // Without a display SDL would fall back to a driver that shows nothing and the game would
    // run unseen: there is no video at all instead, and no window is made. Only the drivers of
    // real displays are tried (one chosen by hand in SDL_VIDEODRIVER still wins), so that a
    // display that cannot be opened is no display either.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (!displayNamed()) {
            displayError = "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    }
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    // Keep the GL library (and its driver) loaded for the whole run, so that recreating the
    // game window does not unload and reload the driver.
    SDL_GL_LoadLibrary(nullptr);
    return true;
}

namespace {
void pushWindowEvent(HWND window, Uint8 kind) {
    if (!isLive(window))
        return;
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window->id;
    event.window.event = kind;
    SDL_PushEvent(&event);
}
}  // namespace

void injectFocusChange(HWND window, bool focused) {
    pushWindowEvent(window, focused ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}

void injectCloseRequest(HWND window) {
    pushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
}

void injectKeyDown(HWND window, DWORD virtualKey, bool altDown) {
    if (!isLive(window))
        return;
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = window->id;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = virtualKey == VK_F10 ? SDLK_F10 : keycodeOf(virtualKey);
    event.key.keysym.scancode = SDL_Scancode(compat::win32::scancodeOf(virtualKey));
    event.key.keysym.mod = altDown ? KMOD_LALT : KMOD_NONE;
    SDL_PushEvent(&event);
}

bool isScreenSaverAllowed() {
    return screenSaverAllowed;
}

}  // namespace compat::win32
