// The picture container: extension table, dispatch, the raw BID format and the resampler.
#include <gtest/gtest.h>

#include "image_test_helpers.h"

TEST(ImageFormat, ExtensionTable) {
    const std::string longStem(255, 'a');
    const struct {
        std::string name;
        int format;
    } cases[] = {
        {"pictures/room.PNG", 3},
        {"x.png.bak", -1},
        {"noextension", -1},
        {"photo.jpeg", -1},
        {"a.bmp", 0},
        {"a.jpg", 1},
        {"a.tga", 2},
        {"a.gif", 4},
        {"a.dds", 5},
        {"a.pvr", 6},
        {"a.BiD", 7},
        {"dir.png/file", -1},
        {"data/v1.2/room.png", 3},  // the last dot decides, not a dot in a folder name
        {longStem + ".png", 3},     // 259 characters: all kept
        {longStem + "a.png", -1},   // 260: the last one is cut, leaving ".pn"
    };
    for (const auto& c : cases)
        EXPECT_EQ(KImage::formatFromExtension(c.name.c_str()), c.format) << c.name;
}

TEST(ImageFormat, UnknownFormatNumbersDecodeNothing) {
    Bytes bid = {'B', 'I', 'D'};
    bid.resize(40);
    for (int format : {-1, 8, 100}) {
        TestImage image;
        EXPECT_FALSE(image.decodeBytes(format, bid));
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.width, 0u);
    }
}

namespace {
Bytes makeBid(uint32_t w, uint32_t h, uint32_t channels, uint32_t dataSize, uint8_t alpha, const Bytes& data) {
    Bytes b;
    putText(b, "BID");
    put32(b, 0xDEADBEEF);
    put32(b, w);
    put32(b, h);
    put32(b, channels);
    put32(b, dataSize);
    put8(b, alpha);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}
}  // namespace

TEST(ImageBid, TrueColourPixelsAreTheDataWords) {
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_BID, makeBid(2, 1, 4, 8, 0, {1, 2, 3, 4, 5, 6, 7, 8})));
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 1u);
    EXPECT_TRUE(image.trueColour);
    EXPECT_FALSE(image.hasAlpha);
    EXPECT_EQ(image.kind, K_IMAGE_KIND_PLAIN);
    EXPECT_EQ(image.words(), (std::vector<uint32_t>{0x04030201u, 0x08070605u}));
}

TEST(ImageBid, OtherChannelCountsAreBlocks) {
    for (uint32_t channels : {3u, 0u, 1u, 32u}) {
        TestImage image;
        ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_BID, makeBid(4, 4, channels, 16, 1, Bytes(16, 0xAB)))) << channels;
        EXPECT_FALSE(image.trueColour) << channels;
        EXPECT_TRUE(image.hasAlpha);
        EXPECT_EQ(image.kind, K_IMAGE_KIND_PLAIN);  // the kind field is left as it was
    }
}

TEST(ImageBid, ShortOrLyingFilesAreRefused) {
    const struct {
        const char* what;
        Bytes file;
        bool logged;
    } cases[] = {
        {"not BID", Bytes{'B', 'M', 'P', 0, 0}, false},
        {"three bytes", Bytes{'B', 'I', 'D'}, false},
        {"header cut", Bytes{'B', 'I', 'D', 0, 0, 0, 0, 2, 0, 0}, true},
        {"data size past the end", makeBid(2, 1, 4, 9, 0, Bytes(8, 1)), true},
        {"data size too small for the pixels", makeBid(2, 2, 4, 8, 0, Bytes(8, 1)), true},
        {"too few DXT blocks", makeBid(8, 4, 3, 8, 0, Bytes(8, 1)), true},
        {"zero width", makeBid(0, 4, 4, 0, 0, Bytes()), true},
    };
    for (const auto& c : cases) {
        clearLogBuffer();
        TestImage image;
        EXPECT_FALSE(image.decodeBytes(K_IMAGE_FORMAT_BID, c.file)) << c.what;
        EXPECT_EQ(image.pixels, nullptr) << c.what;
        EXPECT_EQ(logHas("BID: "), c.logged) << c.what << ": " << logText();
    }
}

namespace {
// Opaque 4 x 4 picture whose channels tell the pixel's position.
std::vector<uint32_t> positionPicture() {
    std::vector<uint32_t> words;
    for (uint32_t y = 0; y < 4; y++)
        for (uint32_t x = 0; x < 4; x++)
            words.push_back(argb(255, 10 * x + y, 3 * x + 7 * y, 40 * x + 1));
    return words;
}
uint32_t average(std::initializer_list<uint32_t> taps) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sum = 0;
        for (uint32_t t : taps)
            sum += (t >> shift) & 0xFF;
        result |= (sum / 4) << shift;
    }
    return result;
}
}  // namespace

TEST(ImageResize, SameSizeOrZeroChangesNothing) {
    TestImage image(4, 4, positionPicture());
    const uint32_t* before = image.pixels;
    image.resize(4, 4);
    image.resize(0, 2);
    image.resize(2, 0);
    EXPECT_EQ(image.pixels, before);
    EXPECT_EQ(image.width, 4u);
    EXPECT_EQ(image.words(), positionPicture());
}

TEST(ImageResize, HalvingAveragesTheBlockEndingAtTheSamplePoint) {
    const std::vector<uint32_t> source = positionPicture();
    auto px = [&](int x, int y) { return source[size_t(y) * 4 + size_t(x)]; };
    TestImage image(4, 4, source);
    image.resize(2, 2);
    ASSERT_EQ(image.width, 2u);
    ASSERT_EQ(image.height, 2u);
    // Sample points 0.5 and 2.5: taps end at column/row 0 and 2; taps outside become (0,0)-side
    // fall-back pixels floor(fx - 0.5), floor(fy - 0.5).
    EXPECT_EQ(image.at(0, 0), average({px(0, 0), px(0, 0), px(0, 0), px(0, 0)}));
    EXPECT_EQ(image.at(1, 0), average({px(2, 0), px(2, 0), px(1, 0), px(2, 0)}));
    EXPECT_EQ(image.at(0, 1), average({px(0, 2), px(0, 1), px(0, 2), px(0, 2)}));
    EXPECT_EQ(image.at(1, 1), average({px(1, 1), px(2, 1), px(1, 2), px(2, 2)}));
}

TEST(ImageResize, EnlargingTakesTheFallBackPixelPastTheEdges) {
    // 2 x 1 to 4 x 1: sample points 0.5, 1.0, 1.5 and 2.0. The row above and the column past
    // the right edge are outside: those taps are the pixel at floor(fx - 0.5), floor(fy - 0.5).
    const uint32_t p0 = argb(255, 0, 40, 200), p1 = argb(255, 100, 80, 0);
    TestImage image(2, 1, {p0, p1});
    image.resize(4, 1);
    ASSERT_EQ(image.width, 4u);
    EXPECT_EQ(image.words(), (std::vector<uint32_t>{p0, average({p0, p0, p0, p1}), average({p1, p1, p0, p1}), p1}));
}

TEST(ImageResize, TwoTransparentTapsCopyTheNearestPixel) {
    std::vector<uint32_t> source = positionPicture();
    source[1 * 4 + 1] &= 0x00FFFFFF;  // (1,1) and (2,1) transparent
    source[1 * 4 + 2] &= 0x00FFFFFF;
    TestImage image(4, 4, source);
    image.resize(2, 2);
    // Target (1,1) has taps (1,1) (2,1) (1,2) (2,2): two transparent, so source (2,2) is copied.
    EXPECT_EQ(image.at(1, 1), source[2 * 4 + 2]);
    // A single transparent tap still averages.
    std::vector<uint32_t> one = positionPicture();
    one[1 * 4 + 1] &= 0x00FFFFFF;
    TestImage other(4, 4, one);
    other.resize(2, 2);
    EXPECT_EQ(other.at(1, 1), average({one[5], one[6], one[9], one[10]}));
}

TEST(ImageEncode, DispatchAndCodecMessages) {
    TestImage image(3, 2, std::vector<uint32_t>(6, 0xFF102030));
    Bytes bmp = encodeImage(image, K_IMAGE_FORMAT_BMP, KPixelLayout::ARGB);
    ASSERT_EQ(bmp.size(), 78u);
    EXPECT_EQ(bmp[0], 'B');
    // Format numbers the encode table does not name write BMP.
    EXPECT_EQ(encodeImage(image, K_IMAGE_FORMAT_BID, KPixelLayout::ARGB), bmp);

    clearLogBuffer();
    EXPECT_TRUE(encodeImage(image, K_IMAGE_FORMAT_GIF, KPixelLayout::ARGB).empty());
    EXPECT_TRUE(logHas("GIF: encoding isn't supported"));
    EXPECT_TRUE(encodeImage(image, K_IMAGE_FORMAT_DDS, KPixelLayout::ARGB).empty());
    EXPECT_TRUE(logHas("DDS: encoding of DDS images is not supported yet"));
}

// Every encoder reads the pixel words in the layout it is told, so the same colours give the
// same file whichever layout the caller holds them in, and decode back to the same colours.
TEST(ImageEncode, LayoutArgumentGivesTheSameFiles) {
    const std::vector<uint32_t> colours = {argb(255, 200, 10, 30), argb(128, 1, 2, 3), argb(0, 90, 80, 70),
                                           argb(255, 255, 0, 0)};
    std::vector<uint32_t> swapped = colours;
    swapRedBlue(swapped.data(), swapped.size());
    for (int format : {K_IMAGE_FORMAT_BMP, K_IMAGE_FORMAT_TGA, K_IMAGE_FORMAT_PNG, K_IMAGE_FORMAT_PVR}) {
        for (bool alpha : {false, true}) {
            TestImage a(2, 2, colours, alpha);
            TestImage b(2, 2, swapped, alpha);
            Bytes fileA = encodeImage(a, format, KPixelLayout::ARGB);
            Bytes fileB = encodeImage(b, format, KPixelLayout::ABGR);
            ASSERT_FALSE(fileA.empty()) << format;
            EXPECT_EQ(fileA, fileB) << format << " alpha " << alpha;

            TestImage back;
            ASSERT_TRUE(back.decodeBytes(format, fileA)) << format;
            if (format == K_IMAGE_FORMAT_PVR)
                continue;  // compressed: its colours are checked with the codec
            for (size_t i = 0; i < colours.size(); i++) {
                const uint32_t expected = alpha ? colours[i] : (colours[i] | 0xFF000000u);
                EXPECT_EQ(back.pixels[i], expected) << format << " alpha " << alpha << " pixel " << i;
            }
        }
    }
}
