#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "source/core/base/VyBraceTokenizer.h"
#include "source/core/base/VyTextLineReader.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/base/VyTokenReader.h"
#include "platform/system/KSystem.h"
#include "tests/support/LogText.h"

TEST(TextNumbers, ReadersStopAtTheFirstNonDigit) {
    struct Case {
        const char* text;
        int integer;
        float number;
    };
    const Case cases[] = {
        {"12", 12, 12.0f},
        {"-2.5", -2, -2.5f},
        {"1.5", 1, 1.5f},
        {"12a", 12, 12.0f},
        {"7\xC3\xA9"
         "9",
         7, 7.0f},  // a byte above 0x7F ends the number
        {"", 0, 0.0f},
        {"-", 0, 0.0f},
        {"0.125 8", 0, 0.125f},
        {"255\r", 255, 255.0f},
        {"-.5", 0, -0.5f},
        {"2147483647", 2147483647, 2147483647.0f},
        {"-2147483648", -2147483647 - 1, -2147483648.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(textToInt(c.text), c.integer);
        EXPECT_FLOAT_EQ(textToFloat(c.text), c.number);
    }
    EXPECT_EQ(textToInt(nullptr), 0);
    textToInt("99999999999999999999");  // wraps, never traps (checked by the sanitizers)
}

TEST(TextNumbers, RoundingGoesAwayFromZero) {
    EXPECT_EQ(roundToInt(0.0f), 0);
    EXPECT_EQ(roundToInt(0.5f), 1);
    EXPECT_EQ(roundToInt(-0.5f), -1);
    EXPECT_EQ(roundToInt(1.49f), 1);
    EXPECT_EQ(roundToInt(-2.5f), -3);
    EXPECT_EQ(roundToInt(-0.2f), 0);
    EXPECT_EQ(roundToInt(1e20f), INT32_MAX);
    EXPECT_EQ(roundToInt(-1e20f), INT32_MIN);
}

// The one conversion of script and file numbers to integers: toward zero, held to its bounds,
// NaN as 0 (itself held), whatever the number.
TEST(TextNumbers, TruncationHoldsEveryNumberWithinItsBounds) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        int lowest, highest, expected;
    };
    const Case cases[] = {
        {2.9, INT32_MIN, INT32_MAX, 2},
        {-2.9, INT32_MIN, INT32_MAX, -2},
        {1e30, INT32_MIN, INT32_MAX, INT32_MAX},
        {-1e30, INT32_MIN, INT32_MAX, INT32_MIN},
        {inf, INT32_MIN, INT32_MAX, INT32_MAX},
        {-inf, INT32_MIN, INT32_MAX, INT32_MIN},
        {nan, INT32_MIN, INT32_MAX, 0},
        {2147483647.5, INT32_MIN, INT32_MAX, INT32_MAX},
        {-2147483648.5, INT32_MIN, INT32_MAX, INT32_MIN},
        {1e30, -1000000, 1000000, 1000000},
        {-7.5, 0, 9, 0},
        {12.0, 3, 9, 9},
        {nan, 3, 9, 3},
        {nan, -9, -3, -3},
        {5.99, 3, 9, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(truncateToInt(c.value, c.lowest, c.highest), c.expected)
            << c.value << " in [" << c.lowest << ", " << c.highest << "]";
    EXPECT_EQ(truncateToInt(1e30f), INT32_MAX);
    EXPECT_EQ(truncateToInt(-3.7f), -3);
}

namespace {

std::vector<std::string> lines(const char* text) {
    VyTextLineReader reader;
    reader.setText(text);
    std::vector<std::string> out;
    while (reader.readLine())
        out.push_back(reader.line());
    EXPECT_EQ(reader.lineCount(), static_cast<int>(out.size()));
    return out;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(TextLineReader, LineEnds) {
    EXPECT_EQ(lines("a=1\r\nb=2\n\n;c=3\nd"), (Lines{"a=1", "b=2", "", ";c=3", "d"}));
    EXPECT_EQ(lines("a\r\rb\n\r"), (Lines{"a", "", "b", ""}));
    EXPECT_EQ(lines("x\r\n"), (Lines{"x"}));
    EXPECT_EQ(lines(""), Lines{});
    EXPECT_EQ(lines(nullptr), Lines{});

    std::string longLine(20000, 'x');
    Lines longOnes = lines((longLine + "\nend").c_str());
    ASSERT_EQ(longOnes.size(), 2u);
    EXPECT_EQ(longOnes[0].size(), 16384u);
    EXPECT_EQ(longOnes[1], "end");

    // The reader keeps its own copy of the text.
    VyTextLineReader reader;
    std::string text = "one\ntwo";
    reader.setText(text.c_str());
    text.assign(text.size(), 'z');
    ASSERT_TRUE(reader.readLine());
    EXPECT_STREQ(reader.line(), "one");
}

TEST(TokenReader, TokensDelimitersAndNumbers) {
    VyTokenReader reader(
        "  alpha\tbeta \x01gamma\xC3\xA9"
        "delta  ");
    std::vector<std::string> tokens;
    while (reader.next())
        tokens.push_back(reader.token());
    EXPECT_EQ(tokens, (std::vector<std::string>{"alpha", "beta", "gamma", "delta"}));

    VyTokenReader commas("1,,-3,x", ',');
    EXPECT_EQ(commas.nextInt(9), 1);
    EXPECT_EQ(commas.nextInt(9), -3);
    EXPECT_EQ(commas.nextInt(9), 0);
    EXPECT_EQ(commas.nextInt(9), 9);

    // A word longer than the token holds is cut, and the cut is logged: two words that differ
    // only past it read as one.
    clearLogBuffer();
    const std::string longLine = std::string(1500, 'k') + " short";
    VyTokenReader longReader(longLine.c_str());
    ASSERT_TRUE(longReader.next());
    EXPECT_EQ(std::string(longReader.token()).size(), 1023u);
    EXPECT_TRUE(logHas("Game: a word of 1500 characters is cut to its first 1023: \"kkkk")) << logText();
    ASSERT_TRUE(longReader.next());
    EXPECT_STREQ(longReader.token(), "short");
    EXPECT_FALSE(longReader.next());
    EXPECT_EQ(logText().find("word of 1500"), logText().rfind("word of 1500"));
}

TEST(TokenReader, NextRangeForms) {
    struct Case {
        const char* line;
        float expected[4];
    };
    const Case cases[] = {
        {"1", {2, 2, 2, 2}},         {"1 2", {2, 4, 2, 4}},     {"1 2 junk 5", {2, 4, 2, 4}},
        {"1 : 3", {2, 2, 6, 6}},     {"1 : 3 4", {2, 2, 6, 8}}, {"1 2 : 3", {2, 4, 6, 6}},
        {"1 2 : 3 4", {2, 4, 6, 8}}, {"1 2 :", {2, 4, 2, 4}},   {"1 :", {2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        VyTokenReader reader(c.line);
        float out[4] = {-1, -1, -1, -1};
        reader.nextRange(2.0f, out);
        for (int i = 0; i < 4; i++)
            EXPECT_FLOAT_EQ(out[i], c.expected[i]) << i;
    }
    VyTokenReader empty("   ");
    float untouched[4] = {7, 7, 7, 7};
    empty.nextRange(1.0f, untouched);
    EXPECT_FLOAT_EQ(untouched[0], 7.0f);

    VyTokenReader colours("255 51");
    float pair[2] = {};
    colours.nextColorPair(pair);
    EXPECT_FLOAT_EQ(pair[0], 1.0f);
    EXPECT_FLOAT_EQ(pair[1], 0.2f);
    VyTokenReader single("51");
    single.nextColorPair(pair);
    EXPECT_FLOAT_EQ(pair[1], 0.2f);
}

TEST(BraceTokenizer, BracesAreTokensOfTheirOwn) {
    VyBraceTokenizer tokenizer("fun a{ b }\n{x}y\n\nz{{");
    std::vector<std::string> tokens;
    // Bounded, so a tokenizer that stops moving on fails here rather than never ending.
    while (tokens.size() < 100 && tokenizer.next())
        tokens.push_back(tokenizer.token() ? tokenizer.token() : "<eol>");
    EXPECT_EQ(tokens, (std::vector<std::string>{"fun", "a", "{", "b", "}", "<eol>", "{", "x", "}", "y", "<eol>",
                                                "<eol>", "z", "{", "{", "<eol>"}));
}
