// Little-endian field readers (the shared ones) and pixel-word helpers of the codecs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compat/base/ByteOrder.h"
#include "platform/image/KImage.h"
#include "platform/system/KSystem.h"

namespace kimage {

// Writes a codec's own note to the stream set by setImageNoteStream (nothing when none is set).
void writeImageNote(const char* format, ...) VY_PRINTF_FORMAT(1, 2);

using compat::readS16;
using compat::readS32;
using compat::readU16;
using compat::readU32;
using compat::readU64;
using compat::writeU16;
using compat::writeU32;
using compat::writeU64;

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
inline size_t pixelBytes(uint32_t width, uint32_t height) {
    return size_t(width) * height * 4;
}

}  // namespace kimage
