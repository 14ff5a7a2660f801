// The engine's own raw picture format: a 24-byte header and the pixel or DXT block data.
#pragma once

#include "platform/image/KImageHandler.h"

class KImageHandlerBID : public KImageHandler {
public:
    bool decode(const uint8_t* data, size_t size, KImage* image) override;
    bool encode(uint8_t** outData, size_t* outSize, KImage* image, int quality, KPixelLayout layout) override;
};
