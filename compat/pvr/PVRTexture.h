// Stand-in for the PVR texture kit: the version-3 container (52-byte header, metadata skipped)
// holding 8-bit RGBA pixels or PVRTC 4 bits-per-pixel blocks, transcoded to 8-bit RGBA, and
// 8-bit RGBA compressed to PVRTC 4 bits per pixel. Anything else is refused, with the reason in
// getError().
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pvr {

constexpr uint32_t kVersion3 = 0x03525650;  // "PVR" 3, little-endian
constexpr size_t kHeaderSize = 52;

// Pixel formats: a compressed format's number, or four channel names with their bit counts.
constexpr uint64_t kPixelTypePVRTC4RGB = 2;
constexpr uint64_t kPixelTypePVRTC4RGBA = 3;
constexpr uint64_t makePixelType(char c1, char c2, char c3, char c4, int b1, int b2, int b3, int b4) {
    return uint64_t(uint8_t(c1)) | (uint64_t(uint8_t(c2)) << 8) | (uint64_t(uint8_t(c3)) << 16) |
           (uint64_t(uint8_t(c4)) << 24) | (uint64_t(b1) << 32) | (uint64_t(b2) << 40) | (uint64_t(b3) << 48) |
           (uint64_t(b4) << 56);
}
constexpr uint64_t kPixelTypeRGBA8888 = makePixelType('r', 'g', 'b', 'a', 8, 8, 8, 8);

enum ChannelType : uint32_t {
    kChannelUnsignedByteNorm = 0,
    kChannelSignedByteNorm = 1,
    kChannelUnsignedByte = 2,
    kChannelUnsignedInteger = 10,
};

enum ColourSpace : uint32_t {
    kColourSpaceLinearRGB = 0,
    kColourSpaceSRGB = 1,
};

struct PVRTextureHeader {
    uint32_t flags = 0;
    uint64_t pixelFormat = kPixelTypeRGBA8888;
    uint32_t colourSpace = kColourSpaceLinearRGB;
    uint32_t channelType = kChannelUnsignedByteNorm;
    uint32_t height = 1;
    uint32_t width = 1;
    uint32_t depth = 1;
    uint32_t numSurfaces = 1;
    uint32_t numFaces = 1;
    uint32_t numMipMaps = 1;
    uint32_t metaDataSize = 0;

    // The 52 bytes of the version-3 header (metadata size written as 0: none is kept).
    void write(uint8_t out[kHeaderSize]) const;
};

class PVRTexture {
public:
    // A texture from a whole file image; check getDataSize() (0: refused).
    PVRTexture(const uint8_t* fileData, size_t size);
    // A texture of one level from a header and its level-0 data.
    PVRTexture(const PVRTextureHeader& header, const void* data);

    const PVRTextureHeader& getHeader() const { return m_header; }
    // Bytes of all levels, surfaces and faces; 0 for a refused texture.
    uint64_t getDataSize() const { return m_data.size(); }
    // The data, level 0 first; null for a refused texture.
    const uint8_t* getDataPtr() const { return m_data.empty() ? nullptr : m_data.data(); }
    uint32_t getWidth(uint32_t level = 0) const;
    uint32_t getHeight(uint32_t level = 0) const;
    const char* getError() const { return m_error; }

    // Converts level 0 to the given pixel type: 8-bit RGBA of unsigned bytes in linear or sRGB
    // space, or PVRTC 4 bits per pixel RGBA from 8-bit RGBA with sides that are powers of two
    // (compressed blocks may also be labelled with the unsigned-integer channel type).
    // False (and getError) when the data cannot be converted.
    bool transcode(uint64_t pixelType, uint32_t channelType, uint32_t colourSpace);

private:
    bool refuse(const char* reason);

    PVRTextureHeader m_header;
    std::vector<uint8_t> m_data;
    const char* m_error = nullptr;
};

// Decodes PVRTC 4 bits-per-pixel blocks (Morton-ordered, power-of-two sides) of a width x
// height picture into 8-bit RGBA bytes (width x height x 4). The data holds
// max(width, 8) x max(height, 8) / 2 bytes.
void decodePVRTC4(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* rgba);

// Compresses a width x height picture of 8-bit RGBA bytes (sides powers of two) into PVRTC
// 4 bits-per-pixel blocks of the standard modulation mode, in the order decodePVRTC4 reads:
// max(width, 8) x max(height, 8) / 2 bytes.
void encodePVRTC4(const uint8_t* rgba, uint32_t width, uint32_t height, uint8_t* blocks);

// Bytes of one level of a format this stand-in knows (0 for others).
uint64_t levelDataSize(uint64_t pixelFormat, uint32_t width, uint32_t height);

}  // namespace pvr
