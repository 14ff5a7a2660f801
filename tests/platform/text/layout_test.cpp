// Multiline layout with a fixed-advance face (every glyph 10 wide, 20 high): line breaks,
// alignment, justification, character rectangles, hit tests and the clipped cursor.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "tests/platform/text/text_test_helpers.h"

namespace {

struct Rect {
    float left = -1, top = -1, right = -1, bottom = -1;
};

}  // namespace

class LayoutTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        face = fixedFace();
    }

    int height(const char* text, float x1, float x2, int alignment = 0) {
        return face->getMultilineHeight(text, -1, x1, x2, 100, alignment, 0, -1);
    }

    // The rectangle of a character in a box from (0, 0) to (x2, 1000).
    Rect rect(const char* text, float x2, int alignment, int index, bool* found = nullptr) {
        Rect r;
        bool ok = face->getMultilineCharRect(text, -1, 0, 0, x2, 1000, alignment, 0, 0, 0, index, &r.left, &r.top,
                                             &r.right, &r.bottom, -1);
        if (found)
            *found = ok;
        return r;
    }

    std::unique_ptr<KTrueText> face;
};

TEST_F(LayoutTest, LineCountsAndHeights) {
    face->setLineSpacing(4);
    // Empty paragraphs are lines too: three lines, two gaps.
    EXPECT_EQ(height("a\n\nb", 0, 100), 20 * 3 + 4 * 2);
    EXPECT_EQ(height("", 0, 100), 20);
    EXPECT_EQ(height("a\n", 0, 100), 20 * 2 + 4);
    face->setLineSpacing(0);
    // Breaks at blanks.
    EXPECT_EQ(height("aaa bbb ccc", 0, 75), 40);
    // A word wider than the box is not broken: the rest of its paragraph stays on its line.
    EXPECT_EQ(height("abcdefghij klm", 0, 50), 20);
    EXPECT_FLOAT_EQ(face->getMultilineWidth("abcdefghij klm", -1, 0, 50, 0, 0, 0, -1), 140);
    // A box narrower than one character is widened to it.
    EXPECT_EQ(height("a b", 0, 5), 40);
    // The line height argument, and carriage returns and tabs left out.
    EXPECT_EQ(face->getMultilineHeight("a\r\nb\tc", -1, 0, 100, 7, 0, 0, 30), 60);
    float width = face->getMultilineWidth("a\r\nb\tc", -1, 0, 100, 7, 0, 0, 30);
    EXPECT_FLOAT_EQ(width, 20);
}

TEST_F(LayoutTest, BreaksAnywhereWithTheFlagOrTheAlignment) {
    EXPECT_EQ(height("abcdefghij", 0, 45), 20);
    setTextWrapAnywhere(1);
    EXPECT_EQ(height("abcdefghij", 0, 45), 60);
    setTextWrapAnywhere(0);
    EXPECT_EQ(height("abcdefghij", 0, 45, 4), 60);
    EXPECT_EQ(height("abcdefghij", 0, 45, 6), 60);
    // Alignment 5 keeps the blanks at line ends: "ab c" fits, " d" goes on.
    bool found = false;
    Rect r = rect("ab  cd", 35, 5, 3, &found);
    EXPECT_TRUE(found);
    EXPECT_FLOAT_EQ(r.top, 20);
    EXPECT_FLOAT_EQ(r.left, 0);
    r = rect("ab  cd", 35, 0, 4, &found);
    EXPECT_FLOAT_EQ(r.top, 20);
    EXPECT_FLOAT_EQ(r.left, 0);
}

TEST_F(LayoutTest, AlignmentPlacesLines) {
    struct Case {
        int alignment;
        float left;
    };
    // "ab" followed by blanks in a box 0..100: the blanks do not count.
    for (Case c : std::vector<Case>{{0, 0}, {1, 80}, {2, 40}, {3, 0}, {6, 40}}) {
        SCOPED_TRACE(c.alignment);
        Rect r = rect("ab   ", 100, c.alignment, 0);
        EXPECT_FLOAT_EQ(r.left, c.left);
        EXPECT_FLOAT_EQ(r.right, c.left + 10);
        EXPECT_FLOAT_EQ(r.top, 0);
        EXPECT_FLOAT_EQ(r.bottom, 20);
    }
    // Every line on its own: the second line of a right-aligned block.
    Rect r = rect("aaa bbbbb", 75, 1, 4);
    EXPECT_FLOAT_EQ(r.left, 25);
    EXPECT_FLOAT_EQ(r.top, 20);
    EXPECT_FLOAT_EQ(face->getMultilineWidth("aaa bbbbb", -1, 0, 75, 0, 1, 0, -1), 50);
}

TEST_F(LayoutTest, JustificationLeavesTheLastLine) {
    // "aa bb" is spread over 75 (one blank takes the 25 free pixels); "cc dd" is the
    // paragraph's last line and keeps its widths.
    Rect b = rect("aa bb cc dd", 75, 3, 3);
    EXPECT_FLOAT_EQ(b.left, 55);
    Rect d = rect("aa bb cc dd", 75, 3, 9);
    EXPECT_FLOAT_EQ(d.left, 30);
    EXPECT_FLOAT_EQ(d.top, 20);
    // Lines that are not spread keep the extra the face had before the call, which is
    // cleared at its end.
    face->setSpaceExtra(3);
    d = rect("aa bb cc dd", 75, 3, 9);
    EXPECT_FLOAT_EQ(d.left, 33);
    EXPECT_EQ(face->getSpaceExtra(), 0);
    // Without justification the blank keeps its width.
    Rect plain = rect("aa bb cc dd", 75, 0, 3);
    EXPECT_FLOAT_EQ(plain.left, 30);
    EXPECT_EQ(face->getSpaceExtra(), 0);
}

TEST_F(LayoutTest, CharacterIndicesAreAbsolute) {
    // Paragraph two starts after "xy" and its line feed: index 3 is its first character.
    bool found = false;
    Rect r = rect("xy\naaa bbb", 65, 0, 7, &found);
    EXPECT_TRUE(found);
    EXPECT_FLOAT_EQ(r.left, 0);
    EXPECT_FLOAT_EQ(r.top, 40);
    // One past the last character of the paragraph's last line is still on it.
    r = rect("xy\naaa bbb", 65, 0, 10, &found);
    EXPECT_TRUE(found);
    EXPECT_FLOAT_EQ(r.left, 30);
    EXPECT_FLOAT_EQ(r.right, 40);
    rect("xy\naaa bbb", 65, 0, 11, &found);
    EXPECT_FALSE(found);
    // A byte-order mark and a tab never reach the line: index 1 is the b, index 2 the c.
    r = rect(
        "\xEF\xBB\xBF"
        "ab\tc",
        100, 0, 1);
    EXPECT_FLOAT_EQ(r.left, 10);
    r = rect(
        "\xEF\xBB\xBF"
        "ab\tc",
        100, 0, 2);
    EXPECT_FLOAT_EQ(r.left, 20);
    // The top is relative to the box.
    face->getMultilineCharRect("ab", -1, 5, 300, 100, 400, 0, 2, 3, 0, 1, &r.left, &r.top, &r.right, &r.bottom, -1);
    EXPECT_FLOAT_EQ(r.left, 17);
    EXPECT_FLOAT_EQ(r.top, 3);
    EXPECT_FLOAT_EQ(r.bottom, 23);
}

TEST_F(LayoutTest, HitTests) {
    face->setLineSpacing(2);
    struct Case {
        float x, y;
        int expected;
    };
    // "aaa bbb ccc" in 0..75 from y1 = 100: lines "aaa bbb" (band 0..22) and "ccc" (22..44).
    std::vector<Case> cases = {
        {15, 5, 1}, {5, 21, 0}, {5, 25, 8}, {200, 5, 7}, {-50, 30, 8}, {5, 44, -1}, {5, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(face->getMultilineClickedChar("aaa bbb ccc", -1, 0, 100, 75, 300, 0, 0, 0, 0, c.x, c.y, -1),
                  c.expected);
    }
    EXPECT_EQ(face->getSpaceExtra(), 0);
}

TEST_F(LayoutTest, ClippedDrawingFindsTheCursorLine) {
    std::vector<CursorCall> calls;
    // The cursor at the end of the text: on the last line, one space wide.
    face->drawMultilineTextEx("aaa bbb ccc", -1, 0, 100, 75, 300, 0, 0, 0, 0, 11, recordCursor, &calls, -1);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_FLOAT_EQ(calls[2].x1, 30);
    EXPECT_FLOAT_EQ(calls[2].x2, 40);
    EXPECT_FLOAT_EQ(calls[2].y1, 120);
    EXPECT_FLOAT_EQ(calls[2].y2, 140);
    // Index 7 is the blank dropped at the end of line one: no line holds it.
    calls.clear();
    face->drawMultilineTextEx("aaa bbb ccc", -1, 0, 100, 75, 300, 0, 0, 0, 0, 7, recordCursor, &calls, -1);
    EXPECT_TRUE(calls.empty());
    // A line below the box is skipped, cursor and all.
    face->drawMultilineTextEx("aaa bbb ccc", -1, 0, 100, 75, 115, 0, 0, 0, 0, 9, recordCursor, &calls, -1);
    EXPECT_TRUE(calls.empty());
    face->drawMultilineTextEx("aaa bbb ccc", -1, 0, 100, 75, 300, 0, 0, 0, 0, 9, recordCursor, &calls, -1);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_FLOAT_EQ(calls[2].x1, 10);
}

TEST_F(LayoutTest, EmptyFaceLaysOutNothing) {
    KTrueText empty;
    std::vector<CursorCall> calls;
    EXPECT_EQ(empty.getMultilineHeight("abc", -1, 0, 100, 0, 0, 0, -1), 0);
    empty.drawMultilineTextEx("abc", -1, 0, 0, 100, 100, 0, 0, 0, 0, 0, recordCursor, &calls, -1);
    EXPECT_TRUE(calls.empty());
    empty.drawMultilineText("abc", -1, 0, 100, 0, 0, 0, -1, nullptr);
}

TEST_F(LayoutTest, LongParagraphsAndTailsStayInTheirBuffers) {
    // A paragraph beyond the buffer keeps its first 4094 characters; a tail longer than the
    // rest of its line is cut at the buffer's end.
    std::string longText(5000, 'a');
    std::string tail(600, 't');
    face->drawMultilineText(longText.c_str(), 4000, 0, 1e9f, 0, 0, 0, -1, tail.c_str());
    EXPECT_FLOAT_EQ(face->getMultilineWidth(longText.c_str(), -1, 0, 1e9f, 0, 0, 0, -1), 40940);
    std::string words;
    for (int i = 0; i < 3000; ++i)
        words += "ab ";
    face->drawMultilineText(words.c_str(), 5, 0, 100, 0, 3, 0, -1, tail.c_str());
    EXPECT_EQ(face->getSpaceExtra(), 0);
}

TEST_F(LayoutTest, HostileMetricsKeepLineTopsAndHeightsInRange) {
    // A description giving a line height of a billion pixels: the fourth line's top lies past
    // the range of int.
    auto tall = fixedFace(10, 1000000000);
    const char* text = "a\na\na\na";
    EXPECT_EQ(tall->getMultilineHeight(text, -1, 0, 100, 0, 0, 0, -1), INT_MAX);
    EXPECT_EQ(tall->getMultilineHeight(text, -1, 0, 100, 0, 0, 0, std::nanf("")), 0);

    // Moved up by as much, the fourth line is the one in the box, and the cursor on it is drawn.
    std::vector<CursorCall> calls;
    tall->drawMultilineTextEx(text, -1, 0, 0, 100, 100, 0, 0, -3e9f, 0, 6, recordCursor, &calls, -1);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_FLOAT_EQ(calls[2].y1, 0);
    EXPECT_FLOAT_EQ(calls[2].y2, 100);

    // Character rectangles and hit tests measure the same tops without overflowing.
    Rect r;
    EXPECT_TRUE(
        tall->getMultilineCharRect(text, -1, 0, 5, 100, 100, 0, 0, 0, 0, 6, &r.left, &r.top, &r.right, &r.bottom, -1));
    EXPECT_FLOAT_EQ(r.top, 3e9f - 5);
    EXPECT_EQ(tall->getMultilineClickedChar(text, -1, 0, 5, 100, 100, 0, 0, -3e9f, 0, 5, 10, -1), 6);
}
