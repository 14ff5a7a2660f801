// Pictures: texture sizing, uploads, settings and their blend tables, the state cache, blits
// with flips and rotation, polygons, shapes and the back-buffer grab, checked on the pixels.
#include <cmath>
#include <cstring>

#include "GraphicsFixture.h"
#include "platform/image/KImage.h"

namespace {

// A PNG file of w x h pixels (0xAARRGGBB), with or without its alpha channel.
std::vector<unsigned char> pngFile(const std::vector<std::uint32_t>& pixels, int w, int h, bool alpha) {
    KImage image;
    image.width = std::uint32_t(w);
    image.height = std::uint32_t(h);
    image.hasAlpha = alpha;
    image.pixels = new std::uint32_t[pixels.size()];
    std::copy(pixels.begin(), pixels.end(), image.pixels);
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    EXPECT_TRUE(image.encode(&data, &size, K_IMAGE_FORMAT_PNG, KPixelLayout::ARGB));
    std::vector<unsigned char> file(data, data + size);
    delete[] data;
    image.releasePixels();
    return file;
}

}  // namespace

TEST_F(GraphicsTest, PngLandsInItsTextureAsDecodedWithTheRestOfTheLevelZero) {
    ASSERT_TRUE(create());
    for (bool alpha : {true, false}) {
        const std::vector<std::uint32_t> pixels = gradient(5, 3);
        const auto file = pngFile(pixels, 5, 3, alpha);
        KGraphicD3D9* p = picture();
        ASSERT_TRUE(p->loadPictureFromMemory("g.png", file.data(), file.size(), 0));
        EXPECT_EQ(p->getImage()->pixels, nullptr);
        EXPECT_EQ(p->getTextureWidth(), 8.0f);
        EXPECT_EQ(p->getTextureHeight(), 4.0f);
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(p->getTexture()->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Format, alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(p->getTexture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                std::uint32_t texel = 0;
                std::memcpy(&texel, static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
                EXPECT_EQ(texel, x < 5 && y < 3 ? pixels[std::size_t(y) * 5 + x] : 0u) << x << ", " << y;
            }
        p->getTexture()->UnlockRect(0);
        // Repeated across the screen, the texture shows the picture at its top left and
        // nothing (black) in the rest of its level.
        clearScreen();
        p->setTextureWrap(1);
        p->blitRect(0, 0, 16, 8, 10, 10);
        const auto s = screen();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                const int u = x % 8, v = y % 4;
                const std::uint32_t expected = u < 5 && v < 3 ? pixels[std::size_t(v) * 5 + u] : argb(255, 0, 0, 0);
                EXPECT_EQ(at(s, 10 + x, 10 + y), expected | 0xFF000000u) << x << ", " << y << " alpha " << alpha;
            }
    }
}

TEST_F(GraphicsTest, LockedRectanglesOfATextureAreSentAgainAlone) {
    ASSERT_TRUE(create());
    KGraphicD3D9* p = pictureOf(gradient(5, 3), 5, 3);
    IDirect3DTexture9* texture = p->getTexture();
    // Writes one colour into a rectangle of the level.
    auto paint = [texture](RECT rect, std::uint32_t colour) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, &rect, 0), D3D_OK);
        for (LONG y = rect.top; y < rect.bottom; ++y)
            for (LONG x = rect.left; x < rect.right; ++x)
                std::memcpy(
                    static_cast<std::uint8_t*>(locked.pBits) + (y - rect.top) * locked.Pitch + (x - rect.left) * 4,
                    &colour, 4);
        texture->UnlockRect(0);
    };
    const std::uint32_t red = argb(255, 255, 0, 0), blue = argb(255, 0, 0, 255);
    // Before the first draw: beside the picture's own rectangle, one reaching past it.
    paint(RECT{4, 2, 7, 4}, red);
    std::vector<std::uint32_t> expected(32, argb(255, 0, 0, 0));
    const auto pixels = gradient(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            expected[std::size_t(y) * 8 + x] = pixels[std::size_t(y) * 5 + x];
    for (int y = 2; y < 4; ++y)
        for (int x = 4; x < 7; ++x)
            expected[std::size_t(y) * 8 + x] = red;
    auto check = [&](const char* when) {
        clearScreen();
        p->blitRect(0, 0, 8, 4, 10, 10);
        const auto s = screen();
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(at(s, 10 + x, 10 + y), expected[std::size_t(y) * 8 + x] | 0xFF000000u)
                    << when << ": " << x << ", " << y;
    };
    check("first draw");
    // After it: only the rectangle changes on the device.
    paint(RECT{1, 1, 3, 2}, blue);
    expected[8 + 1] = expected[8 + 2] = blue;
    check("second draw");
}

TEST_F(GraphicsTest, TextureSizeFollowsNonSquareSupport) {
    for (bool squareOnly : {true, false}) {
        ASSERT_TRUE(create(squareOnly));
        KGraphicD3D9* p = pictureOf(gradient(300, 200), 300, 200);
        EXPECT_EQ(p->getWidth(), 300.0f);
        EXPECT_EQ(p->getHeight(), 200.0f);
        EXPECT_EQ(p->getTextureWidth(), 512.0f);
        EXPECT_EQ(p->getTextureHeight(), squareOnly ? 512.0f : 256.0f);
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(p->getTexture()->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, 512u);
        EXPECT_EQ(desc.Height, squareOnly ? 512u : 256u);
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
        // Texel coordinates are divided by the texture size: the last column of the picture
        // shows at the last column of the blit.
        p->blitRect(0, 0, 300, 200, 0, 0);
        const auto s = screen();
        EXPECT_COLOUR_NEAR(at(s, 255, 191), argb(255, 3 * 255 % 256, 5 * 191 % 256, 128), 0);
        TearDown();
        SetUp();
    }
}

TEST_F(GraphicsTest, Dxt1PictureKeepsItsSizeAndUploadsItsBlocks) {
    ASSERT_TRUE(create());
    const auto file = dxt1File(256, 128, 0xF800);  // pure red
    KGraphicD3D9* p = picture();
    ASSERT_TRUE(p->loadPictureFromMemory("red.dds", file.data(), file.size(), 0));
    EXPECT_EQ(p->getTextureWidth(), 256.0f);
    EXPECT_EQ(p->getTextureHeight(), 128.0f);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(p->getTexture()->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(p->getTexture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(locked.Pitch * (128 / 4), 16384);
    EXPECT_EQ(std::memcmp(locked.pBits, file.data() + 128, 16384), 0);
    p->getTexture()->UnlockRect(0);
    EXPECT_EQ(p->getImage()->pixels, nullptr);  // the decoded blocks are not kept
    p->blitRect(0, 0, 256, 128, 0, 0);
    EXPECT_COLOUR_NEAR(at(screen(), 100, 100), argb(255, 255, 0, 0), 0);

    // A side that is not a multiple of 4 still takes whole blocks: 6 x 6 is 2 x 2 blocks, all
    // four uploaded (red, green / blue, white).
    auto odd = dxt1File(8, 8, 0);  // four blocks, then the header told 6 x 6
    odd[12] = odd[16] = 6;
    const std::uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    for (int block = 0; block < 4; ++block) {
        odd[128 + block * 8] = static_cast<unsigned char>(colours[block]);
        odd[128 + block * 8 + 1] = static_cast<unsigned char>(colours[block] >> 8);
    }
    KGraphicD3D9* six = picture();
    ASSERT_TRUE(six->loadPictureFromMemory("odd.dds", odd.data(), odd.size(), 0));
    EXPECT_EQ(six->getTextureWidth(), 6.0f);
    clearScreen();
    six->blitRect(0, 0, 6, 6, 10, 10);
    const auto s = screen();
    EXPECT_COLOUR_NEAR(at(s, 10, 10), argb(255, 255, 0, 0), 0);
    EXPECT_COLOUR_NEAR(at(s, 15, 10), argb(255, 0, 255, 0), 0);
    EXPECT_COLOUR_NEAR(at(s, 10, 15), argb(255, 0, 0, 255), 0);
    EXPECT_COLOUR_NEAR(at(s, 15, 15), argb(255, 255, 255, 255), 0);
}

TEST_F(GraphicsTest, LoadModesDecodeUploadAndRefuse) {
    ASSERT_TRUE(create());
    const auto file = dxt1File(8, 8, 0x07E0);  // green
    KGraphicD3D9* p = picture();
    EXPECT_FALSE(p->loadPicture("whatever.dds", 3));
    EXPECT_EQ(p->getTexture(), nullptr);
    ASSERT_TRUE(p->loadPictureFromMemory("g.dds", file.data(), file.size(), 1));
    EXPECT_NE(p->getImage()->pixels, nullptr);
    EXPECT_EQ(p->getTexture(), nullptr);
    ASSERT_TRUE(p->loadPicture("g.dds", 2));
    EXPECT_NE(p->getTexture(), nullptr);
    EXPECT_EQ(p->getImage()->pixels, nullptr);
    EXPECT_FALSE(p->loadPicture("g.dds", 2));  // nothing left to upload
    EXPECT_FALSE(p->loadPictureFromMemory("g.unknown", file.data(), file.size(), 0));
    // Arrays of no size, a negative one or one past the picture limits are refused unread.
    const std::uint32_t one[1] = {argb(255, 1, 2, 3)};
    for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-1, 1}, {1, -5}, {1 << 20, 1 << 20}})
        EXPECT_FALSE(picture()->makePictureFromArray(one, w, h, true, true)) << w << " x " << h;
    KGraphicD3D9* single = picture();
    ASSERT_TRUE(single->makePictureFromArray(one, 1, 1, true, true));
    EXPECT_EQ(single->getTextureWidth(), 1.0f);
}

// An array given as compressed blocks holds width x height 32-bit words; a picture smaller than
// one block (4 x 4) needs more block bytes than that, and the upload reads only what the array
// holds: the rest of the block is zero (black).
TEST_F(GraphicsTest, CompressedArrayPicturesReadNoMoreThanTheArray) {
    ASSERT_TRUE(create());
    for (auto [w, h, alpha] : {std::tuple{1, 1, false}, {1, 1, true}, {1, 2, true}, {2, 1, true}, {3, 1, true}}) {
        // One heap block of exactly the array's size, so a read past it is reported.
        std::vector<std::uint32_t> words(std::size_t(w) * std::size_t(h), 0xFFFFFFFFu);
        KGraphicD3D9* p = picture();
        ASSERT_TRUE(p->makePictureFromArray(words.data(), w, h, false, alpha)) << w << " x " << h;
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(p->getTexture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const auto* bytes = static_cast<const unsigned char*>(locked.pBits);
        const std::size_t given = words.size() * 4, block = alpha ? 16 : 8;
        for (std::size_t i = 0; i < block; ++i)
            EXPECT_EQ(bytes[i], i < given ? 0xFF : 0) << w << " x " << h << " byte " << i;
        p->getTexture()->UnlockRect(0);
    }
}

TEST_F(GraphicsTest, BlitColourIsClamped) {
    ASSERT_TRUE(create());
    KGraphicD3D9* p = picture();
    p->setBlitColor(1.5f, -1.0f, 0.5f, 2.0f);
    const float* c = p->getBlitColor();
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_EQ(c[1], 0.0f);
    EXPECT_EQ(c[2], 0.5f);
    EXPECT_EQ(c[3], 1.0f);
    // Stage 0 multiplies the texel by the vertex colour: 0.5 x 255 truncates to 127 in the
    // vertex colour, and 200 x 127 / 255 = 99.6.
    KGraphicD3D9* grey = pictureOf(std::vector<std::uint32_t>(4, argb(255, 200, 200, 200)), 2, 2);
    grey->setBlitColor(1.5f, -1.0f, 0.5f, 2.0f);
    grey->blitRect(0, 0, 2, 2, 5, 5);
    EXPECT_COLOUR_NEAR(at(screen(), 5, 5), argb(255, 200, 0, 100), 1);
}

// Each mode blends a source of (200, 100, 50) at alpha 128 over a (40, 80, 160) background.
TEST_F(GraphicsTest, AlphaModesBlendAsTheirFactorsSay) {
    ASSERT_TRUE(create());
    const float sa = 128.0f / 255.0f;
    const float src[3] = {200, 100, 50}, dst[3] = {40, 80, 160};
    struct Case {
        int mode;
        // factor = function of (source channel, alpha)
        float (*sourceFactor)(float s, float a);
        float (*destinationFactor)(float s, float a);
    } cases[] = {
        {0, [](float, float a) { return a; }, [](float, float) { return 1.0f; }},
        {1, [](float, float a) { return a; }, [](float, float a) { return 1 - a; }},
        {2, [](float, float) { return 1.0f; }, [](float, float a) { return 1 - a; }},
        {3, [](float, float) { return 0.0f; }, [](float, float a) { return 1 - a; }},
        {4, [](float, float a) { return a; }, [](float, float) { return 1.0f; }},
        {5, [](float, float) { return 0.0f; }, [](float s, float) { return s / 255.0f; }},
    };
    KGraphicD3D9* p = pictureOf({argb(128, 200, 100, 50)}, 1, 1);
    for (const Case& c : cases) {
        clearScreen();
        picture()->fillRect(0, 0, 8, 8, 40 / 255.0f, 80 / 255.0f, 160 / 255.0f, 1.0f);
        p->setAlphaMode(c.mode);
        p->blitAlphaRect(0, 0, 1, 1, 2, 2);
        const std::uint32_t pixel = at(screen(), 2, 2);
        for (int i = 0; i < 3; ++i) {
            const float expected =
                std::min(255.0f, src[i] * c.sourceFactor(src[i], sa) + dst[i] * c.destinationFactor(src[i], sa));
            EXPECT_NEAR(channel(pixel, 16 - 8 * i), expected, 2.0) << "mode " << c.mode << " channel " << i;
        }
    }
    // A mode above 5 leaves the factors of mode 5 (multiply) in place.
    p->setAlphaMode(7);
    clearScreen();
    picture()->fillRect(0, 0, 8, 8, 40 / 255.0f, 80 / 255.0f, 160 / 255.0f, 1.0f);
    p->blitAlphaRect(0, 0, 1, 1, 2, 2);
    EXPECT_COLOUR_NEAR(at(screen(), 2, 2), argb(255, 40 * 200 / 255, 80 * 100 / 255, 160 * 50 / 255), 2);
}

TEST_F(GraphicsTest, BlendCodesMapToTheirFactors) {
    ASSERT_TRUE(create());
    const float s[3] = {200, 100, 50}, d[3] = {40, 80, 160};
    const float sa = 128.0f / 255.0f, da = 1.0f;  // the back buffer reads alpha 1
    // Factor of each code for channel i.
    auto factor = [&](int code, int i) -> float {
        switch (code) {
        case 0: return 0;
        case 1: return 1;
        case 2: return d[i] / 255.0f;
        case 3: return 1 - d[i] / 255.0f;
        case 4: return sa;
        case 5: return 1 - sa;
        case 6: return da;
        case 7: return 1 - da;
        case 8: return std::min(sa, 1 - da);
        case 9: return s[i] / 255.0f;
        case 10: return 1 - s[i] / 255.0f;
        default: return -1;
        }
    };
    KGraphicD3D9* p = pictureOf({argb(128, 200, 100, 50)}, 1, 1);
    const int pairs[][2] = {{0, 1}, {1, 0},  {2, 0}, {3, 0}, {4, 0}, {5, 0},  {6, 0},   {7, 1}, {8, 0},
                            {9, 0}, {10, 0}, {0, 2}, {0, 3}, {0, 9}, {0, 10}, {11, 11}, {-1, 0}};
    for (const auto& pair : pairs) {
        clearScreen();
        picture()->fillRect(0, 0, 8, 8, d[0] / 255.0f, d[1] / 255.0f, d[2] / 255.0f, 1.0f);
        p->setBlendFactors(pair[0], pair[1]);
        p->blitAlphaRect(0, 0, 1, 1, 2, 2);
        const std::uint32_t pixel = at(screen(), 2, 2);
        for (int i = 0; i < 3; ++i) {
            // Codes outside the table: source alpha for the source, one for the destination.
            const float sf = pair[0] >= 0 && pair[0] <= 10 ? factor(pair[0], i) : sa;
            const float df = pair[1] >= 0 && pair[1] <= 10 ? factor(pair[1], i) : 1.0f;
            const float expected = std::clamp(s[i] * sf + d[i] * df, 0.0f, 255.0f);
            EXPECT_NEAR(channel(pixel, 16 - 8 * i), expected, 2.0)
                << "codes " << pair[0] << ", " << pair[1] << " channel " << i;
        }
    }
}

TEST_F(GraphicsTest, RepeatedBlitSendsNoStateAgain) {
    ASSERT_TRUE(create());
    KGraphicD3D9* p = pictureOf(gradient(16, 16), 16, 16);
    p->blitAlphaRect(0, 0, 16, 16, 0, 0);
    compat::d3d9::resetStateCounters();
    p->blitAlphaRect(0, 0, 16, 16, 20, 0);
    p->blitAlphaRect(0, 0, 16, 16, 40, 0);
    const auto counts = compat::d3d9::getStateCounters();
    EXPECT_EQ(counts.textures, 0);
    EXPECT_EQ(counts.renderStates, 0);
    EXPECT_EQ(counts.samplerStates, 0);
    EXPECT_EQ(counts.transforms, 0);
    EXPECT_EQ(counts.draws, 2);
    // A setter forgets only its own entry: the filter is sent again, nothing else.
    p->setTextureQuality(true);
    p->blitAlphaRect(0, 0, 16, 16, 60, 0);
    const auto after = compat::d3d9::getStateCounters();
    EXPECT_EQ(after.samplerStates, 3);
    EXPECT_EQ(after.textures, 0);
    EXPECT_EQ(after.renderStates, 0);
}

TEST_F(GraphicsTest, BlitRectCoversExactlyItsRectangleFlippedAndTurned) {
    ASSERT_TRUE(create());
    const auto source = gradient(64, 32);
    KGraphicD3D9* p = pictureOf(source, 64, 32, false);
    auto sourceAt = [&](int x, int y) { return source[std::size_t(y) * 64 + x]; };
    struct Case {
        const char* name;
        void (*draw)(KGraphicD3D9*);
        // The source pixel shown at (x, y), or false when (x, y) stays black.
        bool (*expected)(int x, int y, int& sx, int& sy);
    } cases[] = {
        {"plain", [](KGraphicD3D9* g) { g->blitRect(0, 0, 64, 32, 10, 20); },
         [](int x, int y, int& sx, int& sy) {
             sx = x - 10;
             sy = y - 20;
             return x >= 10 && x <= 73 && y >= 20 && y <= 51;
         }},
        {"flipX", [](KGraphicD3D9* g) { g->blitRect(0, 0, 64, 32, 10, 20, true, false); },
         [](int x, int y, int& sx, int& sy) {
             sx = 63 - (x - 10);
             sy = y - 20;
             return x >= 10 && x <= 73 && y >= 20 && y <= 51;
         }},
        {"flipY", [](KGraphicD3D9* g) { g->blitAlphaRectF(0, 0, 64, 32, 10, 20, false, true); },
         [](int x, int y, int& sx, int& sy) {
             sx = x - 10;
             sy = 31 - (y - 20);
             return x >= 10 && x <= 73 && y >= 20 && y <= 51;
         }},
        // 90 degrees counter-clockwise about the centre (42, 36) of the destination: the
        // right edge of the source comes to the top.
        {"turned", [](KGraphicD3D9* g) { g->blitRectFx(0, 0, 64, 32, 10, 20, 90, 1); },
         [](int x, int y, int& sx, int& sy) {
             sx = 67 - y;  // 32 - ((y + 0.5) - 36), floored
             sy = x - 26;  // 16 + ((x + 0.5) - 42), floored
             return x >= 26 && x <= 57 && y >= 4 && y <= 67;
         }},
        // Centre offsets of minus half the size move the pivot to the destination's top-left
        // corner (10, 20): the zoom grows the quad from there, the turn swings it up about it.
        {"zoomed about its corner",
         [](KGraphicD3D9* g) { g->blitRectFxF(0, 0, 64, 32, 10, 20, 0, 2, false, false, -32, -16); },
         [](int x, int y, int& sx, int& sy) {
             sx = (x - 10) / 2;
             sy = (y - 20) / 2;
             return x >= 10 && y >= 20 && y <= 83;
         }},
        {"turned about its corner",
         [](KGraphicD3D9* g) { g->blitAlphaRectFx(0, 0, 64, 32, 10, 20, 90, 1, 1, false, false, -32, -16); },
         [](int x, int y, int& sx, int& sy) {
             sx = 19 - y;  // 20 - (y + 0.5), floored
             sy = x - 10;  // (x + 0.5) - 10, floored
             return x >= 10 && x <= 41 && y <= 19;
         }},
    };
    for (const Case& c : cases) {
        clearScreen();
        c.draw(p);
        const auto s = screen();
        int wrong = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 100; ++x) {
                int sx = 0, sy = 0;
                const std::uint32_t expected = c.expected(x, y, sx, sy) ? sourceAt(sx, sy) : argb(255, 0, 0, 0);
                if (at(s, x, y) != (expected | 0xFF000000u) && ++wrong <= 5)
                    ADD_FAILURE() << c.name << " at " << x << "," << y << std::hex << ": 0x" << at(s, x, y)
                                  << " instead of 0x" << expected;
            }
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

TEST_F(GraphicsTest, RotatingBlitLeavesNoTurnForTheNext) {
    ASSERT_TRUE(create());
    KGraphicD3D9* p = pictureOf(std::vector<std::uint32_t>(64 * 32, argb(255, 255, 255, 255)), 64, 32);
    p->blitAlphaRectFx(0, 0, 64, 32, 10, 20, 45, 1, 1);
    clearScreen();
    p->blitRect(0, 0, 64, 32, 10, 20);
    const auto s = screen();
    EXPECT_EQ(at(s, 10, 20), argb(255, 255, 255, 255));
    EXPECT_EQ(at(s, 73, 51), argb(255, 255, 255, 255));
    EXPECT_EQ(at(s, 74, 51), argb(255, 0, 0, 0));
    EXPECT_EQ(at(s, 9, 20), argb(255, 0, 0, 0));
    // Zoom 0 or alpha 0 draws nothing.
    compat::d3d9::resetStateCounters();
    p->blitAlphaRectFx(0, 0, 64, 32, 10, 20, 0, 0, 1);
    p->blitAlphaRectFx(0, 0, 64, 32, 10, 20, 0, 1, 0);
    p->blitRectFx(0, 0, 64, 32, 10, 20, 0, -1);
    EXPECT_EQ(compat::d3d9::getStateCounters().draws, 0);
}

TEST_F(GraphicsTest, ZoomedBlitKeepsItsCentre) {
    ASSERT_TRUE(create());
    KGraphicD3D9* p = pictureOf(std::vector<std::uint32_t>(16 * 8, argb(255, 0, 255, 0)), 16, 8);
    p->blitRectFx(0, 0, 16, 8, 40, 40, 0, 2);  // 32 x 16 about (48, 44): 32..63 x 36..51
    const auto s = screen();
    EXPECT_EQ(at(s, 32, 36), argb(255, 0, 255, 0));
    EXPECT_EQ(at(s, 63, 51), argb(255, 0, 255, 0));
    EXPECT_EQ(at(s, 31, 36), argb(255, 0, 0, 0));
    EXPECT_EQ(at(s, 64, 51), argb(255, 0, 0, 0));
    EXPECT_EQ(at(s, 32, 35), argb(255, 0, 0, 0));
    EXPECT_EQ(at(s, 32, 52), argb(255, 0, 0, 0));
}

TEST_F(GraphicsTest, PolygonOfTwoOrNinePointsDrawsNothing) {
    ASSERT_TRUE(create());
    KGraphicD3D9* p = pictureOf(std::vector<std::uint32_t>(16 * 16, argb(255, 255, 0, 0)), 16, 16);
    const float source[18] = {0, 0, 16, 0, 16, 16, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const float target[18] = {10, 10, 60, 10, 60, 60, 10, 60, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
    compat::d3d9::resetStateCounters();
    p->drawPolygon(source, target, 2);
    p->drawPolygon(source, target, 9);
    EXPECT_EQ(compat::d3d9::getStateCounters().draws, 0);
    EXPECT_EQ(at(screen(), 30, 30), argb(255, 0, 0, 0));
    p->drawPolygon(source, target, 4);
    EXPECT_EQ(compat::d3d9::getStateCounters().draws, 1);
    EXPECT_EQ(at(screen(), 30, 30), argb(255, 255, 0, 0));
}

TEST_F(GraphicsTest, MaskMultipliesAlphaAndShapesFill) {
    ASSERT_TRUE(create());
    KGraphicD3D9* p = pictureOf(std::vector<std::uint32_t>(8 * 8, argb(255, 255, 255, 255)), 8, 8);
    // Left half of the mask opaque, right half transparent.
    std::vector<std::uint32_t> maskPixels(8 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            maskPixels[std::size_t(y) * 8 + x] = x < 4 ? argb(255, 0, 0, 0) : argb(0, 0, 0, 0);
    KGraphicD3D9* mask = pictureOf(maskPixels, 8, 8);
    p->blitAlphaRectWithMask(0, 0, 8, 8, mask, 0, 0, 8, 8, 20, 20, 36, 36);
    auto s = screen();
    EXPECT_EQ(at(s, 22, 28), argb(255, 255, 255, 255));
    EXPECT_EQ(at(s, 33, 28), argb(255, 0, 0, 0));
    // Shapes: untextured, coloured by their arguments.
    p->fillRect(100, 100, 120, 110, 0, 0, 1, 1);
    p->fillQuad(150, 100, 170, 100, 170, 120, 150, 120, 1, 1, 0, 1);
    s = screen();
    EXPECT_EQ(at(s, 110, 105), argb(255, 0, 0, 255));
    EXPECT_EQ(at(s, 160, 110), argb(255, 255, 255, 0));
    EXPECT_EQ(at(s, 151, 110), argb(255, 255, 255, 0));  // the corners go round: no bow-tie gap
    EXPECT_EQ(at(s, 125, 105), argb(255, 0, 0, 0));
    // A point lights the one pixel it names; a line the pixels from its first end to its last.
    p->plotPixel(30, 60, 0, 1, 0, 1);
    p->drawLine(40, 70, 60, 70, 1, 0, 1, 1);
    s = screen();
    EXPECT_EQ(at(s, 30, 60), argb(255, 0, 255, 0));
    for (auto [x, y] : {std::pair{29, 60}, {31, 60}, {30, 59}, {30, 61}, {39, 70}, {60, 70}, {50, 69}, {50, 71}})
        EXPECT_EQ(at(s, x, y), argb(255, 0, 0, 0)) << x << ", " << y;
    for (int x = 40; x < 60; ++x)
        EXPECT_EQ(at(s, x, 70), argb(255, 255, 0, 255)) << x;
    // The mask stage is switched off again: a plain blit is not masked.
    p->blitRect(0, 0, 8, 8, 50, 50);
    EXPECT_EQ(at(screen(), 56, 52), argb(255, 255, 255, 255));
    // A masked fan takes its mask points in the mask's own texels (a 16 x 4 mask, its left
    // half opaque), drawn one pixel right of its points as every fan is.
    std::vector<std::uint32_t> wide(16 * 4);
    for (int i = 0; i < 16 * 4; ++i)
        wide[std::size_t(i)] = i % 16 < 8 ? argb(255, 0, 0, 0) : argb(0, 0, 0, 0);
    KGraphicD3D9* wideMask = pictureOf(wide, 16, 4);
    const float source[8] = {0, 0, 8, 0, 8, 8, 0, 8};
    const float maskPoints[8] = {0, 0, 16, 0, 16, 4, 0, 4};
    const float destination[8] = {80, 20, 112, 20, 112, 36, 80, 36};
    p->drawPolygonWithMask(wideMask, source, maskPoints, destination, 4);
    s = screen();
    EXPECT_EQ(at(s, 85, 28), argb(255, 255, 255, 255));
    EXPECT_EQ(at(s, 96, 28), argb(255, 255, 255, 255));
    EXPECT_EQ(at(s, 98, 28), argb(255, 0, 0, 0));
    EXPECT_EQ(at(s, 110, 28), argb(255, 0, 0, 0));
}

TEST_F(GraphicsTest, GrabbedBackBufferKeepsItsColours) {
    ASSERT_TRUE(create());
    picture()->fillRect(0, 0, kWidth, kHeight, 1, 0.5f, 0, 1);
    KGraphicD3D9* grabbed = picture();
    ASSERT_TRUE(grabbed->grabBackBuffer());
    EXPECT_EQ(grabbed->getWidth(), float(kWidth));
    clearScreen();
    grabbed->blitRect(0, 0, 16, 16, 100, 100);
    const auto s = screen();
    EXPECT_COLOUR_NEAR(at(s, 105, 105), argb(255, 255, 127, 0), 1);
    EXPECT_EQ(at(s, 99, 105), argb(255, 0, 0, 0));
    // A picture that is not a render target reads the back buffer, alpha forced to 255.
    std::uint32_t read[2] = {};
    ASSERT_TRUE(grabbed->readTargetPixels(99, 105, 2, 1, read));
    EXPECT_EQ(read[0], argb(255, 0, 0, 0));
    EXPECT_COLOUR_NEAR(read[1], argb(255, 255, 127, 0), 1);
    EXPECT_EQ(read[1] >> 24, 255u);
    // The kept pixels rebuild the texture after a flush.
    grabbed->restorePicture();
    clearScreen();
    grabbed->blitRect(0, 0, 16, 16, 100, 100);
    EXPECT_COLOUR_NEAR(at(screen(), 105, 105), argb(255, 255, 127, 0), 1);
}

TEST_F(GraphicsTest, TrianglesAndArbitraryQuadsMapTheirTexels) {
    ASSERT_TRUE(create());
    const auto source = gradient(32, 32);
    KGraphicD3D9* p = pictureOf(source, 32, 32);
    // Two triangles drawing the picture 1:1 at (40, 40).
    const float v[] = {40, 40, 0, 0, 72, 40, 32, 0, 40, 72, 0, 32, 72, 40, 32, 0, 72, 72, 32, 32, 40, 72, 0, 32};
    p->drawTriangles(v, 6, 2);
    p->blitArbitraryQuad(0, 0, 32, 0, 32, 32, 0, 32, 100, 40, 132, 40, 132, 72, 100, 72);
    const auto s = screen();
    for (int y : {0, 7, 31})
        for (int x : {0, 13, 31}) {
            EXPECT_EQ(at(s, 40 + x, 40 + y), source[std::size_t(y) * 32 + x]) << x << "," << y;
            EXPECT_EQ(at(s, 100 + x, 40 + y), source[std::size_t(y) * 32 + x]) << x << "," << y;
        }
    // A triangle count beyond the vertices given draws nothing.
    compat::d3d9::resetStateCounters();
    p->drawTriangles(v, 6, 3);
    EXPECT_EQ(compat::d3d9::getStateCounters().draws, 0);
}

TEST_F(GraphicsTest, TextureWrapAndFilterModesShowOnThePixels) {
    ASSERT_TRUE(create());
    const std::uint32_t r = argb(255, 255, 0, 0), g = argb(255, 0, 255, 0);
    KGraphicD3D9* p = pictureOf({r, g}, 2, 1);  // a 2 x 1 texture: texel 2 lies one texture past texel 0
    struct Case {
        int mode;
        std::uint32_t row[6];
    } cases[] = {
        {0, {r, g, g, g, g, g}},  // clamp: the edge texel goes on
        {1, {r, g, r, g, r, g}},  // wrap
        {2, {r, g, g, r, r, g}},  // mirror
        {7, {r, g, g, r, r, g}},  // unknown: the mode stays as it was
    };
    for (const Case& c : cases) {
        clearScreen();
        p->setTextureWrap(c.mode);
        p->blitRect(0, 0, 6, 1, 10, 10);
        const auto s = screen();
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(at(s, 10 + x, 10), c.row[x]) << "mode " << c.mode << " x " << x;
    }
    // Stretched four times: point filtering (the default) keeps the two texels apart, linear
    // filtering blends them where they meet (column 3 samples 3 / 8 of the way to green).
    p->setTextureWrap(0);
    for (const int quality : {-1, 1, 0}) {
        if (quality >= 0)
            p->setTextureQuality(quality == 1);
        SCOPED_TRACE(quality);
        clearScreen();
        p->stretchAlphaRect(0, 0, 2, 1, 10, 30, 18, 34);
        const auto s = screen();
        EXPECT_COLOUR_NEAR(at(s, 13, 31), quality == 1 ? argb(255, 159, 96, 0) : r, 2);
        EXPECT_COLOUR_NEAR(at(s, 14, 31), quality == 1 ? argb(255, 96, 159, 0) : g, 2);
        EXPECT_EQ(at(s, 10, 31), r);
        EXPECT_EQ(at(s, 17, 33), g);
    }
    // The alpha argument scales the blit colour's alpha; an alpha that is not a number draws
    // nothing rather than an undefined colour.
    for (const float alpha : {0.5f, std::nanf("")}) {
        SCOPED_TRACE(alpha);
        clearScreen();
        p->stretchAlphaRect(0, 0, 2, 1, 10, 30, 18, 34, alpha);
        EXPECT_COLOUR_NEAR(at(screen(), 10, 31), alpha == alpha ? argb(255, 127, 0, 0) : argb(255, 0, 0, 0), 2);
    }
}

TEST_F(GraphicsTest, Dxt5PictureUploadsItsBlocksAndBlendsByTheirAlpha) {
    ASSERT_TRUE(create());
    // 8 x 4 DXT5: two 16-byte blocks, alpha 0 = 128 with every alpha index 0, colour 0 = blue
    // with every colour index 0.
    std::vector<unsigned char> file = dxt1File(8, 4, 0x001F);
    std::memcpy(file.data() + 84, "DXT5", 4);
    file.resize(128 + 2 * 16);
    for (std::size_t block = 128; block < file.size(); block += 16) {
        std::memset(file.data() + block, 0, 16);
        file[block] = 128;
        file[block + 8] = 0x1F;
    }
    KGraphicD3D9* p = picture();
    ASSERT_TRUE(p->loadPictureFromMemory("blue.dds", file.data(), file.size(), 0));
    EXPECT_EQ(p->getTextureWidth(), 8.0f);
    EXPECT_EQ(p->getTextureHeight(), 4.0f);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(p->getTexture()->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_DXT5);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(p->getTexture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(locked.pBits, file.data() + 128, 32), 0);
    p->getTexture()->UnlockRect(0);
    // Blended over red: 128 / 255 of blue, the rest of the red.
    picture()->fillRect(0, 0, 20, 20, 1, 0, 0, 1);
    p->blitAlphaRect(0, 0, 8, 4, 2, 2);
    EXPECT_COLOUR_NEAR(at(screen(), 5, 3), argb(255, 127, 0, 128), 2);
}

TEST_F(GraphicsTest, FillsAndScreenSpaceBatchesCoverTheirPixelsAtEveryScale) {
    // A fill whose edges fall on pixel centres covers the rows from its top edge up to, not
    // including, its bottom edge, as Direct3D does: at scale 1 every edge does; a 600 x 480 game
    // in full screen on the offscreen desktop (1024 x 768) is scaled by 1.6 beside two bars, and
    // its rows 0, 30 and 40 fall on centres too.
    struct Case {
        int width, height;
        bool windowed;
        float scale;
    };
    for (const Case c : {Case{256, 192, true, 1.0f}, Case{600, 480, false, 1.6f}}) {
        SCOPED_TRACE(c.width);
        window = new KWindowD3D9;
        window->setAspectCorrection(true);
        window->setWindowedSize(c.width, c.height);
        ASSERT_TRUE(window->createGameWindow(c.width, c.height, 32, c.windowed, "Fill test"));
        ASSERT_TRUE(window->resizeGameWindow(c.width, c.height));
        std::uint32_t* pixels = nullptr;
        int w = 0, h = 0;
        window->setClearColor(1, 1, 1, 1);
        window->setWorldView(0, 0, 0, 1, true);
        ASSERT_TRUE(window->captureGameArea(&pixels, &w, &h));
        delete[] pixels;
        ASSERT_EQ(float(w), float(c.width) * c.scale);
        ASSERT_EQ(float(h), float(c.height) * c.scale);

        // The whole game darkened, as the splash's fade-out ends; then a band of game rows 30 to 40.
        KGraphicD3D9* p = picture();
        p->fillRect(0, 0, float(c.width), float(c.height), 0, 0, 0, 1);
        ASSERT_TRUE(window->captureGameArea(&pixels, &w, &h));
        int lit = 0;
        for (int i = 0; i < w * h; ++i)
            lit += (pixels[i] & 0xFFFFFFu) != 0;
        EXPECT_EQ(lit, 0);
        EXPECT_EQ(pixels[0] & 0xFFFFFFu, 0u);
        delete[] pixels;

        window->setWorldView(0, 0, 0, 1, true);
        p->fillRect(0, 30, float(c.width), 40, 0, 0, 0, 1);
        ASSERT_TRUE(window->captureGameArea(&pixels, &w, &h));
        const int top = int(30 * c.scale), bottom = int(40 * c.scale);
        for (int y = top - 2; y < bottom + 2; ++y) {
            const bool inBand = y >= top && y < bottom;
            EXPECT_EQ(pixels[std::size_t(y) * std::size_t(w) + std::size_t(w / 2)] & 0xFFFFFFu, inBand ? 0u : 0xFFFFFFu)
                << "row " << y;
        }
        delete[] pixels;

        // A screen-space batch is scaled and placed beside the bars the same way: a red square
        // over game pixels 100..109 (the capture has red in its low byte).
        KBatchD3D9 batch;
        ASSERT_TRUE(batch.allocateBuffer(6, K_BATCH_BUFFER_SCREEN));
        batch.beginBatch(pictureOf(std::vector<std::uint32_t>(4, argb(255, 255, 0, 0)), 2, 2));
        batch.addRect(100, 100, 110, 110, 1, 1, 1, 1);
        batch.endBatch();
        ASSERT_TRUE(window->captureGameArea(&pixels, &w, &h));
        auto captured = [&](float gameX, float gameY) {
            return pixels[std::size_t(gameY * c.scale) * std::size_t(w) + std::size_t(gameX * c.scale)] & 0xFFFFFFu;
        };
        EXPECT_EQ(captured(100, 100), 0xFFu);
        EXPECT_EQ(captured(109.5f, 109.5f), 0xFFu);
        EXPECT_EQ(captured(99, 105), 0xFFFFFFu);
        EXPECT_EQ(captured(111, 105), 0xFFFFFFu);
        EXPECT_EQ(captured(105, 111), 0xFFFFFFu);
        delete[] pixels;
        for (KGraphic* picture : pictures)
            delete picture;
        pictures.clear();
        delete window;
        window = nullptr;
    }
}
