// Little-endian fields of file formats, read and written byte by byte (never through a cast of
// the buffer), the one reader the stand-ins and the layers above share.
#pragma once

#include <cstdint>

namespace compat {

inline std::uint16_t readU16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
inline std::int16_t readS16(const std::uint8_t* p) {
    return std::int16_t(readU16(p));
}
inline std::uint32_t readU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::int32_t readS32(const std::uint8_t* p) {
    return std::int32_t(readU32(p));
}
inline std::uint64_t readU64(const std::uint8_t* p) {
    return std::uint64_t(readU32(p)) | (std::uint64_t(readU32(p + 4)) << 32);
}

inline void writeU16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void writeU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}
inline void writeU64(std::uint8_t* p, std::uint64_t v) {
    writeU32(p, std::uint32_t(v));
    writeU32(p + 4, std::uint32_t(v >> 32));
}

}  // namespace compat
