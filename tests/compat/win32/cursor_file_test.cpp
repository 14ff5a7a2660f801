#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "compat/win32/Win32Cursor.h"
#include "tests/support/ScratchFolder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, unsigned v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

struct Entry {
    int width, height, hotX, hotY;
    Bytes payload;
    // Overrides for broken directories (0: the real value).
    std::uint32_t lengthOverride = 0;
    std::uint32_t offsetOverride = 0;
};

Bytes container(const std::vector<Entry>& entries, unsigned type = 2) {
    Bytes b;
    put16(b, 0);
    put16(b, type);
    put16(b, unsigned(entries.size()));
    std::uint32_t offset = 6 + 16 * std::uint32_t(entries.size());
    for (const Entry& e : entries) {
        b.push_back(std::uint8_t(e.width));
        b.push_back(std::uint8_t(e.height));
        b.push_back(0);
        b.push_back(0);
        put16(b, unsigned(e.hotX));
        put16(b, unsigned(e.hotY));
        put32(b, e.lengthOverride ? e.lengthOverride : std::uint32_t(e.payload.size()));
        put32(b, e.offsetOverride ? e.offsetOverride : offset);
        offset += std::uint32_t(e.payload.size());
    }
    for (const Entry& e : entries)
        b.insert(b.end(), e.payload.begin(), e.payload.end());
    return b;
}

// A BMP cursor image: colour rows given top-down as packed row bytes (already padded), the
// palette as BGRx, the mask as one string of '1' (transparent) and '0' per pixel, top-down.
Bytes bmp(int width, int height, unsigned bits, const std::vector<Bytes>& rowsTopDown, const Bytes& palette,
          const std::vector<std::string>& maskTopDown, std::uint32_t compression = 0) {
    Bytes b;
    put32(b, 40);
    put32(b, std::uint32_t(width));
    put32(b, std::uint32_t(height * 2));
    put16(b, 1);
    put16(b, bits);
    put32(b, compression);
    for (int i = 0; i < 5; ++i)
        put32(b, 0);
    b.insert(b.end(), palette.begin(), palette.end());
    for (int y = height - 1; y >= 0; --y)
        b.insert(b.end(), rowsTopDown[std::size_t(y)].begin(), rowsTopDown[std::size_t(y)].end());
    const std::size_t maskStride = ((std::size_t(width) + 31) / 32) * 4;
    for (int y = int(maskTopDown.size()) - 1; y >= 0; --y) {
        Bytes row(maskStride, 0);
        for (int x = 0; x < width; ++x) {
            if (maskTopDown[std::size_t(y)][std::size_t(x)] == '1')
                row[std::size_t(x) / 8] |= std::uint8_t(0x80 >> (x % 8));
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

Bytes png(int width, int height, const Bytes& rgba) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
    Bytes out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
    out.resize(size);
    return out;
}

// Pixel (x, y) of a read picture as 0xRRGGBBAA.
std::uint32_t pixel(const compat::CursorImage& image, int x, int y) {
    const std::uint8_t* p = &image.rgba[(std::size_t(y) * image.width + x) * 4];
    return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// A 2 x 2 32-bit picture with its own alpha: top row red (opaque), green (half); bottom row
// blue (clear), white (opaque).
Bytes bgraTwoByTwo() {
    return bmp(2, 2, 32, {{0, 0, 255, 255, 0, 255, 0, 128}, {255, 0, 0, 0, 255, 255, 255, 255}}, {}, {"00", "00"});
}

}  // namespace

TEST(CursorFile, ThirtyTwoBitPictureKeepsItsAlphaRowsTopDownAndTheHotspot) {
    Bytes file = container({{2, 2, 1, 0, bgraTwoByTwo()}});
    compat::CursorImage image;
    ASSERT_TRUE(compat::readCursorFile(file.data(), file.size(), &image));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.hotspotX, 1);
    EXPECT_EQ(image.hotspotY, 0);
    EXPECT_EQ(pixel(image, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(pixel(image, 1, 0), 0x00FF0080u);
    EXPECT_EQ(pixel(image, 0, 1), 0x0000FF00u);
    EXPECT_EQ(pixel(image, 1, 1), 0xFFFFFFFFu);
}

TEST(CursorFile, PalettePicturesTakeTransparencyFromTheMask) {
    // 1 bit, 5 pixels wide (rows and mask padded to 4 bytes): palette 0 black, 1 yellow.
    const Bytes palette = {0, 0, 0, 0, 0, 255, 255, 0};
    Bytes oneBit = bmp(5, 2, 1, {{0b10100000, 0, 0, 0}, {0b01011000, 0, 0, 0}}, palette, {"00001", "10000"});
    // 4 bits, 3 wide: indexes 0, 1, 15 (15 lies past the two-entry palette and reads as 0).
    Bytes fourBit = bmp(3, 1, 4, {{0x01, 0xF0, 0, 0}}, palette, {"010"});
    fourBit[32] = 2;  // colours used
    // 8 bits, 1 x 1, index 1.
    Bytes eightBit = bmp(1, 1, 8, {{1, 0, 0, 0}}, Bytes(palette.begin(), palette.end()), {"0"});
    eightBit[32] = 2;
    // 32 bits whose alpha is all zero: an old picture, the mask decides.
    Bytes oldStyle = bmp(2, 1, 32, {{10, 20, 30, 0, 40, 50, 60, 0}}, {}, {"10"});

    struct Case {
        const char* name;
        Bytes payload;
        std::vector<std::pair<int, int>> at;
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {
        {"1 bit",
         oneBit,
         {{0, 0}, {1, 0}, {2, 0}, {4, 0}, {0, 1}, {1, 1}, {3, 1}},
         {0xFFFF00FFu, 0x000000FFu, 0xFFFF00FFu, 0x00000000u, 0x00000000u, 0xFFFF00FFu, 0xFFFF00FFu}},
        {"4 bits", fourBit, {{0, 0}, {1, 0}, {2, 0}}, {0x000000FFu, 0xFFFF0000u, 0x000000FFu}},
        {"8 bits", eightBit, {{0, 0}}, {0xFFFF00FFu}},
        {"32 bits without alpha", oldStyle, {{0, 0}, {1, 0}}, {0x1E140A00u, 0x3C3228FFu}},
    };
    for (const Case& c : cases) {
        Bytes file = container({{0, 0, 0, 0, c.payload}});
        compat::CursorImage image;
        ASSERT_TRUE(compat::readCursorFile(file.data(), file.size(), &image)) << c.name;
        for (std::size_t i = 0; i < c.at.size(); ++i)
            EXPECT_EQ(pixel(image, c.at[i].first, c.at[i].second), c.expected[i]) << c.name << " pixel " << i;
    }
}

TEST(CursorFile, PngPictureReadsAndAHotspotOffThePictureMovesToItsEdge) {
    Bytes rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Bytes file = container({{3, 1, 40, 7, png(3, 1, rgba)}});
    compat::CursorImage image;
    ASSERT_TRUE(compat::readCursorFile(file.data(), file.size(), &image));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.rgba, rgba);
    EXPECT_EQ(image.hotspotX, 2);
    EXPECT_EQ(image.hotspotY, 0);
}

TEST(CursorFile, TheEntryNearestThirtyTwoIsTakenAndABrokenOneIsPassedOver) {
    Bytes small = bmp(1, 1, 32, {{0, 0, 255, 255}}, {}, {"0"});
    Bytes large = bgraTwoByTwo();
    compat::CursorImage image;
    // The directory says 16 and 32: the 32 entry (the 2 x 2 picture) wins, wherever it stands.
    Bytes file = container({{16, 16, 0, 0, small}, {32, 32, 0, 0, large}});
    ASSERT_TRUE(compat::readCursorFile(file.data(), file.size(), &image));
    EXPECT_EQ(image.width, 2);
    // The 32 entry's bytes run past the file: the 16 entry is read instead.
    file = container({{16, 16, 0, 0, small}, {32, 32, 0, 0, large, 5000}});
    ASSERT_TRUE(compat::readCursorFile(file.data(), file.size(), &image));
    EXPECT_EQ(image.width, 1);
    EXPECT_EQ(pixel(image, 0, 0), 0xFF0000FFu);
}

TEST(CursorFile, BadFilesAreRefused) {
    const Bytes good = bgraTwoByTwo();
    Bytes wide = bmp(2, 1, 32, {{0, 0, 0, 255, 0, 0, 0, 255}}, {}, {"00"});
    wide[4] = 0x2C;  // 300 pixels
    wide[5] = 0x01;
    Bytes oddHeight = good;
    oddHeight[8] = 3;
    Bytes compressed = bmp(2, 2, 32, {{0, 0, 0, 255, 0, 0, 0, 255}, {0, 0, 0, 255, 0, 0, 0, 255}}, {}, {"00", "00"}, 1);
    Bytes shortRows = Bytes(good.begin(), good.begin() + 44);
    // A palette picture without its mask, and a 1-bit one whose palette runs past the end.
    Bytes noMask = bmp(1, 1, 8, {{0, 0, 0, 0}}, Bytes(1024, 0), {});
    Bytes noPalette = Bytes(40, 0);
    noPalette[0] = 40;
    noPalette[4] = 1;
    noPalette[8] = 2;
    noPalette[14] = 1;
    Bytes hugePng = png(2, 1, Bytes(8, 0));
    hugePng[18] = 0x03;  // width 0x302 in the IHDR: refused before decoding
    const Bytes whole = container({{2, 2, 0, 0, good}});
    Bytes badHeaderSize = good;
    badHeaderSize[0] = 0xFF;
    badHeaderSize[1] = 0xFF;

    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"icon type", container({{2, 2, 0, 0, good}}, 1)},
        {"no entries", container({})},
        {"entries past the end", Bytes(whole.begin(), whole.begin() + 12)},
        {"offset past the end", container({{2, 2, 0, 0, good, 0, 9999}})},
        {"length past the end", container({{2, 2, 0, 0, good, std::uint32_t(good.size() + 1)}})},
        {"too wide", container({{0, 0, 0, 0, wide}})},
        {"odd doubled height", container({{0, 0, 0, 0, oddHeight}})},
        {"compressed", container({{0, 0, 0, 0, compressed}})},
        {"rows cut short", container({{0, 0, 0, 0, shortRows}})},
        {"palette picture without mask", container({{0, 0, 0, 0, noMask}})},
        {"palette past the end", container({{0, 0, 0, 0, noPalette}})},
        {"huge png", container({{0, 0, 0, 0, hugePng}})},
        {"header size past the end", container({{0, 0, 0, 0, badHeaderSize}})},
        {"empty", Bytes()},
    };
    for (const Case& c : cases) {
        compat::CursorImage image;
        image.width = 77;
        EXPECT_FALSE(compat::readCursorFile(c.file.data(), c.file.size(), &image)) << c.name;
        EXPECT_EQ(image.width, 77) << c.name;
    }
}

TEST(CursorFile, LoadCursorFromFileFindsTheFileLikeTheOtherFileCalls) {
    ScratchFolder folder;
    folder.makeFolder("Cursors");
    Bytes file = container({{2, 2, 1, 1, bgraTwoByTwo()}});
    folder.writeFile("Cursors/Pointer_00.cur", std::string(file.begin(), file.end()));
    folder.writeFile("Cursors/broken.cur", "not a cursor");

    HCURSOR cursor = LoadCursorFromFileA((folder.path() + "\\cursors\\pointer_00.cur").c_str());
    ASSERT_NE(cursor, nullptr);
    const compat::CursorImage* image = compat::win32::cursorImageOf(cursor);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->hotspotX, 1);
    EXPECT_EQ(pixel(*image, 1, 1), 0xFFFFFFFFu);

    EXPECT_EQ(LoadCursorFromFileA((folder.path() + "/cursors/pointer_01.cur").c_str()), nullptr);
    EXPECT_EQ(LoadCursorFromFileA(folder.at("Cursors/broken.cur").c_str()), nullptr);

    HCURSOR before = SetCursor(cursor);
    EXPECT_EQ(SetCursor(before), cursor);
    EXPECT_TRUE(DestroyCursor(cursor));
    EXPECT_FALSE(DestroyCursor(nullptr));
}
