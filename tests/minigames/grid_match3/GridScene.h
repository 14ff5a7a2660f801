#pragma once

#include <cstdint>
#include <string>

// The grid games' fixture scenes: the colours of their pictures (three figure kinds and the
// board) and the scene-file text of one element.
inline constexpr std::uint32_t FIGURE_COLOURS[3] = {0xE03020, 0x20C040, 0x3050E0};
inline constexpr std::uint32_t BOARD_COLOUR = 0x404040;

// An element with its picture and size, placed at (x, y) and depth z by one-key tracks.
inline std::string element(const char* name, const char* picture, int w, int h, int x, int y, int z) {
    return std::string("O ") + name + "\nI " + picture + "\nW " + std::to_string(w) + "\nH " + std::to_string(h) +
           "\nX 1\nK " + std::to_string(x) + "\nY 1\nK " + std::to_string(y) + "\nZ 1\nK " + std::to_string(z) + "\n";
}
