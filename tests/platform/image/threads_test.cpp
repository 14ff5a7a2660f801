// Decodes run on the main and the content-loader threads at once: colour tables and scratch
// buffers belong to each call.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "image_test_helpers.h"

namespace {

// 8-bit colour-mapped TGA, 64 x 64 pixels of index 0, whose map entry 0 is `colour`.
Bytes mappedTga(uint32_t colour) {
    Bytes b = {0, 1, 1, 0, 0, 1, 0, 24, 0, 0, 0, 0, 64, 0, 64, 0, 8, 0x20};
    put8(b, colour & 0xFF);
    put8(b, (colour >> 8) & 0xFF);
    put8(b, (colour >> 16) & 0xFF);
    b.insert(b.end(), 4096, 0);
    return b;
}

// 8-bit BMP, 64 x 64 of index 0, whose palette entry 0 is `colour`.
Bytes palettedBmp(uint32_t colour) {
    Bytes b;
    putText(b, "BM");
    put32(b, 0);
    put32(b, 0);
    put32(b, 14 + 40 + 4);
    put32(b, 40);
    put32(b, 64);
    put32(b, 64);
    put16(b, 1);
    put16(b, 8);
    for (int i = 0; i < 6; i++)
        put32(b, 0);
    put32(b, colour);
    b.insert(b.end(), 4096, 0);
    return b;
}

}  // namespace

TEST(ImageThreads, ColourTablesAreNotShared) {
    const uint32_t colours[2] = {0x00FF0000, 0x000000FF};
    std::atomic<int> wrong{0};
    auto work = [&](int which) {
        const Bytes tga = mappedTga(colours[which]);
        const Bytes bmp = palettedBmp(colours[which]);
        const uint32_t expected = 0xFF000000u | colours[which];
        for (int i = 0; i < 300; i++) {
            for (int format : {K_IMAGE_FORMAT_TGA, K_IMAGE_FORMAT_BMP}) {
                KImage image;
                const Bytes& file = format == K_IMAGE_FORMAT_TGA ? tga : bmp;
                if (!image.decode(format, file.data(), file.size())) {
                    wrong++;
                    continue;
                }
                for (uint32_t p = 0; p < 4096; p++)
                    if (image.pixels[p] != expected)
                        wrong++;
                image.releasePixels();
            }
        }
    };
    std::thread other(work, 1);
    work(0);
    other.join();
    EXPECT_EQ(wrong.load(), 0);
}
