// Shared set-up of the drawing tests: a small windowed game window on the offscreen driver,
// the drawing modules registered with it, and pixel reading of the back buffer through the
// window's own capture (so expectations never come from the picture code under test).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compat/d3d9/D3D9.h"
#include "platform/graphics/d3d9/KBatchD3D9.h"
#include "platform/graphics/d3d9/KGraphicD3D9.h"
#include "platform/graphics/d3d9/KPixelShaderD3D9.h"
#include "platform/system/KSystem.h"
#include "platform/window/KWindowD3D9.h"
#include "tests/support/LogText.h"

// 0xAARRGGBB.
inline std::uint32_t argb(unsigned a, unsigned r, unsigned g, unsigned b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
// A w x h picture whose every pixel is distinct: red = 3x, green = 5y, blue = 128.
inline std::vector<std::uint32_t> gradient(int w, int h, unsigned alpha = 255) {
    std::vector<std::uint32_t> pixels(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[std::size_t(y) * w + x] = argb(alpha, unsigned(3 * x) & 0xFF, unsigned(5 * y) & 0xFF, 128);
    return pixels;
}
inline int channel(std::uint32_t pixel, int shift) {
    return int((pixel >> shift) & 0xFF);
}

// A DDS file of w x h DXT1 blocks, each block one colour (RGB565) with all indices 0.
inline std::vector<unsigned char> dxt1File(int w, int h, std::uint16_t colour) {
    std::vector<unsigned char> file(128 + std::size_t(w) * std::size_t(h) / 2, 0);
    std::memcpy(file.data(), "DDS ", 4);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    put32(4, 124);
    put32(12, std::uint32_t(h));
    put32(16, std::uint32_t(w));
    put32(76, 32);
    put32(80, 4);
    std::memcpy(file.data() + 84, "DXT1", 4);
    for (std::size_t block = 128; block < file.size(); block += 8) {
        file[block] = static_cast<unsigned char>(colour);
        file[block + 1] = static_cast<unsigned char>(colour >> 8);
        // colour1 = 0 keeps colour0 > colour1: the four-colour mode; indices 0 pick colour0.
    }
    return file;
}

class GraphicsTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 256, kHeight = 192;

    void SetUp() override {
        compat::d3d9::clearCapsOverride();
        compat::d3d9::setDeviceCondition(compat::d3d9::DeviceCondition::Fine);
        clearLogBuffer();
    }
    void TearDown() override {
        for (KGraphic* picture : pictures)
            delete picture;
        pictures.clear();
        delete window;
        window = nullptr;
        compat::d3d9::clearCapsOverride();
    }
    bool create(bool squareOnly = false) {
        if (squareOnly)
            compat::d3d9::setCapsOverride(-1, -1, 1);
        window = new KWindowD3D9;
        window->setWindowedSize(kWidth, kHeight);
        if (!window->createGameWindow(kWidth, kHeight, 32, true, "Graphics test"))
            return false;
        clearScreen();
        return true;
    }
    void clearScreen() { window->getDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0); }
    KGraphicD3D9* picture() {
        auto* p = new KGraphicD3D9;
        pictures.push_back(p);
        return p;
    }
    // A picture of the given pixels (0xAARRGGBB), with alpha.
    KGraphicD3D9* pictureOf(const std::vector<std::uint32_t>& pixels, int w, int h, bool alpha = true) {
        KGraphicD3D9* p = picture();
        EXPECT_TRUE(p->makePictureFromArray(pixels.data(), w, h, true, alpha));
        return p;
    }
    // The game area as 0xAARRGGBB words, rows top-down.
    std::vector<std::uint32_t> screen() {
        std::uint32_t* pixels = nullptr;
        int w = 0, h = 0;
        EXPECT_TRUE(window->captureGameArea(&pixels, &w, &h));
        std::vector<std::uint32_t> out(pixels, pixels + std::size_t(w) * std::size_t(h));
        delete[] pixels;
        for (std::uint32_t& p : out)
            p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
        return out;
    }
    static std::uint32_t at(const std::vector<std::uint32_t>& s, int x, int y) {
        return s[std::size_t(y) * kWidth + std::size_t(x)] | 0xFF000000u;
    }

    KWindowD3D9* window = nullptr;
    std::vector<KGraphic*> pictures;
};

// Expects two colours to match within `tolerance` per channel (alpha ignored).
#define EXPECT_COLOUR_NEAR(actual, expected, tolerance)                   \
    do {                                                                  \
        const std::uint32_t a_ = (actual), e_ = (expected);               \
        for (int s_ : {16, 8, 0})                                         \
            EXPECT_NEAR(channel(a_, s_), channel(e_, s_), (tolerance))    \
                << std::hex << "actual 0x" << a_ << " expected 0x" << e_; \
    } while (0)
