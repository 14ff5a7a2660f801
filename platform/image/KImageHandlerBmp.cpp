/*
 * Converts between BMP file images and 32-bit pixel words. Decoding reads one of two header forms,
 * fills a palette for depths up to 8 bits, then either runs the run-length decoder or unpacks rows
 * of fixed length. Both paths write into a new block stored top row first, and the picture
 * receives it only at the end. Encoding writes an uncompressed bottom-up file with 24 or 32 bits
 * per pixel.
 */
#include "platform/image/KImageHandlerBmp.h"

#include <cstring>

#include "platform/image/KImageBytes.h"
#include "platform/system/KSystem.h"

using namespace kimage;

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kEncodedHeaderSize = 54;

// The five bits move to the top of the byte and the low bits stay zero, so full white 0x7FFF
// becomes 0xF8 in each colour, not 0xFF.
inline uint32_t pixel555(uint32_t v) {
    return makePixel(((v >> 10) & 0x1F) << 3, ((v >> 5) & 0x1F) << 3, (v & 0x1F) << 3, 255);
}
// Green has six bits here and moves up by two, so its largest value is 0xFC.
inline uint32_t pixel565(uint32_t v) {
    return makePixel(((v >> 11) & 0x1F) << 3, ((v >> 5) & 0x3F) << 2, (v & 0x1F) << 3, 255);
}

// How the 16- and 32-bit words of an uncompressed or bit-field picture become pixels.
enum class WordKind { None, Rgb555, Rgb565, RgbxHigh, Bgra };

// Expands run-length data (RLE8 or RLE4) into the picture. Stops at the end of the data.
void decodeRle(const uint8_t* data, size_t size, size_t position, bool rle4, const uint32_t* palette, uint32_t* pixels,
               size_t w, size_t h, bool topDown) {
    size_t x = 0;
    size_t y = 0;
    // Wraps only when the next pixel arrives. With w = 4, a run of 4 leaves x at 4, and an
    // end-of-line marker then moves down one row; wrapping at once would move down two. Pixels
    // below the last row are dropped, since a run can pass the end of the picture.
    auto put = [&](uint32_t value) {
        if (x >= w) {
            x = 0;
            y++;
        }
        if (y < h)
            pixels[(topDown ? y : h - 1 - y) * w + x] = value;
        x++;
    };
    // Needs position to stay at or below size, or the unsigned subtraction would wrap. The caller
    // starts inside the data and every advance below is checked.
    while (y < h && size - position >= 2) {
        const uint8_t n = data[position];
        const uint8_t v = data[position + 1];
        position += 2;
        if (n > 0) {
            for (size_t i = 0; i < n; i++) {
                // An RLE4 run alternates two colours, high half first: n = 5 with v = 0x12 gives
                // 1, 2, 1, 2, 1.
                if (rle4)
                    put(palette[(i & 1) ? (v & 0x0F) : (v >> 4)]);
                else
                    put(palette[v]);
            }
        } else if (v == 0) {
            x = 0;
            y++;
        } else if (v == 1) {
            return;
        } else if (v == 2) {
            // A jump to the right and on by whole rows; the pixels passed over keep the fill
            // colour.
            if (size - position < 2)
                return;
            x += data[position];
            y += data[position + 1];
            position += 2;
        } else {
            // Literal pixels follow, padded to an even byte count. Five RLE4 pixels take 3 bytes
            // and 1 of padding.
            const size_t bytes = rle4 ? (size_t(v) + 1) / 2 : size_t(v);
            if (size - position < bytes)
                return;
            for (size_t i = 0; i < v; i++) {
                if (rle4) {
                    const uint8_t b = data[position + i / 2];
                    put(palette[(i & 1) ? (b & 0x0F) : (b >> 4)]);
                } else {
                    put(palette[data[position + i]]);
                }
            }
            position += bytes + (bytes & 1);
            // The padding byte may be missing at the end of the data, which puts position one past
            // size.
            if (position > size)
                return;
        }
    }
}

}  // namespace

bool KImageHandlerBmp::decode(const uint8_t* data, size_t size, KImage* image) {
    if (size < kFileHeaderSize || data[0] != 'B' || data[1] != 'M')
        return false;
    if (size < kFileHeaderSize + 4) {
        logMessage("BMP: file is too short");
        return false;
    }
    const uint32_t dataOffset = readU32(data + 10);
    const uint32_t headerSize = readU32(data + 14);

    int64_t width;
    int64_t height;
    int bitCount;
    uint32_t compression = 0;
    size_t colourTable;
    size_t entrySize;
    if (headerSize == 12) {
        // The 12-byte header ends at byte 26, where a colour table of three-byte entries begins.
        if (size < 26) {
            logMessage("BMP: file is too short");
            return false;
        }
        width = readS16(data + 18);
        height = readS16(data + 20);
        bitCount = readU16(data + 24);
        colourTable = 26;
        entrySize = 3;
    } else if (headerSize < 40) {
        return false;
    } else {
        if (size < 34) {
            logMessage("BMP: file is too short");
            return false;
        }
        width = readS32(data + 18);
        height = readS32(data + 22);
        bitCount = readU16(data + 28);
        compression = readU32(data + 30);
        // Longer headers push the colour table back by their own declared size.
        colourTable = kFileHeaderSize + size_t(headerSize);
        entrySize = 4;
    }

    // A negative height marks rows stored from the top. In 64 bits even the lowest 32-bit value
    // can be negated without overflow.
    const bool topDown = height < 0;
    if (height < 0)
        height = -height;
    if (width <= 0 || !isImageSizeAllowed(uint64_t(width), uint64_t(height))) {
        logMessage("BMP: unsupported picture size of %lld x %lld", (long long)width, (long long)height);
        return false;
    }
    const size_t w = size_t(width);
    const size_t h = size_t(height);

    // The palette belongs to this call: decodes may run on two threads at once. Entries the
    // file does not hold stay opaque black.
    uint32_t palette[256];
    for (uint32_t& entry : palette)
        entry = 0xFF000000u;
    if (bitCount == 1 || bitCount == 4 || bitCount == 8) {
        const size_t entries = size_t(1) << bitCount;
        for (size_t i = 0; i < entries; i++) {
            // The division gives the number of whole entries the file can hold; a table starting
            // past the end is caught first, as the subtraction would wrap.
            if (colourTable > size || (size - colourTable) / entrySize <= i)
                break;
            const uint8_t* e = data + colourTable + i * entrySize;
            // Entries are stored blue, green, red; a fourth byte, where there is one, is ignored.
            palette[i] = makePixel(e[2], e[1], e[0], 255);
        }
    }

    bool hasAlpha = false;
    uint32_t* pixels = nullptr;
    if (compression == 1 || compression == 2) {
        const bool rle4 = compression == 2;
        if (!rle4 && bitCount != 8) {
            logMessage("BMP: unsupported bit depth of %d for RLE8 method", bitCount);
            return false;
        }
        if (rle4 && bitCount != 4) {
            logMessage("BMP: unsupported bit depth of %d for RLE4 method", bitCount);
            return false;
        }
        // Run-length data may leave pixels out, so the block is first filled with the file's first
        // colour table entry.
        uint32_t fill = 0;
        if (colourTable <= size && size - colourTable >= 4)
            fill = readU32(data + colourTable);
        pixels = new uint32_t[w * h];
        for (size_t i = 0; i < w * h; i++)
            pixels[i] = fill;
        // An offset past the end is no error here: the picture then consists of the fill colour
        // alone.
        if (dataOffset < size)
            decodeRle(data, size, dataOffset, rle4, palette, pixels, w, h, topDown);
    } else if (compression == 0 || compression == 3) {
        WordKind words = WordKind::None;
        if (compression == 0) {
            if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) {
                logMessage("BMP: unsupported bit depth of %d for uncompressed data", bitCount);
                return false;
            }
            if (bitCount == 16)
                words = WordKind::Rgb555;
            // The fourth byte of each pixel is taken as alpha.
            if (bitCount == 32) {
                words = WordKind::Bgra;
                hasAlpha = true;
            }
        } else {
            if (bitCount != 16 && bitCount != 32) {
                logMessage("BMP: unsupported bit depth of %d for bitfields method", bitCount);
                return false;
            }
            // The three masks occupy bytes 54 to 65, right after a 40-byte header. Only the
            // combinations tested below are accepted; there is no general mask decoding.
            if (size < 66) {
                logMessage("BMP: file is too short");
                return false;
            }
            const uint32_t red = readU32(data + 54);
            const uint32_t green = readU32(data + 58);
            const uint32_t blue = readU32(data + 62);
            if (bitCount == 16 && red == 0x7C00 && green == 0x03E0 && blue == 0x001F)
                words = WordKind::Rgb555;
            else if (bitCount == 16 && red == 0xF800 && green == 0x07E0 && blue == 0x001F)
                words = WordKind::Rgb565;
            else if (bitCount == 32 && red == 0xFF000000u && green == 0x00FF0000 && blue == 0x0000FF00)
                words = WordKind::RgbxHigh;
            else if (bitCount == 32 && red == 0x00FF0000 && green == 0x0000FF00 && blue == 0x000000FF) {
                words = WordKind::Bgra;
                hasAlpha = true;
            } else {
                logMessage("BMP: unsupported bit fields %08X %08X %08X for %d bits", red, green, blue, bitCount);
                return false;
            }
        }

        // Rows are padded to four bytes: 3 pixels of 24 bits make 9 bytes and a stride of 12.
        const size_t rowBytes = (w * size_t(bitCount) + 7) / 8;
        const size_t stride = (rowBytes + 3) & ~size_t(3);
        // The last row may lack its padding, so two such rows need 12 + 9 = 21 bytes. All checks
        // come before the allocation, so no failure has a block to free.
        if (dataOffset > size || size - dataOffset < stride * (h - 1) + rowBytes) {
            logMessage("BMP: file is too short for its %zu x %zu pixels", w, h);
            return false;
        }
        pixels = new uint32_t[w * h];
        for (size_t row = 0; row < h; row++) {
            const uint8_t* s = data + dataOffset + row * stride;
            // Bottom-up files put the last row first: with h = 3, file row 0 goes to picture row
            // 2.
            uint32_t* t = pixels + (topDown ? row : h - 1 - row) * w;
            switch (bitCount) {
            case 1:
                // The leftmost pixel is the highest bit, so x = 10 reads byte 1 shifted right by
                // 5.
                for (size_t x = 0; x < w; x++)
                    t[x] = palette[(s[x >> 3] >> (7 - (x & 7))) & 1];
                break;
            case 4:
                for (size_t x = 0; x < w; x++)
                    t[x] = palette[(x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4)];
                break;
            case 8:
                for (size_t x = 0; x < w; x++)
                    t[x] = palette[s[x]];
                break;
            case 16:
                for (size_t x = 0; x < w; x++) {
                    const uint32_t v = readU16(s + x * 2);
                    t[x] = words == WordKind::Rgb565 ? pixel565(v) : pixel555(v);
                }
                break;
            case 24:
                for (size_t x = 0; x < w; x++)
                    t[x] = makePixel(s[x * 3 + 2], s[x * 3 + 1], s[x * 3], 255);
                break;
            default:
                for (size_t x = 0; x < w; x++) {
                    const uint8_t* p = s + x * 4;
                    // Bytes stored B, G, R, A read as a little-endian word are already ARGB. The
                    // other form has its colours in the upper three bytes and drops the lowest.
                    t[x] = words == WordKind::RgbxHigh ? makePixel(p[3], p[2], p[1], 255) : readU32(p);
                }
                break;
            }
        }
    } else {
        logMessage("BMP: unsupported compression method %d", int(compression));
        return false;
    }

    // The pointer is replaced without freeing an earlier block, so a picture that still holds one
    // must have it released before decoding.
    image->width = uint32_t(w);
    image->height = uint32_t(h);
    image->hasAlpha = hasAlpha;
    image->trueColour = true;
    image->pixels = pixels;
    return true;
}

bool KImageHandlerBmp::encode(uint8_t** outData, size_t* outSize, KImage* image, int, KPixelLayout layout) {
    // Compressed pictures are refused; they have to go through expandCompressedImage first.
    if (!image->pixels || !image->trueColour || image->width == 0 || image->height == 0 || image->width > 0xFFFF ||
        image->height > 0xFFFF) {
        logMessage("BMP: cannot encode a picture of %u x %u pixels", image->width, image->height);
        return false;
    }
    const size_t w = image->width;
    const size_t h = image->height;
    const size_t bytesPerPixel = image->hasAlpha ? 4 : 3;
    // Five pixels of 3 bytes make 15 and are padded to 16.
    const size_t stride = (w * bytesPerPixel + 3) & ~size_t(3);
    const size_t total = kEncodedHeaderSize + stride * h;

    uint8_t* out = new uint8_t[total];
    // Zeroing supplies the row padding and the header fields not written below, among them
    // compression 0, meaning uncompressed.
    std::memset(out, 0, total);
    out[0] = 'B';
    out[1] = 'M';
    writeU32(out + 2, uint32_t(total));
    writeU32(out + 10, uint32_t(kEncodedHeaderSize));
    writeU32(out + 14, 40);
    writeU32(out + 18, image->width & 0xFFFF);
    writeU32(out + 22, image->height & 0xFFFF);
    writeU16(out + 26, 1);
    writeU16(out + 28, uint32_t(bytesPerPixel * 8));
    writeU32(out + 38, 2835);
    writeU32(out + 42, 2835);

    for (size_t row = 0; row < h; row++) {
        // The header holds a positive height, which means bottom-up, so the last picture row is
        // written first.
        const uint32_t* source = image->pixels + (h - 1 - row) * w;
        uint8_t* p = out + kEncodedHeaderSize + row * stride;
        for (size_t x = 0; x < w; x++) {
            // The file order is blue, green, red whatever the source layout; splitPixel hides the
            // difference.
            const Rgba c = splitPixel(source[x], layout);
            *p++ = c.b;
            *p++ = c.g;
            *p++ = c.r;
            if (bytesPerPixel == 4)
                *p++ = c.a;
        }
    }
    *outData = out;
    *outSize = total;
    return true;
}
