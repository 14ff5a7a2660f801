// PVR codec over the PVR texture stand-in (compat/pvr).
#pragma once

#include "platform/image/KImageHandler.h"

class KImageHandlerPVR : public KImageHandler {
public:
    bool decode(const uint8_t* data, size_t size, KImage* image) override;
    bool encode(uint8_t** outData, size_t* outSize, KImage* image, int quality, KPixelLayout layout) override;
};
