// Feeds arbitrary bytes to the picture decoder of one format, chosen at build time by
// VY_FUZZ_IMAGE_FORMAT (one harness executable per format).
#include <cstddef>
#include <cstdint>

#include "platform/image/KImage.h"
#include "platform/image/KImageDxt.h"
#include "platform/system/KSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KImage image;
    if (image.decode(VY_FUZZ_IMAGE_FORMAT, data, size)) {
        // Compressed pictures go on through the block decoder; every pixel is read once.
        if (expandCompressedImage(&image)) {
            uint32_t sum = 0;
            for (size_t i = 0; i < size_t(image.width) * image.height; i++)
                sum += image.pixels[i];
            volatile uint32_t sink = sum;
            (void)sink;
        }
        image.releasePixels();
    }
    clearLogBuffer();
    return 0;
}
