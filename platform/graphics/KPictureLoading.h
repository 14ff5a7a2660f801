// The steps of loading a picture that both renderers share: the file read whole through the
// resource layer, and the decoding of its data into the picture's image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/graphics/KGraphic.h"
#include "platform/image/KImage.h"
#include "platform/resources/KResource.h"

// Modes 0 and 1 read the file and give its data to fromMemory(name, data, size); mode 2 gives
// no data (the pixels a mode-1 load kept are uploaded); any other mode is refused.
template <typename FromMemory>
bool loadPictureFile(const char* name, int mode, FromMemory fromMemory) {
    if (mode == K_PICTURE_LOAD_UPLOAD_KEPT)
        return fromMemory(name, nullptr, std::size_t(0));
    if ((mode != K_PICTURE_LOAD_UPLOAD && mode != K_PICTURE_LOAD_DECODE_ONLY) || !name)
        return false;
    unsigned char* data = nullptr;
    std::uint32_t size = 0;
    if (!loadResourceFile(name, &data, &size))
        return false;
    const bool result = fromMemory(name, static_cast<const unsigned char*>(data), std::size_t(size));
    delete[] data;
    return result;
}

// The picture's size and flags as its image gives them after a decode.
struct KDecodedPicture {
    bool trueColour = true;
    bool hasAlpha = false;
    float width = 0, height = 0;
};

// Decodes file data of the given format into the image; false (image unchanged) on failure.
bool decodePictureData(KImage& image, int format, const unsigned char* data, std::size_t size,
                       KDecodedPicture& decoded);
