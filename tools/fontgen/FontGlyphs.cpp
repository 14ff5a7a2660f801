#include "tools/fontgen/FontGlyphs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/image/KImage.h"
#include "platform/system/KSafeFile.h"
#include "platform/text/KTextEncoding.h"
#include "platform/text/KTrueText.h"

namespace {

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

// A blank space glyph a quarter of the size wide, for fonts without one.
FontGlyphBitmap blankSpace(long pixelSize) {
    FontGlyphBitmap space;
    space.code = 32;
    space.advance = int(std::max(1L, std::lround(double(pixelSize) / 4.0)));
    return space;
}

}  // namespace

std::set<int> fontCharactersOfText(const std::string& text) {
    std::set<int> codes;
    int position = 0;
    for (;;) {
        int code = textDecodeChar(K_TEXT_ENCODING_UTF8, text.c_str(), &position, true);
        if (code == 0)
            break;
        if (code >= 32 && code != 0xFEFF && code <= 0x10FFFF)
            codes.insert(code);
    }
    return codes;
}

FontGlyphRendering renderFontGlyphs(FT_Face face, long pixelSize, const std::set<int>& codes) {
    FontGlyphRendering rendering;
    const int ascender = int(std::ceil(double(face->size->metrics.ascender) / 64.0));
    const int descender = int(std::floor(double(face->size->metrics.descender) / 64.0));
    rendering.lineHeight = ascender - descender;
    for (int code : codes) {
        if (FT_Get_Char_Index(face, FT_ULong(code)) == 0 || FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER)) {
            if (code == 32)
                rendering.glyphs.push_back(blankSpace(pixelSize));
            else
                rendering.missing.push_back(code);
            continue;
        }
        FT_GlyphSlot slot = face->glyph;
        FontGlyphBitmap g;
        g.code = code;
        g.width = int(slot->bitmap.width);
        g.height = int(slot->bitmap.rows);
        if (!copyCoverage(slot->bitmap, g)) {
            rendering.unreadable.push_back(code);
            continue;
        }
        g.advance = int(std::lround(double(slot->advance.x) / 64.0));
        g.xOffset = slot->bitmap_left;
        g.yOffset = ascender - slot->bitmap_top;
        rendering.glyphs.push_back(std::move(g));
    }
    return rendering;
}

// The names of the description and of every page, as the game derives them; false (with
// the name that does not fit) when one is longer than the game reads.
bool fontOutputNames(const std::string& prefix, int pageCount, std::vector<std::string>& pages, std::string& problem) {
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

bool writeFontFiles(const std::vector<FontGlyphBitmap>& glyphs, int pageCount, int side, int lineHeight,
                    const std::vector<std::string>& pageNames, const std::string& descriptionName,
                    std::string& problem) {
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
        if (!encoded) {
            problem = "cannot encode page " + std::to_string(page);
            return false;
        }
        bool written = writeFileSafely(pageName, png, pngSize);
        delete[] png;
        if (!written) {
            problem = std::string("cannot write ") + pageName + ": " + std::strerror(errno);
            return false;
        }
    }
    std::string description = makeDescription(glyphs, pageCount, lineHeight);
    if (!writeFileSafely(descriptionName.c_str(), description.data(), description.size())) {
        problem = "cannot write " + descriptionName + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
