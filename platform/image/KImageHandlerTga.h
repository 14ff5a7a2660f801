// TGA codec: colour-mapped, 15/16, 24 and 32-bit pictures, plain or RLE, in; 24/32 bits out.
#pragma once

#include "platform/image/KImageHandler.h"

class KImageHandlerTga : public KImageHandler {
public:
    bool decode(const uint8_t* data, size_t size, KImage* image) override;
    bool encode(uint8_t** outData, size_t* outSize, KImage* image, int quality, KPixelLayout layout) override;
};
