// Base of the picture codecs: one handler object per decode or encode call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/KObjectListable.h"
#include "platform/image/KImage.h"

class KImageHandler : public KObjectBase {
public:
    virtual ~KImageHandler() = default;
    // Parses a file image; on success sets the image's size, flags and pixels. On failure the
    // image is unchanged and everything the handler allocated is freed.
    virtual bool decode(const uint8_t* data, size_t size, KImage* image) = 0;
    // Builds a whole file image in a new[] block (the caller frees it) from the image's pixels,
    // read in the given layout. Only the JPEG codec uses the quality (0..100).
    virtual bool encode(uint8_t** outData, size_t* outSize, KImage* image, int quality, KPixelLayout layout) = 0;
};
