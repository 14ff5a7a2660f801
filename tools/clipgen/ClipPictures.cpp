/*
 * Turns PNG files into frame data for a 4:2:0 video encoder. A picture is read and bounded by
 * readClipPicture, compared with the clip's first picture by clipFrameProblem, and then converted
 * by fillClipFrame into planes the caller owns. The conversion does no checks of its own, so it
 * relies on the other two having passed.
 */
#include "tools/clipgen/ClipPictures.h"

#include <png.h>

#include <algorithm>
#include <cmath>

namespace {

std::uint8_t clampByte(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

bool readClipPicture(const char* path, ClipPicture& picture, std::string& problem) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        problem = std::string("cannot read ") + path + ": " + image.message;
        return false;
    }
    // libpng has parsed only the header here, so nothing of the claimed size is allocated yet. The
    // product is taken in 64 bits because the sides alone do not bound it: 8192 x 4098 passes both
    // side checks but is 33570816 pixels, over the 33554432 allowed.
    if (image.width > unsigned(CLIP_MAX_SIDE) || image.height > unsigned(CLIP_MAX_SIDE) ||
        std::int64_t(image.width) * std::int64_t(image.height) > CLIP_MAX_PIXELS) {
        problem = std::string(path) + " is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                  ", larger than a clip the game plays (at most " + std::to_string(CLIP_MAX_SIDE) + " a side and " +
                  std::to_string(CLIP_MAX_PIXELS) + " pixels)";
        png_image_free(&image);
        return false;
    }
    // The format must be set before PNG_IMAGE_SIZE, which works out the buffer size from it, and
    // before the finishing read, which converts any PNG to these four bytes a pixel.
    image.format = PNG_FORMAT_RGBA;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        problem = std::string("cannot read ") + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

std::string clipFrameProblem(const ClipPicture& first, const ClipPicture& picture) {
    // The first picture is also passed against itself, which always matches here, so its own
    // evenness is still checked below.
    if (picture.width != first.width || picture.height != first.height)
        return "is not the size of the first picture";
    if (picture.width < 2 || picture.height < 2 || picture.width % 2 || picture.height % 2)
        return "must have an even width and height";
    return {};
}

void fillClipFrame(const ClipPicture& picture, std::uint8_t* const planes[3], const int strides[3]) {
    const int w = picture.width, h = picture.height;
    auto rgb = [&](int x, int y, int channel) {
        const std::uint8_t* p = &picture.rgba[(static_cast<std::size_t>(y) * std::size_t(w) + std::size_t(x)) * 4];
        // Scaling by alpha is the same as laying the pixel over black: a channel of 200 at alpha
        // 128 gives about 100.4.
        return p[channel] * (p[3] / 255.0);
    };
    auto at = [&](int plane, int x, int y) -> std::uint8_t& {
        // Strides are in bytes and may be wider than the row, so rows are never assumed to be
        // contiguous.
        return planes[plane][static_cast<std::ptrdiff_t>(y) * strides[plane] + x];
    };
    // The three luma weights add up to 219, so black gives 16 and white 235, the ends of studio
    // range.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            at(0, x, y) =
                clampByte(16.0 + (65.481 * rgb(x, y, 0) + 128.553 * rgb(x, y, 1) + 24.966 * rgb(x, y, 2)) / 255.0);
    for (int y = 0; y < h / 2; y++)
        for (int x = 0; x < w / 2; x++) {
            // Each chroma sample averages a 2 x 2 block after the alpha scaling. Even sides keep 2
            // * x + 1 and 2 * y + 1 inside the picture. Pure red gives 90 in plane 1 and 240 in
            // plane 2.
            double r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; dy++)
                for (int dx = 0; dx < 2; dx++) {
                    r += rgb(2 * x + dx, 2 * y + dy, 0) / 4.0;
                    g += rgb(2 * x + dx, 2 * y + dy, 1) / 4.0;
                    b += rgb(2 * x + dx, 2 * y + dy, 2) / 4.0;
                }
            at(1, x, y) = clampByte(128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0);
            at(2, x, y) = clampByte(128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0);
        }
}
