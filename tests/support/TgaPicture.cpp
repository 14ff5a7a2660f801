#include "tests/support/TgaPicture.h"

std::string tgaPicture(int width, int height, const std::vector<std::uint32_t>& pixels) {
    std::string file(18, '\0');
    file[2] = 2;  // uncompressed true colour
    file[12] = char(width & 0xFF);
    file[13] = char(width >> 8);
    file[14] = char(height & 0xFF);
    file[15] = char(height >> 8);
    file[16] = 32;
    file[17] = 0x28;  // 8 alpha bits, top row first
    for (std::uint32_t p : pixels) {
        file += char(p & 0xFF);
        file += char((p >> 8) & 0xFF);
        file += char((p >> 16) & 0xFF);
        file += char(p >> 24);
    }
    return file;
}

std::string solidTgaPicture(int width, int height, std::uint32_t colour) {
    return tgaPicture(width, height, std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height), colour));
}

std::string halvesTgaPicture(int width, int height) {
    return tgaPictureOf(width, height, [&](int x, int) { return x < width / 2 ? 0xFF00FF00u : 0xFF0000FFu; });
}
