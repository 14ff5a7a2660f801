/*
 * Decodes TGA data into 32-bit pixel words and writes uncompressed TGA files of 24 or 32 bits.
 * decode walks the data with one running position: header, ID field, optional colour map, then
 * pixels, plain or run-length packed. Sizes are checked against the bytes left before they are
 * read, so the position never passes the end and subtracting it from size cannot wrap. Nothing is
 * kept between calls, and both methods log and return false on failure.
 */
#include "platform/image/KImageHandlerTga.h"

#include <cstring>

#include "platform/image/KImageBytes.h"
#include "platform/system/KSystem.h"

using namespace kimage;

namespace {

constexpr size_t kTgaHeaderSize = 18;

// One stored pixel of the given depth as a pixel word; the caller has checked the bytes.
inline uint32_t readTgaPixel(const uint8_t* p, int depth, const uint32_t* colourMap) {
    switch (depth) {
    // Any byte is a valid index because the map always has 256 entries; those the file does not
    // supply are 0.
    case 8: return colourMap[p[0]];
    case 15:
    case 16: {
        // Five bits per channel, red highest, moved up to the top of a byte: 0x7C00 gives red 31
        // << 3 = 248 with green and blue 0. The top bit is ignored and the pixel is opaque.
        uint32_t v = readU16(p);
        return makePixel(((v >> 10) & 0x1F) << 3, ((v >> 5) & 0x1F) << 3, (v & 0x1F) << 3, 255);
    }
    case 24: return makePixel(p[2], p[1], p[0], 255);
    default: return makePixel(p[2], p[1], p[0], p[3]);
    }
}

}  // namespace

bool KImageHandlerTga::decode(const uint8_t* data, size_t size, KImage* image) {
    if (size < kTgaHeaderSize) {
        logMessage("TGA: file is too short");
        return false;
    }
    const size_t idLength = data[0];
    const int colourMapType = data[1];
    const int imageType = data[2];
    const int colourMapLength = readS16(data + 5);
    const int colourMapEntrySize = data[7];
    const int width = readS16(data + 12);
    const int height = readS16(data + 14);
    const int depth = data[16];
    const int descriptor = data[17];

    if (size < kTgaHeaderSize + idLength) {
        logMessage("TGA: file is too short");
        return false;
    }
    size_t position = kTgaHeaderSize + idLength;

    // The colour map belongs to this call: decodes may run on two threads at once.
    uint32_t colourMap[256] = {};
    if (colourMapType != 0) {
        if (colourMapEntrySize != 24) {
            logMessage("TGA: unsupported color map entry size of %d bits", colourMapEntrySize);
            return false;
        }
        // Checked before the conversion to size_t below, where a negative length would become
        // huge, and before the loop that fills the 256 entries.
        if (colourMapLength < 0 || colourMapLength > 256) {
            logMessage("TGA: unsupported color map length of %d entries", colourMapLength);
            return false;
        }
        if (size - position < size_t(colourMapLength) * 3) {
            logMessage("TGA: file is too short");
            return false;
        }
        for (int i = 0; i < colourMapLength; i++) {
            const uint8_t* e = data + position + size_t(i) * 3;
            colourMap[i] = makePixel(e[2], e[1], e[0], 255);
        }
        position += size_t(colourMapLength) * 3;
    }

    // With other depths refused here, the default case of readTgaPixel can only mean 32 bits.
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) {
        logMessage("TGA: unsupported pixel depth of %d", depth);
        return false;
    }
    if (width <= 0 || height <= 0 || !isImageSizeAllowed(uint32_t(width), uint32_t(height))) {
        logMessage("TGA: unsupported picture size of %d x %d", width, height);
        return false;
    }
    // Rounds up to whole bytes, so 15 and 16 bits both take 2.
    const size_t bytesPerPixel = size_t(depth + 7) / 8;
    // Rows are stored bottom first unless bit 0x20 is set, and pixels run left to right unless bit
    // 0x10 is set.
    const bool topFirst = (descriptor & 0x20) != 0;
    const bool rightToLeft = (descriptor & 0x10) != 0;
    const bool rle = (imageType & 0x08) != 0;
    const size_t w = size_t(width);
    const size_t h = size_t(height);

    // Plain data has a known size, so this one check covers every read in the loop. Packed data is
    // checked packet by packet instead.
    if (!rle && size - position < w * h * bytesPerPixel) {
        logMessage("TGA: file is too short");
        return false;
    }

    uint32_t* pixels = new uint32_t[w * h];
    for (size_t row = 0; row < h; row++) {
        // With 4 rows stored bottom first, file row 0 lands in picture row 3. The put helper
        // mirrors columns in the same way.
        uint32_t* target = pixels + (topFirst ? row : h - 1 - row) * w;
        auto put = [&](size_t x, uint32_t value) { target[rightToLeft ? w - 1 - x : x] = value; };
        if (!rle) {
            for (size_t x = 0; x < w; x++, position += bytesPerPixel)
                put(x, readTgaPixel(data + position, depth, colourMap));
            continue;
        }
        size_t x = 0;
        while (x < w) {
            if (position >= size) {
                logMessage("TGA: end of file met while decompressing");
                delete[] pixels;
                return false;
            }
            const uint8_t header = data[position++];
            // The low 7 bits hold the count less one and the high bit marks a run: 0x83 is one
            // value repeated 4 times, 0x02 is 3 separate values. A packet must end within its row,
            // or target would be overrun.
            const size_t length = size_t(header & 0x7F) + 1;
            if (x + length > w) {
                logMessage("TGA: decompressing past the end of the current scanline at %d,%d; length was %d", int(x),
                           int(row), int(length));
                delete[] pixels;
                return false;
            }
            const size_t valueCount = (header & 0x80) ? 1 : length;
            if (size - position < valueCount * bytesPerPixel) {
                logMessage("TGA: end of file met while decompressing");
                delete[] pixels;
                return false;
            }
            if (header & 0x80) {
                const uint32_t value = readTgaPixel(data + position, depth, colourMap);
                position += bytesPerPixel;
                for (size_t i = 0; i < length; i++)
                    put(x++, value);
            } else {
                for (size_t i = 0; i < length; i++, position += bytesPerPixel)
                    put(x++, readTgaPixel(data + position, depth, colourMap));
            }
        }
    }

    image->width = uint32_t(width);
    image->height = uint32_t(height);
    // Only 32-bit pixels bring an alpha of their own; other pixels taken from the file are made
    // opaque.
    image->hasAlpha = depth == 32;
    image->trueColour = true;
    image->pixels = pixels;
    return true;
}

bool KImageHandlerTga::encode(uint8_t** outData, size_t* outSize, KImage* image, int, KPixelLayout layout) {
    // The header stores each side in 16 bits, so larger pictures cannot be written.
    if (!image->pixels || !image->trueColour || image->width == 0 || image->height == 0 || image->width > 0xFFFF ||
        image->height > 0xFFFF) {
        logMessage("TGA: cannot encode a picture of %u x %u pixels", image->width, image->height);
        return false;
    }
    const size_t w = image->width;
    const size_t h = image->height;
    const size_t bytesPerPixel = image->hasAlpha ? 4 : 3;
    const size_t total = kTgaHeaderSize + w * h * bytesPerPixel;
    uint8_t* out = new uint8_t[total];
    // Zeroed first, so the fields not set below say no ID field and no colour map.
    std::memset(out, 0, kTgaHeaderSize);
    // Image type 2 is uncompressed true colour.
    out[2] = 2;
    writeU16(out + 12, image->width);
    writeU16(out + 14, image->height);
    out[16] = uint8_t(bytesPerPixel * 8);
    out[17] = 0;

    uint8_t* p = out + kTgaHeaderSize;
    for (size_t row = 0; row < h; row++) {
        // The descriptor of 0 means bottom row first, so the last picture row is written first.
        // decode turns it back the same way.
        const uint32_t* source = image->pixels + (h - 1 - row) * w;
        for (size_t x = 0; x < w; x++) {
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
