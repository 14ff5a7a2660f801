// The system cursor's display counter: ShowCursor(TRUE) adds one, ShowCursor(FALSE) takes
// one away, and the cursor is visible while the count is at least 0. The count is kept
// here; SDL is told only when its video subsystem is initialised.
//
// Hardware cursors: LoadCursorFromFileA reads a ".cur" file (an icon container of type 2 whose
// directory entries carry the hotspot, each image a BMP without its file header or a PNG) into
// a colour cursor. The handle keeps the decoded picture; SDL gets a colour cursor made from it
// when its video subsystem runs and its driver has cursors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compat/win32/Win32.h"

using HCURSOR = struct HCURSOR__*;

// Returns the new display count.
int ShowCursor(BOOL show);

// The cursor of the file (the name may use '\\' and differ from the file's in letter case), or
// null when the file is missing or holds no image that reads.
HCURSOR LoadCursorFromFileA(const char* fileName);
// Makes the cursor the current one (null: none is set); returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
BOOL DestroyCursor(HCURSOR cursor);

namespace compat {

// One cursor picture: RGBA bytes, rows top-down, and the hotspot inside the picture.
struct CursorImage {
    int width = 0;
    int height = 0;
    int hotspotX = 0;
    int hotspotY = 0;
    std::vector<std::uint8_t> rgba;
};

// The largest side a cursor picture may have (the container's size fields end at 256).
constexpr int kMaxCursorSide = 256;

// Reads a ".cur" file held in memory: the directory entry closest to 32 x 32 whose image reads
// (the next closest when it does not). False, with nothing written, when none reads.
bool readCursorFile(const std::uint8_t* data, std::size_t size, CursorImage* out);

namespace win32 {
// Test hook: the picture a cursor handle holds (null for a null handle).
const CursorImage* cursorImageOf(HCURSOR cursor);
// Test hook: true when SDL made a colour cursor for the handle.
bool hasSdlCursor(HCURSOR cursor);
}  // namespace win32

}  // namespace compat
