// Helpers for the picture tests: byte builders, decoding and log inspection.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/image/KImage.h"
#include "platform/system/KSystem.h"
#include "tests/support/LogText.h"
#include "tests/support/VectorInsertWarning.h"

using Bytes = std::vector<uint8_t>;

inline void put8(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
}
inline void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
inline void putText(Bytes& b, const char* text) {
    VY_VECTOR_INSERT_WARNING_OFF
    b.insert(b.end(), text, text + std::strlen(text));
    VY_VECTOR_INSERT_WARNING_ON
}

inline uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// An image that releases its pixels at the end of the test.
struct TestImage : KImage {
    TestImage() = default;
    TestImage(uint32_t w, uint32_t h, std::vector<uint32_t> words, bool alpha = false) {
        width = w;
        height = h;
        hasAlpha = alpha;
        pixels = new uint32_t[words.size()];
        std::memcpy(pixels, words.data(), words.size() * 4);
    }
    ~TestImage() { releasePixels(); }
    TestImage(const TestImage&) = delete;
    TestImage& operator=(const TestImage&) = delete;

    bool decodeBytes(int format, const Bytes& data) {
        releasePixels();
        return decode(format, data.data(), data.size());
    }
    std::vector<uint32_t> words() const {
        return pixels ? std::vector<uint32_t>(pixels, pixels + size_t(width) * height) : std::vector<uint32_t>();
    }
    uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

// Encodes into a vector (empty on failure).
inline Bytes encodeImage(KImage& image, int format, KPixelLayout layout) {
    uint8_t* data = nullptr;
    size_t size = 0;
    if (!image.encode(&data, &size, format, layout))
        return {};
    Bytes result(data, data + size);
    delete[] data;
    return result;
}
