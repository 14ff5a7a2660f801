#include "platform/image/KImageHandlerDDS.h"

#include <cstring>

#include "platform/image/KImageBytes.h"
#include "platform/system/KSystem.h"

using namespace kimage;

namespace {
constexpr size_t kDdsHeaderSize = 128;
}

bool KImageHandlerDDS::decode(const uint8_t* data, size_t size, KImage* image) {
    if (size < kDdsHeaderSize || std::memcmp(data, "DDS ", 4) != 0 || readU32(data + 80) != 4)
        return false;
    const uint32_t height = readU32(data + 12);
    const uint32_t width = readU32(data + 16);
    bool dxt5;
    if (std::memcmp(data + 84, "DXT1", 4) == 0)
        dxt5 = false;
    else if (std::memcmp(data + 84, "DXT5", 4) == 0)
        dxt5 = true;
    else
        return false;

    if (!isImageSizeAllowed(width, height)) {
        logMessage("DDS: unsupported picture size of %u x %u", width, height);
        return false;
    }
    // Whole 4 x 4 blocks: a picture whose sides are not multiples of 4 still has its edge blocks.
    const uint64_t dataSize = compressedImageSize(width, height, dxt5);
    if (size - kDdsHeaderSize < dataSize) {
        logMessage("DDS: file is too short for its %u x %u picture", width, height);
        return false;
    }

    uint32_t* block = new uint32_t[size_t(dataSize) / 4];
    std::memcpy(block, data + kDdsHeaderSize, size_t(dataSize));
    image->kind = dxt5 ? K_IMAGE_KIND_DXT5 : K_IMAGE_KIND_DXT1;
    image->width = width;
    image->height = height;
    image->hasAlpha = dxt5;
    image->trueColour = false;
    image->pixels = block;
    return true;
}

bool KImageHandlerDDS::encode(uint8_t**, size_t*, KImage*, int, KPixelLayout) {
    logMessage("DDS: encoding of DDS images is not supported yet");
    return false;
}
