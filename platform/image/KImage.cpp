// Picture container: extension table, codec dispatch, resampler.
#include "platform/image/KImage.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <memory>

#include "compat/base/Ascii.h"
#include "platform/image/KImageBytes.h"
#include "platform/image/KImageHandlerBID.h"
#include "platform/image/KImageHandlerBmp.h"
#include "platform/image/KImageHandlerDDS.h"
#include "platform/image/KImageHandlerGif.h"
#include "platform/image/KImageHandlerJpg.h"
#include "platform/image/KImageHandlerPVR.h"
#include "platform/image/KImageHandlerPng.h"
#include "platform/image/KImageHandlerTga.h"

namespace {

// Set once by the program before any codec runs; read by codecs on any thread.
std::atomic<FILE*> imageNoteStream{stderr};

// The handler of a format number; the encode dispatch sends every number it does not know
// to the BMP codec, the decode dispatch refuses them before getting here.
std::unique_ptr<KImageHandler> createHandler(int format) {
    // Each call gets its own handler object, so decodes running at once share no handler state.
    // BMP has no case of its own because the default covers it.
    switch (format) {
    case K_IMAGE_FORMAT_JPG: return std::make_unique<KImageHandlerJpg>();
    case K_IMAGE_FORMAT_TGA: return std::make_unique<KImageHandlerTga>();
    case K_IMAGE_FORMAT_PNG: return std::make_unique<KImageHandlerPng>();
    case K_IMAGE_FORMAT_GIF: return std::make_unique<KImageHandlerGif>();
    case K_IMAGE_FORMAT_DDS: return std::make_unique<KImageHandlerDDS>();
    case K_IMAGE_FORMAT_PVR: return std::make_unique<KImageHandlerPVR>();
    case K_IMAGE_FORMAT_BID: return std::make_unique<KImageHandlerBID>();
    default: return std::make_unique<KImageHandlerBmp>();
    }
}

}  // namespace

void setImageNoteStream(FILE* stream) {
    imageNoteStream.store(stream);
}

void kimage::writeImageNote(const char* format, ...) {
    // Loaded once into a local, so a stream change on another thread cannot slip in between the
    // null test and the print.
    FILE* stream = imageNoteStream.load();
    if (!stream)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stream, format, args);
    va_end(args);
}

int KImage::formatFromExtension(const char* fileName) {
    if (!fileName)
        return -1;
    char name[260];
    // Works on a lower-case copy, so "A.PNG" matches ".png". Only the first 259 characters are
    // looked at; an extension beyond them is not seen.
    size_t length = 0;
    while (length < sizeof(name) - 1 && fileName[length]) {
        name[length] = compat::asciiLower(fileName[length]);
        length++;
    }
    name[length] = 0;

    // The last dot counts, even one in a folder name: "a.b/c" yields ".b/c", which matches no
    // entry. The whole rest is compared, so ".jpeg" is not taken for ".jpg".
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return -1;
    static const struct {
        const char* extension;
        int format;
    } table[] = {
        {".bmp", K_IMAGE_FORMAT_BMP}, {".tga", K_IMAGE_FORMAT_TGA}, {".png", K_IMAGE_FORMAT_PNG},
        {".jpg", K_IMAGE_FORMAT_JPG}, {".gif", K_IMAGE_FORMAT_GIF}, {".dds", K_IMAGE_FORMAT_DDS},
        {".pvr", K_IMAGE_FORMAT_PVR}, {".bid", K_IMAGE_FORMAT_BID},
    };
    for (const auto& entry : table) {
        if (std::strcmp(dot, entry.extension) == 0)
            return entry.format;
    }
    return -1;
}

bool KImage::decode(int format, const uint8_t* data, size_t size) {
    // The range test relies on the format numbers being contiguous from BMP to BID; a new format
    // must extend it as well as createHandler.
    if (format < K_IMAGE_FORMAT_BMP || format > K_IMAGE_FORMAT_BID)
        return false;
    // A null pointer passes only with size 0, which the handlers must refuse before they read a
    // byte.
    if (!data && size)
        return false;
    std::unique_ptr<KImageHandler> handler = createHandler(format);
    return handler->decode(data, size, this);
}

bool KImage::encode(uint8_t** outData, size_t* outSize, int format, KPixelLayout layout) {
    if (!outData || !outSize)
        return false;
    // BID has no encoder, so a request for it produces a BMP file.
    std::unique_ptr<KImageHandler> handler = createHandler(format == K_IMAGE_FORMAT_BID ? K_IMAGE_FORMAT_BMP : format);
    return handler->encode(outData, outSize, this, 94, layout);
}

void KImage::resize(uint32_t newWidth, uint32_t newHeight) {
    if (width == 0 || height == 0 || !pixels || !trueColour || newWidth == 0 || newHeight == 0 ||
        (newWidth == width && newHeight == height))
        return;

    // Source pixels per target pixel in 16.16 fixed point.
    const uint64_t stepX = (uint64_t(width) << 16) / newWidth;
    // The steps are rounded down, so i * stepY stays below height << 16 and the fallback row and
    // column are always inside the source.
    const uint64_t stepY = (uint64_t(height) << 16) / newHeight;
    uint32_t* target = new uint32_t[size_t(newWidth) * newHeight];

    // Starts half a source pixel in. Going from 2 to 4 columns the step is 0x8000, so cx runs 0,
    // 1, 1, 2 while fallbackX, without the half, runs 0, 0, 1, 1.
    uint64_t fy = 0x8000;
    for (uint32_t i = 0; i < newHeight; i++, fy += stepY) {
        uint64_t fx = 0x8000;
        const int64_t cy = int64_t(fy >> 16);
        const int64_t fallbackY = int64_t((fy - 0x8000) >> 16);
        for (uint32_t j = 0; j < newWidth; j++, fx += stepX) {
            const int64_t cx = int64_t(fx >> 16);
            const int64_t fallbackX = int64_t((fx - 0x8000) >> 16);
            const uint32_t fallback = pixels[size_t(fallbackY) * width + size_t(fallbackX)];

            uint32_t taps[4];
            const int64_t tapX[4] = {cx - 1, cx, cx - 1, cx};
            const int64_t tapY[4] = {cy - 1, cy - 1, cy, cy};
            int transparent = 0;
            for (int t = 0; t < 4; t++) {
                // Taps outside the picture take the fallback pixel. In the 2 to 4 example the last
                // column has cx = 2, beyond the source, and uses pixel 1 instead.
                if (tapX[t] < 0 || tapY[t] < 0 || tapX[t] >= int64_t(width) || tapY[t] >= int64_t(height))
                    taps[t] = fallback;
                else
                    taps[t] = pixels[size_t(tapY[t]) * width + size_t(tapX[t])];
                if ((taps[t] >> 24) == 0)
                    transparent++;
            }

            uint32_t result;
            // With at most one fully transparent tap, all four channels are averaged, alpha
            // included, and rounded down: alphas 255, 255, 255 and 0 give 191.
            if (transparent < 2) {
                result = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    uint32_t sum = 0;
                    for (uint32_t tap : taps)
                        sum += (tap >> shift) & 0xFF;
                    result |= (sum / 4) << shift;
                }
            } else {
                // Averaging would darken the edges of transparent areas: take the nearest pixel.
                size_t sx = size_t(double(j) * width / newWidth);
                size_t sy = size_t(double(i) * height / newHeight);
                result = pixels[sy * width + sx];
            }
            target[size_t(i) * newWidth + j] = result;
        }
    }

    // The old block is freed only after the last read from it; pointer and size must change
    // together, since rows are found through width.
    delete[] pixels;
    pixels = target;
    width = newWidth;
    height = newHeight;
}

void KImage::releasePixels() {
    delete[] pixels;
    pixels = nullptr;
}

bool isImageSizeAllowed(uint64_t width, uint64_t height) {
    // The sides are tested first, which keeps the product far from overflow. 16384 x 4096 is
    // exactly the pixel limit and passes; 16384 x 16384 does not.
    return width > 0 && height > 0 && width <= K_IMAGE_MAX_SIDE && height <= K_IMAGE_MAX_SIDE &&
           width * height <= K_IMAGE_MAX_PIXELS;
}

uint64_t compressedImageSize(uint64_t width, uint64_t height, bool dxt5) {
    // Blocks cover 4 x 4 pixels and partly filled ones count whole: 5 x 4 pixels need 2 blocks, 32
    // bytes as DXT5 or 16 as DXT1. At least one block is counted each way.
    uint64_t blocksX = (width + 3) / 4;
    uint64_t blocksY = (height + 3) / 4;
    if (blocksX == 0)
        blocksX = 1;
    if (blocksY == 0)
        blocksY = 1;
    return blocksX * blocksY * (dxt5 ? 16 : 8);
}

void swapRedBlue(uint32_t* pixels, size_t count) {
    for (size_t i = 0; i < count; i++) {
        // Alpha and green stay put, so 0x11223344 becomes 0x11443322 and a second call restores
        // it.
        uint32_t p = pixels[i];
        pixels[i] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFF) | ((p & 0xFF) << 16);
    }
}
