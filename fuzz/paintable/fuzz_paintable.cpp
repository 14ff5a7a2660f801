// Prepares paintable pictures and brush pixels from arbitrary picture bytes: the input chooses
// a picture format (DDS among them), gives an atlas entry with its trims and an erase stroke,
// and the rest is the picture file. The picture's pixels and the entry's kept rectangle are
// read as paintable pictures and the brush effect read them; the whole picture is then erased
// and restored, and its totals checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/image/KImage.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/pictures/VyDrawableImage.h"
#include "source/SceneObjects/pictures/VyPicturePixels.h"
#include "source/core/base/EMath.h"
#include "source/core/services/VyAtlas.h"
#include "tests/support/RecordingGraphic.h"

namespace {

constexpr int FORMATS[] = {K_IMAGE_FORMAT_DDS, K_IMAGE_FORMAT_TGA, K_IMAGE_FORMAT_BMP,
                           K_IMAGE_FORMAT_PNG, K_IMAGE_FORMAT_GIF, K_IMAGE_FORMAT_BID};
constexpr std::size_t HEADER = 1 + 8 * 4 + 5 * 4;

std::int32_t readInt(const std::uint8_t* p) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return std::int32_t(v);
}

float readFloat(const std::uint8_t* p) {
    float v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

std::uint32_t alphaSum(const VyDrawableImage& picture) {
    std::uint32_t sum = 0;
    for (std::uint32_t p : picture.pixels)
        sum += p >> 24;
    return sum;
}

// Erases and restores the picture over an element of its own size; the totals must follow.
void paint(VyPixelPicture&& read, const float stroke[5]) {
    static bool tables = (buildSinCosTables(), true);
    (void)tables;
    ESceneElement element;
    element.transform.width.setNumber(float(read.width));
    element.transform.height.setNumber(float(read.height));
    VyDrawableImage picture;
    picture.graphic = new fixtures::RecordingGraphic;
    picture.sourceElement = &element;
    picture.takePixels(std::move(read));
    const std::uint32_t prepared = picture.alphaTotal;
    picture.erase(stroke[0], stroke[1], stroke[2], stroke[3], stroke[4]);
    if (picture.alphaTotal != alphaSum(picture) || picture.alphaTotal > prepared)
        std::abort();
    picture.restore();
    if (picture.alphaTotal != prepared)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < HEADER)
        return 0;
    const int format = FORMATS[data[0] % (sizeof FORMATS / sizeof FORMATS[0])];
    VyAtlasTextureInfo entry;
    int* fields[] = {&entry.x,    &entry.y,   &entry.width, &entry.height,
                     &entry.left, &entry.top, &entry.right, &entry.bottom};
    for (int i = 0; i < 8; ++i)
        *fields[i] = readInt(data + 1 + 4 * i);
    float stroke[5];
    for (int i = 0; i < 5; ++i)
        stroke[i] = readFloat(data + 33 + 4 * i);
    KImage image;
    if (image.decode(format, data + HEADER, size - HEADER)) {
        VyPixelPicture whole;
        if (imagePixels(image, &whole))
            paint(std::move(whole), stroke);
        VyPixelPicture kept;
        if (atlasEntryPixels(image, entry, &kept))
            paint(std::move(kept), stroke);
        image.releasePixels();
    }
    clearLogBuffer();
    return 0;
}
