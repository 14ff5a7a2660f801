// GIF reader: the first image of the file on its canvas.
#pragma once

#include "platform/image/KImageHandler.h"

class KImageHandlerGif : public KImageHandler {
public:
    bool decode(const uint8_t* data, size_t size, KImage* image) override;
    bool encode(uint8_t** outData, size_t* outSize, KImage* image, int quality, KPixelLayout layout) override;

private:
    static constexpr int kTableSize = 4096;

    // Expands the image's LZW data into the canvas. Data that ends or breaks before the
    // image's last pixel leaves the pixels not reached as they are. False only for a minimum
    // code size no table can hold.
    bool decodeLzw(uint32_t* canvas, size_t canvasWidth, size_t left, size_t top, size_t imageWidth, size_t imageHeight,
                   bool interlaced, const uint32_t* palette);
    // The next code from the data sub-blocks; sets `stopped` when the data ends.
    int readCode();

    // Decoder state, for this one decode.
    bool stopped = false;
    bool dataEnded = false;
    int initialCodeWidth = 0;
    int clearCode = 0;
    int bitCount = 0;
    uint32_t bitBuffer = 0;
    int codeWidth = 0;
    int maxCode = 0;
    size_t blockLeft = 0;
    const uint8_t* readPosition = nullptr;
    const uint8_t* dataEnd = nullptr;
    uint32_t prefix[kTableSize] = {};
    uint8_t suffix[kTableSize] = {};
    uint8_t stack[kTableSize] = {};
};
