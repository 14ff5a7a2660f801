#include <gtest/gtest.h>

#include <string>

#include "platform/system/KSystem.h"

TEST(TextConversion, Utf8ToUtf16) {
    struct Case {
        const char* source;
        int capacity;
        std::u16string expected;
    };
    const Case cases[] = {
        {"a\nb", 16, u"a\r\nb"},
        {"abc", 2, u""},   // room for the terminator only
        {"abc", 3, u"a"},  // writing stops at capacity - 2
        {"\n", 3, u"\r\n"},
        {"\xE2\x82\xAC", 16, u"\u20AC"},
        {"\xF0\x9F\x98\x80", 16, u"\U0001F600"},  // surrogate pair
        {"\xF0\x9F\x98\x80x", 4, u"\U0001F600"},
        {"ab\xF0\x9F\x98\x80", 4, u"ab"},
        {"a\xE2\x82", 16, u"a"},           // a sequence cut by the end reads as the end
        {"\x80z", 16, u"\u0080z"},         // a stray continuation byte is its own value
        {"\xF7\xBF\xBF\xBFz", 16, u"?z"},  // beyond the last code point
        {"", 16, u""},
    };
    for (const Case& c : cases) {
        char16_t out[16];
        for (char16_t& unit : out)
            unit = 0x7777;
        int written = utf8ToUtf16(out, c.source, c.capacity);
        EXPECT_EQ(std::u16string(out), c.expected) << c.source << " / " << c.capacity;
        EXPECT_EQ(written, static_cast<int>(c.expected.size()) + 1) << c.source;
        for (int i = c.capacity; i < 16; ++i)
            EXPECT_EQ(out[i], 0x7777) << "written past the capacity: " << c.source;
    }
}

TEST(TextConversion, Utf16ToUtf8) {
    struct Case {
        std::u16string source;
        int capacity;
        std::string expected;
    };
    const Case cases[] = {
        {u"a\nb", 16, "a\r\nb"},
        {u"abc", 2, ""},
        {u"\u20AC", 16, "\xE2\x82\xAC"},
        {u"\U0001F600", 16, "\xF0\x9F\x98\x80"},
        {std::u16string{0xDE00, 0xD83D}, 16, "\xF0\x9F\x98\x80"},  // pair in reverse order
        {std::u16string{0xD800, u'a'}, 16,
         "\xED\xA0\x80"
         "a"},                                                // lone high surrogate
        {std::u16string{u'a', 0xDC00}, 16, "a\xED\xB0\x80"},  // lone low surrogate at the end
        {u"\u20AC", 4, "\xE2\x82\xAC"},
        {u"\U0001F600", 4, ""},  // four bytes and a terminator do not fit in four
        {u"ab\u20AC", 5, "ab"},
    };
    for (const Case& c : cases) {
        char out[16];
        for (char& byte : out)
            byte = 0x77;
        int written = utf16ToUtf8(out, c.source.c_str(), c.capacity);
        EXPECT_EQ(std::string(out), c.expected) << c.capacity;
        EXPECT_EQ(written, static_cast<int>(c.expected.size()) + 1);
        for (int i = c.capacity; i < 16; ++i)
            EXPECT_EQ(out[i], 0x77) << "written past the capacity";
    }
    char none[1] = {0x77};
    EXPECT_EQ(utf16ToUtf8(none, u"x", 0), 0);
    EXPECT_EQ(none[0], 0x77);
}
