// Shelf packing of glyph bitmaps, page pixels and the description text.
#include "tools/fontgen/FontAtlas.h"

#include <algorithm>
#include <cstdio>

namespace {

// One pixel of clear space around every glyph, so that linear filtering never picks up a
// neighbour.
constexpr int PADDING = 1;

// Cells are at least one pixel: a blank glyph (the space) still has a rectangle.
int cellWidth(const FontGlyphBitmap& g) {
    return std::max(g.width, 1);
}

int cellHeight(const FontGlyphBitmap& g) {
    return std::max(g.height, 1);
}

// Shelf packing in order of decreasing height; false when a page would be needed beyond
// maxPages.
bool tryPack(std::vector<FontGlyphBitmap>& glyphs, int side, int maxPages, int* pageCount) {
    std::vector<size_t> order(glyphs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return cellHeight(glyphs[a]) > cellHeight(glyphs[b]); });
    int page = 0;
    int x = PADDING;
    int y = PADDING;
    int shelfHeight = 0;
    for (size_t index : order) {
        FontGlyphBitmap& g = glyphs[index];
        int w = cellWidth(g);
        int h = cellHeight(g);
        if (w + 2 * PADDING > side || h + 2 * PADDING > side)
            return false;
        if (x + w + PADDING > side) {
            x = PADDING;
            y += shelfHeight + PADDING;
            shelfHeight = 0;
        }
        if (y + h + PADDING > side) {
            ++page;
            if (page >= maxPages)
                return false;
            x = PADDING;
            y = PADDING;
            shelfHeight = 0;
        }
        g.page = page;
        g.x = x;
        g.y = y;
        x += w + PADDING;
        shelfHeight = std::max(shelfHeight, h);
    }
    *pageCount = page + 1;
    return true;
}

}  // namespace

int packGlyphs(std::vector<FontGlyphBitmap>& glyphs, int* pageSide) {
    int pageCount = 0;
    for (int side = 64; side <= 1024; side *= 2) {
        if (tryPack(glyphs, side, 1, &pageCount)) {
            *pageSide = side;
            return pageCount;
        }
    }
    if (tryPack(glyphs, 1024, FONT_MAX_PAGES, &pageCount)) {
        *pageSide = 1024;
        return pageCount;
    }
    return 0;
}

std::string makeDescription(const std::vector<FontGlyphBitmap>& glyphs, int pageCount, int lineHeight) {
    std::string text;
    char line[160];
    std::snprintf(line, sizeof(line), "%%ktext 2 %d %zu\n", pageCount, glyphs.size());
    text += line;
    for (const FontGlyphBitmap& g : glyphs) {
        // code, inclusive rectangle, advance, line height, page, offsets
        std::snprintf(line, sizeof(line), "%d %d %d %d %d %d %d %d %d %d\n", g.code, g.x, g.y, g.x + cellWidth(g) - 1,
                      g.y + cellHeight(g) - 1, g.advance, lineHeight, g.page, g.xOffset, g.yOffset);
        text += line;
    }
    return text;
}

std::vector<uint32_t> renderPage(const std::vector<FontGlyphBitmap>& glyphs, int page, int side) {
    std::vector<uint32_t> pixels(size_t(side) * size_t(side), 0x00FFFFFFu);
    for (const FontGlyphBitmap& g : glyphs) {
        if (g.page != page)
            continue;
        for (int row = 0; row < g.height; ++row)
            for (int column = 0; column < g.width; ++column) {
                uint32_t alpha = g.coverage[size_t(row) * size_t(g.width) + size_t(column)];
                pixels[size_t(g.y + row) * size_t(side) + size_t(g.x + column)] = (alpha << 24) | 0x00FFFFFFu;
            }
    }
    return pixels;
}
