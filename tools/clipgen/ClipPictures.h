// The pictures clipgen makes clips of: PNG files read as 8-bit RGBA, checked against the sizes
// the game's clip player shows, and laid into the Y'CbCr planes of a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest picture the game's clip player shows: 8192 a side and 32 M pixels. A picture
// past these is refused when read, before its pixels are asked for, since the clip made of it
// would never play (and a PNG header of a few bytes can claim a million pixels a side).
constexpr int CLIP_MAX_SIDE = 8192;
constexpr std::int64_t CLIP_MAX_PIXELS = 32 * 1024 * 1024;

struct ClipPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width x height pixels, rows from the top
};

// Reads the PNG file into the picture; false, with the reason in problem, when it is no PNG,
// is damaged, or is larger than the clip player shows.
bool readClipPicture(const char* path, ClipPicture& picture, std::string& problem);

// Why the picture cannot be a frame of a clip whose first frame is first: another size, or a
// width or height that is not even. Empty when it can.
std::string clipFrameProblem(const ClipPicture& first, const ClipPicture& picture);

// The picture as studio-range BT.601 4:2:0: planes[0] the luma rows, planes[1] and [2] the
// blue and red difference rows of half the width and height, each row strides[i] bytes apart.
// Transparent parts are laid over black. The picture's width and height must be even.
void fillClipFrame(const ClipPicture& picture, std::uint8_t* const planes[3], const int strides[3]);
