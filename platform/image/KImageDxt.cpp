/*
 * Turns a picture's DXT blocks into 32-bit words in place, changing the picture only once the new
 * block is complete.
 */
#include "platform/image/KImageDxt.h"

#include <squish.h>

#include <vector>

#include "platform/system/KSystem.h"

bool expandCompressedImage(KImage* image) {
    if (image->trueColour)
        return image->pixels != nullptr;
    if (!image->pixels || !isImageSizeAllowed(image->width, image->height)) {
        logMessage("DXT: cannot expand a compressed picture of %u x %u pixels", image->width, image->height);
        return false;
    }
    const size_t count = size_t(image->width) * image->height;
    // Squish writes the bytes R, G, B, A, whereas the picture's words hold ARGB, so a second pass
    // packs each pixel.
    std::vector<squish::u8> rgba(count * 4);
    squish::DecompressImage(rgba.data(), int(image->width), int(image->height), image->pixels,
                            image->hasAlpha ? squish::kDxt5 : squish::kDxt1);
    uint32_t* pixels = new uint32_t[count];
    for (size_t i = 0; i < count; i++) {
        const squish::u8* p = &rgba[i * 4];
        pixels[i] = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    // The flags change with the block, so a second call returns early.
    delete[] image->pixels;
    image->pixels = pixels;
    image->trueColour = true;
    image->kind = K_IMAGE_KIND_PLAIN;
    return true;
}
