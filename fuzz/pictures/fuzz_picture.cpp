// Feeds arbitrary bytes to the picture decoder of one format, chosen at build time by
// VY_FUZZ_IMAGE_FORMAT (one harness executable per format): once to the decoder itself, with
// compressed pictures expanded and every pixel read, and once as the game's pictures take it, a
// picture of the renderer loaded from memory under a name of that format (VY_FUZZ_IMAGE_NAME)
// to be decoded on the loader thread, its kept pixels read and then handed to the upload (which
// needs the window's device: without one, it is refused, as on a lost device).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/graphics/KGraphic.h"
#include "platform/graphics/KGraphicsFactory.h"
#include "platform/image/KImage.h"
#include "platform/image/KImageDxt.h"
#include "platform/system/KSystem.h"

namespace {

void readEveryPixel(const KImage& image) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < std::size_t(image.width) * image.height; i++)
        sum += image.pixels[i];
    volatile std::uint32_t sink = sum;
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KImage image;
    if (image.decode(VY_FUZZ_IMAGE_FORMAT, data, size)) {
        // Compressed pictures go on through the block decoder; every pixel is read once.
        if (expandCompressedImage(&image))
            readEveryPixel(image);
        image.releasePixels();
    }

    static const bool renderer = [] {
        setRendererKind(3);
        return true;
    }();
    (void)renderer;
    std::unique_ptr<KGraphic> picture(createGraphic());
    if (picture && picture->loadPictureFromMemory(VY_FUZZ_IMAGE_NAME, data, size, K_PICTURE_LOAD_DECODE_ONLY)) {
        const KImage* kept = picture->getImage();
        if (!kept || kept->width != std::uint32_t(picture->getWidth()) ||
            kept->height != std::uint32_t(picture->getHeight()))
            __builtin_trap();
        if (kept->pixels && kept->trueColour)
            readEveryPixel(*kept);
        picture->loadPictureFromMemory(VY_FUZZ_IMAGE_NAME, nullptr, 0, K_PICTURE_LOAD_UPLOAD_KEPT);
    }
    clearLogBuffer();
    return 0;
}
