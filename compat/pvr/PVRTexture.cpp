/*
 * Holds one texture read from a version-3 PVR file or built from raw pixels, and converts it
 * between 8-bit RGBA and 4-bit PVRTC. The constructors check the header and copy the pixel data;
 * transcode then picks the encoder or decoder and rewrites the header to match the new data.
 * Failures go through refuse, which leaves a reason and an empty buffer, so empty data is what
 * later calls test. Encoder and decoder share the block order, the colour unpacking and the
 * bilinear upscaling, so a change to one of these helpers affects both directions.
 */
#include "compat/pvr/PVRTexture.h"

#include <cmath>
#include <cstring>

#include "compat/base/ByteOrder.h"

namespace pvr {

namespace {

constexpr uint32_t kMaxSide = 16384;

using compat::readU32;
using compat::writeU32;

// Clearing the lowest set bit leaves 0 only for a single-bit value: 8 & 7 is 0, but 12 & 11 is 8.
// Zero would pass that test as well, so it is excluded first.
bool isPowerOfTwo(uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// Halves the side once per level and stops at 1, so a 16 x 4 texture has a level 3 of 2 x 1.
// Shifting a 32-bit value by 32 or more is undefined in C++, hence the test on level.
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
    // shift counts two index bits per interleaved bit, so shift / 2 is the number of coordinate
    // bits already used. With equal sides nothing is left over and rest is 0.
    const uint32_t rest = (blocksX > blocksY ? bx : by) >> (shift / 2);
    return index | (rest << shift);
}

// A block's two colours in 5-bit red, green, blue and 4-bit alpha.
struct Colour {
    // The same struct also carries 8-bit channels once the colours have been upscaled, so the
    // range depends on which function returned it.
    int r, g, b, a;
};

// Colour A sits in the low half of a block's second word. Its bit 0 is not colour but the block's
// modulation mode, which is why blue has one bit less here than in colour B.
Colour colourA(uint32_t word) {
    const uint32_t c = word & 0xFFFF;
    if (c & 0x8000) {  // opaque: 5-5-4
        // Short channels are widened by repeating their top bits below, so that full scale stays
        // full scale: 15 becomes 30 | 1 = 31, and 8 becomes 16 | 1 = 17.
        const int b4 = int((c >> 1) & 0xF);
        return {int((c >> 10) & 0x1F), int((c >> 5) & 0x1F), (b4 << 1) | (b4 >> 3), 0xF};
    }
    // translucent: 3-4-4-3
    const int r4 = int((c >> 8) & 0xF);
    const int g4 = int((c >> 4) & 0xF);
    const int b3 = int((c >> 1) & 0x7);
    // Three bits of alpha are doubled to fit the 4-bit range, so a translucent colour reaches 14
    // at most; only the opaque form gives 15.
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

// Bytes of one slice of one level. A result of 0 means the format is not supported, and both
// constructors rely on that.
uint64_t levelDataSize(uint64_t pixelFormat, uint32_t width, uint32_t height) {
    if (pixelFormat == kPixelTypeRGBA8888)
        return uint64_t(width) * height * 4;
    if (pixelFormat == kPixelTypePVRTC4RGB || pixelFormat == kPixelTypePVRTC4RGBA) {
        // PVRTC data covers at least 8 x 8 pixels, that is 2 x 2 blocks of 8 bytes, so even a 1 x
        // 1 level takes 8 * 8 / 2 = 32 bytes.
        const uint64_t w = width < 8 ? 8 : width;
        const uint64_t h = height < 8 ? 8 : height;
        return w * h / 2;
    }
    return 0;
}

// Field offsets must match those the file constructor reads. The 64-bit pixel format is split into
// two 32-bit words, low word first.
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
    // The metadata size is written as 0 whatever the field holds, so pixel data must follow the
    // header directly.
    writeU32(out + 48, 0);
}

// Returns false so that callers can fail with a single return statement. Only the pointer is kept,
// so the reason must outlive the texture, as string literals do. Clearing the data also means that
// a refused transcode loses the pixels the texture held before.
bool PVRTexture::refuse(const char* reason) {
    m_error = reason;
    m_data.clear();
    return false;
}

// The file bytes are copied, so the caller may free them afterwards. When a check fails after the
// header was read, the header keeps the file's values while the data is empty, so the size getters
// do not tell whether loading worked.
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

    // A zero count would make the computed data size zero. The limit of 32 levels is enough to
    // bring any 32-bit side down to 1.
    if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide || h.depth == 0 ||
        h.numSurfaces == 0 || h.numFaces == 0 || h.numMipMaps == 0 || h.numMipMaps > 32) {
        refuse("unsupported texture dimensions");
        return;
    }
    // Only the format is tested here: a 1 x 1 level has a non-zero size in each supported format,
    // 4 bytes for RGBA and 32 for PVRTC.
    if (levelDataSize(h.pixelFormat, 1, 1) == 0) {
        refuse("unsupported pixel format");
        return;
    }
    // Compared by subtraction because adding two sizes could wrap around; the first check has
    // ensured that size is at least kHeaderSize.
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

// The data must hold one full level of the header's format and size, as its length is not passed
// and cannot be checked. The counts in the given header are replaced, so exactly one level,
// surface, face and slice is copied.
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

// Works in place and keeps only the first image of the data, hence the counts reset to 1 at the
// end. Targets are RGBA and PVRTC with alpha; a PVRTC source can only be decoded, not converted to
// PVRTC again. A refusal empties the texture.
bool PVRTexture::transcode(uint64_t pixelType, uint32_t channelType, uint32_t colourSpace) {
    // A texture that failed earlier keeps reporting its first reason instead of a less useful
    // later one.
    if (m_data.empty())
        return refuse(m_error ? m_error : "empty texture");
    // The unsigned integer channel type is accepted for a PVRTC target only; RGBA output must be
    // one of the two byte types.
    const bool channelAllowed = channelType == kChannelUnsignedByte || channelType == kChannelUnsignedByteNorm ||
                                (pixelType == kPixelTypePVRTC4RGBA && channelType == kChannelUnsignedInteger);
    if ((pixelType != kPixelTypeRGBA8888 && pixelType != kPixelTypePVRTC4RGBA) || !channelAllowed ||
        (colourSpace != kColourSpaceLinearRGB && colourSpace != kColourSpaceSRGB))
        return refuse("unsupported target pixel type");

    const uint32_t w = m_header.width;
    const uint32_t h = m_header.height;
    if (pixelType == kPixelTypePVRTC4RGBA) {
        // Compressed from 8-bit RGBA only.
        if (m_header.pixelFormat != kPixelTypeRGBA8888 ||
            (m_header.channelType != kChannelUnsignedByte && m_header.channelType != kChannelUnsignedByteNorm))
            return refuse("unsupported source pixel type for PVRTC");
        if (!isPowerOfTwo(w) || !isPowerOfTwo(h))
            return refuse("PVRTC texture sides are not powers of two");
        std::vector<uint8_t> blocks(size_t(levelDataSize(kPixelTypePVRTC4RGBA, w, h)));
        encodePVRTC4(m_data.data(), w, h, blocks.data());
        m_data.swap(blocks);
    } else if (m_header.pixelFormat == kPixelTypeRGBA8888) {
        if (m_header.channelType != kChannelUnsignedByte && m_header.channelType != kChannelUnsignedByteNorm)
            return refuse("unsupported channel type");
        // RGBA to RGBA changes no pixel. The largest level comes first in the data, so cutting the
        // buffer at w * h * 4 bytes leaves just that level's first image.
        m_data.resize(size_t(w) * h * 4);
    } else {
        if (!isPowerOfTwo(w) || !isPowerOfTwo(h))
            return refuse("PVRTC texture sides are not powers of two");
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        decodePVRTC4(m_data.data(), w, h, rgba.data());
        m_data.swap(rgba);
    }
    m_header.pixelFormat = pixelType;
    m_header.channelType = channelType;
    // Only the label changes: no step above converts pixel values between linear and sRGB.
    m_header.colourSpace = colourSpace;
    m_header.numMipMaps = 1;
    m_header.numSurfaces = 1;
    m_header.numFaces = 1;
    m_header.depth = 1;
    return true;
}

namespace {

// The two block colours at a pixel: each is upscaled bilinearly between the centres of the
// four nearest blocks (wrapping at the edges), in 8-bit channels.
struct PixelColours {
    Colour a, b;
};

// The four blocks whose colours are upscaled to a pixel, and their weights in sixteenths.
struct Neighbours {
    uint32_t block[4];  // by * blocksX + bx
    int weight[4];
};

// Block centres lie 2 pixels into each 4-pixel block, hence the shift by 2. At x = 5, px is 3, so
// bx0 = 0 and fx = 3, and columns 0 and 1 weigh 1 and 3. The products of the two directions'
// weights add up to 16.
Neighbours neighboursOf(uint32_t blocksX, uint32_t blocksY, uint32_t x, uint32_t y) {
    const int py = int(y) - 2;
    // Integer division rounds towards zero, so negatives are lowered by 3 first to round down. For
    // y = 0, py = -2 gives -5 / 4 = -1 and fy = 2; row -1 then wraps to the last row, shared half
    // and half with row 0.
    const int by0 = (py < 0 ? py - 3 : py) / 4;
    const int fy = py - by0 * 4;
    const uint32_t byA = uint32_t((by0 + int(blocksY)) % int(blocksY));
    const uint32_t byB = (byA + 1) % blocksY;
    const int px = int(x) - 2;
    const int bx0 = (px < 0 ? px - 3 : px) / 4;
    const int fx = px - bx0 * 4;
    const uint32_t bxA = uint32_t((bx0 + int(blocksX)) % int(blocksX));
    const uint32_t bxB = (bxA + 1) % blocksX;
    return {{byA * blocksX + bxA, byA * blocksX + bxB, byB * blocksX + bxA, byB * blocksX + bxB},
            {(4 - fx) * (4 - fy), fx * (4 - fy), (4 - fx) * fy, fx * fy}};
}

// Neighbours count blocks row by row while the data is in Morton order, so each index is split
// back into bx and by before blockIndex. The + 4 selects the block's second word, which holds both
// colours.
PixelColours upscaledColours(const uint8_t* blocks, uint32_t blocksX, uint32_t blocksY, uint32_t x, uint32_t y) {
    const Neighbours n = neighboursOf(blocksX, blocksY, x, y);
    uint32_t words[4];
    for (int i = 0; i < 4; i++) {
        const uint32_t bx = n.block[i] % blocksX, by = n.block[i] / blocksX;
        words[i] = readU32(blocks + size_t(blockIndex(bx, by, blocksX, blocksY)) * 8 + 4);
    }
    auto blend = [&](Colour (*get)(uint32_t)) {
        Colour sum{0, 0, 0, 0};
        for (int i = 0; i < 4; i++) {
            const Colour c = get(words[i]);
            sum.r += c.r * n.weight[i];
            sum.g += c.g * n.weight[i];
            sum.b += c.b * n.weight[i];
            sum.a += c.a * n.weight[i];
        }
        // Sixteenths of 5-bit colours and 4-bit alpha to 8 bits.
        return Colour{(sum.r >> 1) + (sum.r >> 6), (sum.g >> 1) + (sum.g >> 6), (sum.b >> 1) + (sum.b >> 6),
                      sum.a + (sum.a >> 4)};
    };
    return {blend(colourA), blend(colourB)};
}

// A pixel of the standard modulation mode: weight eighths of colour B over colour A.
Colour modulated(const PixelColours& c, int weight) {
    return {(c.a.r * (8 - weight) + c.b.r * weight) / 8, (c.a.g * (8 - weight) + c.b.g * weight) / 8,
            (c.a.b * (8 - weight) + c.b.b * weight) / 8, (c.a.a * (8 - weight) + c.b.a * weight) / 8};
}

// Rounds to the nearest step rather than down: 128 in 5 bits is (128 * 31 + 127) / 255 = 16.
int quantise(int value, int bits) {
    const int top = (1 << bits) - 1;
    return (value * top + 127) / 255;
}

// The 16-bit form of a block colour: opaque 5-5-4 (A) or 5-5-5 (B) with the top bit set, or
// translucent with 3 bits of alpha, 4-4-3 (A) or 4-4-4 (B).
uint32_t packColour(const uint8_t rgba[4], bool isB, bool opaque) {
    if (opaque) {
        const uint32_t rg = uint32_t(quantise(rgba[0], 5)) << 10 | uint32_t(quantise(rgba[1], 5)) << 5;
        return 0x8000 | rg | (isB ? uint32_t(quantise(rgba[2], 5)) : uint32_t(quantise(rgba[2], 4)) << 1);
    }
    // Three bits of alpha read back as 34 steps (the most is 238).
    const uint32_t alpha = rgba[3] >= 7 * 34 ? 7 : (uint32_t(rgba[3]) + 17) / 34;
    const uint32_t arg = alpha << 12 | uint32_t(quantise(rgba[0], 4)) << 8 | uint32_t(quantise(rgba[1], 4)) << 4;
    return arg | (isB ? uint32_t(quantise(rgba[2], 4)) : uint32_t(quantise(rgba[2], 3)) << 1);
}

}  // namespace

// Each pixel blends two upscaled colours, which depend on four blocks, by a 2-bit weight from its
// own block. The block counts must be powers of two, and rgba must hold width * height * 4 bytes.
// For sides under 8 the surplus block pixels are simply not output.
void decodePVRTC4(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* rgba) {
    const uint32_t blocksX = (width < 8 ? 8 : width) / 4;
    const uint32_t blocksY = (height < 8 ? 8 : height) / 4;
    auto word = [&](uint32_t bx, uint32_t by, int half) {
        return readU32(blocks + size_t(blockIndex(bx, by, blocksX, blocksY)) * 8 + size_t(half) * 4);
    };

    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const PixelColours colours = upscaledColours(blocks, blocksX, blocksY, x, y);

            // Modulation of this pixel from its own block.
            const uint32_t own = word(x / 4, y / 4, 1);
            // Two bits per pixel, row by row from the lowest bit: pixel (5, 2) is column 1 of row
            // 2 in its block, so its bits start at 2 * (2 * 4 + 1) = 18.
            const uint32_t bits = (word(x / 4, y / 4, 0) >> (2 * ((y & 3) * 4 + (x & 3)))) & 3;
            int weight;
            bool punchThrough = false;
            if (own & 1) {
                static const int weights[4] = {0, 4, 4, 8};
                weight = weights[bits];
                // In this mode values 1 and 2 both mix the colours half and half; value 2 also
                // forces alpha to 0.
                punchThrough = bits == 2;
            } else {
                static const int weights[4] = {0, 3, 5, 8};
                weight = weights[bits];
            }
            const Colour c = modulated(colours, weight);
            uint8_t* out = rgba + (size_t(y) * width + x) * 4;
            out[0] = uint8_t(c.r);
            out[1] = uint8_t(c.g);
            out[2] = uint8_t(c.b);
            out[3] = punchThrough ? 0 : uint8_t(c.a);
        }
    }
}

// Picks two colours per block, refines them as floats, then packs them and chooses the final
// weights. The sides must give power-of-two block counts, and blocks must have room for 8 bytes
// per block and must not overlap rgba.
void encodePVRTC4(const uint8_t* rgba, uint32_t width, uint32_t height, uint8_t* blocks) {
    const uint32_t blocksX = (width < 8 ? 8 : width) / 4;
    const uint32_t blocksY = (height < 8 ? 8 : height) / 4;
    const uint32_t spanX = blocksX * 4;
    const uint32_t spanY = blocksY * 4;
    // The last step ORs the weights into each block's first word, so these words must start at
    // zero.
    std::memset(blocks, 0, size_t(blocksX) * blocksY * 8);
    // The picture repeats in both directions, as the decoder's upscaling wraps at the edges
    // (and blocks past the edge of a picture smaller than 8 pixels repeat it).
    auto pixel = [&](int64_t x, int64_t y) {
        const int64_t w = width, h = height;
        return rgba + (size_t(((y % h) + h) % h) * width + size_t(((x % w) + w) % w)) * 4;
    };
    // A block's colours reach the pixels up to 6 away from its centre: the 8 x 8 pixels around
    // it. Coordinates wrap at the blocks' span.
    auto around = [&](uint32_t bx, uint32_t by, int i, uint32_t* x, uint32_t* y) {
        *x = uint32_t((int64_t(bx) * 4 - 2 + i % 8 + spanX) % spanX);
        *y = uint32_t((int64_t(by) * 4 - 2 + i / 8 + spanY) % spanY);
    };
    constexpr int kAround = 64;
    static const int kWeights[4] = {0, 3, 5, 8};

    // Each block's two colours as 8-bit values, before they are packed.
    struct Ends {
        float a[4], b[4];
        bool opaque;
    };
    std::vector<Ends> ends(size_t(blocksX) * blocksY);

    // 1. A first choice: the pixels at the ends of the widest spread of colour around the
    // block, opaque when every one of those pixels is.
    for (uint32_t by = 0; by < blocksY; by++) {
        for (uint32_t bx = 0; bx < blocksX; bx++) {
            const uint8_t* around8[kAround];
            for (int i = 0; i < kAround; i++) {
                uint32_t x, y;
                around(bx, by, i, &x, &y);
                around8[i] = pixel(x, y);
            }
            int low[4] = {255, 255, 255, 255}, high[4] = {0, 0, 0, 0}, sum[4] = {0, 0, 0, 0};
            for (const uint8_t* p : around8) {
                for (int c = 0; c < 4; c++) {
                    low[c] = p[c] < low[c] ? p[c] : low[c];
                    high[c] = p[c] > high[c] ? p[c] : high[c];
                    sum[c] += p[c];
                }
            }
            // The axis: each channel's range, signed by how the channel moves with the widest one.
            int widest = 0;
            for (int c = 1; c < 4; c++)
                if (high[c] - low[c] > high[widest] - low[widest])
                    widest = c;
            int axis[4];
            for (int c = 0; c < 4; c++) {
                int64_t covariance = 0;
                // 64 * value - sum is 64 times the distance from the mean, which keeps the
                // arithmetic in integers. If red rises while blue falls, their covariance is
                // negative and blue's axis entry is too, so both add to the projection instead of
                // cancelling.
                for (const uint8_t* p : around8)
                    covariance += int64_t(kAround * p[c] - sum[c]) * int64_t(kAround * p[widest] - sum[widest]);
                axis[c] = covariance < 0 ? low[c] - high[c] : high[c] - low[c];
            }
            // The two ends are real pixels, those with the lowest and highest projection on the
            // axis. In a window of one colour each projection is 0, and both ends stay at the
            // first pixel.
            const uint8_t* lowEnd = around8[0];
            const uint8_t* highEnd = around8[0];
            int64_t lowest = 0, highest = 0;
            for (int i = 0; i < kAround; i++) {
                int64_t t = 0;
                for (int c = 0; c < 4; c++)
                    t += int64_t(kAround * around8[i][c] - sum[c]) * axis[c];
                if (i == 0 || t < lowest) {
                    lowest = t;
                    lowEnd = around8[i];
                }
                if (i == 0 || t > highest) {
                    highest = t;
                    highEnd = around8[i];
                }
            }
            Ends& e = ends[size_t(by) * blocksX + bx];
            for (int c = 0; c < 4; c++) {
                e.a[c] = lowEnd[c];
                e.b[c] = highEnd[c];
            }
            // Decided once and not revised by the refinement. One pixel below 255 in the window
            // makes the block translucent, which limits its packed alpha to 238.
            e.opaque = low[3] == 255;
        }
    }

    // The pixel the colours give at a weight of colour B, before packing.
    auto mix = [&](const Neighbours& n, int weight, int c) {
        float v = 0;
        for (int k = 0; k < 4; k++) {
            const Ends& e = ends[n.block[k]];
            v += float(n.weight[k]) * (e.a[c] * float(8 - weight) + e.b[c] * float(weight));
        }
        return v / 128.0f;
    };
    // Tries the four weights and returns the index with the least squared error over all four
    // channels; a tie keeps the lower index. With a and b null it blends the unpacked block
    // colours through n. Otherwise n is ignored and the decoder's integer rounding is repeated, so
    // the error is that of the decoded pixel.
    auto nearestWeight = [&](const Neighbours& n, const uint8_t* p, const Colour* a, const Colour* b) {
        int best = 0;
        float bestError = -1;
        for (int m = 0; m < 4; m++) {
            float error = 0;
            for (int c = 0; c < 4; c++) {
                float v;
                if (a) {
                    const int ca[4] = {a->r, a->g, a->b, a->a}, cb[4] = {b->r, b->g, b->b, b->a};
                    v = float((ca[c] * (8 - kWeights[m]) + cb[c] * kWeights[m]) / 8);
                } else {
                    v = mix(n, kWeights[m], c);
                }
                error += (v - float(p[c])) * (v - float(p[c]));
            }
            if (bestError < 0 || error < bestError) {
                bestError = error;
                best = m;
            }
        }
        return best;
    };

    // 2. Refinement: with every pixel's nearest weight, each block's two colours become those
    // that fit its pixels best (least squares), the other blocks held; a few rounds.
    std::vector<uint8_t> modulation(size_t(spanX) * spanY);
    // Weights are chosen for the whole picture at the start of a round and then stay fixed, while
    // the colours change block by block, so later blocks already fit against their neighbours' new
    // colours.
    for (int round = 0; round < 3; round++) {
        for (uint32_t y = 0; y < spanY; y++)
            for (uint32_t x = 0; x < spanX; x++)
                modulation[size_t(y) * spanX + x] =
                    uint8_t(nearestWeight(neighboursOf(blocksX, blocksY, x, y), pixel(x, y), nullptr, nullptr));
        for (uint32_t by = 0; by < blocksY; by++) {
            for (uint32_t bx = 0; bx < blocksX; bx++) {
                const uint32_t self = by * blocksX + bx;
                Ends& e = ends[self];
                // Sums of the 2 x 2 least-squares system: aa, ab and bb are shared by the
                // channels, while ar and br hold each channel's right-hand side.
                double aa = 0, ab = 0, bb = 0, ar[4] = {}, br[4] = {};
                for (int i = 0; i < kAround; i++) {
                    uint32_t x, y;
                    around(bx, by, i, &x, &y);
                    const Neighbours n = neighboursOf(blocksX, blocksY, x, y);
                    int share = 0;
                    for (int k = 0; k < 4; k++)
                        share += n.block[k] == self ? n.weight[k] : 0;
                    // The window's first row and column lie 4 pixels from the block's centre,
                    // where its weight is 0, so 49 of the 64 pixels take part.
                    if (share == 0)
                        continue;
                    const int weight = kWeights[modulation[size_t(y) * spanX + x]];
                    // How much of the pixel comes from this block's colours A and B: a share of 16
                    // with weight 3 gives 16 * 5 / 128 = 0.625 and 16 * 3 / 128 = 0.375.
                    const double alpha = share * (8 - weight) / 128.0, beta = share * weight / 128.0;
                    aa += alpha * alpha;
                    ab += alpha * beta;
                    bb += beta * beta;
                    const uint8_t* p = pixel(x, y);
                    for (int c = 0; c < 4; c++) {
                        // What the other blocks contribute: the full mix less this block's own
                        // part. The colours in e must therefore not change until the loop over the
                        // window is done.
                        const double rest = mix(n, weight, c) - alpha * e.a[c] - beta * e.b[c];
                        ar[c] += alpha * (p[c] - rest);
                        br[c] += beta * (p[c] - rest);
                    }
                }
                const double determinant = aa * bb - ab * ab;
                // If all pixels use the same weight, A and B cannot be told apart and the
                // determinant is close to 0. The block then keeps its colours rather than dividing
                // by it. The limit scales with aa * bb, and the small constant covers the case
                // where that product is 0.
                if (determinant <= 1e-9 * (aa * bb + 1e-12))
                    continue;
                for (int c = 0; c < 4; c++) {
                    const double a = (ar[c] * bb - br[c] * ab) / determinant;
                    const double b = (br[c] * aa - ar[c] * ab) / determinant;
                    // The best fit can lie outside the colour range. Clamping here keeps the mix
                    // realistic for the next blocks and makes the later rounding fit in a byte.
                    e.a[c] = float(a < 0 ? 0 : a > 255 ? 255 : a);
                    e.b[c] = float(b < 0 ? 0 : b > 255 ? 255 : b);
                }
            }
        }
    }

    // 3. Packing, then each pixel's weight again from the packed colours as the decoder
    // upscales them.
    for (uint32_t by = 0; by < blocksY; by++) {
        for (uint32_t bx = 0; bx < blocksX; bx++) {
            const Ends& e = ends[size_t(by) * blocksX + bx];
            uint8_t a[4], b[4];
            for (int c = 0; c < 4; c++) {
                a[c] = uint8_t(std::lround(e.a[c]));
                b[c] = uint8_t(std::lround(e.b[c]));
            }
            // Colour B goes in the upper half and A in the lower, as colourB and colourA read
            // them.
            const uint32_t colours = packColour(b, true, e.opaque) << 16 | packColour(a, false, e.opaque);
            writeU32(blocks + size_t(blockIndex(bx, by, blocksX, blocksY)) * 8 + 4, colours);
        }
    }
    // This needs its own pass after all blocks are packed, because a pixel's upscaled colours also
    // read neighbouring blocks that come later in the order.
    for (uint32_t y = 0; y < spanY; y++) {
        for (uint32_t x = 0; x < spanX; x++) {
            const PixelColours colours = upscaledColours(blocks, blocksX, blocksY, x, y);
            // Weights are chosen again because packing has moved the colours: 5-bit steps are
            // about 8 apart, so another weight may now be nearer.
            const uint32_t best = uint32_t(nearestWeight({}, pixel(x, y), &colours.a, &colours.b));
            uint8_t* word = blocks + size_t(blockIndex(x / 4, y / 4, blocksX, blocksY)) * 8;
            writeU32(word, readU32(word) | best << (2 * ((y & 3) * 4 + (x & 3))));
        }
    }
}

}  // namespace pvr
