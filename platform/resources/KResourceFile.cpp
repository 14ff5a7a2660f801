/*
 * Does the position arithmetic for entry files that keep their own signed position; seeks are not
 * range-checked here.
 */
#include "platform/resources/KResourceFile.h"

#include <cstring>

std::int64_t KResourceFile::seekPosition(std::int64_t position, std::int64_t size, int origin, std::int64_t offset) {
    if (origin == 1)
        return position + offset;
    if (origin == 2)
        return size + offset;
    return offset;
}

std::uint32_t KResourceFile::fillBeforeStart(unsigned char*& out, std::uint32_t& left, std::int64_t& position) {
    if (position >= 0 || !left)
        return 0;
    std::int64_t before = -position;
    // With position -3 and left 10, three zeros are written, leaving left 7 and position 0.
    std::uint32_t zeros = before < left ? static_cast<std::uint32_t>(before) : left;
    std::memset(out, 0, zeros);
    out += zeros;
    left -= zeros;
    position += zeros;
    return zeros;
}
