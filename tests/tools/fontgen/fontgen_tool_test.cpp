// The font tool's refusals and promises: names that would not fit, fonts it cannot read or
// that give nothing, the space that is always there, and the output folder it makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/CommandRunner.h"
#include "tests/support/ScratchFolder.h"

namespace {

const std::string FONTGEN = std::string(VY_TOOLS_BIN_DIR) + "/fontgen/fontgen";
const char* const DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// An 8-pixel bitmap font (BDF, which FreeType reads) with only the glyphs given, each an 8 x 8
// box: no space glyph of its own.
std::string bitmapFont(const std::string& letters) {
    std::ostringstream text;
    text << "STARTFONT 2.1\nFONT -test-tiny-medium-r-normal--8-80-75-75-c-80-iso10646-1\nSIZE 8 75 75\n"
            "FONTBOUNDINGBOX 8 8 0 -1\nSTARTPROPERTIES 4\nPIXEL_SIZE 8\nFONT_ASCENT 7\nFONT_DESCENT 1\n"
            "CHARSET_REGISTRY \"ISO10646\"\nENDPROPERTIES\nCHARS "
         << letters.size() << "\n";
    for (char c : letters)
        text << "STARTCHAR " << c << "\nENCODING " << int(c)
             << "\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 -1\nBITMAP\nFF\n81\n81\n81\n81\n81\n81\nFF\nENDCHAR\n";
    text << "ENDFONT\n";
    return text.str();
}

CommandResult fontgen(const std::string& arguments) {
    return runCommand(shellQuoted(FONTGEN) + " " + arguments);
}

// The description line of a character, split into its numbers; empty when it is not there.
std::vector<int> glyphLine(const std::string& description, int code) {
    std::istringstream lines(description);
    std::string line;
    std::getline(lines, line);  // header
    while (std::getline(lines, line)) {
        std::istringstream numbers(line);
        std::vector<int> fields;
        for (int v; numbers >> v;)
            fields.push_back(v);
        if (!fields.empty() && fields[0] == code)
            return fields;
    }
    return {};
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(FontgenTool, RefusalsSayWhyAndWriteNothing) {
    ScratchFolder folder;
    // A prefix whose first page name would be one character past what the game reads.
    const std::string longPrefix = folder.at(std::string(259 - folder.path().size() - 1 - 4 + 1, 'p'));
    CommandResult r = fontgen(std::string(DEJAVU_SANS) + " 12 " + shellQuoted(longPrefix));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("OUTPUT_PREFIX is too long"), std::string::npos) << r.output;
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

    folder.writeFile("empty.ttf", "");
    folder.writeFile("junk.ttf", "this is no font at all, just some text of a fair length to look at");
    folder.writeFile("none.bdf", bitmapFont(""));
    folder.writeFile("A.txt", "A");
    folder.makeFolder("folder.ttf");
    const struct {
        const char* font;
        std::string says;
        const char* size;
    } fonts[] = {
        {"missing.ttf", "cannot open font " + folder.at("missing.ttf") + ": No such file or directory", "12"},
        {"folder.ttf", folder.at("folder.ttf") + " is a folder, not a font", "12"},
        {"empty.ttf", folder.at("empty.ttf") + " is empty, not a font", "12"},
        {"junk.ttf", folder.at("junk.ttf") + " is damaged, or not a font FreeType reads", "12"},
        {"none.bdf", folder.at("none.bdf") + " gives no glyph for any of the 2 characters", "8"},
    };
    for (const auto& f : fonts) {
        r = fontgen(shellQuoted(folder.at(f.font)) + " " + f.size + " " + shellQuoted(folder.at("out/font")) +
                    " --chars " + shellQuoted(folder.at("A.txt")));
        EXPECT_EQ(r.exitCode, 1) << f.font;
        EXPECT_NE(r.output.find(f.says), std::string::npos) << r.output;
        EXPECT_FALSE(std::filesystem::exists(folder.at("out/font.ktext"))) << f.font;
    }

    r = fontgen("--help 2>/dev/null");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("usage: fontgen"), std::string::npos) << r.output;
}

TEST(FontgenTool, TheSpaceIsAlwaysThereAndTheOutputFolderIsMade) {
    ScratchFolder folder;
    folder.writeFile("tiny.bdf", bitmapFont("A"));
    folder.writeFile("A.txt", "A");
    const std::string prefix = folder.at("made/for/you/tiny");
    CommandResult r = fontgen(shellQuoted(folder.at("tiny.bdf")) + " 8 " + shellQuoted(prefix) + " --chars " +
                              shellQuoted(folder.at("A.txt")));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string description = readText(prefix + ".ktext");
    ASSERT_EQ(description.compare(0, 12, "%ktext 2 1 2"), 0) << description;
    // The space: a blank cell a quarter of the size wide, not the font's first glyph.
    const std::vector<int> space = glyphLine(description, 32);
    ASSERT_EQ(space.size(), 10u) << description;
    EXPECT_EQ(space[3] - space[1], 0) << description;  // one pixel wide, nothing drawn
    EXPECT_EQ(space[5], 2) << description;             // advance
    const std::vector<int> a = glyphLine(description, 'A');
    ASSERT_EQ(a.size(), 10u) << description;
    EXPECT_EQ(a[3] - a[1] + 1, 8) << description;
    EXPECT_TRUE(std::filesystem::exists(prefix + ".png"));
}
