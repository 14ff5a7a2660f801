#include "tools/picture/PictureFacts.h"

#include <cstring>

#include "platform/image/KImage.h"

namespace {

uint32_t little16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t little32(const uint8_t* p) {
    return little16(p) | little16(p + 2) << 16;
}
uint32_t big16(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | p[1];
}
uint32_t big32(const uint8_t* p) {
    return big16(p) << 16 | big16(p + 2);
}

// A BMP's height is negative for rows from the top; its size is the magnitude.
uint64_t magnitude(uint32_t value) {
    return value & 0x80000000u ? uint64_t(0x100000000ull - value) : value;
}

// Walks a JPEG's segments from its start marker, through entropy-coded data, up to its end
// marker. `segment(marker, at)` sees each segment with a length (`at`: its marker) and may stop
// the walk by returning false. True when the end marker was reached.
template <typename Segment>
bool walkJpeg(const uint8_t* data, size_t size, Segment segment) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    size_t at = 2;
    while (at + 2 <= size) {
        if (data[at] != 0xFF)
            return false;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {
            at++;
            continue;
        }
        if (marker == 0xD9)
            return true;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (at + 4 > size)
            return false;
        const size_t length = big16(data + at + 2);
        if (length < 2 || at + 2 + length > size || !segment(marker, at))
            return false;
        at += 2 + length;
        if (marker != 0xDA)
            continue;
        // Entropy-coded data runs to the next marker that is neither a stuffed zero nor a
        // restart marker.
        while (at + 1 < size) {
            if (data[at] == 0xFF && data[at + 1] != 0 && !(data[at + 1] >= 0xD0 && data[at + 1] <= 0xD7))
                break;
            at++;
        }
    }
    return false;
}

// The frame size from a JPEG's start-of-frame segment.
bool jpegSize(const uint8_t* data, size_t size, uint64_t* width, uint64_t* height) {
    bool found = false;
    walkJpeg(data, size, [&](uint8_t marker, size_t at) {
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frame)
            return true;
        if (at + 9 <= size) {
            *height = big16(data + at + 5);
            *width = big16(data + at + 7);
            found = true;
        }
        return false;
    });
    return found;
}

}  // namespace

bool statedPictureSize(int format, const uint8_t* data, size_t size, uint64_t* width, uint64_t* height) {
    switch (format) {
    case K_IMAGE_FORMAT_PNG:
        if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0)
            return false;
        *width = big32(data + 16);
        *height = big32(data + 20);
        return true;
    case K_IMAGE_FORMAT_BMP:
        if (size < 26 || data[0] != 'B' || data[1] != 'M')
            return false;
        if (little32(data + 14) == 12) {  // the old core header: 16-bit sizes
            *width = little16(data + 18);
            *height = little16(data + 20);
        } else {
            *width = magnitude(little32(data + 18));
            *height = magnitude(little32(data + 22));
        }
        return true;
    case K_IMAGE_FORMAT_TGA:
        if (size < 18)
            return false;
        *width = little16(data + 12);
        *height = little16(data + 14);
        return true;
    case K_IMAGE_FORMAT_GIF:
        if (size < 10 || std::memcmp(data, "GIF", 3) != 0)
            return false;
        *width = little16(data + 6);
        *height = little16(data + 8);
        return true;
    case K_IMAGE_FORMAT_DDS:
        if (size < 20)
            return false;
        *height = little32(data + 12);
        *width = little32(data + 16);
        return true;
    case K_IMAGE_FORMAT_JPG: return jpegSize(data, size, width, height);
    case K_IMAGE_FORMAT_PVR:
        if (size >= 32 && little32(data) == 0x03525650u) {  // version 3
            *height = little32(data + 24);
            *width = little32(data + 28);
            return true;
        }
        if (size >= 52 && std::memcmp(data + 44, "PVR!", 4) == 0) {  // version 2
            *height = little32(data + 4);
            *width = little32(data + 8);
            return true;
        }
        return false;
    default: return false;
    }
}

bool jpegReachesItsEnd(const uint8_t* data, size_t size) {
    return walkJpeg(data, size, [](uint8_t, size_t) { return true; });
}
