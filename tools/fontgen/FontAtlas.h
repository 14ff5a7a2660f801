// Packs rendered glyph bitmaps onto page pictures and makes their ".ktext" description.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One rendered glyph: 8-bit coverage rows, and where it sits relative to the pen and the top
// of the text line.
struct FontGlyphBitmap {
    int code = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;  // width x height, rows from the top
    int advance = 0;
    int xOffset = 0;
    int yOffset = 0;
    // Placement, filled by packGlyphs.
    int page = 0;
    int x = 0;
    int y = 0;
};

constexpr int FONT_MAX_PAGES = 16;

// Places every glyph (sorted by code beforehand) on pages of one square power-of-two size,
// the smallest that holds them all on one page up to 1024, else as many 1024 pages as needed.
// Returns the page count and the side, or 0 when more than FONT_MAX_PAGES would be needed.
int packGlyphs(std::vector<FontGlyphBitmap>& glyphs, int* pageSide);

// The description text: header, then one line per glyph in the order given.
std::string makeDescription(const std::vector<FontGlyphBitmap>& glyphs, int pageCount, int lineHeight);

// The pixels of one page: white, with the coverage as alpha (alpha bits 24-31, then red,
// green, blue).
std::vector<uint32_t> renderPage(const std::vector<FontGlyphBitmap>& glyphs, int page, int side);
