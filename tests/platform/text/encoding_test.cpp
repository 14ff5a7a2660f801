// Code-point readers and writers, counting, text-edit operations and character sets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/text/KTextEncoding.h"

namespace {

// Checks the text encoding functions by feeding them literal byte sequences and comparing the code
// points, bytes and positions that come back. Encodings are plain numbers: 0 takes one byte per
// character, 1 is UTF-8, 2 and 3 give the same UTF-16 results here, 4 is UTF-16 with its bytes
// swapped and 5 is UTF-32. Reader and writer share a caller-owned position that counts code units,
// while the edit functions take an index in characters. Collecting characters works on global
// state: it changes the default encoding and fills a table that separate getters read afterwards.
struct DecodeCase {
    int encoding;
    std::vector<uint8_t> bytes;  // terminator included
    int codePoint;
    // How far the position moves, in units of the encoding rather than bytes: a surrogate pair
    // fills four bytes but counts 2, while the UTF-8 euro sign counts 3.
    int units;
};

// The shift works on an int, so the cast has to drop the upper bits: 0xD83D gives 0xD8 | 0xD83D00,
// which is cut to 0x3DD8.
uint16_t swapped(uint16_t u) {
    return uint16_t((u >> 8) | (u << 8));
}

// The list is taken by value, so adding the terminator leaves the caller's units alone. A zero
// unit is the same in either byte order.
std::vector<uint8_t> units16(std::vector<uint16_t> units, bool swap) {
    std::vector<uint8_t> bytes;
    units.push_back(0);
    for (uint16_t u : units) {
        if (swap)
            u = swapped(u);
        uint8_t b[2];
        std::memcpy(b, &u, 2);
        bytes.push_back(b[0]);
        bytes.push_back(b[1]);
    }
    return bytes;
}

}  // namespace

TEST(TextEncoding, DecodesForwardAndBackwardInEveryEncoding) {
    uint32_t utf32[] = {0x1F600, 0};
    std::vector<uint8_t> utf32Bytes(reinterpret_cast<uint8_t*>(utf32), reinterpret_cast<uint8_t*>(utf32) + 8);
    std::vector<DecodeCase> cases = {
        {0, {0xE9, 0}, 0xE9, 1},
        {1, {0xE2, 0x82, 0xAC, 0}, 0x20AC, 3},
        {1, {0xC3, 0xB1, 0}, 0xF1, 2},
        {1, {0xF0, 0x9F, 0x98, 0x80, 0}, 0x1F600, 4},
        {2, units16({0xD83D, 0xDE00}, false), 0x1F600, 2},
        {3, units16({0xD83D, 0xDE00}, false), 0x1F600, 2},
        {4, units16({0xD83D, 0xDE00}, true), 0x1F600, 2},
        {4, units16({0x00E9}, true), 0xE9, 1},
        {5, utf32Bytes, 0x1F600, 1},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "encoding " << c.encoding << " code " << std::hex << c.codePoint);
        // One position runs through all four reads: forward over the character, forward again at
        // the terminator, back over the character, back again at the start. The reads at either
        // end return 0 and must leave the position where it is.
        int position = 0;
        EXPECT_EQ(textDecodeChar(c.encoding, c.bytes.data(), &position, true), c.codePoint);
        EXPECT_EQ(position, c.units);
        EXPECT_EQ(textDecodeChar(c.encoding, c.bytes.data(), &position, true), 0);
        EXPECT_EQ(position, c.units);
        EXPECT_EQ(textDecodeChar(c.encoding, c.bytes.data(), &position, false), c.codePoint);
        EXPECT_EQ(position, 0);
        EXPECT_EQ(textDecodeChar(c.encoding, c.bytes.data(), &position, false), 0);
        EXPECT_EQ(position, 0);
    }
}

TEST(TextEncoding, Utf8OddBytes) {
    // A stray continuation byte and 0xFF stand for themselves; a cut sequence is the end.
    const uint8_t stray[] = {0x80, 0xFF, 'a', 0};
    int position = 0;
    EXPECT_EQ(textDecodeChar(1, stray, &position, true), 0x80);
    EXPECT_EQ(textDecodeChar(1, stray, &position, true), 0xFF);
    EXPECT_EQ(textDecodeChar(1, stray, &position, true), 'a');
    const uint8_t cut[] = {'x', 0xE2, 0x82, 0};
    // Starts on the lead byte 0xE2, which announces three bytes but meets the terminator after
    // two. The result is 0, yet the position still moves from 1 to 3, the terminator's index.
    position = 1;
    EXPECT_EQ(textDecodeChar(1, cut, &position, true), 0);
    EXPECT_EQ(position, 3);
    // A lone trail unit reads as itself; an encoding above 5 reads nothing.
    std::vector<uint8_t> lone = units16({0xDE00, 'b'}, false);
    position = 0;
    EXPECT_EQ(textDecodeChar(2, lone.data(), &position, true), 0xDE00);
    // Index 2 is the terminator, so stepping back reads 'b' first and then the trail unit at index
    // 0, which has no unit before it to pair with.
    position = 2;
    EXPECT_EQ(textDecodeChar(2, lone.data(), &position, false), 'b');
    EXPECT_EQ(textDecodeChar(2, lone.data(), &position, false), 0xDE00);
    position = 0;
    EXPECT_EQ(textDecodeChar(6, "a", &position, true), 0);
}

TEST(TextEncoding, EncodesEveryEncoding) {
    struct EncodeCase {
        int encoding;
        int codePoint;
        std::vector<uint8_t> bytes;
    };
    // A code the encoding cannot hold is written as '?' in that encoding's unit size. For 0x1F600
    // in UTF-16, 0x10000 is subtracted, leaving 0xF600; its upper bits 0x3D give 0xD83D and its
    // lower ten bits 0x200 give 0xDE00.
    std::vector<EncodeCase> cases = {
        {0, 0xE9, {0xE9}},
        {0, 0x1F600, {'?'}},
        {1, 0x41, {0x41}},
        {1, 0x7FF, {0xDF, 0xBF}},
        {1, 0x20AC, {0xE2, 0x82, 0xAC}},
        {1, 0x1F600, {0xF0, 0x9F, 0x98, 0x80}},
        {1, 0x110000, {'?'}},
        {2, 0x1F600, {0x3D, 0xD8, 0x00, 0xDE}},
        {3, 0xE9, {0xE9, 0x00}},
        {2, 0x110000, {'?', 0}},
        {4, 0x1F600, {0xD8, 0x3D, 0xDE, 0x00}},
        {4, 0x110000, {0, '?'}},
        {5, 0x1F600, {0x00, 0xF6, 0x01, 0x00}},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "encoding " << c.encoding << " code " << std::hex << c.codePoint);
        // The zero fill also serves as the terminator when the bytes are read back.
        uint8_t buffer[16] = {};
        int position = 0;
        textEncodeChar(buffer, &position, c.codePoint, c.encoding);
        EXPECT_EQ(position * textUnitSize(c.encoding), int(c.bytes.size()));
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + c.bytes.size()), c.bytes);
        // What fits the encoding reads back the same.
        if (c.codePoint <= 0x10FFFF && (c.encoding != 0 || c.codePoint < 256)) {
            int read = 0;
            EXPECT_EQ(textDecodeChar(c.encoding, buffer, &read, true), c.codePoint);
        }
    }
}

TEST(TextEncoding, CountsCharactersAndUnits) {
    // The literal is split because "\xB1b" would be taken as one longer hex escape.
    EXPECT_EQ(textCharCount("a\xC3\xB1"
                            "b",
                            1),
              3);
    EXPECT_EQ(textUnitLength("a\xC3\xB1"
                             "b",
                             1),
              4);
    EXPECT_EQ(textCharCount("a\xC3\xB1"
                            "b",
                            0),
              4);
    std::vector<uint8_t> pair = units16({'a', 0xD83D, 0xDE00}, false);
    EXPECT_EQ(textCharCount(pair.data(), 2), 2);
    EXPECT_EQ(textUnitLength(pair.data(), 2), 3);
    std::vector<uint8_t> pairSwapped = units16({'a', 0xD83D, 0xDE00}, true);
    EXPECT_EQ(textCharCount(pairSwapped.data(), 4), 2);
    const char32_t wide[] = U"ab\U0001F600";
    EXPECT_EQ(textCharCount(wide, 5), 3);
}

TEST(TextEncoding, InsertsAndDeletesInEditBuffers) {
    char buffer[K_TEXT_EDIT_BUFFER_SIZE + 8] =
        "a\xC3\xB1"
        "b";
    EXPECT_TRUE(textInsertChar(1, buffer, 2, 0x20AC));
    EXPECT_STREQ(buffer,
                 "a\xC3\xB1\xE2\x82\xAC"
                 "b");
    // The text has four characters, so index 4 appends. Insertion accepts an index equal to the
    // character count.
    EXPECT_TRUE(textInsertChar(1, buffer, 4, 'z'));
    EXPECT_STREQ(buffer,
                 "a\xC3\xB1\xE2\x82\xAC"
                 "bz");
    EXPECT_FALSE(textInsertChar(1, buffer, 6, 'q'));  // past the end
    EXPECT_FALSE(textInsertChar(1, buffer, -1, 'q'));
    EXPECT_TRUE(textDeleteChar(1, 1, buffer));
    EXPECT_STREQ(buffer,
                 "a\xE2\x82\xAC"
                 "bz");
    // Index 4 is now the end of a four-character text. Insertion would accept it, but deletion has
    // nothing there to remove.
    EXPECT_FALSE(textDeleteChar(4, 1, buffer));
    EXPECT_FALSE(textDeleteChar(-1, 1, buffer));
    EXPECT_STREQ(buffer,
                 "a\xE2\x82\xAC"
                 "bz");

    // A 3-character text: deleting index 5 changes nothing.
    char small[8] = "abc";
    EXPECT_FALSE(textDeleteChar(5, 0, small));
    EXPECT_STREQ(small, "abc");

    // UTF-16: a pair goes in and out as one character.
    char16_t wide[K_TEXT_EDIT_BUFFER_SIZE / 2 + 4] = u"ab";
    EXPECT_TRUE(textInsertChar(2, wide, 1, 0x1F600));
    EXPECT_EQ(std::u16string(wide), std::u16string(u"a\U0001F600b"));
    EXPECT_TRUE(textDeleteChar(1, 2, wide));
    EXPECT_EQ(std::u16string(wide), std::u16string(u"ab"));
}

TEST(TextEncoding, InsertStopsAtTheEditBufferLimit) {
    // 252 bytes of text and the terminator: 253 bytes; one more byte fits, two do not.
    char buffer[K_TEXT_EDIT_BUFFER_SIZE + 8];
    std::memset(buffer, 'x', 252);
    buffer[252] = 0;
    EXPECT_FALSE(textInsertChar(1, buffer, 0, 0xE9));
    EXPECT_EQ(std::strlen(buffer), 252u);
    EXPECT_TRUE(textInsertChar(1, buffer, 252, 'y'));
    EXPECT_EQ(std::strlen(buffer), 253u);
    EXPECT_EQ(buffer[252], 'y');
    // Text and terminator now take 254 bytes, and even a one-byte character is refused.
    EXPECT_FALSE(textInsertChar(1, buffer, 0, 'z'));

    // UTF-16: 126 units and the terminator are 254 bytes; nothing more goes in.
    char16_t wide[K_TEXT_EDIT_BUFFER_SIZE / 2 + 4];
    for (int i = 0; i < 125; ++i)
        wide[i] = u'w';
    wide[125] = 0;
    // 125 units and the terminator take 252 bytes, so one more unit brings them to exactly 254.
    EXPECT_TRUE(textInsertChar(3, wide, 0, u'v'));
    EXPECT_FALSE(textInsertChar(3, wide, 0, u'v'));
    EXPECT_EQ(textUnitLength(wide, 3), 126);
}

TEST(TextEncoding, GathersCharacterSets) {
    // Starts from 0 so that the later check shows collecting itself switches the default to 1.
    setTextDefaultEncoding(0);
    // The null entry is skipped without failing the call, and e-acute appears in two texts but is
    // stored once.
    const char* texts[] = {"caf\xC3\xA9", nullptr, "\xE2\x82\xAC\xEF\xBB\xBF\xEF\xBF\xBD\t", "\xE4\xB8\xAD\xC3\xA9"};
    EXPECT_TRUE(collectTextCodePoints(4, texts));
    EXPECT_EQ(getTextDefaultEncoding(), 1);
    int count = 0;
    const int* codes = getCollectedCodePoints(&count);
    // 0xFFFD, 32..127, then e-acute, the euro sign and U+4E2D; the BOM and the tab are left out.
    ASSERT_EQ(count, 97 + 3);
    EXPECT_EQ(codes[0], 32);
    EXPECT_EQ(codes[95], 127);
    EXPECT_EQ(codes[96], 0xE9);
    EXPECT_EQ(codes[97], 0x20AC);
    EXPECT_EQ(codes[98], 0x4E2D);
    // The table is sorted by code, so 0xFFFD comes last.
    EXPECT_EQ(codes[99], 0xFFFD);
    // Blocks of 2048 codes: 0, 4 (the euro sign), 9 (U+4E2D), 31 (U+FFFD).
    EXPECT_EQ(getCollectedBlockCount(), 4);
}

TEST(TextEncoding, CharacterSetTableOverflowIsReported) {
    std::string many;
    for (int c = 0x4E00; c < 0x4E00 + 4100; ++c) {
        char buffer[8];
        int position = 0;
        textEncodeChar(buffer, &position, c, 1);
        // The buffer is not terminated here, so the position supplies the length, three bytes for
        // each of these codes.
        many.append(buffer, size_t(position));
    }
    const char* texts[] = {many.c_str()};
    EXPECT_FALSE(collectTextCodePoints(1, texts));
    int count = 0;
    const int* codes = getCollectedCodePoints(&count);
    // A failed collection still leaves a full table that can be read.
    EXPECT_EQ(count, K_TEXT_CHARSET_CAPACITY);
    // Strictly rising codes show that the table stays sorted and free of duplicates even when it
    // overflows.
    for (int i = 1; i < count; ++i)
        ASSERT_LT(codes[i - 1], codes[i]);
}
