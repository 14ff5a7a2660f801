// Text faces: description parsing, page names, glyph lookup, measuring, character positions,
// hit tests and the clipped drawing's cursor cell.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/text/text_test_helpers.h"

TEST_F(TextTest, ParsesDescriptionLines) {
    // CR LF line ends, an eleventh number on the second line, a rectangle value that wraps
    // at 16 bits, and the last line's height standing for the face.
    bool loaded = false;
    auto face = loadFace(
        "%ktext 2 0 3 extra words\r\n\r\n"
        "65 1 2 9 17 11 20 0 1 -3\r\n"
        "66 10 2 18 17 12 21 0 0 4 99\r\n"
        "67 65537 2 70000 17 -5 22 0 0 0\n",
        &loaded);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(face->getGlyphCount(), 3);
    EXPECT_EQ(face->getHeight(), 22);
    const KTextGlyph* a = face->getGlyph(0);
    EXPECT_EQ(a->code, 65);
    EXPECT_EQ(a->x1, 1);
    EXPECT_EQ(a->y2, 17);
    EXPECT_EQ(a->advance, 11);
    EXPECT_EQ(a->xOffset, 1);
    EXPECT_EQ(a->yOffset, -3);
    const KTextGlyph* b = face->getGlyph(1);
    EXPECT_EQ(b->code, 66);
    EXPECT_EQ(b->yOffset, 4);
    const KTextGlyph* c = face->getGlyph(2);
    EXPECT_EQ(c->x1, 1);
    EXPECT_EQ(c->x2, 70000 - 65536);
    EXPECT_EQ(c->advance, -5);
}

TEST_F(TextTest, NumbersPastEveryIntegerAreReadWithoutOverflowAndTheLineGoesOn) {
    // Twenty-five digits, either sign: the number saturates, the numbers after it are read.
    bool loaded = false;
    auto face = loadFace(
        "%ktext 2 0 2\n"
        "65 9999999999999999999999995 2 9 17 11 20 0 1 -3\n"
        "66 -9999999999999999999999995 4 18 17 12 21 0 0 4\n",
        &loaded);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(face->getGlyphCount(), 2);
    for (int i = 0; i < 2; i++) {
        const KTextGlyph* glyph = face->getGlyph(i);
        EXPECT_EQ(glyph->code, 65 + i);
        EXPECT_EQ(glyph->y1, 2 + 2 * i);
        EXPECT_EQ(glyph->advance, 11 + i);
    }
}

TEST_F(TextTest, RefusesBadDescriptions) {
    struct Case {
        const char* name;
        std::string text;
    };
    std::vector<Case> cases = {
        {"version 3", "%ktext 3 0 1\n65 0 0 1 1 5 10 0 0 0\n"},
        {"shorter than 8 bytes", "%ktext "},
        {"wrong magic", "%kfont 2 0 1\n65 0 0 1 1 5 10 0 0 0\n"},
        {"header cut", "%ktext 2 0"},
        {"negative glyph count", "%ktext 2 0 -4\n"},
        {"glyph count beyond the data", "%ktext 2 0 2000000000\n65 0 0 1 1 5 10 0 0 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool loaded = true;
        auto face = loadFace(c.text, &loaded);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(face->lookupGlyph('A'), -1);
        EXPECT_EQ(face->getStringWidth("AA", 0, 1, -1), 0);
    }
    auto face = std::make_unique<KTrueText>();
    EXPECT_FALSE(face->loadFont(folder.at("absent.ktext").c_str(), "absent.png"));
}

TEST_F(TextTest, MissingGlyphLinesEndTheList) {
    // Fewer lines than announced: the records left empty end the list.
    bool loaded = false;
    auto face = loadFace("%ktext 2 0 5\n65 0 0 1 1 5 10 0 0 0\n66 0 0 1 1 6 10 0 0 0\n", &loaded);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(face->getGlyphCount(), 2);
    EXPECT_TRUE(face->hasGlyph('B'));
    EXPECT_FALSE(face->hasGlyph(0));
    // The empty records give no height: the last line that has one stands.
    EXPECT_EQ(face->getHeight(), 10);
}

TEST_F(TextTest, PagesThatCannotLoadFailTheFont) {
    bool loaded = true;
    auto face = loadFace(describeGlyphs({{65, 5}}, 10, 1), &loaded);
    EXPECT_FALSE(loaded);
    // The glyphs read before the pages stay usable for measuring.
    EXPECT_EQ(face->getStringWidth("AA", 0, 1, -1), 10);
    EXPECT_EQ(face->getPage(0), nullptr);
}

TEST(TextPageNames, IncrementTheNumberBeforeTheExtension) {
    struct Case {
        const char* from;
        std::vector<const char*> next;
    };
    std::vector<Case> cases = {
        {"font.png", {"font2.png", "font3.png"}},
        {"page1.png", {"page2.png", "page3.png"}},
        {"page09.png", {"page10.png", "page11.png"}},
        {"fonts/sans", {"fonts/sans2", "fonts/sans3"}},
        {"fonts/sans7", {"fonts/sans8"}},
    };
    for (const Case& c : cases) {
        char name[260];
        std::strcpy(name, c.from);
        for (const char* expected : c.next) {
            KTrueText::nextPageName(name, name);
            EXPECT_STREQ(name, expected);
        }
    }
    // An increment that would pass 259 characters leaves the name as it is.
    std::string longName(254, 'n');
    longName += "9.png";
    char name[260];
    std::strcpy(name, longName.c_str());
    KTrueText::nextPageName(name, name);
    EXPECT_EQ(std::string(name), longName);
    longName = std::string(254, 'n') + "8.png";
    std::strcpy(name, longName.c_str());
    KTrueText::nextPageName(name, name);
    EXPECT_EQ(std::string(name), std::string(254, 'n') + "9.png");
}

TEST_F(TextTest, LookupFallsBackToTheFirstGlyphAndSkipsTheByteOrderMark) {
    auto face = loadFace(describeGlyphs({{'?', 7}, {'A', 10}, {0x20AC, 12}}, 20));
    EXPECT_EQ(face->lookupGlyph('A'), 1);
    EXPECT_EQ(face->lookupGlyph(0x20AC), 2);
    EXPECT_EQ(face->lookupGlyph('Z'), 0);      // fallback: the first glyph
    EXPECT_EQ(face->lookupGlyph(0x1F600), 0);  // a block the font lacks
    EXPECT_EQ(face->lookupGlyph(0xFEFF), -1);
    EXPECT_TRUE(face->hasGlyph('A'));
    EXPECT_FALSE(face->hasGlyph('Z'));
    EXPECT_TRUE(face->isCharSupported('Z'));
    EXPECT_FALSE(face->isCharSupported(0xFEFF));
    // Measuring: the missing Z counts as the fallback's advance; the BOM counts nothing.
    EXPECT_EQ(face->getStringWidth("AZ\xEF\xBB\xBF\xE2\x82\xAC", 1, 1, 1), 11 + 8 + 13);
    EXPECT_EQ(face->getStringWidth("AA", 0, 0.5f, -1), 10);
    EXPECT_EQ(face->getStringWidthN("AAAA", 3, 0, 1), 30);
    EXPECT_EQ(face->getCharWidth('A', 2), 12);
    EXPECT_EQ(face->getCharWidth(0, 2), 0);
    EXPECT_EQ(face->getKerning('A'), 0);
    EXPECT_EQ(face->getDefaultEncoding(), 1);
}

TEST_F(TextTest, GlyphsOutOfOrderAreAllFound) {
    // Blocks 0, 4, 0 again: both glyphs of block 0 must be reachable.
    auto face = loadFace(describeGlyphs({{'A', 10}, {0x20AC, 12}, {'B', 14}, {0x2000, 3}}, 20));
    EXPECT_EQ(face->lookupGlyph('A'), 0);
    EXPECT_EQ(face->lookupGlyph(0x20AC), 1);
    EXPECT_EQ(face->lookupGlyph('B'), 2);
    EXPECT_EQ(face->lookupGlyph(0x2000), 3);
    EXPECT_EQ(face->getStringWidth("BA", 0, 1, -1), 24);
}

TEST_F(TextTest, MeasuresInEveryEncoding) {
    auto face = fixedFace();
    const char16_t utf16[] = u"a\u20AC\U0001F600";
    char16_t swapped[5];
    for (int i = 0; i < 5; ++i)
        swapped[i] = char16_t((utf16[i] >> 8) | (utf16[i] << 8));
    const char32_t utf32[] = U"a\u20AC\U0001F600";
    EXPECT_EQ(face->getStringWidth("a\xE9", 0, 1, 0), 20);
    EXPECT_EQ(face->getStringWidth("a\xE2\x82\xAC", 0, 1, 1), 20);
    EXPECT_EQ(face->getStringWidth(utf16, 0, 1, 2), 30);
    EXPECT_EQ(face->getStringWidth(utf16, 0, 1, 3), 30);
    EXPECT_EQ(face->getStringWidth(swapped, 0, 1, 4), 30);
    EXPECT_EQ(face->getStringWidth(utf32, 0, 1, 5), 30);
    setTextDefaultEncoding(0);
    EXPECT_EQ(face->getStringWidth("a\xE2\x82\xAC", 0, 1, -1), 40);
}

TEST_F(TextTest, CharacterPositions) {
    auto face = loadFace(describeGlyphs({{' ', 6}, {'a', 10}, {'b', 12}}, 20));
    int left = -1, right = -1;
    EXPECT_TRUE(face->getCharX("ab", 100, 300, 5, 1, 1, &left, &right, -1));
    EXPECT_EQ(left, 116);
    EXPECT_EQ(right, 128);
    // At the text's length: after the last character, one space wide.
    EXPECT_TRUE(face->getCharX("ab", 100, 300, 5, 1, 2, &left, &right, -1));
    EXPECT_EQ(left, 129);
    EXPECT_EQ(right, 135);
    // Beyond the text: the box's left edge and false.
    EXPECT_FALSE(face->getCharX("ab", 100, 300, 5, 1, 3, &left, &right, -1));
    EXPECT_EQ(left, 100);
    EXPECT_EQ(right, 100);
    // The int form rounds the left halves up and truncates the right.
    float fl = 0, fr = 0;
    EXPECT_TRUE(face->getCharXF("ab", 100.25f, 300, 0.25f, 0, 1, &fl, &fr, -1));
    EXPECT_FLOAT_EQ(fl, 110.5f);
    EXPECT_FLOAT_EQ(fr, 122.5f);
    EXPECT_TRUE(face->getCharX("a b", 0, 300, 0, 0, 2, &left, &right, -1));
    face->setSpaceExtra(2.5f);
    EXPECT_TRUE(face->getCharXF("a b", 0, 300, 0, 0, 2, &fl, &fr, -1));
    EXPECT_FLOAT_EQ(fl, 18.5f);
    EXPECT_TRUE(face->getCharX("a b", 0, 300, 0, 0, 2, &left, &right, -1));
    EXPECT_EQ(left, 19);
    EXPECT_EQ(right, 30);

    // Without a space glyph there is no cell after the text.
    auto noSpace = loadFace(describeGlyphs({{'a', 10}}, 20), nullptr, "nospace.ktext");
    EXPECT_TRUE(noSpace->getCharX("a", 0, 100, 0, 0, 1, &left, &right, -1));  // 'a' is the fallback
}

TEST_F(TextTest, ClickedCharacters) {
    auto face = loadFace(describeGlyphs({{' ', 6}, {'a', 10}, {'b', 12}}, 20));
    struct Case {
        int pointX;
        bool clamp;
        int expected;
    };
    // "ab" from 100 + offset 5, spacing 1: a spans [105, 116), b [116, 129), the space after
    // the text [129, 135).
    std::vector<Case> cases = {
        {104, true, 0},  {104, false, -1}, {105, false, 0}, {115, false, 0},  {116, false, 1},
        {128, false, 1}, {130, false, 2},  {134, false, 2}, {135, false, -1}, {500, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.pointX << " clamp " << c.clamp);
        EXPECT_EQ(face->getClickedChar("ab", 100, 300, 5, 1, c.pointX, c.clamp, -1), c.expected);
    }
    // Negative spacing narrows nothing: spans keep the advance.
    EXPECT_EQ(face->getClickedCharF("ab", 0, 100, 0, -2, 9.5f, false, -1), 0);
    EXPECT_EQ(face->getClickedCharF("ab", 0, 100, 0, -2, 8.5f + 10, false, -1), 1);
}

TEST_F(TextTest, TheCellAfterTheTextIsOneSpaceWideWhateverTheFirstGlyph) {
    // The first glyph (the one missing codes fall back to) is a, 10 wide; the space is 6 wide
    // and 4 columns of ink. After "ab" (pen at 22) the cell is the space's, never a's.
    auto face = loadFace(describeGlyphs({{'a', 10}, {' ', 6, 0, 0, 0, 0, 0, 3, 15}, {'b', 12}}, 20));
    std::vector<CursorCall> calls;
    face->drawStringClippedF("ab", 0, 0, 300, 90, 0, 0, 0, 2, recordCursor, &calls, -1);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_FLOAT_EQ(calls[2].x1, 22);
    EXPECT_FLOAT_EQ(calls[2].x2, 28);
    // The same cell at the end of a text-entry block.
    calls.clear();
    face->drawMultilineTextEx("ab", -1, 0, 0, 300, 90, 0, 0, 0, 0, 2, recordCursor, &calls, -1);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_FLOAT_EQ(calls[2].x2, 28);

    int left = -1, right = -1;
    EXPECT_TRUE(face->getCharX("ab", 0, 300, 0, 0, 2, &left, &right, -1));
    EXPECT_EQ(left, 22);
    EXPECT_EQ(right, 28);
    EXPECT_EQ(face->getClickedChar("ab", 0, 300, 0, 0, 27, false, -1), 2);
    EXPECT_EQ(face->getClickedChar("ab", 0, 300, 0, 0, 29, false, -1), -1);
}

TEST_F(TextTest, ClippedDrawingCursorCells) {
    // The space is narrower than its advance; b is wider.
    auto face =
        loadFace(describeGlyphs({{' ', 6, 0, 0, 0, 0, 0, 3, 15}, {'a', 10}, {'b', 12, 0, 0, 0, 0, 0, 13, 15}}, 20));
    std::vector<CursorCall> calls;
    // The cursor at the text's length: a cell one space wide after the text.
    face->drawStringClippedF("ab", 100, 50, 300, 90, 5, 3, 1, 2, recordCursor, &calls, -1);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].phase, 0);
    EXPECT_EQ(calls[1].phase, 1);
    EXPECT_EQ(calls[2].phase, 2);
    EXPECT_FLOAT_EQ(calls[2].x1, 129);
    EXPECT_FLOAT_EQ(calls[2].y1, 53);
    EXPECT_FLOAT_EQ(calls[2].x2, 135);
    EXPECT_FLOAT_EQ(calls[2].y2, 73);

    // On a glyph wider than its advance, cut at the right edge and at the bottom; the
    // vertical edges given in reverse order.
    calls.clear();
    face->drawStringClippedF("ab", 100, 60, 120, 50, 5, 0, 1, 1, recordCursor, &calls, -1);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_FLOAT_EQ(calls[2].x1, 116);
    EXPECT_FLOAT_EQ(calls[2].x2, 120);
    EXPECT_FLOAT_EQ(calls[2].y1, 60);
    EXPECT_FLOAT_EQ(calls[2].y2, 60);

    // A glyph cut on the left: the cell starts at the clip edge.
    calls.clear();
    face->drawStringClippedF("ab", 100, 50, 300, 90, -4, 0, 0, 0, recordCursor, &calls, -1);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_FLOAT_EQ(calls[2].x1, 100);
    EXPECT_FLOAT_EQ(calls[2].x2, 96 + 10);

    // A cursor past the right edge, or on no character, gives no call.
    calls.clear();
    face->drawStringClippedF("ab", 100, 50, 110, 90, 0, 0, 0, 2, recordCursor, &calls, -1);
    face->drawStringClippedF("ab", 100, 50, 300, 90, 0, 0, 0, 7, recordCursor, &calls, -1);
    EXPECT_TRUE(calls.empty());
    // The int form gives the same cells.
    face->drawStringClipped("ab", 100, 50, 300, 90, 5, 3, 1, 2, recordCursor, &calls, -1);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_FLOAT_EQ(calls[2].x1, 129);
}
