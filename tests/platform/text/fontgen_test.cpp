// The font tool: a font made from DejaVu Sans is a description the face reads, with page
// pictures holding the glyphs at the rectangles it names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/image/KImage.h"
#include "tests/platform/text/text_test_helpers.h"
#include "tests/support/PackFixtures.h"

namespace {

const char* const DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

int runFontgen(const std::string& arguments) {
    std::string command = std::string(VY_TOOLS_BIN_DIR) + "/fontgen/fontgen " + arguments + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(TextTest, FontgenMakesAFaceFromDejaVu) {
    ASSERT_TRUE(std::ifstream(DEJAVU_SANS).good()) << "fonts-dejavu-core is needed";
    ASSERT_EQ(runFontgen(std::string(DEJAVU_SANS) + " 20 " + folder.at("sans")), 0);
    std::string description = fixtures::readFile(folder.at("sans.ktext"));
    ASSERT_EQ(description.compare(0, 13, "%ktext 2 1 19"), 0) << description.substr(0, 40);

    KTrueText face;
    face.loadFont(folder.at("sans.ktext").c_str(), folder.at("sans.png").c_str());
    // Printable ASCII and Latin-1 in code order, the space first (the fallback glyph).
    ASSERT_EQ(face.getGlyphCount(), 95 + 96);
    EXPECT_EQ(face.getGlyph(0)->code, 32);
    for (int i = 1; i < face.getGlyphCount(); ++i)
        ASSERT_LT(face.getGlyph(i - 1)->code, face.getGlyph(i)->code);
    EXPECT_GE(face.getHeight(), 20);
    EXPECT_LE(face.getHeight(), 26);
    for (const char* text : {"Hello, w\xC3\xB6rld", "\xC3\xA9\xC3\xA0\xC3\xBF"}) {
        int position = 0;
        for (int code; (code = textDecodeChar(1, text, &position, true)) != 0;)
            EXPECT_TRUE(face.hasGlyph(code)) << code;
    }
    // Proportional widths: "i" is narrower than "W".
    EXPECT_LT(face.getCharWidth('i', 0), face.getCharWidth('W', 0));

    // Every glyph's rectangle lies on its page, and the page holds ink where an "H" is.
    std::string png = fixtures::readFile(folder.at("sans.png"));
    KImage page;
    ASSERT_TRUE(page.decode(K_IMAGE_FORMAT_PNG, reinterpret_cast<const uint8_t*>(png.data()), png.size()));
    for (int i = 0; i < face.getGlyphCount(); ++i) {
        const KTextGlyph* g = face.getGlyph(i);
        ASSERT_EQ(g->page, 0);
        ASSERT_GE(g->x1, 0);
        ASSERT_LE(g->x1, g->x2);
        ASSERT_LT(g->x2, float(page.width));
        ASSERT_LT(g->y2, float(page.height));
    }
    const KTextGlyph* h = face.getGlyph(face.lookupGlyph('H'));
    int ink = 0;
    for (int y = int(h->y1); y <= int(h->y2); ++y)
        for (int x = int(h->x1); x <= int(h->x2); ++x)
            ink += (page.pixels[size_t(y) * page.width + size_t(x)] >> 24) > 128;
    EXPECT_GT(ink, 20);
    page.releasePixels();
}

TEST_F(TextTest, FontgenCharacterListsAndPages) {
    // A list of characters: duplicates merged, the space added, a CJK character DejaVu Sans
    // lacks left out.
    folder.writeFile("chars.txt", "ba\xE2\x82\xAC\xE4\xB8\xAD\na");
    ASSERT_EQ(runFontgen(std::string(DEJAVU_SANS) + " 12 " + folder.at("small") + " --chars " + folder.at("chars.txt")),
              0);
    KTrueText small;
    small.loadFont(folder.at("small.ktext").c_str(), folder.at("small.png").c_str());
    ASSERT_EQ(small.getGlyphCount(), 4);
    EXPECT_EQ(small.getGlyph(0)->code, 32);
    EXPECT_EQ(small.getGlyph(3)->code, 0x20AC);
    EXPECT_FALSE(small.hasGlyph(0x4E2D));

    // A large size needs several pages, named as the face derives them.
    ASSERT_EQ(runFontgen(std::string(DEJAVU_SANS) + " 120 " + folder.at("big")), 0);
    std::string description = fixtures::readFile(folder.at("big.ktext"));
    int pages = std::atoi(description.c_str() + 9);
    EXPECT_GT(pages, 1);
    EXPECT_TRUE(std::ifstream(folder.at("big.png")).good());
    for (int i = 2; i <= pages; ++i)
        EXPECT_TRUE(std::ifstream(folder.at("big" + std::to_string(i) + ".png")).good()) << i;

    // Usage errors and unreadable fonts.
    EXPECT_EQ(runFontgen(""), 2);
    EXPECT_EQ(runFontgen(std::string(DEJAVU_SANS) + " huge " + folder.at("x")), 2);
    EXPECT_EQ(runFontgen(folder.at("chars.txt") + " 12 " + folder.at("x")), 1);
}

TEST_F(TextTest, FontgenReadsOneBitBitmapFonts) {
    // A bitmap font (1-bit rows, each padded to whole bytes: a row of 12 pixels is 2 bytes
    // wide) whose A is a 12 x 12 frame: its pixels come out whole, as full coverage.
    std::string bdf =
        "STARTFONT 2.1\n"
        "FONT -test-frame-medium-r-normal--12-120-75-75-c-130-iso10646-1\n"
        "SIZE 12 75 75\n"
        "FONTBOUNDINGBOX 12 12 0 -2\n"
        "STARTPROPERTIES 5\n"
        "PIXEL_SIZE 12\n"
        "FONT_ASCENT 10\n"
        "FONT_DESCENT 2\n"
        "CHARSET_REGISTRY \"ISO10646\"\n"
        "CHARSET_ENCODING \"1\"\n"
        "ENDPROPERTIES\n"
        "CHARS 2\n"
        "STARTCHAR space\nENCODING 32\nSWIDTH 500 0\nDWIDTH 6 0\nBBX 1 1 0 0\nBITMAP\n00\nENDCHAR\n"
        "STARTCHAR A\nENCODING 65\nSWIDTH 1000 0\nDWIDTH 13 0\nBBX 12 12 0 -2\nBITMAP\nFFF0\n";
    for (int row = 0; row < 10; ++row)
        bdf += "8010\n";
    bdf += "FFF0\nENDCHAR\nENDFONT\n";
    folder.writeFile("frame.bdf", bdf);
    folder.writeFile("frame.txt", "A");
    ASSERT_EQ(runFontgen(folder.at("frame.bdf") + " 12 " + folder.at("frame") + " --chars " + folder.at("frame.txt")),
              0);

    // No window here: the page does not load, but the glyphs are read before it.
    KTrueText face;
    face.loadFont(folder.at("frame.ktext").c_str(), folder.at("frame.png").c_str());
    ASSERT_TRUE(face.hasGlyph('A'));
    const KTextGlyph* a = face.getGlyph(face.lookupGlyph('A'));
    EXPECT_EQ(a->advance, 13);
    ASSERT_EQ(a->x2 - a->x1, 11);
    ASSERT_EQ(a->y2 - a->y1, 11);
    std::string png = fixtures::readFile(folder.at("frame.png"));
    KImage page;
    ASSERT_TRUE(page.decode(K_IMAGE_FORMAT_PNG, reinterpret_cast<const uint8_t*>(png.data()), png.size()));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            bool edge = x == 0 || x == 11 || y == 0 || y == 11;
            uint32_t alpha = page.pixels[size_t(int(a->y1) + y) * page.width + size_t(int(a->x1) + x)] >> 24;
            ASSERT_EQ(alpha, edge ? 255u : 0u) << x << ", " << y;
        }
    page.releasePixels();
}
