// The characters fontgen renders, read from a UTF-8 text, their glyphs rendered through
// FreeType at one pixel size, and the files of the face they make.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "tools/fontgen/FontAtlas.h"

// The characters of a UTF-8 text, up to its first NUL: control characters, the byte-order
// mark and what is no Unicode character left out.
std::set<int> fontCharactersOfText(const std::string& text);

// A face's glyphs for a set of characters at the face's pixel size.
struct FontGlyphRendering {
    std::vector<FontGlyphBitmap> glyphs;  // by code
    std::vector<int> missing;             // characters the font has no glyph for
    std::vector<int> unreadable;          // glyphs in a pixel format not read here
    int lineHeight = 0;
};

// Renders every character the face has a glyph for, the face already set to pixelSize. The
// space is promised whatever the font has: a font without one (a font's glyph 0 is no space)
// gets a blank cell a quarter of the size wide.
FontGlyphRendering renderFontGlyphs(FT_Face face, long pixelSize, const std::set<int>& codes);

// The names of the description and of every page, as the game derives them from the prefix;
// false (with the name that does not fit) when one is longer than the 259 characters the game
// reads.
bool fontOutputNames(const std::string& prefix, int pageCount, std::vector<std::string>& pages, std::string& problem);

// Writes the packed glyphs' pages as PNG pictures under pageNames and their description under
// descriptionName, each file whole or not at all; false, with the reason, on the first failure.
bool writeFontFiles(const std::vector<FontGlyphBitmap>& glyphs, int pageCount, int side, int lineHeight,
                    const std::vector<std::string>& pageNames, const std::string& descriptionName,
                    std::string& problem);
