#include "compat/pvr/PVRTexture.h"

#include <cstring>

#include "compat/base/ByteOrder.h"

namespace pvr {

namespace {

constexpr uint32_t kMaxSide = 16384;

using compat::readU32;
using compat::writeU32;

bool isPowerOfTwo(uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

uint32_t levelSide(uint32_t side, uint32_t level) {
    const uint32_t v = level < 32 ? side >> level : 0;
    return v ? v : 1;
}

// Morton order of PVRTC blocks: the bits of y and x interleaved (y lowest) up to the smaller
// side, the larger side's remaining bits above them.
uint32_t blockIndex(uint32_t bx, uint32_t by, uint32_t blocksX, uint32_t blocksY) {
    const uint32_t minSide = blocksX < blocksY ? blocksX : blocksY;
    uint32_t index = 0;
    uint32_t shift = 0;
    uint32_t bit = 1;
    for (; bit < minSide; bit <<= 1, shift += 2) {
        if (by & bit)
            index |= 1u << shift;
        if (bx & bit)
            index |= 1u << (shift + 1);
    }
    const uint32_t rest = (blocksX > blocksY ? bx : by) >> (shift / 2);
    return index | (rest << shift);
}

// A block's two colours in 5-bit red, green, blue and 4-bit alpha.
struct Colour {
    int r, g, b, a;
};

Colour colourA(uint32_t word) {
    const uint32_t c = word & 0xFFFF;
    if (c & 0x8000) {  // opaque: 5-5-4
        const int b4 = int((c >> 1) & 0xF);
        return {int((c >> 10) & 0x1F), int((c >> 5) & 0x1F), (b4 << 1) | (b4 >> 3), 0xF};
    }
    // translucent: 3-4-4-3
    const int r4 = int((c >> 8) & 0xF);
    const int g4 = int((c >> 4) & 0xF);
    const int b3 = int((c >> 1) & 0x7);
    return {(r4 << 1) | (r4 >> 3), (g4 << 1) | (g4 >> 3), (b3 << 2) | (b3 >> 1), int((c >> 12) & 0x7) << 1};
}

Colour colourB(uint32_t word) {
    const uint32_t c = word >> 16;
    if (c & 0x8000)  // opaque: 5-5-5
        return {int((c >> 10) & 0x1F), int((c >> 5) & 0x1F), int(c & 0x1F), 0xF};
    // translucent: 3-4-4-4
    const int r4 = int((c >> 8) & 0xF);
    const int g4 = int((c >> 4) & 0xF);
    const int b4 = int(c & 0xF);
    return {(r4 << 1) | (r4 >> 3), (g4 << 1) | (g4 >> 3), (b4 << 1) | (b4 >> 3), int((c >> 12) & 0x7) << 1};
}

}  // namespace

uint64_t levelDataSize(uint64_t pixelFormat, uint32_t width, uint32_t height) {
    if (pixelFormat == kPixelTypeRGBA8888)
        return uint64_t(width) * height * 4;
    if (pixelFormat == kPixelTypePVRTC4RGB || pixelFormat == kPixelTypePVRTC4RGBA) {
        const uint64_t w = width < 8 ? 8 : width;
        const uint64_t h = height < 8 ? 8 : height;
        return w * h / 2;
    }
    return 0;
}

void PVRTextureHeader::write(uint8_t out[kHeaderSize]) const {
    writeU32(out + 0, kVersion3);
    writeU32(out + 4, flags);
    writeU32(out + 8, uint32_t(pixelFormat));
    writeU32(out + 12, uint32_t(pixelFormat >> 32));
    writeU32(out + 16, colourSpace);
    writeU32(out + 20, channelType);
    writeU32(out + 24, height);
    writeU32(out + 28, width);
    writeU32(out + 32, depth);
    writeU32(out + 36, numSurfaces);
    writeU32(out + 40, numFaces);
    writeU32(out + 44, numMipMaps);
    writeU32(out + 48, 0);
}

bool PVRTexture::refuse(const char* reason) {
    m_error = reason;
    m_data.clear();
    return false;
}

PVRTexture::PVRTexture(const uint8_t* fileData, size_t size) {
    if (!fileData || size < kHeaderSize) {
        refuse("file shorter than the version-3 header");
        return;
    }
    if (readU32(fileData) != kVersion3) {
        refuse("not a version-3 PVR file");
        return;
    }
    PVRTextureHeader& h = m_header;
    h.flags = readU32(fileData + 4);
    h.pixelFormat = uint64_t(readU32(fileData + 8)) | (uint64_t(readU32(fileData + 12)) << 32);
    h.colourSpace = readU32(fileData + 16);
    h.channelType = readU32(fileData + 20);
    h.height = readU32(fileData + 24);
    h.width = readU32(fileData + 28);
    h.depth = readU32(fileData + 32);
    h.numSurfaces = readU32(fileData + 36);
    h.numFaces = readU32(fileData + 40);
    h.numMipMaps = readU32(fileData + 44);
    h.metaDataSize = readU32(fileData + 48);

    if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide || h.depth == 0 ||
        h.numSurfaces == 0 || h.numFaces == 0 || h.numMipMaps == 0 || h.numMipMaps > 32) {
        refuse("unsupported texture dimensions");
        return;
    }
    if (levelDataSize(h.pixelFormat, 1, 1) == 0) {
        refuse("unsupported pixel format");
        return;
    }
    if (h.metaDataSize > size - kHeaderSize) {
        refuse("metadata runs past the end of the file");
        return;
    }
    const size_t available = size - kHeaderSize - h.metaDataSize;

    // Every level, surface, face and slice must be in the file.
    uint64_t total = 0;
    for (uint32_t level = 0; level < h.numMipMaps; level++) {
        uint64_t levelSize = levelDataSize(h.pixelFormat, levelSide(h.width, level), levelSide(h.height, level));
        levelSize *= levelSide(h.depth, level);
        levelSize *= uint64_t(h.numSurfaces) * h.numFaces;
        total += levelSize;
        if (total > available) {
            refuse("texture data runs past the end of the file");
            return;
        }
    }
    const uint8_t* data = fileData + kHeaderSize + h.metaDataSize;
    m_data.assign(data, data + total);
}

PVRTexture::PVRTexture(const PVRTextureHeader& header, const void* data) : m_header(header) {
    m_header.metaDataSize = 0;
    m_header.numMipMaps = 1;
    m_header.numSurfaces = 1;
    m_header.numFaces = 1;
    m_header.depth = 1;
    if (!data || header.width == 0 || header.height == 0 || header.width > kMaxSide || header.height > kMaxSide) {
        refuse("unsupported texture dimensions");
        return;
    }
    const uint64_t size = levelDataSize(header.pixelFormat, header.width, header.height);
    if (size == 0) {
        refuse("unsupported pixel format");
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_data.assign(bytes, bytes + size);
}

uint32_t PVRTexture::getWidth(uint32_t level) const {
    return levelSide(m_header.width, level);
}
uint32_t PVRTexture::getHeight(uint32_t level) const {
    return levelSide(m_header.height, level);
}

bool PVRTexture::transcode(uint64_t pixelType, uint32_t channelType, uint32_t colourSpace) {
    if (m_data.empty())
        return refuse(m_error ? m_error : "empty texture");
    if (pixelType != kPixelTypeRGBA8888 ||
        (channelType != kChannelUnsignedByte && channelType != kChannelUnsignedByteNorm) ||
        (colourSpace != kColourSpaceLinearRGB && colourSpace != kColourSpaceSRGB))
        return refuse("unsupported target pixel type");

    const uint32_t w = m_header.width;
    const uint32_t h = m_header.height;
    if (m_header.pixelFormat == kPixelTypeRGBA8888) {
        if (m_header.channelType != kChannelUnsignedByte && m_header.channelType != kChannelUnsignedByteNorm)
            return refuse("unsupported channel type");
        m_data.resize(size_t(w) * h * 4);
    } else {
        if (!isPowerOfTwo(w) || !isPowerOfTwo(h))
            return refuse("PVRTC texture sides are not powers of two");
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        decodePVRTC4(m_data.data(), w, h, rgba.data());
        m_data.swap(rgba);
    }
    m_header.pixelFormat = kPixelTypeRGBA8888;
    m_header.channelType = channelType;
    m_header.colourSpace = colourSpace;
    m_header.numMipMaps = 1;
    m_header.numSurfaces = 1;
    m_header.numFaces = 1;
    m_header.depth = 1;
    return true;
}

void decodePVRTC4(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* rgba) {
    const uint32_t blocksX = (width < 8 ? 8 : width) / 4;
    const uint32_t blocksY = (height < 8 ? 8 : height) / 4;
    auto word = [&](uint32_t bx, uint32_t by, int half) {
        return readU32(blocks + size_t(blockIndex(bx, by, blocksX, blocksY)) * 8 + size_t(half) * 4);
    };

    for (uint32_t y = 0; y < height; y++) {
        // The two block colours are upscaled bilinearly between block centres, wrapping at the edges.
        const int py = int(y) - 2;
        const int by0 = (py < 0 ? py - 3 : py) / 4;
        const int fy = py - by0 * 4;
        const uint32_t byA = uint32_t((by0 + int(blocksY)) % int(blocksY));
        const uint32_t byB = (byA + 1) % blocksY;
        for (uint32_t x = 0; x < width; x++) {
            const int px = int(x) - 2;
            const int bx0 = (px < 0 ? px - 3 : px) / 4;
            const int fx = px - bx0 * 4;
            const uint32_t bxA = uint32_t((bx0 + int(blocksX)) % int(blocksX));
            const uint32_t bxB = (bxA + 1) % blocksX;

            const uint32_t cP = word(bxA, byA, 1), cQ = word(bxB, byA, 1);
            const uint32_t cR = word(bxA, byB, 1), cS = word(bxB, byB, 1);
            const int wP = (4 - fx) * (4 - fy), wQ = fx * (4 - fy), wR = (4 - fx) * fy, wS = fx * fy;
            auto blend = [&](Colour (*get)(uint32_t)) {
                const Colour p = get(cP), q = get(cQ), r = get(cR), s = get(cS);
                Colour sum{p.r * wP + q.r * wQ + r.r * wR + s.r * wS, p.g * wP + q.g * wQ + r.g * wR + s.g * wS,
                           p.b * wP + q.b * wQ + r.b * wR + s.b * wS, p.a * wP + q.a * wQ + r.a * wR + s.a * wS};
                // Sixteenths of 5-bit colours and 4-bit alpha to 8 bits.
                return Colour{(sum.r >> 1) + (sum.r >> 6), (sum.g >> 1) + (sum.g >> 6), (sum.b >> 1) + (sum.b >> 6),
                              sum.a + (sum.a >> 4)};
            };
            const Colour a = blend(colourA);
            const Colour b = blend(colourB);

            // Modulation of this pixel from its own block.
            const uint32_t own = word(x / 4, y / 4, 1);
            const uint32_t bits = (word(x / 4, y / 4, 0) >> (2 * ((y & 3) * 4 + (x & 3)))) & 3;
            int weight;
            bool punchThrough = false;
            if (own & 1) {
                static const int weights[4] = {0, 4, 4, 8};
                weight = weights[bits];
                punchThrough = bits == 2;
            } else {
                static const int weights[4] = {0, 3, 5, 8};
                weight = weights[bits];
            }
            uint8_t* out = rgba + (size_t(y) * width + x) * 4;
            out[0] = uint8_t((a.r * (8 - weight) + b.r * weight) / 8);
            out[1] = uint8_t((a.g * (8 - weight) + b.g * weight) / 8);
            out[2] = uint8_t((a.b * (8 - weight) + b.b * weight) / 8);
            out[3] = punchThrough ? 0 : uint8_t((a.a * (8 - weight) + b.a * weight) / 8);
        }
    }
}

}  // namespace pvr
