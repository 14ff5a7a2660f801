// The ".hit" file: a one-bit hit mask beside an element's picture. Little-endian: width and
// height in mask pixels (int32 each), then the bits, rows from the top, each byte's most
// significant bit first; a set bit is solid.
#pragma once

#include <cstddef>
#include <cstdint>

struct VyHitMask {
    // width x height / 8 + 1 bytes (malloc'ed; the caller frees them with free).
    std::uint8_t* bits = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Reads a whole ".hit" file. The header must be whole, the size not negative, and the data
// must hold every bit the size asks for; otherwise the result is false, mask stays empty and
// error (when given) names what was wrong.
bool readHitMask(const unsigned char* data, std::size_t size, VyHitMask* mask, const char** error);
