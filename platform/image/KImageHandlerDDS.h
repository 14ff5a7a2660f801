// DDS reader: DXT1 and DXT5 top levels, kept compressed.
#pragma once

#include "platform/image/KImageHandler.h"

class KImageHandlerDDS : public KImageHandler {
public:
    bool decode(const uint8_t* data, size_t size, KImage* image) override;
    bool encode(uint8_t** outData, size_t* outSize, KImage* image, int quality, KPixelLayout layout) override;
};
