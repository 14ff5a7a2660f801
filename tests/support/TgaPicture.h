// Small pictures for drawing tests: uncompressed 32-bit TGA files, rows from the top, pixels
// 0xAARRGGBB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string tgaPicture(int width, int height, const std::vector<std::uint32_t>& pixels);

// The picture of the pixels a function of (x, y) gives.
template <typename Pixel>
std::string tgaPictureOf(int width, int height, Pixel pixel) {
    std::vector<std::uint32_t> pixels;
    pixels.reserve(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(pixel(x, y));
    return tgaPicture(width, height, pixels);
}

// One colour throughout.
std::string solidTgaPicture(int width, int height, std::uint32_t colour);

// Left half green, right half blue.
std::string halvesTgaPicture(int width, int height);
