// The size the display system really gave a window. SDL takes a size it asked for as given,
// but an X display can leave a window at another size: without a window manager a window that
// asks for full screen keeps its size, and a window manager may refuse a size or grant it
// later. On X the server itself is asked; elsewhere SDL's drawable size is the truth.
// (Kept apart: the X headers define names that clash with the stand-in's.)
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace compat::win32 {

bool systemClientSize(SDL_Window* window, int* width, int* height) {
    int w = 0, h = 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    XWindowAttributes attributes{};
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
        XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) {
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

}  // namespace compat::win32
