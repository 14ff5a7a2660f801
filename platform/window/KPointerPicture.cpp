// The built-in pointer: our own 16 x 23 arrow, kept as a drawing and turned into a PNG file
// image the first time it is asked for.
#include "platform/window/KPointerPicture.h"

#include <cstdint>
#include <vector>

#include "platform/graphics/KGraphicsFactory.h"
#include "platform/image/KImage.h"
#include "platform/system/KSystem.h"
#include "platform/window/KDeviceClients.h"
#include "platform/window/KInput.h"

namespace {

constexpr int POINTER_WIDTH = 16;
constexpr int POINTER_HEIGHT = 23;

// 'B' black outline, 'W' white body, '.' transparent. The tip is the top-left pixel.
const char* const POINTER_DRAWING[POINTER_HEIGHT] = {
    "B...............", "BB..............", "BWB.............", "BWWB............", "BWWWB...........",
    "BWWWWB..........", "BWWWWWB.........", "BWWWWWWB........", "BWWWWWWWB.......", "BWWWWWWWWB......",
    "BWWWWWWWWWB.....", "BWWWWWWWWWWB....", "BWWWWWWWWWWWB...", "BWWWWWWBBBBBBB..", "BWWWBWWB........",
    "BWWB.BWWB.......", "BWB..BWWB.......", "BB....BWWB......", "B.....BWWB......", ".......BWWB.....",
    ".......BWWB.....", "........BB......", "................",
};

// The drawing as a PNG file image, through the pictures' own encoder.
std::vector<std::uint8_t> buildPointerPng() {
    KImage image;
    image.width = POINTER_WIDTH;
    image.height = POINTER_HEIGHT;
    image.trueColour = true;
    image.hasAlpha = true;
    image.pixels = new std::uint32_t[std::size_t(POINTER_WIDTH) * POINTER_HEIGHT];
    for (int y = 0; y < POINTER_HEIGHT; ++y)
        for (int x = 0; x < POINTER_WIDTH; ++x) {
            const char c = POINTER_DRAWING[y][x];
            const std::uint32_t level = c == 'W' ? 0xFFFFFFu : 0u;
            const std::uint32_t alpha = c == '.' ? 0u : 0xFF000000u;
            image.pixels[std::size_t(y) * POINTER_WIDTH + std::size_t(x)] = alpha | level;
        }
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    const bool encoded = image.encode(&data, &size, K_IMAGE_FORMAT_PNG, KPixelLayout::ARGB);
    image.releasePixels();
    std::vector<std::uint8_t> png;
    if (encoded)
        png.assign(data, data + size);
    delete[] data;
    return png;
}

}  // namespace

const std::uint8_t* getBuiltInPointerPng(std::size_t* size) {
    static const std::vector<std::uint8_t> png = buildPointerPng();
    if (size)
        *size = png.size();
    return png.data();
}

KGraphic* makePointerPicture() {
    // Only a picture layer that the new device was attached to can hold it.
    if (!getDeviceClient(KDeviceClientKind::Pictures).attach)
        return nullptr;
    KGraphic* picture = createGraphic();
    if (!picture)
        return nullptr;
    picture->setTextureQuality(true);
    std::size_t size = 0;
    const std::uint8_t* png = getBuiltInPointerPng(&size);
    if (!picture->loadPictureFromMemory("pointer.png", png, size, K_PICTURE_LOAD_UPLOAD)) {
        logMessage("System: the built-in pointer picture could not be made, WARNING");
        delete picture;
        return nullptr;
    }
    return picture;
}

void deletePointerPicture(KGraphic* picture) {
    delete picture;
}
