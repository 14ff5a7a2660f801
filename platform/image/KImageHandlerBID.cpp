/*
 * Reads a fixed header, checks the declared size and data length against each other and the file,
 * then copies the data unchanged. The picture is written only after every check, so a refused file
 * leaves it as it was.
 */
#include "platform/image/KImageHandlerBID.h"

#include <cstring>

#include "platform/image/KImageBytes.h"
#include "platform/system/KSystem.h"

using namespace kimage;

namespace {
constexpr size_t kBidHeaderSize = 24;
}

bool KImageHandlerBID::decode(const uint8_t* data, size_t size, KImage* image) {
    if (size < 4 || std::memcmp(data, "BID", 3) != 0)
        return false;
    if (size < kBidHeaderSize) {
        logMessage("BID: file is too short");
        return false;
    }
    const uint32_t width = readU32(data + 7);
    const uint32_t height = readU32(data + 11);
    const uint32_t channels = readU32(data + 15);
    const uint32_t dataSize = readU32(data + 19);
    const bool alpha = data[23] != 0;
    // Any channel count other than 4 means DXT blocks, and the alpha byte then selects DXT5 or
    // DXT1.
    const bool trueColour = channels == 4;

    if (!isImageSizeAllowed(width, height)) {
        logMessage("BID: unsupported picture size of %u x %u", width, height);
        return false;
    }
    // The subtraction cannot wrap, because the header was already found to be complete.
    if (dataSize > size - kBidHeaderSize) {
        logMessage("BID: file is too short for its %u bytes of data", dataSize);
        return false;
    }
    // The picture layer uploads a whole picture from the block: it must hold every pixel or block.
    const uint64_t needed = trueColour ? uint64_t(width) * height * 4 : compressedImageSize(width, height, alpha);
    if (dataSize < needed) {
        logMessage("BID: %u bytes of data are too few for a %u x %u picture", dataSize, width, height);
        return false;
    }

    // Rounded up to whole words: 10 bytes take 3 words. Data beyond the needed amount is kept.
    uint32_t* block = new uint32_t[(size_t(dataSize) + 3) / 4];
    std::memcpy(block, data + kBidHeaderSize, dataSize);
    image->width = width;
    image->height = height;
    image->hasAlpha = alpha;
    image->trueColour = trueColour;
    image->pixels = block;
    return true;
}

bool KImageHandlerBID::encode(uint8_t**, size_t*, KImage*, int, KPixelLayout) {
    // The format is read only; the encode dispatch never selects it.
    return false;
}
