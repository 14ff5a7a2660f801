// The codecs over outside libraries and the PVR stand-in: PNG, JPEG, PVR.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "compat/pvr/PVRTexture.h"
#include "image_test_helpers.h"

// ---- PNG ------------------------------------------------------------------------------

namespace {

struct PngRecipe {
    uint32_t width = 1, height = 1;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    Bytes trnsAlpha;          // palette transparency
    int trnsGrey = -1;        // grey transparency
    std::vector<Bytes> rows;  // packed rows as libpng takes them
};

void appendWrite(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A PNG written by libpng itself.
Bytes makePng(const PngRecipe& recipe) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendWrite, nullptr);
    png_set_IHDR(png, info, recipe.width, recipe.height, recipe.bitDepth, recipe.colourType,
                 recipe.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!recipe.palette.empty())
        png_set_PLTE(png, info, recipe.palette.data(), int(recipe.palette.size()));
    if (!recipe.trnsAlpha.empty())
        png_set_tRNS(png, info, recipe.trnsAlpha.data(), int(recipe.trnsAlpha.size()), nullptr);
    if (recipe.trnsGrey >= 0) {
        png_color_16 grey{};
        grey.gray = png_uint_16(recipe.trnsGrey);
        png_set_tRNS(png, info, nullptr, 0, &grey);
    }
    png_write_info(png, info);
    const int passes = recipe.interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; pass++)
        for (const Bytes& row : recipe.rows)
            png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

uint32_t bigU32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Turns an ordinary PNG into the CgBI variant: a CgBI chunk first and the image data as a raw
// deflate stream (zlib header and checksum removed). Colours must already be stored as CgBI
// stores them.
Bytes toCgbi(const Bytes& png) {
    Bytes out(png.begin(), png.begin() + 8);
    auto chunk = [&](const char* type, const Bytes& data) {
        Bytes c;
        for (int s = 24; s >= 0; s -= 8)
            c.push_back(uint8_t(data.size() >> s));
        putText(c, type);
        c.insert(c.end(), data.begin(), data.end());
        const uLong crc = crc32(0, c.data() + 4, uInt(data.size() + 4));
        for (int s = 24; s >= 0; s -= 8)
            c.push_back(uint8_t(crc >> s));
        out.insert(out.end(), c.begin(), c.end());
    };
    chunk("CgBI", Bytes{0x50, 0x00, 0x20, 0x06});
    Bytes idat;
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = bigU32(png, at);
        const std::string type(png.begin() + long(at + 4), png.begin() + long(at + 8));
        Bytes data(png.begin() + long(at + 8), png.begin() + long(at + 8 + length));
        if (type == "IDAT")
            idat.insert(idat.end(), data.begin(), data.end());
        else if (type == "IEND") {
            chunk("IDAT", Bytes(idat.begin() + 2, idat.end() - 4));
            chunk("IEND", {});
        } else
            chunk(type.c_str(), data);
        at += length + 12;
    }
    return out;
}

}  // namespace

TEST(Png, PaletteWithTransparencyHasAlpha) {
    PngRecipe recipe;
    recipe.width = 3;
    recipe.colourType = PNG_COLOR_TYPE_PALETTE;
    recipe.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    recipe.trnsAlpha = {0, 128};
    recipe.rows = {{0, 1, 2}};
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_PNG, makePng(recipe)));
    EXPECT_TRUE(image.hasAlpha);
    EXPECT_EQ(image.words(), (std::vector<uint32_t>{0x00FF0000, 0x8000FF00, 0xFF0000FF}));
}

TEST(Png, SixteenBitSamplesScaleToEightBits) {
    PngRecipe recipe;
    recipe.width = 2;
    recipe.bitDepth = 16;
    // 0x12FF scales to round(0x12FF * 255 / 65535) = 19; 0xFFFF to 255; 0x0080 to 0.
    recipe.rows = {{0x12, 0xFF, 0xFF, 0xFF, 0x00, 0x80, 0x80, 0x80, 0x00, 0x00, 0x7F, 0x7F}};
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_PNG, makePng(recipe)));
    EXPECT_FALSE(image.hasAlpha);
    EXPECT_EQ(image.words(), (std::vector<uint32_t>{argb(255, 19, 255, 0), argb(255, 128, 0, 127)}));
}

TEST(Png, GreyLevelsAndInterlace) {
    PngRecipe grey;
    grey.width = 10;
    grey.height = 9;
    grey.colourType = PNG_COLOR_TYPE_GRAY;
    grey.bitDepth = 2;
    grey.interlaced = true;
    grey.trnsGrey = 3;
    for (uint32_t y = 0; y < 9; y++) {
        Bytes row(3, 0);
        for (uint32_t x = 0; x < 10; x++)
            row[x / 4] |= uint8_t(((x + y) % 4) << (6 - 2 * (x % 4)));
        grey.rows.push_back(row);
    }
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_PNG, makePng(grey)));
    EXPECT_TRUE(image.hasAlpha);  // the transparency chunk became alpha
    for (uint32_t y = 0; y < 9; y++)
        for (uint32_t x = 0; x < 10; x++) {
            const uint32_t v = ((x + y) % 4) * 0x55;
            ASSERT_EQ(image.at(x, y), argb(v == 0xFF ? 0 : 255, v, v, v)) << x << "," << y;
        }
}

TEST(Png, GreyWithAlphaIsRefused) {
    PngRecipe recipe;
    recipe.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    recipe.rows = {{10, 20}};
    clearLogBuffer();
    TestImage image;
    EXPECT_FALSE(image.decodeBytes(K_IMAGE_FORMAT_PNG, makePng(recipe)));
    EXPECT_TRUE(logHas("PNG: unsupported number of channels (2)")) << logText();
    EXPECT_EQ(image.pixels, nullptr);
}

TEST(Png, CgbiColoursAreReorderedAndUnpremultiplied) {
    PngRecipe recipe;
    recipe.width = 2;
    recipe.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    // Stored blue, green, red, alpha: half-transparent B64 G32 R16, and a fully transparent one.
    recipe.rows = {{64, 32, 16, 128, 9, 8, 7, 0}};
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_PNG, toCgbi(makePng(recipe))));
    EXPECT_TRUE(image.hasAlpha);
    EXPECT_EQ(image.words(), (std::vector<uint32_t>{argb(128, 31, 63, 127), argb(0, 7, 8, 9)}));
}

TEST(Png, DamagedDataFailsThroughTheLibraryErrorPath) {
    PngRecipe recipe;
    recipe.width = 64;
    recipe.height = 64;
    recipe.rows.assign(64, Bytes(64 * 3, 0x5A));
    const Bytes good = makePng(recipe);
    Bytes cut(good.begin(), good.begin() + long(good.size() / 2));
    Bytes corrupt = good;
    corrupt[40] ^= 0xFF;  // inside the image data: its checksum no longer matches
    for (const Bytes* file : {&cut, &corrupt}) {
        clearLogBuffer();
        TestImage image;
        EXPECT_FALSE(image.decodeBytes(K_IMAGE_FORMAT_PNG, *file));
        EXPECT_TRUE(logHas("PNG: library error: ")) << logText();
        EXPECT_EQ(image.pixels, nullptr);
    }
}

TEST(Png, EncoderColourTypes) {
    TestImage opaque(2, 1, {0xFF102030, 0xFF405060});
    Bytes rgb = encodeImage(opaque, K_IMAGE_FORMAT_PNG, KPixelLayout::ARGB);
    ASSERT_GT(rgb.size(), 26u);
    EXPECT_EQ(rgb[24], 8);  // bit depth
    EXPECT_EQ(rgb[25], 2);  // colour type RGB
    TestImage translucent(2, 1, {0x80102030, 0xFF405060}, true);
    Bytes rgba = encodeImage(translucent, K_IMAGE_FORMAT_PNG, KPixelLayout::ARGB);
    EXPECT_EQ(rgba[25], 6);
    TestImage back;
    ASSERT_TRUE(back.decodeBytes(K_IMAGE_FORMAT_PNG, rgba));
    EXPECT_EQ(back.words(), translucent.words());
}

// ---- JPEG -----------------------------------------------------------------------------

namespace {

// A JPEG written by libjpeg itself from interleaved samples.
Bytes makeJpeg(uint32_t w, uint32_t h, int components, J_COLOR_SPACE space, const Bytes& samples, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < h) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t(cinfo.next_scanline) * w * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

}  // namespace

TEST(Jpeg, GreyPixelsBecomeOpaqueGrey) {
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_JPG, makeJpeg(8, 8, 1, JCS_GRAYSCALE, Bytes(64, 0x40), 100)));
    EXPECT_FALSE(image.hasAlpha);
    EXPECT_EQ(image.words(), std::vector<uint32_t>(64, 0xFF404040));
}

TEST(Jpeg, CmykIsRefused) {
    clearLogBuffer();
    TestImage image;
    EXPECT_FALSE(image.decodeBytes(K_IMAGE_FORMAT_JPG, makeJpeg(8, 8, 4, JCS_CMYK, Bytes(256, 0x20), 90)));
    EXPECT_TRUE(logHas("Jpeg: unsupported number of color components (4)")) << logText();
    EXPECT_EQ(image.pixels, nullptr);
}

TEST(Jpeg, TruncatedFileStillGivesItsFullSize) {
    Bytes samples;
    for (uint32_t y = 0; y < 64; y++)
        for (uint32_t x = 0; x < 48; x++)
            for (uint32_t c = 0; c < 3; c++)
                samples.push_back(uint8_t(x * 5 + y * 3 + c * 40));
    Bytes file = makeJpeg(48, 64, 3, JCS_RGB, samples, 90);
    file.resize(file.size() / 2);
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_JPG, file));
    EXPECT_EQ(image.width, 48u);
    EXPECT_EQ(image.height, 64u);
}

// Marker blocks the decoder does not read (an Exif block with its own little picture, a
// comment) are skipped whole, whatever markers their bodies hold.
TEST(Jpeg, UnreadMarkerBlocksAreSkippedWhole) {
    Bytes samples;
    for (uint32_t i = 0; i < 16 * 16; i++)
        samples.insert(samples.end(), {uint8_t(i), uint8_t(255 - i), 90});
    const Bytes plain = makeJpeg(16, 16, 3, JCS_RGB, samples, 90);
    TestImage expected;
    ASSERT_TRUE(expected.decodeBytes(K_IMAGE_FORMAT_JPG, plain));

    // An embedded thumbnail's start, frame header and end markers.
    const Bytes thumbnail = {'E',  'x',  'i',  'f',  0,    0,    0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B,
                             0x08, 0x00, 0x02, 0x00, 0x02, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9};
    for (uint8_t marker : {uint8_t(0xE1), uint8_t(0xFE)}) {
        Bytes file(plain.begin(), plain.begin() + 2);
        file.insert(file.end(), {0xFF, marker, 0x00, uint8_t(thumbnail.size() + 2)});
        file.insert(file.end(), thumbnail.begin(), thumbnail.end());
        file.insert(file.end(), plain.begin() + 2, plain.end());
        TestImage image;
        ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_JPG, file)) << int(marker);
        EXPECT_EQ(image.width, 16u);
        EXPECT_EQ(image.words(), expected.words()) << int(marker);
    }
}

TEST(Jpeg, DamagedDataFailsWithoutEndingTheProcess) {
    const Bytes cases[] = {Bytes(), Bytes{0xFF, 0xD8, 0xFF}, Bytes(100, 0x33)};
    for (const Bytes& file : cases) {
        clearLogBuffer();
        TestImage image;
        EXPECT_FALSE(image.decodeBytes(K_IMAGE_FORMAT_JPG, file));
        EXPECT_TRUE(logHas("Jpeg: library error: ")) << logText();
    }
}

TEST(Jpeg, EncoderRoundTrip) {
    std::vector<uint32_t> words(16 * 16, argb(255, 200, 100, 50));
    TestImage image(16, 16, words);
    // Layout tells the encoder where red is: the same colour either way.
    Bytes argbFile = encodeImage(image, K_IMAGE_FORMAT_JPG, KPixelLayout::ARGB);
    swapRedBlue(image.pixels, words.size());
    Bytes abgrFile = encodeImage(image, K_IMAGE_FORMAT_JPG, KPixelLayout::ABGR);
    ASSERT_FALSE(argbFile.empty());
    EXPECT_EQ(argbFile, abgrFile);
    // The container encodes at quality 94: the same file libjpeg writes from the RGB bytes.
    Bytes samples;
    for (size_t i = 0; i < words.size(); i++)
        samples.insert(samples.end(), {200, 100, 50});
    EXPECT_EQ(argbFile, makeJpeg(16, 16, 3, JCS_RGB, samples, 94));
    TestImage back;
    ASSERT_TRUE(back.decodeBytes(K_IMAGE_FORMAT_JPG, argbFile));
    ASSERT_EQ(back.width, 16u);
    for (uint32_t p : back.words()) {
        EXPECT_NEAR(int((p >> 16) & 0xFF), 200, 2);
        EXPECT_NEAR(int((p >> 8) & 0xFF), 100, 2);
        EXPECT_NEAR(int(p & 0xFF), 50, 2);
    }
}

TEST(Jpeg, NotesGoToStandardErrorUnlessTheProgramDropsThem) {
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < 64 * 64; i++)
        words.push_back(argb(255, i * 7, i / 5, i * 13));
    TestImage image(64, 64, words);
    Bytes cut;
    auto encodeAndReadCut = [&] {
        const Bytes file = encodeImage(image, K_IMAGE_FORMAT_JPG, KPixelLayout::ARGB);
        cut.assign(file.begin(), file.begin() + long(file.size() / 2));
        TestImage back;
        EXPECT_TRUE(back.decodeBytes(K_IMAGE_FORMAT_JPG, cut));
        return file.size();
    };

    testing::internal::CaptureStderr();
    const size_t size = encodeAndReadCut();
    const std::string notes = testing::internal::GetCapturedStderr();
    EXPECT_NE(notes.find("jmem_dest: term_destination: datacount " + std::to_string(size) + "\n"), std::string::npos)
        << notes;
    EXPECT_NE(notes.find("jmem_src: fill_input_buffer: should not be called.\n"), std::string::npos) << notes;
    EXPECT_NE(notes.find("Premature end of JPEG file"), std::string::npos) << notes;

    setImageNoteStream(nullptr);
    testing::internal::CaptureStderr();
    encodeAndReadCut();
    const std::string dropped = testing::internal::GetCapturedStderr();
    setImageNoteStream(stderr);
    EXPECT_EQ(dropped, "");
}

// ---- PVR ------------------------------------------------------------------------------

namespace {

Bytes pvrFile(uint64_t pixelFormat, uint32_t w, uint32_t h, const Bytes& data, uint32_t mips = 1,
              uint32_t channelType = 0, uint32_t meta = 0) {
    Bytes b;
    put32(b, pvr::kVersion3);
    put32(b, 0);
    put32(b, uint32_t(pixelFormat));
    put32(b, uint32_t(pixelFormat >> 32));
    put32(b, 0);
    put32(b, channelType);
    put32(b, h);
    put32(b, w);
    put32(b, 1);
    put32(b, 1);
    put32(b, 1);
    put32(b, mips);
    put32(b, meta);
    b.insert(b.end(), meta, 0xEE);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A PVRTC 4 bpp block: modulation word, then colour word (mode bit 0, colour A bits 1-15,
// colour B bits 16-31).
void putBlock(Bytes& b, uint32_t modulation, uint32_t colourA, uint32_t colourB, bool punchThrough) {
    put32(b, modulation);
    put32(b, (colourB << 16) | (colourA & 0xFFFE) | (punchThrough ? 1 : 0));
}

}  // namespace

TEST(Pvr, Version3RgbaFile) {
    Bytes data = {10, 20, 30, 40, 50, 60, 70, 80};
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_PVR, pvrFile(pvr::kPixelTypeRGBA8888, 2, 1, data, 1, 0, 12)));
    EXPECT_TRUE(image.hasAlpha);
    EXPECT_TRUE(image.trueColour);
    EXPECT_EQ(image.words(), (std::vector<uint32_t>{argb(40, 10, 20, 30), argb(80, 50, 60, 70)}));
}

TEST(Pvr, Pvrtc4BitsPerPixel) {
    // 8 x 8: four blocks, all alike, so the upscaled colours are the blocks' own.
    // Colour A opaque 5-5-4: red 31, green 0, blue 4-bit 8 (5-bit 17); colour B opaque 5-5-5:
    // red 0, green 31, blue 0. Modulation per pixel row: 0 1 2 3 in every row.
    const uint32_t colourA = 0x8000 | (31 << 10) | (0 << 5) | (8 << 1);
    const uint32_t colourB = 0x8000 | (0 << 10) | (31 << 5) | 0;
    uint32_t modulation = 0;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            modulation |= uint32_t(x) << (2 * (y * 4 + x));
    Bytes blocks;
    for (int i = 0; i < 4; i++)
        putBlock(blocks, modulation, colourA, colourB, false);
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_PVR, pvrFile(pvr::kPixelTypePVRTC4RGBA, 8, 8, blocks)));
    ASSERT_EQ(image.width, 8u);
    // Expanded: A = (255, 0, 140), B = (0, 255, 0); weights 0, 3, 5, 8 eighths of B.
    const uint32_t expected[4] = {argb(255, 255, 0, 140), argb(255, 159, 95, 87), argb(255, 95, 159, 52),
                                  argb(255, 0, 255, 0)};
    for (uint32_t y = 0; y < 8; y++)
        for (uint32_t x = 0; x < 8; x++)
            ASSERT_EQ(image.at(x, y), expected[x % 4]) << x << "," << y;

    // Punch-through mode: value 2 is the midpoint with alpha 0.
    Bytes punch;
    for (int i = 0; i < 4; i++)
        putBlock(punch, 0xAAAAAAAA, colourA, colourB, true);
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_PVR, pvrFile(pvr::kPixelTypePVRTC4RGB, 8, 8, punch)));
    EXPECT_EQ(image.at(3, 5), argb(0, 127, 127, 70));
}

TEST(Pvr, Pvrtc4BlocksAreStoredInTwiddledOrder) {
    // 16 x 8: 4 x 2 blocks. Blocks are stored with the bits of the block row and column
    // interleaved (row lowest) up to the shorter side, the longer side's remaining bits above:
    // storage index = (bx >> 1) << 2 | (bx & 1) << 1 | by.
    // Every block has its own opaque colour A (red = 3 + 4 x column + 16 x row, green 0, blue 0)
    // and modulation 0, so the pixel at a block's centre shows exactly that block's colour A.
    Bytes blocks(8 * 8, 0);
    for (uint32_t by = 0; by < 2; by++) {
        for (uint32_t bx = 0; bx < 4; bx++) {
            const uint32_t index = (bx >> 1) << 2 | (bx & 1) << 1 | by;
            Bytes block;
            putBlock(block, 0, 0x8000 | ((3 + 4 * bx + 16 * by) << 10), 0x8000, false);
            std::copy(block.begin(), block.end(), blocks.begin() + long(index) * 8);
        }
    }
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_PVR, pvrFile(pvr::kPixelTypePVRTC4RGBA, 16, 8, blocks)));
    ASSERT_EQ(image.width, 16u);
    ASSERT_EQ(image.height, 8u);
    for (uint32_t by = 0; by < 2; by++) {
        for (uint32_t bx = 0; bx < 4; bx++) {
            const uint32_t red5 = 3 + 4 * bx + 16 * by;
            const uint32_t red8 = (red5 << 3) | (red5 >> 2);
            EXPECT_EQ(image.at(4 * bx + 2, 4 * by + 2), argb(255, red8, 0, 0)) << bx << "," << by;
        }
    }
}

TEST(Pvr, EncoderWritesPvrtcFourBitsPerPixelWithAVersion3Header) {
    // A smooth translucent picture that repeats across its edges (the blocks' colours wrap
    // there): one wave through every channel, green against red.
    std::vector<uint32_t> words(64 * 32);
    for (uint32_t y = 0; y < 32; y++) {
        for (uint32_t x = 0; x < 64; x++) {
            const double wave = std::sin(2 * 3.14159265358979 * (x / 64.0 + y / 32.0));
            words[y * 64 + x] = argb(uint32_t(160 + 80 * wave), uint32_t(128 + 100 * wave), uint32_t(128 - 100 * wave),
                                     uint32_t(60 + 40 * wave));
        }
    }
    TestImage image(64, 32, words, true);
    Bytes file = encodeImage(image, K_IMAGE_FORMAT_PVR, KPixelLayout::ARGB);
    ASSERT_EQ(file.size(), 52u + 64 * 32 / 2);
    auto u32 = [&](size_t at) {
        return uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
    };
    EXPECT_EQ(u32(0), 0x03525650u);
    EXPECT_EQ(u32(8), uint32_t(pvr::kPixelTypePVRTC4RGBA));
    EXPECT_EQ(u32(12), 0u);
    EXPECT_EQ(u32(16), 0u);   // linear RGB
    EXPECT_EQ(u32(20), 10u);  // channel type: unsigned integer
    EXPECT_EQ(u32(24), 32u);  // height
    EXPECT_EQ(u32(28), 64u);  // width
    EXPECT_EQ(u32(44), 1u);   // one level
    EXPECT_EQ(u32(48), 0u);   // no metadata
    TestImage back;
    ASSERT_TRUE(back.decodeBytes(K_IMAGE_FORMAT_PVR, file));
    ASSERT_EQ(back.width, 64u);
    ASSERT_EQ(back.height, 32u);
    // Lossy, but close: a small mean error on every channel and no pixel far off.
    double error = 0;
    int worst = 0;
    for (size_t i = 0; i < words.size(); i++) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int d = std::abs(int((back.pixels[i] >> shift) & 0xFF) - int((words[i] >> shift) & 0xFF));
            error += d;
            worst = std::max(worst, d);
        }
    }
    EXPECT_LT(error / double(words.size() * 4), 4.0);
    EXPECT_LT(worst, 24);

    // Squares of two colours, each over two blocks: sharp edges inside the blocks' reach.
    for (uint32_t y = 0; y < 32; y++)
        for (uint32_t x = 0; x < 64; x++)
            words[y * 64 + x] = (x / 8 + y / 8) % 2 ? argb(255, 250, 30, 40) : argb(255, 10, 200, 40);
    TestImage squares(64, 32, words, false);
    ASSERT_TRUE(back.decodeBytes(K_IMAGE_FORMAT_PVR, encodeImage(squares, K_IMAGE_FORMAT_PVR, KPixelLayout::ARGB)));
    error = 0;
    for (size_t i = 0; i < words.size(); i++)
        for (int shift = 0; shift < 32; shift += 8)
            error += std::abs(int((back.pixels[i] >> shift) & 0xFF) - int((words[i] >> shift) & 0xFF));
    EXPECT_LT(error / double(words.size() * 4), 4.0);

    // A plain colour comes back as itself, to the precision of the block colours; a picture
    // smaller than a block, and one that is not square, too.
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{16, 16}, {2, 2}, {32, 4}}) {
        TestImage plain(w, h, std::vector<uint32_t>(size_t(w) * h, argb(255, 200, 100, 40)), false);
        Bytes plainFile = encodeImage(plain, K_IMAGE_FORMAT_PVR, KPixelLayout::ARGB);
        ASSERT_EQ(plainFile.size(), 52u + size_t(std::max(w, 8u)) * std::max(h, 8u) / 2) << w << "x" << h;
        ASSERT_TRUE(back.decodeBytes(K_IMAGE_FORMAT_PVR, plainFile));
        for (uint32_t p : back.words()) {
            EXPECT_EQ(p >> 24, 255u);
            EXPECT_NEAR(int((p >> 16) & 0xFF), 200, 4);
            EXPECT_NEAR(int((p >> 8) & 0xFF), 100, 4);
            EXPECT_NEAR(int(p & 0xFF), 40, 4);
        }
    }

    // Sides that are not powers of two cannot be PVRTC blocks.
    TestImage odd(12, 8, std::vector<uint32_t>(96, 0xFF000000), true);
    clearLogBuffer();
    EXPECT_TRUE(encodeImage(odd, K_IMAGE_FORMAT_PVR, KPixelLayout::ARGB).empty());
    EXPECT_TRUE(logHas("PVR: cannot convert texture: PVRTC texture sides are not powers of two")) << logText();
}

TEST(Pvr, EncoderReportsAFailedConversion) {
    TestImage tooWide(20000, 1, std::vector<uint32_t>(20000, 0), true);
    clearLogBuffer();
    EXPECT_TRUE(encodeImage(tooWide, K_IMAGE_FORMAT_PVR, KPixelLayout::ARGB).empty());
    EXPECT_TRUE(logHas("PVR: cannot convert texture")) << logText();
}

TEST(Pvr, UnsupportedOrDamagedFilesAreRefused) {
    const uint64_t bgra = pvr::makePixelType('b', 'g', 'r', 'a', 8, 8, 8, 8);
    Bytes version2 = pvrFile(pvr::kPixelTypeRGBA8888, 1, 1, Bytes(4, 0));
    version2[3] = 2;
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"BGRA channels", pvrFile(bgra, 1, 1, Bytes(4, 0))},
        {"PVRTC 2 bpp", pvrFile(1, 8, 8, Bytes(32, 0))},
        {"float channels", pvrFile(pvr::kPixelTypeRGBA8888, 1, 1, Bytes(4, 0), 1, 12)},
        {"data cut", pvrFile(pvr::kPixelTypeRGBA8888, 2, 2, Bytes(15, 0))},
        {"mip levels cut", pvrFile(pvr::kPixelTypeRGBA8888, 2, 2, Bytes(16, 0), 2)},
        {"PVRTC not a power of two", pvrFile(pvr::kPixelTypePVRTC4RGBA, 12, 8, Bytes(48, 0))},
        {"metadata past the end",
         [] {
             Bytes b = pvrFile(pvr::kPixelTypeRGBA8888, 1, 1, Bytes(4, 0), 1, 0, 100);
             b.resize(52 + 50);
             return b;
         }()},
        {"old version", version2},
        {"header cut", Bytes(51, 0)},
    };
    for (const auto& c : cases) {
        clearLogBuffer();
        TestImage image;
        EXPECT_FALSE(image.decodeBytes(K_IMAGE_FORMAT_PVR, c.file)) << c.what;
        EXPECT_TRUE(logHas("PVR: ")) << c.what;
    }
}
