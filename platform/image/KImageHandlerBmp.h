// BMP codec: uncompressed, bit-field and RLE pictures in; 24- or 32-bit pictures out.
#pragma once

#include "platform/image/KImageHandler.h"

class KImageHandlerBmp : public KImageHandler {
public:
    bool decode(const uint8_t* data, size_t size, KImage* image) override;
    bool encode(uint8_t** outData, size_t* outSize, KImage* image, int quality, KPixelLayout layout) override;
};
