// ".cur" files: the input read as a cursor file; a picture that reads is checked for the
// size its fields promise and walked whole, so a short pixel buffer shows up. The file is then
// used as the game uses a pointer file: loaded by name, made the current cursor, shown and
// hidden, put back and destroyed.
#include <cstdint>
#include <cstdlib>

#include "compat/win32/Win32Cursor.h"
#include "fuzz/FuzzScratchFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    compat::CursorImage image;
    if (compat::readCursorFile(data, size, &image)) {
        if (image.width <= 0 || image.height <= 0 || image.width > compat::kMaxCursorSide ||
            image.height > compat::kMaxCursorSide || image.rgba.size() != std::size_t(image.width) * image.height * 4 ||
            image.hotspotX < 0 || image.hotspotX >= image.width || image.hotspotY < 0 || image.hotspotY >= image.height)
            std::abort();
        unsigned sum = 0;
        for (std::uint8_t byte : image.rgba)
            sum += byte;
        volatile unsigned sink = sum;
        (void)sink;
    }
    const std::string path = writeFuzzScratch("pointer.cur", data, size);
    HCURSOR cursor = LoadCursorFromFileA(path.c_str());
    // The loader takes the file exactly when the reader does.
    if ((cursor != nullptr) != compat::readCursorFile(data, size, &image))
        std::abort();
    HCURSOR before = SetCursor(cursor);
    ShowCursor(FALSE);
    ShowCursor(TRUE);
    SetCursor(before);
    if (cursor)
        DestroyCursor(cursor);
    return 0;
}
