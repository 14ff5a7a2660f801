/*
 * Converts PVR textures to 32-bit pixel words and back, leaving the format work to
 * pvr::PVRTexture. decode parses the data, checks the size, has the texture transcoded to RGBA8888
 * and swaps red and blue to reach the word layout. encode spreads the words into RGBA bytes, wraps
 * them in an uncompressed texture, has that compressed to PVRTC and writes header and data into
 * one buffer. No state is kept between calls, and both methods log and return false on failure.
 */
#include "platform/image/KImageHandlerPVR.h"

#include <cstring>
#include <vector>

#include "compat/pvr/PVRTexture.h"
#include "platform/image/KImageBytes.h"
#include "platform/system/KSystem.h"

using namespace kimage;

bool KImageHandlerPVR::decode(const uint8_t* data, size_t size, KImage* image) {
    pvr::PVRTexture texture(data, size);
    if (texture.getDataSize() == 0) {
        logMessage("PVR: cannot read texture: %s", texture.getError() ? texture.getError() : "no data");
        return false;
    }
    // Checked before the transcode, so a header that claims a huge picture costs no conversion
    // work.
    if (!isImageSizeAllowed(texture.getWidth(0), texture.getHeight(0))) {
        logMessage("PVR: unsupported picture size of %u x %u", texture.getWidth(0), texture.getHeight(0));
        return false;
    }
    if (!texture.transcode(pvr::kPixelTypeRGBA8888, pvr::kChannelUnsignedByte, pvr::kColourSpaceLinearRGB) ||
        !texture.getDataPtr()) {
        logMessage("PVR: cannot convert texture: %s", texture.getError() ? texture.getError() : "no data");
        return false;
    }

    const uint32_t width = texture.getWidth(0);
    const uint32_t height = texture.getHeight(0);
    // Widened before multiplying, since the product of two 32-bit sides may not fit 32 bits. At 4
    // bytes a pixel, 64 x 32 gives 2048 pixels and 8192 bytes to copy.
    const size_t count = size_t(width) * height;
    uint32_t* pixels = new uint32_t[count];
    std::memcpy(pixels, texture.getDataPtr(), count * 4);
    // Red, green, blue, alpha bytes become the words' layout (blue, green, red, alpha in memory).
    swapRedBlue(pixels, count);

    image->width = width;
    image->height = height;
    image->hasAlpha = true;
    image->trueColour = true;
    // The image receives the new[] array itself. The failing returns above come before the
    // allocation and leave the image untouched.
    image->pixels = pixels;
    return true;
}

bool KImageHandlerPVR::encode(uint8_t** outData, size_t* outSize, KImage* image, int, KPixelLayout layout) {
    if (!image->pixels || !image->trueColour || image->width == 0 || image->height == 0) {
        logMessage("PVR: cannot encode a picture of %u x %u pixels", image->width, image->height);
        return false;
    }
    const size_t count = size_t(image->width) * image->height;
    std::vector<uint8_t> rgba(count * 4);
    for (size_t i = 0; i < count; i++) {
        const Rgba c = splitPixel(image->pixels[i], layout);
        rgba[i * 4 + 0] = c.r;
        rgba[i * 4 + 1] = c.g;
        rgba[i * 4 + 2] = c.b;
        rgba[i * 4 + 3] = c.a;
    }

    pvr::PVRTextureHeader header;
    header.pixelFormat = pvr::kPixelTypeRGBA8888;
    header.colourSpace = pvr::kColourSpaceLinearRGB;
    header.channelType = pvr::kChannelUnsignedByteNorm;
    header.width = image->width;
    header.height = image->height;
    pvr::PVRTexture texture(header, rgba.data());
    // Written compressed, PVRTC 4 bits per pixel (the kit's blocks need power-of-two sides), the
    // header's channel type being the unsigned-integer one that the game's files carry.
    if (!texture.transcode(pvr::kPixelTypePVRTC4RGBA, pvr::kChannelUnsignedInteger, pvr::kColourSpaceLinearRGB) ||
        !texture.getDataPtr()) {
        // A failed conversion is a failed encode.
        logMessage("PVR: cannot convert texture: %s", texture.getError() ? texture.getError() : "no data");
        return false;
    }

    // Read after the transcode, so this is the compressed size: at 4 bits per pixel, 64 x 64
    // pixels take 2048 bytes. The new[] buffer passes to the caller.
    const size_t dataSize = size_t(texture.getDataSize());
    uint8_t* out = new uint8_t[pvr::kHeaderSize + dataSize];
    texture.getHeader().write(out);
    std::memcpy(out + pvr::kHeaderSize, texture.getDataPtr(), dataSize);
    *outData = out;
    *outSize = pvr::kHeaderSize + dataSize;
    return true;
}
