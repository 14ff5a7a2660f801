#include "platform/image/KImageHandlerGif.h"

#include <cstring>
#include <vector>

#include "platform/image/KImageBytes.h"
#include "platform/system/KSystem.h"

using namespace kimage;

namespace {

constexpr size_t kGifHeaderSize = 13;

// Reads the colour table that flags announce (the top bit set: 2 << (flags & 7) entries) at
// position into the palette and moves past it. False when the file is too short for it.
bool readColourTable(const uint8_t* data, size_t size, size_t& position, uint8_t flags, uint32_t* palette) {
    if (!(flags & 0x80))
        return true;
    const size_t entries = size_t(1) << ((flags & 7) + 1);
    if (size - position < entries * 3 + kGifHeaderSize) {
        logMessage("GIF: file is too short");
        return false;
    }
    for (size_t i = 0; i < entries; i++) {
        const uint8_t* e = data + position + i * 3;
        palette[i] = makePixel(e[0], e[1], e[2], 255);
    }
    position += entries * 3;
    return true;
}

}  // namespace

int KImageHandlerGif::readCode() {
    while (bitCount < codeWidth) {
        if (blockLeft == 0) {
            if (readPosition >= dataEnd) {
                stopped = true;
                dataEnded = true;
                return 0;
            }
            blockLeft = *readPosition++;
            if (blockLeft == 0) {
                // The image data's terminator came before its last pixel.
                stopped = true;
                dataEnded = true;
                return 0;
            }
        }
        if (readPosition >= dataEnd) {
            stopped = true;
            dataEnded = true;
            return 0;
        }
        bitBuffer |= uint32_t(*readPosition++) << bitCount;
        bitCount += 8;
        blockLeft--;
    }
    const int code = int(bitBuffer & ((1u << codeWidth) - 1));
    bitBuffer >>= codeWidth;
    bitCount -= codeWidth;
    return code;
}

bool KImageHandlerGif::decodeLzw(uint32_t* canvas, size_t canvasWidth, size_t left, size_t top, size_t imageWidth,
                                 size_t imageHeight, bool interlaced, const uint32_t* palette) {
    const int minimumCodeSize = *readPosition++;
    if (minimumCodeSize > 11) {
        logMessage("GIF: invalid LZW minimum code size of %d", minimumCodeSize);
        return false;
    }
    clearCode = 1 << minimumCodeSize;
    const int endCode = clearCode + 1;
    initialCodeWidth = minimumCodeSize + 1;
    codeWidth = initialCodeWidth;
    maxCode = (1 << codeWidth) - 1;
    int nextCode = clearCode + 2;
    for (int c = 0; c < clearCode; c++) {
        prefix[c] = 0;
        suffix[c] = uint8_t(c);
    }

    // Row order: the four interlace passes, or rows in order.
    std::vector<size_t> rowOrder;
    rowOrder.reserve(imageHeight);
    if (interlaced) {
        static const size_t starts[4] = {0, 4, 2, 1};
        static const size_t steps[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; pass++)
            for (size_t r = starts[pass]; r < imageHeight; r += steps[pass])
                rowOrder.push_back(r);
    } else {
        for (size_t r = 0; r < imageHeight; r++)
            rowOrder.push_back(r);
    }

    size_t row = 0;
    size_t column = 0;
    auto output = [&](uint8_t index) {
        if (row >= imageHeight)
            return;
        canvas[(top + rowOrder[row]) * canvasWidth + left + column] = palette[index];
        if (++column == imageWidth) {
            column = 0;
            row++;
        }
    };

    bool firstCode = true;
    int previousCode = 0;
    uint8_t previousFirst = 0;
    while (row < imageHeight) {
        const int code = readCode();
        if (stopped || code == endCode)
            break;
        if (code == clearCode) {
            codeWidth = initialCodeWidth;
            maxCode = (1 << codeWidth) - 1;
            nextCode = clearCode + 2;
            firstCode = true;
            continue;
        }
        if (firstCode) {
            if (code > clearCode) {
                logMessage("GIF: invalid LZW code");
                break;
            }
            output(uint8_t(code & 0xFF));
            previousCode = code;
            previousFirst = uint8_t(code & 0xFF);
            firstCode = false;
            continue;
        }

        int depth = 0;
        int c;
        if (code < nextCode) {
            c = code;
        } else if (code == nextCode) {
            stack[depth++] = previousFirst;
            c = previousCode;
        } else {
            logMessage("GIF: invalid LZW code");
            break;
        }
        bool overflow = false;
        while (c >= clearCode) {
            if (depth >= kTableSize - 1) {
                overflow = true;
                break;
            }
            stack[depth++] = suffix[c];
            c = int(prefix[c]);
        }
        if (overflow) {
            logMessage("GIF: stack overflow");
            break;
        }
        const uint8_t first = uint8_t(c & 0xFF);
        stack[depth++] = first;
        while (depth > 0)
            output(stack[--depth]);

        if (nextCode < kTableSize) {
            prefix[nextCode] = uint32_t(previousCode);
            suffix[nextCode] = first;
            nextCode++;
            if (nextCode > maxCode && codeWidth < 12) {
                codeWidth++;
                maxCode = (1 << codeWidth) - 1;
            }
        }
        previousCode = code;
        previousFirst = first;
    }
    // The pixels not reached keep the background colour: a cut picture still shows.
    if (dataEnded && row < imageHeight)
        logMessage("GIF: image data ended before the last pixel");
    return true;
}

bool KImageHandlerGif::decode(const uint8_t* data, size_t size, KImage* image) {
    if (size < kGifHeaderSize || std::memcmp(data, "GIF", 3) != 0)
        return false;
    const size_t screenWidth = readU16(data + 6);
    const size_t screenHeight = readU16(data + 8);
    const uint8_t flags = data[10];
    const uint8_t background = data[11];

    // Until a colour table says otherwise, index i is grey level i.
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; i++)
        palette[i] = makePixel(i, i, i, 255);

    size_t position = kGifHeaderSize;
    if (!readColourTable(data, size, position, flags, palette))
        return false;

    // Blocks up to the first image descriptor.
    for (;;) {
        if (position >= size) {
            logMessage("GIF: no image in the file");
            return false;
        }
        const uint8_t introducer = data[position];
        if (introducer == 0x3B) {
            logMessage("GIF: no image in the file");
            return false;
        }
        if (introducer == 0x2C)
            break;
        if (introducer != 0x21) {
            // Not a block: step over the stray byte.
            position++;
            continue;
        }
        if (size - position < 2) {
            logMessage("GIF: file is too short");
            return false;
        }
        const uint8_t label = data[position + 1];
        position += 2;
        if (label == 0xF9) {
            if (position >= size || size - position < size_t(data[position]) + 2) {
                logMessage("GIF: file is too short");
                return false;
            }
            position += size_t(data[position]) + 2;
        } else {
            for (;;) {
                if (position >= size) {
                    logMessage("GIF: file is too short");
                    return false;
                }
                const size_t length = data[position++];
                if (length == 0)
                    break;
                if (size - position < length) {
                    logMessage("GIF: file is too short");
                    return false;
                }
                position += length;
            }
        }
    }

    if (size - position < 10) {
        logMessage("GIF: file is too short");
        return false;
    }
    const size_t left = readU16(data + position + 1);
    const size_t top = readU16(data + position + 3);
    const size_t imageWidth = readU16(data + position + 5);
    const size_t imageHeight = readU16(data + position + 7);
    const uint8_t imageFlags = data[position + 9];
    position += 10;
    if (!readColourTable(data, size, position, imageFlags, palette))
        return false;

    const size_t canvasWidth = screenWidth > left + imageWidth ? screenWidth : left + imageWidth;
    const size_t canvasHeight = screenHeight > top + imageHeight ? screenHeight : top + imageHeight;
    if (!isImageSizeAllowed(canvasWidth, canvasHeight)) {
        logMessage("GIF: unsupported picture size of %zu x %zu", canvasWidth, canvasHeight);
        return false;
    }
    // The screen and the image's place are only declared: the background fills what the codes
    // do not, and a twelve-bit code gives at most 4096 pixels. No picture needs more than 4096
    // pixels a byte of its file beyond a first million, so a few hundred bytes never make a
    // canvas of hundreds of megabytes.
    constexpr uint64_t kFreeCanvasPixels = uint64_t(1) << 20;
    constexpr uint64_t kCanvasPixelsPerByte = 4096;
    if (uint64_t(canvasWidth) * canvasHeight > kFreeCanvasPixels + kCanvasPixelsPerByte * uint64_t(size)) {
        logMessage("GIF: a picture of %zu x %zu is more than its %zu bytes can fill", canvasWidth, canvasHeight, size);
        return false;
    }
    if (position >= size) {
        logMessage("GIF: file is too short");
        return false;
    }

    uint32_t* canvas = new uint32_t[canvasWidth * canvasHeight];
    const uint32_t fill = palette[background];
    for (size_t i = 0; i < canvasWidth * canvasHeight; i++)
        canvas[i] = fill;

    readPosition = data + position;
    dataEnd = data + size;
    if (imageWidth > 0 && imageHeight > 0 &&
        !decodeLzw(canvas, canvasWidth, left, top, imageWidth, imageHeight, (imageFlags & 0x40) != 0, palette)) {
        delete[] canvas;
        return false;
    }

    image->width = uint32_t(canvasWidth);
    image->height = uint32_t(canvasHeight);
    image->hasAlpha = false;
    image->trueColour = true;
    image->pixels = canvas;
    return true;
}

bool KImageHandlerGif::encode(uint8_t**, size_t*, KImage*, int, KPixelLayout) {
    logMessage("GIF: encoding isn't supported");
    return false;
}
