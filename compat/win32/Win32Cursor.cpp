/*
 * Maps cursor handles and the display count onto SDL, with the count and the current handle kept
 * as process-wide atomics. Loading reads the whole file, decodes it into the handle's picture and
 * then tries to make an SDL cursor from it. That last step happens only at load time, so SDL video
 * must be initialised before a cursor is loaded if setting it is to change the screen.
 */
#include "compat/win32/Win32Cursor.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>

#include "compat/win32/Win32Files.h"

struct HCURSOR__ {
    compat::CursorImage image;
    SDL_Cursor* sdlCursor = nullptr;
};

#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13u
#endif

namespace {
std::atomic<int> cursorDisplayCount{0};
std::atomic<HCURSOR> currentCursor{nullptr};

// A cursor file larger than this is not a cursor (256 x 256 at 32 bits with its mask is 270 KB).
constexpr long kMaxCursorFileSize = 4 * 1024 * 1024;

// An empty file counts as read and leaves bytes empty; the decoder then refuses it for its size.
bool readWholeFile(const char* fileName, std::vector<std::uint8_t>* bytes) {
    std::optional<std::string> path = compat::resolvePath(fileName, false);
    if (!path)
        return false;
    FILE* file = std::fopen(path->c_str(), "rb");
    if (!file)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    // The size is checked before the buffer grows, so an oversized file costs no memory.
    ok = ok && size >= 0 && size <= kMaxCursorFileSize && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes->resize(std::size_t(size));
        ok = bytes->empty() || std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
    }
    std::fclose(file);
    return ok;
}
}  // namespace

int ShowCursor(BOOL show) {
    // fetch_add and fetch_sub return the old count, hence the correction by one. Two hides from 0
    // give -2, and it takes two shows to make the cursor visible again.
    int count = show ? cursorDisplayCount.fetch_add(1) + 1 : cursorDisplayCount.fetch_sub(1) - 1;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(count >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return count;
}

HCURSOR LoadCursorFromFileA(const char* fileName) {
    std::vector<std::uint8_t> bytes;
    if (!fileName || !readWholeFile(fileName, &bytes)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    auto* cursor = new HCURSOR__;
    if (!compat::readCursorFile(bytes.data(), bytes.size(), &cursor->image)) {
        delete cursor;
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // Drivers without cursors (offscreen, dummy) make none; the handle still holds the picture.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        compat::CursorImage& image = cursor->image;
        // The surface borrows the picture's bytes, while SDL_CreateColorCursor makes its own copy,
        // so the surface can be freed straight after.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(image.rgba.data(), image.width, image.height, 32,
                                                                  image.width * 4, SDL_PIXELFORMAT_RGBA32);
        if (surface) {
            cursor->sdlCursor = SDL_CreateColorCursor(surface, image.hotspotX, image.hotspotY);
            SDL_FreeSurface(surface);
        }
    }
    return cursor;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = currentCursor.exchange(cursor);
    if (cursor && cursor->sdlCursor)
        SDL_SetCursor(cursor->sdlCursor);
    return previous;
}

BOOL DestroyCursor(HCURSOR cursor) {
    if (!cursor)
        return FALSE;
    // Only the current cursor is cleared, so a later SetCursor cannot return this freed handle as
    // the previous one. The exchange overwrites expected when it fails, so it works on a copy of
    // the handle.
    HCURSOR expected = cursor;
    currentCursor.compare_exchange_strong(expected, nullptr);
    // SDL puts its default cursor back when the current one is freed.
    if (cursor->sdlCursor)
        SDL_FreeCursor(cursor->sdlCursor);
    delete cursor;
    return TRUE;
}

namespace compat::win32 {
const CursorImage* cursorImageOf(HCURSOR cursor) {
    return cursor ? &cursor->image : nullptr;
}
bool hasSdlCursor(HCURSOR cursor) {
    return cursor && cursor->sdlCursor;
}
}  // namespace compat::win32
