// Little-endian field readers and pixel-word helpers shared by the codecs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/image/KImage.h"

namespace kimage {

inline uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline int16_t readS16(const uint8_t* p) { return int16_t(readU16(p)); }
inline uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t readS32(const uint8_t* p) { return int32_t(readU32(p)); }
inline uint64_t readU64(const uint8_t* p) { return uint64_t(readU32(p)) | (uint64_t(readU32(p + 4)) << 32); }

inline void writeU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void writeU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void writeU64(uint8_t* p, uint64_t v) {
    writeU32(p, uint32_t(v));
    writeU32(p + 4, uint32_t(v >> 32));
}

inline uint32_t makePixel(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// The red, green, blue and alpha bytes of a pixel word in the given layout.
struct Rgba {
    uint8_t r, g, b, a;
};
inline Rgba splitPixel(uint32_t word, KPixelLayout layout) {
    Rgba c;
    c.a = uint8_t(word >> 24);
    c.g = uint8_t(word >> 8);
    if (layout == KPixelLayout::ARGB) {
        c.r = uint8_t(word >> 16);
        c.b = uint8_t(word);
    } else {
        c.r = uint8_t(word);
        c.b = uint8_t(word >> 16);
    }
    return c;
}

// Byte count of a picture's 32-bit pixels; callers have checked isImageSizeAllowed.
inline size_t pixelBytes(uint32_t width, uint32_t height) { return size_t(width) * height * 4; }

}  // namespace kimage
