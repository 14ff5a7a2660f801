#include "compat/win32/Win32Cursor.h"

#include <SDL.h>
#include <atomic>

namespace {
std::atomic<int> cursorDisplayCount{0};
}

int ShowCursor(BOOL show) {
    int count = show ? cursorDisplayCount.fetch_add(1) + 1 : cursorDisplayCount.fetch_sub(1) - 1;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(count >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return count;
}
