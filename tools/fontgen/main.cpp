// fontgen: renders a TrueType or OpenType font at a pixel size into a ".ktext" description
// and its PNG page pictures, in the format the engine's text faces read.
//
//   fontgen FONTFILE SIZE OUTPUT_PREFIX [--chars FILE]
//
// Writes OUTPUT_PREFIX.ktext and the pages OUTPUT_PREFIX.png, then the names the text face
// derives from it (OUTPUT_PREFIX2.png, ...). The characters are those of the UTF-8 text FILE
// (control characters and the byte-order mark left out), by default printable ASCII and
// Latin-1; the space is always included, and comes first, so that it is the face's fallback
// glyph for characters the font lacks. Characters the font has no glyph for are left out
// and listed on standard error.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>
#include <sys/stat.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "tools/fontgen/FontAtlas.h"
#include "tools/fontgen/FontGlyphs.h"

namespace {

const char* const USAGE =
    "usage: fontgen FONTFILE SIZE OUTPUT_PREFIX [--chars FILE]\n"
    "  renders FONTFILE at SIZE pixels into OUTPUT_PREFIX.ktext and its PNG pages\n"
    "  (OUTPUT_PREFIX.png, then the following page names); the characters are those of\n"
    "  the UTF-8 text FILE, by default printable ASCII and Latin-1. The space is always\n"
    "  included (blank, when the font has none). The folder of OUTPUT_PREFIX is made when\n"
    "  missing.\n"
    "Refused, with nothing written: a prefix whose description or page names would be longer\n"
    "than the 259 characters the game reads, a missing, empty or damaged font, and a font that\n"
    "gives no glyph for any of the characters.\n"
    "Exit status: 0 on success, 1 on a failure, 2 on a usage error.\n";

int usage(const char* problem) {
    if (problem)
        std::fprintf(stderr, "fontgen: %s\n", problem);
    std::fputs(USAGE, stderr);
    return 2;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "fontgen: %s\n", message.c_str());
    return 1;
}

bool readCharacters(const std::string& path, std::set<int>& codes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    codes = fontCharactersOfText(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    return true;
}

// Why a font file cannot be read, or empty when FreeType may try it.
std::string fontFileProblem(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return "cannot open font " + path + ": " + std::strerror(errno);
    if (S_ISDIR(status.st_mode))
        return path + " is a folder, not a font";
    if (status.st_size == 0)
        return path + " is empty, not a font";
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
    }
    std::vector<std::string> positional;
    std::string charsFile;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--chars") {
            if (i + 1 >= argc)
                return usage("--chars needs a file");
            charsFile = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage(("unknown option " + arg).c_str());
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 3)
        return usage(nullptr);
    char* sizeEnd = nullptr;
    long pixelSize = std::strtol(positional[1].c_str(), &sizeEnd, 10);
    if (*sizeEnd != 0 || pixelSize < 4 || pixelSize > 256)
        return usage("SIZE must be a number of pixels from 4 to 256");
    const std::string prefix = positional[2];

    std::set<int> codes;
    if (!charsFile.empty()) {
        if (!readCharacters(charsFile, codes))
            return fail("cannot read " + charsFile);
    } else {
        for (int c = 32; c <= 126; ++c)
            codes.insert(c);
        for (int c = 160; c <= 255; ++c)
            codes.insert(c);
    }
    codes.insert(32);

    // The names must fit before any work: a cut name could be another file.
    {
        std::vector<std::string> pages;
        std::string problem;
        if (!fontOutputNames(prefix, 1, pages, problem))
            return fail("OUTPUT_PREFIX is too long: " + problem + " is longer than the 259 characters the game reads");
    }
    const std::string fontProblem = fontFileProblem(positional[0]);
    if (!fontProblem.empty())
        return fail(fontProblem);
    FT_Library library;
    if (FT_Init_FreeType(&library))
        return fail("cannot start FreeType");
    FT_Face face;
    if (FT_New_Face(library, positional[0].c_str(), 0, &face)) {
        FT_Done_FreeType(library);
        return fail(positional[0] + " is damaged, or not a font FreeType reads");
    }
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize))) {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return fail("the font has no size " + positional[1]);
    }
    FontGlyphRendering rendering = renderFontGlyphs(face, pixelSize, codes);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    for (int code : rendering.unreadable)
        std::fprintf(stderr, "fontgen: the glyph for U+%04X is in a pixel format not read here, left out\n",
                     unsigned(code));
    std::vector<FontGlyphBitmap>& glyphs = rendering.glyphs;
    const std::vector<int>& missing = rendering.missing;
    const int lineHeight = rendering.lineHeight;
    for (int code : missing)
        std::fprintf(stderr, "fontgen: the font has no glyph for U+%04X, left out\n", unsigned(code));
    const bool onlyBlankSpace = glyphs.size() == 1 && glyphs[0].width == 0 && !missing.empty();
    if (glyphs.empty() || onlyBlankSpace)
        return fail(positional[0] + " gives no glyph for any of the " + std::to_string(codes.size()) +
                    " characters (a damaged font?)");

    int side = 0;
    int pageCount = packGlyphs(glyphs, &side);
    if (pageCount == 0)
        return fail("the glyphs need more than 16 pages");

    std::vector<std::string> pageNames;
    std::string problem;
    if (!fontOutputNames(prefix, pageCount, pageNames, problem))
        return fail("OUTPUT_PREFIX is too long: " + problem + " is longer than the 259 characters the game reads");
    // The output folder is made when missing.
    const std::filesystem::path folder = std::filesystem::path(prefix).parent_path();
    std::error_code code;
    if (!folder.empty())
        std::filesystem::create_directories(folder, code);
    if (code)
        return fail("cannot make folder " + folder.string() + ": " + code.message());
    if (!writeFontFiles(glyphs, pageCount, side, lineHeight, pageNames, prefix + ".ktext", problem))
        return fail(problem);
    std::printf("fontgen: %zu glyphs on %d page(s) of %d x %d, line height %d\n", glyphs.size(), pageCount, side, side,
                lineHeight);
    return 0;
}
