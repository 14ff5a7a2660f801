// PNG codec over libpng, with the CgBI variant brought through as an ordinary PNG.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/image/KImageHandler.h"

class KImageHandlerPng : public KImageHandler {
public:
    bool decode(const uint8_t* data, size_t size, KImage* image) override;
    bool encode(uint8_t** outData, size_t* outSize, KImage* image, int quality, KPixelLayout layout) override;

    // Library state and positions of one call; public for the library's callbacks.
    void* png = nullptr;   // read or write structure
    void* info = nullptr;  // info structure
    const uint8_t* inputData = nullptr;
    size_t inputSize = 0;
    size_t inputConsumed = 0;
    uint8_t* outputBuffer = nullptr;
    size_t outputCapacity = 0;
    size_t outputWritten = 0;
};

// When the data is a CgBI PNG (raw deflate image data, blue-green-red, premultiplied alpha),
// rewrites it as an ordinary PNG stream of the same pixels into `out` and returns true; the
// colours then still need the CgBI order and premultiplication undone. False for any other data.
bool rewriteCgbiPng(const uint8_t* data, size_t size, uint8_t** out, size_t* outSize);
