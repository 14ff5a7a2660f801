// The codecs that parse their formats themselves: TGA, GIF, BMP and DDS.
#include <gtest/gtest.h>

#include <algorithm>

#include "image_test_helpers.h"
#include "platform/image/KImageDxt.h"

// ---- Damaged files ----------------------------------------------------------------------

namespace {

// A damaged file a decoder must refuse, and the line it logs then (null: refused silently).
struct DamagedFile {
    // Shown with a failed expectation, so that one bad case in a table can be told from the
    // others.
    const char* what;
    Bytes file;
    // Looked up in the log with logHas, so the start of the line is enough; the GIF canvas case
    // below stops in the middle of its sentence.
    const char* message;
};

// Runs every case with a fresh image and an empty log. A format's tests pass it files that are
// broken in one chosen way each, so that the logged line shows which check refused them.
void expectRefused(int format, const std::vector<DamagedFile>& cases) {
    for (const auto& c : cases) {
        // Without this a line left by the previous case could satisfy this one, and the cases with
        // a null message, which demand an empty log, would fail.
        clearLogBuffer();
        TestImage image;
        // EXPECT rather than ASSERT, so a file that is wrongly accepted does not keep the
        // remaining cases from running.
        EXPECT_FALSE(image.decodeBytes(format, c.file)) << c.what;
        if (c.message)
            EXPECT_TRUE(logHas(c.message)) << c.what << ": " << logText();
        else
            EXPECT_EQ(logText(), "") << c.what;
    }
}

}  // namespace

// ---- TGA ------------------------------------------------------------------------------

namespace {

// Builds the 18-byte header; the caller appends what follows it in file order: ID text, colour
// map, then pixels or packets. A test that wants an ID must patch byte 0 itself, because the
// length is written as 0 here.
Bytes tgaHeader(int imageType, int width, int height, int depth, int descriptor, int mapLength = 0,
                int mapEntrySize = 0) {
    Bytes b;
    put8(b, 0);                  // ID length
    // Derived from mapLength, so the type byte and the entry count cannot contradict each other.
    put8(b, mapLength ? 1 : 0);  // colour-map type
    put8(b, imageType);
    put16(b, 0);
    put16(b, mapLength);
    put8(b, mapEntrySize);
    put32(b, 0);  // origin
    put16(b, width);
    put16(b, height);
    put8(b, depth);
    put8(b, descriptor);
    return b;
}
// Stores blue, green, red and drops the top byte: 0xFF112233 becomes the bytes 33 22 11. It serves
// for colour-map entries as well as for pixels.
void putBgr(Bytes& b, uint32_t word) {
    put8(b, word & 0xFF);
    put8(b, (word >> 8) & 0xFF);
    put8(b, (word >> 16) & 0xFF);
}

}  // namespace

TEST(Tga, OrientationBitsPlaceRowsAndColumns) {
    // 2 x 2 picture: top row A B, bottom row C D.
    const uint32_t A = 0xFF112233, B = 0xFF445566, C = 0xFF778899, D = 0xFFAABBCC;
    // Bit 0x20 means the top row is stored first, bit 0x10 that each row runs from right to left.
    // With 0x10 alone the first stored pixel, D, belongs at the bottom right, C to its left, then
    // B and A above them. All four files must give the same picture.
    const struct {
        int descriptor;
        std::vector<uint32_t> stored;
    } cases[] = {
        {0x00, {C, D, A, B}},  // bottom row first
        {0x20, {A, B, C, D}},  // top row first
        {0x10, {D, C, B, A}},  // bottom first, right to left
        {0x30, {B, A, D, C}},  // top first, right to left
    };
    for (const auto& c : cases) {
        // Image type 2 is uncompressed true colour. At 24 bits there is no alpha in the file, so
        // the decoder has to fill in the 0xFF that the expected words carry.
        Bytes file = tgaHeader(2, 2, 2, 24, c.descriptor);
        for (uint32_t w : c.stored)
            putBgr(file, w);
        TestImage image;
        ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_TGA, file)) << c.descriptor;
        EXPECT_EQ(image.words(), (std::vector<uint32_t>{A, B, C, D})) << c.descriptor;
        EXPECT_FALSE(image.hasAlpha);
    }
}

TEST(Tga, PixelDepthsAndColourMap) {
    // 15/16 bits: 5-5-5 shifted up by 3, top bit ignored.
    Bytes file16 = tgaHeader(2, 2, 1, 16, 0x20);
    // Red 31 becomes 31 << 3 = 248, green 1 becomes 8 and blue 2 becomes 16. The top bit is set
    // here and clear in the next pixel, yet both must come out with alpha 255.
    put16(file16, 0x8000 | (31 << 10) | (1 << 5) | 2);
    put16(file16, (3 << 10) | (31 << 5) | 31);
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_TGA, file16));
    EXPECT_EQ(image.words(), (std::vector<uint32_t>{argb(255, 248, 8, 16), argb(255, 24, 248, 248)}));

    // 32 bits keep alpha.
    Bytes file32 = tgaHeader(2, 1, 1, 32, 0x20);
    // The bytes are blue 1, green 2, red 3, alpha 4, which is why the expected pixel below lists
    // them backwards.
    for (uint8_t v : {1, 2, 3, 4})
        put8(file32, v);
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_TGA, file32));
    EXPECT_TRUE(image.hasAlpha);
    EXPECT_EQ(image.at(0, 0), argb(4, 3, 2, 1));

    // 8 bits index a 24-bit colour map (RLE-compressed here).
    Bytes mapped = tgaHeader(9, 3, 1, 8, 0x20, 2, 24);
    // Entry 0 is blue and entry 1 is green. The map sits between the header and the packets, so
    // these two calls must come before the packet bytes.
    putBgr(mapped, 0x0000FF);
    putBgr(mapped, 0x00FF00);
    // The high bit marks a run and the low seven bits hold the count less one: 0x81 is 0x80 + 1,
    // hence two pixels. In an 8-bit picture the repeated value is a single index byte, not a
    // colour.
    put8(mapped, 0x81);  // run of 2 of index 1
    put8(mapped, 1);
    put8(mapped, 0x00);  // raw packet of 1
    put8(mapped, 0);
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_TGA, mapped));
    EXPECT_EQ(image.words(), (std::vector<uint32_t>{0xFF00FF00, 0xFF00FF00, 0xFF0000FF}));

    // An ID field is skipped.
    Bytes named = tgaHeader(2, 1, 1, 24, 0x20);
    // Byte 0 is the ID length. It must equal the length of the text put next, or the pixel would
    // be read from the wrong place.
    named[0] = 3;
    putText(named, "ids");
    putBgr(named, 0x123456);
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_TGA, named));
    EXPECT_EQ(image.at(0, 0), 0xFF123456u);

    // The colour map belongs to one decode: an 8-bit picture without a map sees no earlier one.
    Bytes unmapped = tgaHeader(1, 1, 1, 8, 0x20);
    // Index 1 was green in the mapped file that this same image object decoded earlier. A map kept
    // from then would give 0xFF00FF00; without one the pixel is 0, alpha included. Using a new
    // image here would weaken the test.
    put8(unmapped, 1);
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_TGA, unmapped));
    EXPECT_EQ(image.at(0, 0), 0u);
}

TEST(Tga, RlePacketsFillRowsAndMayNotCrossThem) {
    // 4 x 2, top first: row 0 = raw 2 + run 2; row 1 = run 4.
    Bytes file = tgaHeader(10, 4, 2, 24, 0x20);
    // Raw packet: 0x01 has no high bit and a count of 1 + 1, so two separate colours follow.
    put8(file, 0x01);
    putBgr(file, 0x010203);
    putBgr(file, 0x040506);
    put8(file, 0x81);
    putBgr(file, 0x070809);
    // 0x80 + 3 is a run of four, which fills row 1 exactly. A packet may end at the row's edge, it
    // just may not go beyond it.
    put8(file, 0x83);
    putBgr(file, 0x0A0B0C);
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_TGA, file));
    EXPECT_EQ(image.words(), (std::vector<uint32_t>{0xFF010203, 0xFF040506, 0xFF070809, 0xFF070809, 0xFF0A0B0C,
                                                    0xFF0A0B0C, 0xFF0A0B0C, 0xFF0A0B0C}));

    // A run of 3 starting at column 2 of row 0 crosses the row's end.
    Bytes crossing = tgaHeader(10, 4, 2, 24, 0x20);
    put8(crossing, 0x01);
    putBgr(crossing, 0x010203);
    putBgr(crossing, 0x040506);
    // 0x80 + 2 is a run of three. From column 2 it would reach column 5 in a row of 4, although
    // row 1 still has room for the surplus.
    put8(crossing, 0x82);
    putBgr(crossing, 0x070809);
    clearLogBuffer();
    EXPECT_FALSE(image.decodeBytes(K_IMAGE_FORMAT_TGA, crossing));
    EXPECT_TRUE(logHas("TGA: decompressing past the end of the current scanline at 2,0; length was 3")) << logText();
    // The image held the picture decoded just above, so this also checks that a failed decode does
    // not leave old pixels behind.
    EXPECT_EQ(image.pixels, nullptr);
}

TEST(Tga, DamagedFilesAreRefusedWithTheirMessage) {
    Bytes cutPixels = tgaHeader(2, 2, 2, 24, 0);
    // The picture needs 2 x 2 x 3 = 12 bytes; 11 is the largest size that must still be refused.
    cutPixels.resize(cutPixels.size() + 11);
    Bytes cutRun = tgaHeader(10, 2, 1, 24, 0);
    put8(cutRun, 0x81);
    // A run of two 24-bit pixels needs one three-byte colour; only its first byte is there.
    put8(cutRun, 1);
    Bytes noPacket = tgaHeader(10, 2, 1, 24, 0);
    Bytes bigMap = tgaHeader(1, 1, 1, 8, 0, 300, 24);
    // All 300 x 3 = 900 map bytes and the one index byte are present, so the file is long enough
    // and only the limit on the entry count can refuse it.
    bigMap.resize(bigMap.size() + 900 + 1);
    // The map's bytes are left out on purpose: the expected message names the entry size, so that
    // check has to come before the one on the file's length. The 12-bit file below relies on the
    // same order for its depth.
    Bytes mapEntry16 = tgaHeader(1, 1, 1, 8, 0, 2, 16);
    Bytes cutMap = tgaHeader(1, 1, 1, 8, 0, 4, 24);
    // Four entries of three bytes need 12 bytes, and half of them are missing.
    cutMap.resize(cutMap.size() + 6);
    Bytes depth12 = tgaHeader(2, 1, 1, 12, 0);
    Bytes idPastEnd = tgaHeader(2, 1, 1, 24, 0);
    // Claims 40 bytes of ID text in a file that ends right after its header.
    idPastEnd[0] = 40;

    const std::vector<DamagedFile> cases = {
        {"header cut", Bytes(17, 0), "TGA: file is too short"},
        {"ID past the end", idPastEnd, "TGA: file is too short"},
        {"pixels cut", cutPixels, "TGA: file is too short"},
        {"run value cut", cutRun, "TGA: end of file met while decompressing"},
        {"no packet", noPacket, "TGA: end of file met while decompressing"},
        {"map over 256 entries", bigMap, "TGA: unsupported color map length of 300 entries"},
        {"16-bit map entries", mapEntry16, "TGA: unsupported color map entry size of 16 bits"},
        {"map cut", cutMap, "TGA: file is too short"},
        {"depth 12", depth12, "TGA: unsupported pixel depth of 12"},
    };
    expectRefused(K_IMAGE_FORMAT_TGA, cases);
}

TEST(Tga, EncoderWritesBottomUpRowsWithDescriptorZero) {
    // A back-buffer grab holds red in the low byte.
    TestImage grab(2, 2, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF808080});
    // The layout argument tells the encoder how the words are packed. With ABGR it must swap red
    // and blue, which the decode further down shows: the grab's 0xFF0000FF comes back as
    // 0xFFFF0000.
    Bytes file = encodeImage(grab, K_IMAGE_FORMAT_TGA, KPixelLayout::ABGR);
    // Header plus 2 x 2 pixels of three bytes, with no row padding and nothing after them.
    ASSERT_EQ(file.size(), 18u + 12u);
    EXPECT_EQ(file[2], 2);
    EXPECT_EQ(file[16], 24);
    // Neither orientation bit is set, so a reader takes the first stored row as the bottom one.
    // The rows must be written in that order to match.
    EXPECT_EQ(file[17], 0);
    // First stored pixel: the bottom-left one, blue (grab word 0xFFFF0000), as B, G, R bytes.
    EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 21), (Bytes{0xFF, 0, 0}));

    TestImage back;
    ASSERT_TRUE(back.decodeBytes(K_IMAGE_FORMAT_TGA, file));
    EXPECT_EQ(back.words(), (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF808080}));
}

// ---- GIF ------------------------------------------------------------------------------

namespace {

// Packs (code, width) pairs least significant bit first into data sub-blocks.
Bytes lzwBlocks(int minimumCodeSize, const std::vector<std::pair<int, int>>& codes, bool terminator = true) {
    Bytes packed;
    uint32_t buffer = 0;
    int bits = 0;
    for (auto [code, width] : codes) {
        // At most 7 bits are left over from the previous code, so 32 bits are ample for these
        // widths. For the codes 4, 0, 6 at 3 bits each the buffer reaches 0x184: byte 0x84 goes
        // out and one set bit waits for the next code.
        buffer |= uint32_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            packed.push_back(uint8_t(buffer));
            buffer >>= 8;
            bits -= 8;
        }
    }
    // The last codes seldom end on a byte boundary; the unused high bits of the final byte stay 0.
    if (bits > 0)
        packed.push_back(uint8_t(buffer));
    Bytes b;
    put8(b, minimumCodeSize);
    // A sub-block's length is a single byte, so the packed data is cut into pieces of at most 255,
    // regardless of where a code begins or ends.
    for (size_t at = 0; at < packed.size(); at += 255) {
        const size_t n = std::min<size_t>(255, packed.size() - at);
        put8(b, uint32_t(n));
        b.insert(b.end(), packed.begin() + long(at), packed.begin() + long(at + n));
    }
    if (terminator)
        put8(b, 0);
    return b;
}

// Literal codes only (minimum code size 8), with a clear code before the table would grow
// past 9-bit codes.
Bytes literalLzw(const Bytes& indices) {
    std::vector<std::pair<int, int>> codes;
    int sinceClear = 0;
    // Code 256 clears the table and 257 ends the data, the two values that follow the 256 literals
    // of minimum code size 8.
    codes.push_back({256, 9});
    for (uint8_t index : indices) {
        // The first literal after a clear adds no table entry and each later one adds one,
        // starting at 258. After 254 literals the last entry is 510; one more would add 511, and
        // from then on the decoder would read 10-bit codes while this function still writes 9.
        if (sinceClear == 254) {
            codes.push_back({256, 9});
            sinceClear = 0;
        }
        codes.push_back({index, 9});
        sinceClear++;
    }
    codes.push_back({257, 9});
    return lzwBlocks(8, codes);
}

// Writes the 13-byte header and the global table, if one is given. The table must have at most 256
// colours, because its size goes into three bits of the flags.
Bytes gifHeader(int screenW, int screenH, const std::vector<uint32_t>& globalTable, int background = 0) {
    Bytes b;
    putText(b, "GIF89a");
    put16(b, screenW);
    put16(b, screenH);
    int flags = 0;
    if (!globalTable.empty()) {
        int bits = 0;
        // The size field n stands for 2 << n entries, so this finds the smallest table that fits:
        // 4 colours give n = 1, and 3 colours also give n = 1, with one entry to spare.
        while ((2u << bits) < globalTable.size())
            bits++;
        flags = 0x80 | bits;
    }
    put8(b, flags);
    put8(b, background);
    put8(b, 0);
    if (!globalTable.empty()) {
        const size_t entries = size_t(2) << (flags & 7);
        for (size_t i = 0; i < entries; i++) {
            // The flags promise a power of two, so a shorter list is filled up with black. Without
            // that the decoder would take the bytes after the table for colours.
            const uint32_t c = i < globalTable.size() ? globalTable[i] : 0;
            put8(b, (c >> 16) & 0xFF);
            put8(b, (c >> 8) & 0xFF);
            put8(b, c & 0xFF);
        }
    }
    return b;
}

// Flag 0x80 announces a local colour table and 0x40 interlaced rows. With 0x80 the caller must
// append the table straight after this, before the image data.
void putDescriptor(Bytes& b, int left, int top, int w, int h, int flags = 0) {
    put8(b, 0x2C);
    put16(b, left);
    put16(b, top);
    put16(b, w);
    put16(b, h);
    put8(b, flags);
}

// Builds a whole file whose single image covers the screen, so no background shows while the
// indices number w x h. It writes no local colour table, so flags must not contain 0x80.
Bytes simpleGif(int w, int h, const Bytes& indices, const std::vector<uint32_t>& table, int flags = 0) {
    Bytes file = gifHeader(w, h, table);
    putDescriptor(file, 0, 0, w, h, flags);
    Bytes data = literalLzw(indices);
    file.insert(file.end(), data.begin(), data.end());
    put8(file, 0x3B);
    return file;
}

}  // namespace

TEST(Gif, LiteralPixelsThroughTheGlobalTable) {
    const std::vector<uint32_t> table = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    Bytes indices;
    // Worked out, 600 indices need 3 clear codes and an end code: 604 codes of 9 bits, or 680
    // bytes, in sub-blocks of 255, 255 and 170. Codes thus lie across the block borders, and the
    // table is reset twice in mid-picture.
    for (int i = 0; i < 600; i++)  // more than one sub-block and several clear codes
        indices.push_back(uint8_t(i % 4));
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_GIF, simpleGif(30, 20, indices, table)));
    ASSERT_EQ(image.width, 30u);
    ASSERT_EQ(image.height, 20u);
    EXPECT_FALSE(image.hasAlpha);
    for (size_t i = 0; i < indices.size(); i++)
        ASSERT_EQ(image.pixels[i], 0xFF000000 | table[indices[i]]) << i;
}

TEST(Gif, WithoutColourTablesIndicesAreGreyLevels) {
    TestImage image;
    // With an empty list gifHeader sets no table flag and writes no entries. Index 0x40 must then
    // give 0x404040.
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_GIF, simpleGif(3, 1, {0, 0x40, 0xFF}, {})));
    EXPECT_EQ(image.words(), (std::vector<uint32_t>{0xFF000000, 0xFF404040, 0xFFFFFFFF}));
}

TEST(Gif, StringTableAndTheCodeNotYetDefined) {
    // Minimum code size 2: clear 4, end 5; codes start at 3 bits and grow to 4 at code 8. The
    // background (index 3, white) shows wherever a string came out short.
    const std::vector<uint32_t> table = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    const uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF;
    // The width written beside each code must follow the decoder's table. In the first row the
    // code 0 adds nothing, the first 6 adds entry 6 and the second 6 adds entry 7; the next free
    // code is then 8, so 7 and the end code are written with 4 bits. The pixels number 1 + 2 + 2 +
    // 3 = 8.
    const struct {
        const char* name;
        std::vector<std::pair<int, int>> codes;
        std::vector<uint32_t> pixels;
    } cases[] = {
        // 0, 6 (not yet defined: "0 0"), 6 ("0 0"), 7 ("0 0 0", added meanwhile), end.
        {"one colour", {{4, 3}, {0, 3}, {6, 3}, {6, 3}, {7, 4}, {5, 4}}, std::vector<uint32_t>(8, red)},
        // 1, 2 (adds 6 = "1 2"), 7 (not yet defined: "2 2"), 6 ("1 2"), end: strings come out
        // first character first, and the undefined code ends with the previous string's first.
        {"mixed colours", {{4, 3}, {1, 3}, {2, 3}, {7, 3}, {6, 4}, {5, 4}}, {green, blue, blue, blue, green, blue}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The picture is as wide as the expected output, one row high, so a string that is too
        // short leaves white pixels and cannot go unnoticed.
        Bytes file = gifHeader(int(c.pixels.size()), 1, table, 3);
        putDescriptor(file, 0, 0, int(c.pixels.size()), 1);
        Bytes data = lzwBlocks(2, c.codes);
        file.insert(file.end(), data.begin(), data.end());
        put8(file, 0x3B);
        TestImage image;
        ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_GIF, file));
        EXPECT_EQ(image.words(), c.pixels);
    }
}

TEST(Gif, CanvasGrowsAroundTheImageAndTakesTheBackground) {
    // Screen 8 x 8, image 10 x 10 at (2, 5): canvas 12 x 15, background index 1.
    Bytes file = gifHeader(8, 8, {0x000000, 0x123456}, 1);
    putDescriptor(file, 2, 5, 10, 10);
    // One index for each of the image's 10 x 10 pixels, all 0, so the image is black and stands
    // out from the background.
    Bytes data = literalLzw(Bytes(100, 0));
    file.insert(file.end(), data.begin(), data.end());
    put8(file, 0x3B);
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_GIF, file));
    EXPECT_EQ(image.width, 12u);
    EXPECT_EQ(image.height, 15u);
    EXPECT_EQ(image.at(0, 0), 0xFF123456u);
    // Column 1 is just left of the image. Together with the two checks after it, on the image's
    // top left and bottom right corners, this pins down its position on the grown canvas.
    EXPECT_EQ(image.at(1, 14), 0xFF123456u);
    EXPECT_EQ(image.at(2, 5), 0xFF000000u);
    EXPECT_EQ(image.at(11, 14), 0xFF000000u);
}

TEST(Gif, LocalColourTableOverwritesTheGlobalOneFromEntryZero) {
    // Global red, green, blue, white; local (two entries) black and grey. Index 2 keeps the
    // global blue; the background index 1 takes the local grey.
    Bytes file = gifHeader(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, 1);
    // The image covers only the upper of two rows, leaving the lower one to the background. The
    // low flag bits are 0, which means a local table of 2 entries.
    putDescriptor(file, 0, 0, 3, 1, 0x80);
    for (uint8_t v : {0, 0, 0, 0x80, 0x80, 0x80})
        put8(file, v);
    Bytes data = literalLzw({0, 1, 2});
    file.insert(file.end(), data.begin(), data.end());
    put8(file, 0x3B);
    // Only 10 bytes would follow the local table otherwise: the code size, a length, 6 bytes of
    // codes, the terminator and the trailer.
    file.resize(file.size() + 13);  // a colour table must leave 13 bytes after it
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_GIF, file));
    // The last three pixels are background. They must be the local grey, not the global green, so
    // the background index is looked up after the local table has been loaded.
    EXPECT_EQ(image.words(),
              (std::vector<uint32_t>{0xFF000000, 0xFF808080, 0xFF0000FF, 0xFF808080, 0xFF808080, 0xFF808080}));
}

TEST(Gif, InterlacedRowsAndIgnoredTransparency) {
    // 1 x 10 interlaced: stored rows in the order 0 8 4 2 6 1 3 5 7 9; the stored index is the row.
    const Bytes order = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    std::vector<uint32_t> table;
    // Each index has its own grey, so a row put in the wrong place shows at once. Row 3 uses the
    // index that the extension below names as transparent and must still be opaque 0xFF030303.
    for (uint32_t i = 0; i < 16; i++)
        table.push_back(i * 0x10101);
    Bytes file = gifHeader(1, 10, table);
    // Graphic control extension with transparent index 3.
    for (uint8_t v : {0x21, 0xF9, 4, 1, 0, 0, 3, 0})
        put8(file, v);
    // A comment extension in sub-blocks.
    for (uint8_t v : {0x21, 0xFE, 2, 0x68, 0x69, 0})
        put8(file, v);
    putDescriptor(file, 0, 0, 1, 10, 0x40);
    // The passes take rows 0 and 8, then 4, then 2 and 6, then the odd ones. Since each stored
    // index is its target row, a correct decode yields rising greys from top to bottom.
    Bytes data = literalLzw(order);
    file.insert(file.end(), data.begin(), data.end());
    put8(file, 0x3B);
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_GIF, file));
    for (uint32_t y = 0; y < 10; y++)
        EXPECT_EQ(image.at(0, y), 0xFF000000 | (y * 0x10101)) << y;
}

TEST(Gif, ImageDataEndingEarlyKeepsThePixelsDecodedSoFar) {
    // Background index 0 is red; every stored pixel is green.
    const std::vector<uint32_t> table = {0xFF0000, 0x00FF00};
    const uint32_t red = 0xFFFF0000, green = 0xFF00FF00;
    Bytes full = simpleGif(4, 4, Bytes(16, 1), table);
    // Sixteen literals with clear and end codes pack into 21 bytes. Cutting 8 from the file
    // removes the trailer, the terminator and 6 of those, leaving room for the clear code and 12
    // pixels; the last row is therefore lost.
    Bytes cut(full.begin(), full.end() - 8);

    // The data's terminator arrives after two pixels.
    Bytes early = gifHeader(4, 4, table);
    putDescriptor(early, 0, 0, 4, 4);
    // There is no end code here: the block terminator alone ends the data, after two of sixteen
    // pixels.
    Bytes part = lzwBlocks(8, {{256, 9}, {1, 9}, {1, 9}});
    early.insert(early.end(), part.begin(), part.end());
    put8(early, 0x3B);

    for (const Bytes* file : {&cut, &early}) {
        clearLogBuffer();
        TestImage image;
        // Missing image data is not a refusal: the decode succeeds with a full-size picture, and
        // the log line is the only sign.
        ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_GIF, *file)) << logText();
        EXPECT_TRUE(logHas("GIF: image data ended before the last pixel")) << logText();
        ASSERT_EQ(image.width, 4u);
        ASSERT_EQ(image.height, 4u);
        EXPECT_EQ(image.at(0, 0), green);
        EXPECT_EQ(image.at(1, 0), green);
        EXPECT_EQ(image.at(3, 3), red);
    }
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_GIF, early));
    // Exactly the 16 - 2 pixels that were not stored are background, so no stray colour got in
    // from the end of the data.
    EXPECT_EQ(std::count(image.pixels, image.pixels + 16, red), 14);
}

TEST(Gif, DamagedFiles) {
    Bytes trailerFirst = gifHeader(2, 2, {});
    put8(trailerFirst, 0x3B);

    Bytes tableCut = gifHeader(2, 2, std::vector<uint32_t>(256, 0));
    // The header declares 256 entries, 768 bytes; only 100 of them remain after the 13 bytes
    // before the table.
    tableCut.resize(13 + 100);

    // A few bytes placing a small image far out on a tiny screen: a canvas of 237 MB.
    Bytes farOut = gifHeader(16, 12, {0x000000, 0xFFFFFF});
    // The canvas reaches to 3840 + 3855 = 7695 by 3855 + 3855 = 7710 pixels, at four bytes each.
    // The refusal has to compare that with the size of the file, which stores four indices.
    putDescriptor(farOut, 3840, 3855, 3855, 3855);
    const Bytes farData = literalLzw(Bytes(4, 1));
    farOut.insert(farOut.end(), farData.begin(), farData.end());
    put8(farOut, 0x3B);

    // The two cases without a message are a wrong signature and a file one byte shorter than the
    // 13-byte header; both are turned down without a log line.
    const std::vector<DamagedFile> cases = {
        {"not a GIF", Bytes{'G', 'I', 'X', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"a canvas its bytes cannot fill", farOut, "GIF: a picture of 7695 x 7710 is more than its"},
        {"twelve bytes", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}, nullptr},
        {"trailer before any image", trailerFirst, "GIF: no image in the file"},
        {"global table cut", tableCut, "GIF: file is too short"},
    };
    expectRefused(K_IMAGE_FORMAT_GIF, cases);
}

TEST(Gif, InvalidCodeKeepsThePixelsDecodedSoFar) {
    Bytes file = gifHeader(4, 1, {0xFF0000, 0x00FF00}, 0);
    putDescriptor(file, 0, 0, 4, 1);
    // After the clear code and one literal the next code to be defined is 258. That one would
    // still be legal before its definition, but 400 lies beyond it and has no meaning.
    Bytes data = lzwBlocks(8, {{256, 9}, {1, 9}, {400, 9}, {257, 9}});
    file.insert(file.end(), data.begin(), data.end());
    put8(file, 0x3B);
    clearLogBuffer();
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_GIF, file));
    EXPECT_TRUE(logHas("GIF: invalid LZW code"));
    // The pixel before the bad code stays and the other three keep the background, entry 0. The
    // end code after the bad one adds nothing.
    EXPECT_EQ(image.words(), (std::vector<uint32_t>{0xFF00FF00, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000}));
}

// ---- BMP ------------------------------------------------------------------------------

namespace {

// File header + 40-byte info header; colour table and pixel data appended by the caller.
Bytes bmpHeader(int32_t width, int32_t height, int bitCount, uint32_t compression, uint32_t paletteEntries,
                uint32_t extraHeader = 0) {
    Bytes b;
    putText(b, "BM");
    put32(b, 0);
    put32(b, 0);
    // The pixel data's offset counts on the caller to append exactly extraHeader bytes, for
    // instance three colour masks, and paletteEntries four-byte entries before the pixels.
    put32(b, 14 + 40 + extraHeader + paletteEntries * 4);
    put32(b, 40);
    put32(b, uint32_t(width));
    // A negative height marks rows stored from the top down; the cast keeps its two's-complement
    // bits.
    put32(b, uint32_t(height));
    put16(b, 1);
    put16(b, bitCount);
    put32(b, compression);
    // Image size, two resolutions and two colour counts, all left at 0. They bring the info header
    // to its 40 bytes.
    for (int i = 0; i < 5; i++)
        put32(b, 0);
    return b;
}
// Writes blue, green, red and then the word's top byte, so a test can put a value into the fourth
// byte and see what the decoder makes of it.
void putPalette(Bytes& b, const std::vector<uint32_t>& colours) {
    for (uint32_t c : colours) {
        put8(b, c & 0xFF);
        put8(b, (c >> 8) & 0xFF);
        put8(b, (c >> 16) & 0xFF);
        put8(b, c >> 24);
    }
}

}  // namespace

TEST(Bmp, OneBitRowsGiveExactlyTheirWidth) {
    // 10 x 2, bottom-up; each row 2 bytes of bits + 2 padding bytes.
    Bytes file = bmpHeader(10, 2, 1, 0, 2);
    putPalette(file, {0x000000, 0xFFFFFF});
    for (uint8_t v : {0xFF, 0xFF, 0, 0})  // bottom row: all set (the 6 bits past the width too)
        put8(file, v);
    for (uint8_t v : {0xA0, 0x40, 0, 0})  // top row: 1 0 1 0 0 0 0 0 | 0 1
        put8(file, v);
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_BMP, file));
    ASSERT_EQ(image.width, 10u);
    const uint32_t W = 0xFFFFFFFF, K = 0xFF000000;
    // In the top row only bits 0, 2 and 9 are set. A decoder that gave out whole bytes would
    // produce 16 pixels a row and shift everything after the tenth.
    EXPECT_EQ(image.words(), (std::vector<uint32_t>{W, K, W, K, K, K, K, K, K, W, W, W, W, W, W, W, W, W, W, W}));
}

TEST(Bmp, CoreHeaderAndUncompressedPalettesAndWords) {
    // The old 12-byte header: 16-bit sizes, three-byte colour table entries at 26.
    Bytes core;
    putText(core, "BM");
    put32(core, 0);
    put32(core, 0);
    put32(core, 14 + 12 + 256 * 3);
    put32(core, 12);
    put16(core, 2);
    put16(core, 1);
    put16(core, 1);
    put16(core, 8);
    // Blue rises and red falls with the index, so a swapped channel or a wrong entry size shows:
    // index 1 gives red 254 and blue 1, index 200 gives red 55 and blue 200.
    for (uint32_t i = 0; i < 256; i++) {
        put8(core, i);  // blue
        put8(core, 0);
        put8(core, 255 - i);  // red
    }
    for (uint8_t v : {1, 200, 0, 0})
        put8(core, v);
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_BMP, core));
    EXPECT_EQ(image.words(), (std::vector<uint32_t>{argb(255, 254, 0, 1), argb(255, 55, 0, 200)}));

    // Four bits: the high nibble first; the palette's fourth bytes are not alpha.
    Bytes four = bmpHeader(3, 1, 4, 0, 16);
    std::vector<uint32_t> palette(16, 0);
    palette[1] = 0x00111111;
    palette[2] = 0x00222222;
    palette[3] = 0x00333333;
    putPalette(four, palette);
    // The nibbles are 2, 1, 3 and F. The picture is 3 wide, so F is only filler, like the two
    // bytes that bring the row to four.
    for (uint8_t v : {0x21, 0x3F, 0, 0})
        put8(four, v);
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_BMP, four));
    EXPECT_EQ(image.words(), (std::vector<uint32_t>{0xFF222222, 0xFF111111, 0xFF333333}));

    // Sixteen bits without bit fields: 5-5-5, the top bit ignored.
    Bytes sixteen = bmpHeader(2, 1, 16, 0, 0);
    put16(sixteen, 0x8000 | (31 << 10) | (1 << 5) | 2);
    // Two 16-bit pixels make exactly four bytes, so this row needs no padding. Each field is
    // shifted up by 3, as 3 << 3 = 24 for red and 31 << 3 = 248 for the others.
    put16(sixteen, (3 << 10) | (31 << 5) | 31);
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_BMP, sixteen));
    EXPECT_FALSE(image.hasAlpha);
    EXPECT_EQ(image.words(), (std::vector<uint32_t>{argb(255, 248, 8, 16), argb(255, 24, 248, 248)}));
}

TEST(Bmp, TopDownAndBottomUpDecodeIdentically) {
    const uint32_t P[4] = {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C};  // top row P0 P1
    auto row = [](Bytes& b, uint32_t x, uint32_t y) {
        for (uint32_t w : {x, y}) {
            put8(b, w & 0xFF);
            put8(b, (w >> 8) & 0xFF);
            put8(b, (w >> 16) & 0xFF);
        }
        // Rows are padded to a multiple of four bytes: 2 x 3 = 6 bytes of colour and 2 of filler.
        // Without them the second row would be read two bytes late.
        put16(b, 0);
    };
    Bytes up = bmpHeader(2, 2, 24, 0, 0);
    row(up, P[2], P[3]);
    row(up, P[0], P[1]);
    Bytes down = bmpHeader(2, -2, 24, 0, 0);
    row(down, P[0], P[1]);
    row(down, P[2], P[3]);
    TestImage a, b;
    ASSERT_TRUE(a.decodeBytes(K_IMAGE_FORMAT_BMP, up));
    ASSERT_TRUE(b.decodeBytes(K_IMAGE_FORMAT_BMP, down));
    EXPECT_EQ(a.words(), (std::vector<uint32_t>{P[0], P[1], P[2], P[3]}));
    EXPECT_EQ(b.words(), a.words());
    EXPECT_FALSE(a.hasAlpha);
}

TEST(Bmp, ThirtyTwoBitsAndBitFields) {
    Bytes plain = bmpHeader(1, 1, 32, 0, 0);
    // The order is blue, green, red, alpha. Uncompressed 32-bit data keeps its fourth byte as
    // alpha, unlike the palettes and masks tested here.
    for (uint8_t v : {1, 2, 3, 0x80})
        put8(plain, v);
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_BMP, plain));
    EXPECT_TRUE(image.hasAlpha);
    EXPECT_EQ(image.at(0, 0), 0x80030201u);

    // Compression 3 means that red, green and blue masks, 12 bytes in all, stand between the info
    // header and the pixels.
    Bytes rgb565 = bmpHeader(2, 1, 16, 3, 0, 12);
    put32(rgb565, 0xF800);
    put32(rgb565, 0x07E0);
    put32(rgb565, 0x001F);
    // Red 31 << 3 is 248, green 1 << 2 is 4 because green has six bits, and blue 3 << 3 is 24. The
    // next pixel has all green bits set, 63 << 2 = 252.
    put16(rgb565, 0xF800 | (1 << 5) | 3);
    put16(rgb565, 0x07E0);
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_BMP, rgb565));
    EXPECT_FALSE(image.hasAlpha);
    EXPECT_EQ(image.words(), (std::vector<uint32_t>{argb(255, 248, 4, 24), argb(255, 0, 252, 0)}));

    // The masks use the upper three bytes of each word. The low byte, 9, belongs to no mask: it
    // must neither reach a colour nor become alpha, which is 255.
    Bytes high = bmpHeader(1, 1, 32, 3, 0, 12);
    put32(high, 0xFF000000);
    put32(high, 0x00FF0000);
    put32(high, 0x0000FF00);
    for (uint8_t v : {9, 1, 2, 3})  // unused, blue, green, red
        put8(high, v);
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_BMP, high));
    EXPECT_EQ(image.at(0, 0), argb(255, 3, 2, 1));

    // Here red has the low byte and blue the third. The file is complete, with its one pixel
    // present, so only the masks can be the reason for the refusal.
    Bytes odd = bmpHeader(1, 1, 32, 3, 0, 12);
    put32(odd, 0x000000FF);
    put32(odd, 0x0000FF00);
    put32(odd, 0x00FF0000);
    put32(odd, 0);
    clearLogBuffer();
    EXPECT_FALSE(image.decodeBytes(K_IMAGE_FORMAT_BMP, odd));
    EXPECT_TRUE(logHas("BMP: unsupported bit fields")) << logText();
}

TEST(Bmp, RunLengthWithDeltaAndWrap) {
    // RLE8, 4 x 3 bottom-up. Stored row 0: run of 2 of index 1, delta (1, 1) -> x 3 of row 1,
    // literal 3 pixels (2 1 2) wrapping to row 2, end of picture.
    Bytes file = bmpHeader(4, 3, 8, 1, 3);
    putPalette(file, {0x7F112233, 0x00FF0000, 0x000000FF});
    // The bytes read: 2 1 is the run; 0 2 1 1 the delta, from x 2 of row 0 to x 3 of row 1; 0 3 2
    // 1 2 0 the literal with a filler byte, since literals take an even number of bytes; 0 1 the
    // end. The literal's first pixel fills row 1 and the other two start row 2.
    for (uint8_t v : {2, 1, 0, 2, 1, 1, 0, 3, 2, 1, 2, 0, 0, 1})
        put8(file, v);
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_BMP, file));
    // Pixels that a delta or the end code skips get this word unchanged, whereas pixels that are
    // written get alpha 255. The entry's 0x7F makes the two tell apart.
    const uint32_t S = 0x7F112233;  // the colour table's first word, its fourth byte as alpha
    const uint32_t R = 0xFFFF0000, B = 0xFF0000FF;
    EXPECT_EQ(image.words(), (std::vector<uint32_t>{
                                 R, B, S, S,  // top: stored row 2
                                 S, S, S, B,  // stored row 1
                                 R, R, S, S,  // bottom: stored row 0
                             }));

    // RLE4: a run alternates the two nibbles; a literal gives two per byte.
    Bytes four = bmpHeader(5, 1, 4, 2, 16);
    std::vector<uint32_t> palette(16, 0);
    palette[1] = 0x111111;
    palette[2] = 0x222222;
    palette[3] = 0x333333;
    putPalette(four, palette);
    // The run of three gives 1 2 1 and the literal 3 2 1, six pixels for a row of five. The last
    // falls outside the picture and is dropped, and the decode still succeeds.
    for (uint8_t v : {3, 0x12, 0, 3, 0x32, 0x10, 0, 1})
        put8(four, v);
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_BMP, four));
    EXPECT_EQ(image.words(), (std::vector<uint32_t>{0xFF111111, 0xFF222222, 0xFF111111, 0xFF333333, 0xFF222222}));
}

TEST(Bmp, DamagedFilesAreRefused) {
    Bytes cut = bmpHeader(4, 4, 24, 0, 0);
    cut.resize(cut.size() + 47);  // one byte short of 3 rows of 12 + the last row's 12
    Bytes offsetPastEnd = bmpHeader(1, 1, 24, 0, 0);
    // Changes the low byte of the data offset from 54 to 255, in a file of 58 bytes.
    offsetPastEnd[10] = 0xFF;
    put32(offsetPastEnd, 0);

    // The last five cases carry no pixel bytes. Their messages name the depth or the method, so
    // those checks must run before the one on the file's length.
    const std::vector<DamagedFile> cases = {
        {"not BMP", Bytes{'P', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"header size 20",
         [] {
             Bytes b = bmpHeader(1, 1, 24, 0, 0);
             // Byte 14 holds the info header's size; 20 is neither the 12 nor the 40 that the
             // tests above decode.
             b[14] = 20;
             return b;
         }(),
         nullptr},
        {"pixels cut", cut, "BMP: file is too short"},
        {"data offset past the end", offsetPastEnd, "BMP: file is too short"},
        {"info header cut", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1},
         "BMP: file is too short"},
        {"12 bits", bmpHeader(1, 1, 12, 0, 0), "BMP: unsupported bit depth of 12 for uncompressed data"},
        {"RLE8 at 4 bits", bmpHeader(1, 1, 4, 1, 0), "BMP: unsupported bit depth of 4 for RLE8 method"},
        {"RLE4 at 8 bits", bmpHeader(1, 1, 8, 2, 0), "BMP: unsupported bit depth of 8 for RLE4 method"},
        {"bit fields at 24", bmpHeader(1, 1, 24, 3, 0), "BMP: unsupported bit depth of 24 for bitfields method"},
        {"JPEG inside", bmpHeader(1, 1, 24, 4, 0), "BMP: unsupported compression method 4"},
    };
    expectRefused(K_IMAGE_FORMAT_BMP, cases);
}

TEST(Bmp, EncoderHeaderAndRows) {
    TestImage image(3, 2, {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C, 0xFF0D0E0F, 0xFF101112});
    Bytes file = encodeImage(image, K_IMAGE_FORMAT_BMP, KPixelLayout::ARGB);
    // Each row is 3 x 3 = 9 bytes padded to 12, so two rows and the 54 header bytes make 78.
    ASSERT_EQ(file.size(), 78u);
    auto u32 = [&](size_t at) {
        // Assembles a little-endian field from four bytes, the order in which the BMP header
        // stores its numbers.
        return uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
    };
    EXPECT_EQ(u32(2), 78u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 3u);
    // A positive height, which tells readers that the bottom row comes first, as the pixel check
    // below expects.
    EXPECT_EQ(u32(22), 2u);
    EXPECT_EQ(file[28], 24);
    EXPECT_EQ(u32(38), 2835u);
    // Bottom row first: pixel 0x0A0B0C as B G R, and zero padding to 12 bytes.
    EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 57), (Bytes{0x0C, 0x0B, 0x0A}));
    // The first row starts at 54 and its nine colour bytes end at 62, so 63 to 65 are the filler.
    EXPECT_EQ(Bytes(file.begin() + 63, file.begin() + 66), (Bytes{0, 0, 0}));
    TestImage back;
    ASSERT_TRUE(back.decodeBytes(K_IMAGE_FORMAT_BMP, file));
    EXPECT_EQ(back.words(), image.words());
}

// ---- DDS ------------------------------------------------------------------------------

namespace {
// Fills in the signature, size, format flags and code of a 128-byte header and leaves the rest 0.
// Flag value 4 says that the four-character code is valid. Width and height get two bytes each, so
// they must stay below 65536. The data bytes count up from 0, which lets a test recognise them by
// position.
Bytes ddsFile(uint32_t w, uint32_t h, const char* fourCC, size_t dataBytes, uint32_t pixelFlags = 4) {
    Bytes b(128, 0);
    std::memcpy(b.data(), "DDS ", 4);
    b[12] = uint8_t(h);
    b[13] = uint8_t(h >> 8);
    b[16] = uint8_t(w);
    b[17] = uint8_t(w >> 8);
    b[80] = uint8_t(pixelFlags);
    std::memcpy(b.data() + 84, fourCC, 4);
    for (size_t i = 0; i < dataBytes; i++)
        b.push_back(uint8_t(i));
    return b;
}
}  // namespace

TEST(Dds, BlocksAreKeptCompressed) {
    TestImage image;
    // 8 x 4 pixels are two blocks of 8 bytes; the 100 bytes behind them must not disturb the
    // decode.
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_DDS, ddsFile(8, 4, "DXT1", 16 + 100)));
    EXPECT_EQ(image.width, 8u);
    EXPECT_EQ(image.height, 4u);
    EXPECT_EQ(image.kind, K_IMAGE_KIND_DXT1);
    EXPECT_FALSE(image.trueColour);
    EXPECT_FALSE(image.hasAlpha);
    // pixels holds the blocks themselves here, not colour words, so it is read as bytes. The last
    // byte of the second block must be the one from the file.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(image.pixels)[15], 15);

    // DXT5 takes 16 bytes for a block of 4 x 4 pixels, twice as many as DXT1, and this kind is
    // reported as having alpha.
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_DDS, ddsFile(4, 4, "DXT5", 16)));
    EXPECT_EQ(image.kind, K_IMAGE_KIND_DXT5);
    EXPECT_TRUE(image.hasAlpha);
}

TEST(Dds, RefusedFiles) {
    // Only missing block data is logged. An unsupported code, a missing flag or a short header is
    // refused silently, and the comparison with logged checks both directions.
    const struct {
        const char* what;
        Bytes file;
        bool logged;
    } cases[] = {
        {"DXT3", ddsFile(4, 4, "DXT3", 16), false},
        {"not a four-character code", ddsFile(4, 4, "DXT1", 8, 0x40), false},
        {"header cut",
         [] {
             Bytes b = ddsFile(4, 4, "DXT1", 0);
             b.resize(127);
             return b;
         }(),
         false},
        {"blocks cut", ddsFile(8, 8, "DXT1", 31), true},
        // 6 x 6 needs 2 x 2 whole blocks, not 6 x 6 / 2 bytes.
        {"edge blocks cut", ddsFile(6, 6, "DXT1", 18), true},
    };
    for (const auto& c : cases) {
        clearLogBuffer();
        TestImage image;
        EXPECT_FALSE(image.decodeBytes(K_IMAGE_FORMAT_DDS, c.file)) << c.what;
        EXPECT_EQ(logHas("DDS: "), c.logged) << c.what;
    }
    TestImage image;
    // The counterpart of the last case: 2 x 2 blocks of 8 bytes make 32, so this file is just long
    // enough and must be accepted.
    EXPECT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_DDS, ddsFile(6, 6, "DXT1", 32)));
}

TEST(Dds, BlocksExpandToPixelsWhereNeeded) {
    // One DXT1 block: colour 0 pure red (5-6-5), colour 1 black, every index 0.
    Bytes file = ddsFile(4, 4, "DXT1", 0);
    // Two little-endian colours, 0xF800 and 0, followed by four bytes of two-bit indices, one byte
    // for each row of the block.
    for (uint8_t v : {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0})
        put8(file, v);
    TestImage image;
    ASSERT_TRUE(image.decodeBytes(K_IMAGE_FORMAT_DDS, file));
    // Works in place: the same image changes from DXT1 blocks to plain words, which is why words()
    // may be used only after it.
    ASSERT_TRUE(expandCompressedImage(&image));
    EXPECT_TRUE(image.trueColour);
    EXPECT_EQ(image.kind, K_IMAGE_KIND_PLAIN);
    // The five-bit red 31 widens to the full 255 here, not to 248 as in the 16-bit TGA and BMP
    // tests.
    EXPECT_EQ(image.words(), std::vector<uint32_t>(16, 0xFFFF0000));
}
