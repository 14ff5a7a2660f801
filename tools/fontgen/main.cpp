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
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <cmath>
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

#include "platform/image/KImage.h"
#include "platform/text/KTextEncoding.h"
#include "platform/text/KTrueText.h"
#include "platform/system/KSafeFile.h"
#include "tools/fontgen/FontAtlas.h"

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
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int position = 0;
    for (;;) {
        int code = textDecodeChar(K_TEXT_ENCODING_UTF8, text.c_str(), &position, true);
        if (code == 0)
            break;
        if (code >= 32 && code != 0xFEFF && code <= 0x10FFFF)
            codes.insert(code);
    }
    return true;
}

// The coverage of a rendered glyph, one byte a pixel: 8-bit grey as it is, and the 1-bit
// pixels of embedded bitmap strikes (bitmap fonts) as 0 or 255. Rows are found through the
// pitch, whatever its sign; a row holds pitch bytes, not width. False for other formats.
bool copyCoverage(const FT_Bitmap& bitmap, FontGlyphBitmap& g) {
    const bool grey = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    g.coverage.assign(size_t(g.width) * size_t(g.height), 0);
    if (g.width == 0 || g.height == 0)
        return true;
    if (!grey && !mono)
        return false;
    const size_t pitch = size_t(std::abs(bitmap.pitch));
    for (int row = 0; row < g.height; ++row) {
        size_t rowIndex = bitmap.pitch >= 0 ? size_t(row) : size_t(g.height - 1 - row);
        const unsigned char* source = bitmap.buffer + rowIndex * pitch;
        for (int column = 0; column < g.width; ++column) {
            uint8_t value = grey ? source[column] : ((source[column >> 3] >> (7 - (column & 7))) & 1) ? 255 : 0;
            g.coverage[size_t(row) * size_t(g.width) + size_t(column)] = value;
        }
    }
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

// The names of the description and of every page, as the game derives them; false (with
// the name that does not fit) when one is longer than the game reads.
bool outputNames(const std::string& prefix, int pageCount, std::vector<std::string>& pages, std::string& problem) {
    const size_t longest = 259;
    if (prefix.size() + 6 > longest) {
        problem = prefix + ".ktext";
        return false;
    }
    std::string name = prefix + ".png";
    for (int page = 0; page < pageCount; ++page) {
        if (page > 0) {
            char next[260];
            KTrueText::nextPageName(name.c_str(), next);
            if (name == next) {  // the next name would not fit
                problem = name + " (and the following page)";
                return false;
            }
            name = next;
        }
        if (name.size() > longest) {
            problem = name;
            return false;
        }
        pages.push_back(name);
    }
    return true;
}

// A blank space glyph a quarter of the size wide, for fonts without one.
FontGlyphBitmap blankSpace(long pixelSize) {
    FontGlyphBitmap space;
    space.code = 32;
    space.advance = int(std::max(1L, std::lround(double(pixelSize) / 4.0)));
    return space;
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
        if (!outputNames(prefix, 1, pages, problem))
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
    int ascender = int(std::ceil(double(face->size->metrics.ascender) / 64.0));
    int descender = int(std::floor(double(face->size->metrics.descender) / 64.0));
    int lineHeight = ascender - descender;

    std::vector<FontGlyphBitmap> glyphs;
    std::vector<int> missing;
    for (int code : codes) {
        if (FT_Get_Char_Index(face, FT_ULong(code)) == 0 || FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER)) {
            // The space is promised whatever the font has (a font's glyph 0 is no space).
            if (code == 32)
                glyphs.push_back(blankSpace(pixelSize));
            else
                missing.push_back(code);
            continue;
        }
        FT_GlyphSlot slot = face->glyph;
        FontGlyphBitmap g;
        g.code = code;
        g.width = int(slot->bitmap.width);
        g.height = int(slot->bitmap.rows);
        if (!copyCoverage(slot->bitmap, g)) {
            std::fprintf(stderr, "fontgen: the glyph for U+%04X is in a pixel format not read here, left out\n",
                         unsigned(code));
            continue;
        }
        g.advance = int(std::lround(double(slot->advance.x) / 64.0));
        g.xOffset = slot->bitmap_left;
        g.yOffset = ascender - slot->bitmap_top;
        glyphs.push_back(std::move(g));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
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
    if (!outputNames(prefix, pageCount, pageNames, problem))
        return fail("OUTPUT_PREFIX is too long: " + problem + " is longer than the 259 characters the game reads");
    // The output folder is made when missing.
    const std::filesystem::path folder = std::filesystem::path(prefix).parent_path();
    std::error_code code;
    if (!folder.empty())
        std::filesystem::create_directories(folder, code);
    if (code)
        return fail("cannot make folder " + folder.string() + ": " + code.message());
    for (int page = 0; page < pageCount; ++page) {
        const char* pageName = pageNames[size_t(page)].c_str();
        std::vector<uint32_t> pixels = renderPage(glyphs, page, side);
        KImage image;
        image.width = uint32_t(side);
        image.height = uint32_t(side);
        image.hasAlpha = true;
        image.pixels = pixels.data();
        uint8_t* png = nullptr;
        size_t pngSize = 0;
        bool encoded = image.encode(&png, &pngSize, K_IMAGE_FORMAT_PNG, KPixelLayout::ARGB);
        image.pixels = nullptr;
        if (!encoded)
            return fail("cannot encode page " + std::to_string(page));
        bool written = writeFileSafely(pageName, png, pngSize);
        delete[] png;
        if (!written)
            return fail(std::string("cannot write ") + pageName + ": " + std::strerror(errno));
    }
    std::string description = makeDescription(glyphs, pageCount, lineHeight);
    if (!writeFileSafely((prefix + ".ktext").c_str(), description.data(), description.size()))
        return fail("cannot write " + prefix + ".ktext: " + std::strerror(errno));
    std::printf("fontgen: %zu glyphs on %d page(s) of %d x %d, line height %d\n", glyphs.size(), pageCount, side, side,
                lineHeight);
    return 0;
}
