// The size the display system really gave a window, and the window placed by hand where no
// window manager would place it. SDL takes a size it asked for as given, but an X display can
// leave a window at another size: without a window manager a window that asks for full screen
// keeps its size, and a window manager may refuse a size or grant it later. On X the server
// itself is asked; elsewhere SDL's drawable size is the truth.
// (Kept apart: the X headers define names that clash with the stand-in's.)
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

namespace compat::win32 {

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// The X display and window behind an SDL window; false when it is not an X window.
bool x11WindowOf(SDL_Window* window, Display** display, Window* xWindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    *display = info.info.x11.display;
    *xWindow = info.info.x11.window;
    return *display && *xWindow;
}

int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

// The window a _NET_SUPPORTING_WM_CHECK property names; false when there is none.
bool supportingWindow(Display* display, Window on, Atom check, Window* named) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read = XGetWindowProperty(display, on, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                                         &data) == Success;
    const bool found = read && data && type == XA_WINDOW && format == 32 && count == 1;
    if (found)
        *named = Window(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return found;
}
#endif

}  // namespace

bool systemClientSize(SDL_Window* window, int* width, int* height) {
    int w = 0, h = 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    Window xWindow = 0;
    XWindowAttributes attributes{};
    if (x11WindowOf(window, &display, &xWindow) && XGetWindowAttributes(display, xWindow, &attributes)) {
        w = attributes.width;
        h = attributes.height;
    }
#endif
    if (w <= 0 || h <= 0)
        SDL_GL_GetDrawableSize(window, &w, &h);
    if (w <= 0 || h <= 0)
        SDL_GetWindowSize(window, &w, &h);
    *width = w;
    *height = h;
    return w > 0 && h > 0;
}

bool systemHasWindowManager(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    Window xWindow = 0;
    if (!x11WindowOf(window, &display, &xWindow))
        return true;
    // A running manager names its own window on the root, and that window names itself. A name
    // left by a manager that has gone points at no window: the error that asking it raises is
    // no failure of the game's.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    XSync(display, False);
    auto* previous = XSetErrorHandler(ignoreXError);
    Window manager = 0, self = 0;
    const bool runs = supportingWindow(display, DefaultRootWindow(display), check, &manager) &&
                      supportingWindow(display, manager, check, &self) && self == manager;
    XSync(display, False);
    XSetErrorHandler(previous);
    return runs;
#else
    (void)window;
    return true;
#endif
}

void systemPlaceWindow(SDL_Window* window, int x, int y, int width, int height) {
#if defined(SDL_VIDEO_DRIVER_X11)
    // SDL keeps a window it has in full screen at the size it thinks it has: the server is
    // asked directly, and answers before this returns.
    Display* display = nullptr;
    Window xWindow = 0;
    if (x11WindowOf(window, &display, &xWindow)) {
        XMoveResizeWindow(display, xWindow, x, y, unsigned(width), unsigned(height));
        XRaiseWindow(display, xWindow);
        XSync(display, False);
        return;
    }
#endif
    SDL_SetWindowPosition(window, x, y);
    SDL_SetWindowSize(window, width, height);
}

}  // namespace compat::win32
