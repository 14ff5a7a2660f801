// The ".cur" reader. Layout (little-endian): a 6-byte header (reserved 0, type 2, entry count),
// then 16-byte directory entries (width, height, colour count, reserved, hotspot x, hotspot y,
// byte count, offset); each image is a PNG or a BMP info header with its palette, the colour
// rows and the 1-bit transparency mask (both bottom-up, rows padded to 4 bytes). Every size and
// offset is checked against the data before it is used.
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "compat/win32/Win32Cursor.h"

namespace compat {
namespace {

std::uint16_t u16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t u32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool readPng(const std::uint8_t* data, std::size_t size, CursorImage* out) {
    // The IHDR's size is checked before anything is decoded, so a huge picture costs nothing.
    if (size < 33 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    const std::uint32_t width = (std::uint32_t(data[16]) << 24) | (data[17] << 16) | (data[18] << 8) | data[19];
    const std::uint32_t height = (std::uint32_t(data[20]) << 24) | (data[21] << 16) | (data[22] << 8) | data[23];
    if (width == 0 || height == 0 || width > kMaxCursorSide || height > kMaxCursorSide)
        return false;
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return false;
    if (image.width != width || image.height != height) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(std::size_t(PNG_IMAGE_SIZE(image)));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out->width = int(width);
    out->height = int(height);
    out->rgba = std::move(pixels);
    return true;
}

bool readBmp(const std::uint8_t* data, std::size_t size, CursorImage* out) {
    if (size < 40)
        return false;
    const std::uint32_t headerSize = u32(data);
    if (headerSize < 40 || headerSize > size)
        return false;
    const std::int32_t width = std::int32_t(u32(data + 4));
    const std::int32_t doubledHeight = std::int32_t(u32(data + 8));
    const unsigned bitCount = u16(data + 14);
    const std::uint32_t compression = u32(data + 16);
    std::uint32_t coloursUsed = u32(data + 32);
    // The height counts the colour rows and the mask rows; cursors are stored bottom-up.
    if (width <= 0 || width > kMaxCursorSide || doubledHeight <= 0 || doubledHeight % 2 != 0 ||
        doubledHeight / 2 > kMaxCursorSide)
        return false;
    if (compression != 0)
        return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return false;
    const int height = doubledHeight / 2;
    std::size_t at = headerSize;
    std::uint32_t paletteCount = 0;
    if (bitCount <= 8) {
        const std::uint32_t full = 1u << bitCount;
        paletteCount = coloursUsed == 0 || coloursUsed > full ? full : coloursUsed;
    }
    const std::uint8_t* palette = data + at;
    if (size - at < std::size_t(paletteCount) * 4)
        return false;
    at += std::size_t(paletteCount) * 4;
    const std::size_t colourStride = ((std::size_t(width) * bitCount + 31) / 32) * 4;
    const std::size_t maskStride = ((std::size_t(width) + 31) / 32) * 4;
    if (size - at < colourStride * height)
        return false;
    const std::uint8_t* colours = data + at;
    at += colourStride * height;
    const bool hasMask = size - at >= maskStride * height;
    const std::uint8_t* mask = hasMask ? data + at : nullptr;

    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = colours + colourStride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = &rgba[(std::size_t(y) * width + x) * 4];
            const std::uint8_t* bgr = nullptr;
            std::uint8_t alpha = 255;
            if (bitCount == 32) {
                bgr = row + std::size_t(x) * 4;
                alpha = bgr[3];
                anyAlpha = anyAlpha || alpha != 0;
            } else if (bitCount == 24) {
                bgr = row + std::size_t(x) * 3;
            } else {
                const std::size_t bit = std::size_t(x) * bitCount;
                const unsigned shift = 8 - bitCount - unsigned(bit % 8);
                std::uint32_t index = (row[bit / 8] >> shift) & ((1u << bitCount) - 1);
                if (index >= paletteCount)
                    index = 0;
                bgr = palette + std::size_t(index) * 4;
            }
            pixel[0] = bgr[2];
            pixel[1] = bgr[1];
            pixel[2] = bgr[0];
            pixel[3] = alpha;
        }
    }
    // A 32-bit picture whose alpha is all zero is an old one: its mask decides, as for the
    // others. A set mask bit is a transparent pixel (the screen-inverting pixels of the old
    // cursors cannot be shown by a colour cursor and become transparent too).
    if (bitCount != 32 || !anyAlpha) {
        if (!mask)
            return false;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = mask + maskStride * (height - 1 - y);
            for (int x = 0; x < width; ++x) {
                const bool transparent = (row[x / 8] >> (7 - x % 8)) & 1;
                rgba[(std::size_t(y) * width + x) * 4 + 3] = transparent ? 0 : 255;
            }
        }
    }
    out->width = width;
    out->height = height;
    out->rgba = std::move(rgba);
    return true;
}

}  // namespace

bool readCursorFile(const std::uint8_t* data, std::size_t size, CursorImage* out) {
    if (!data || !out || size < 6 || u16(data) != 0 || u16(data + 2) != 2)
        return false;
    const std::size_t count = u16(data + 4);
    if (count == 0 || (size - 6) / 16 < count)
        return false;
    struct Candidate {
        std::size_t entry;
        int distance;
    };
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = data + 6 + i * 16;
        const int width = entry[0] ? entry[0] : 256;
        const int height = entry[1] ? entry[1] : 256;
        candidates.push_back({i, std::abs(width - 32) + std::abs(height - 32)});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    for (const Candidate& candidate : candidates) {
        const std::uint8_t* entry = data + 6 + candidate.entry * 16;
        const std::uint32_t length = u32(entry + 8);
        const std::uint32_t offset = u32(entry + 12);
        if (offset > size || length > size - offset || length < 8)
            continue;
        const std::uint8_t* payload = data + offset;
        CursorImage image;
        const bool read = std::memcmp(payload, kPngSignature, 8) == 0 ? readPng(payload, length, &image)
                                                                      : readBmp(payload, length, &image);
        if (!read)
            continue;
        // A colour cursor's hotspot must lie on the picture: one outside is moved to its edge.
        image.hotspotX = std::min<int>(u16(entry + 4), image.width - 1);
        image.hotspotY = std::min<int>(u16(entry + 6), image.height - 1);
        *out = std::move(image);
        return true;
    }
    return false;
}

}  // namespace compat
