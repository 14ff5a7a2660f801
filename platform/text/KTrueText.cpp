// The bitmap-font text face: description parsing, glyph lookup, measuring, single-line
// drawing, hit tests and text along a quadrilateral. The multiline layout is in
// KTrueTextLayout.cpp, the page pictures and the batch in KTrueTextPages.cpp.
#include "platform/text/KTrueText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "platform/text/KTextEncoding.h"
#include "platform/text/KTextNumbers.h"

namespace {

// A fixed set, so parsing does not depend on the process locale as isspace would.
bool isScanSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one integer as "%ld" does (leading white space, a sign, decimal digits), saturating
// instead of overflowing. False, with *p unchanged, when no number is there.
bool scanLong(const char** p, const char* end, long* value) {
    const char* s = *p;
    while (s < end && isScanSpace(*s))
        ++s;
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-')) {
        negative = *s == '-';
        ++s;
    }
    if (s >= end || *s < '0' || *s > '9')
        return false;
    long long v = 0;
    // Digits beyond the limit are still consumed, so the next number begins after the whole run
    // and not in the middle of it.
    while (s < end && *s >= '0' && *s <= '9') {
        // Below 10^17 one more digit stays far inside the range of long long.
        if (v < 100000000000000000LL)
            v = v * 10 + (*s - '0');
        ++s;
    }
    *value = long(negative ? -v : v);
    *p = s;
    return true;
}

// Reads up to `count` integers in a row; returns how many were read.
int scanLongs(const char** p, const char* end, long* values, int count) {
    // Stops at the first failure. Entries from there on keep what the caller put in them, which is
    // why the glyph parser zeroes its array.
    int n = 0;
    while (n < count && scanLong(p, end, &values[n]))
        ++n;
    return n;
}

float roundHalfUp(float v) {
    // Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2. std::round would give -3
    // and make steps uneven across zero.
    return std::floor(v + 0.5f);
}

// 16-bit signed storage of a rectangle or advance value.
float wrap16(long v) {
    // Keeps the low 16 bits and reads them as signed: 65535 becomes -1 and 40000 becomes -25536.
    return float(int16_t(uint16_t(static_cast<unsigned long>(v) & 0xFFFF)));
}

}  // namespace

// ---- Description and lookup ----------------------------------------------------------------

const KTextGlyph* KTrueText::getGlyph(int index) const {
    // Takes a position in the glyph list, not a character code; lookupGlyph turns codes into
    // positions.
    if (!m_glyphs || index < 0 || index >= m_glyphCount)
        return nullptr;
    return &m_glyphs[index];
}

void KTrueText::freeGlyphs() {
    delete[] m_glyphs;
    m_glyphs = nullptr;
    m_glyphCount = 0;
    // Needs the block count of the tables being freed, so the count is reset after the loop. The
    // pointers are cleared as well, so a second call does nothing.
    for (int i = 0; i < m_blockCount; ++i)
        delete[] m_blockTables[i];
    delete[] m_blockTables;
    delete[] m_blockKeys;
    m_blockTables = nullptr;
    m_blockKeys = nullptr;
    m_blockCount = 0;
}

// Reads a header of three numbers (2, the page count, the glyph count) and then one line per
// glyph. The glyph array is allocated after the header has passed its checks, and m_glyphCount is
// set last from the records that were really filled.
bool KTrueText::parseDescription(const char* data, uint32_t size, long* pageCount) {
    if (size < 8 || std::memcmp(data, "%ktext ", 7) != 0)
        return false;
    const char* end = data + size;
    const char* p = data + 7;
    long header[3];
    if (scanLongs(&p, end, header, 3) < 3 || header[0] != 2)
        return false;
    long glyphCount = header[2];
    // Every glyph needs a line of its own: a count beyond the data is not a description.
    if (glyphCount < 0 || glyphCount > long(size)) {
        logMessage("Font: glyph count %ld does not fit the description, ERROR", glyphCount);
        return false;
    }
    *pageCount = header[1];
    // Skips the rest of the header line, then the whole run of line-end characters, so "\r\n" and
    // "\n" files read the same.
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    while (p < end && (*p == '\r' || *p == '\n'))
        ++p;

    // One more record than glyphs: its code 0 ends the list.
    m_glyphs = new KTextGlyph[size_t(glyphCount) + 1]();
    char line[256];
    for (long i = 0; i < glyphCount; ++i) {
        int length = 0;
        while (p < end && *p != '\r' && *p != '\n') {
            // A longer line is cut at 255 characters, but its remainder is still skipped, so the
            // next record starts on its own line.
            if (length < int(sizeof(line)) - 1)
                line[length++] = *p;
            ++p;
        }
        line[length] = 0;
        while (p < end && (*p == '\r' || *p == '\n'))
            ++p;
        // Zeroed for each line, so missing fields read as 0. A line without a code therefore gives
        // code 0 and ends the list.
        long v[10] = {};
        const char* numbers = line;
        int read = scanLongs(&numbers, line + length, v, 10);
        KTextGlyph& g = m_glyphs[i];
        g.code = int(v[0]);
        g.x1 = wrap16(v[1]);
        g.y1 = wrap16(v[2]);
        g.x2 = wrap16(v[3]);
        g.y2 = wrap16(v[4]);
        g.advance = wrap16(v[5]);
        // A line too short to give a height (an empty line where a glyph was announced)
        // leaves the height of the lines before it.
        if (read >= 7)
            m_height = int(v[6]);
        g.page = int(v[7]);
        g.xOffset = float(v[8]);
        g.yOffset = float(v[9]);
    }
    // The list ends at the first record of code 0.
    m_glyphCount = 0;
    // Glyphs after a record of code 0 stay in the array but are outside the count, so lookup and
    // hasGlyph do not reach them.
    while (m_glyphCount < glyphCount && m_glyphs[m_glyphCount].code != 0)
        ++m_glyphCount;
    return true;
}

// A linear search over the distinct blocks; lookupGlyph runs it for each character it looks up.
int KTrueText::findBlock(int key) const {
    for (int b = 0; b < m_blockCount; ++b)
        if (m_blockKeys[b] == key)
            return b;
    return -1;
}

void KTrueText::buildLookup() {
    // One table per distinct block (code >> 11), whatever the order of the description, so
    // that every glyph is reachable. There are never more blocks than glyphs.
    m_blockCount = 0;
    // Sized for the worst case, where every glyph lies in a block of its own. The extra element
    // keeps the arrays valid for an empty font.
    m_blockKeys = new int[size_t(m_glyphCount) + 1];
    m_blockTables = new int*[size_t(m_glyphCount) + 1];
    for (int i = 0; i < m_glyphCount; ++i) {
        // Code 0x20AC splits into block 4 and slot 0xAC (4 * 2048 = 0x2000).
        int key = m_glyphs[i].code >> 11;
        int b = findBlock(key);
        if (b < 0) {
            b = m_blockCount++;
            m_blockKeys[b] = key;
            m_blockTables[b] = new int[2048]();
        }
        // Positions are stored plus one, so the 0 of a fresh table means "no glyph" while glyph 0
        // stays reachable. If a code occurs twice, the later record wins.
        m_blockTables[b][m_glyphs[i].code & 0x7FF] = i + 1;
    }
    // Codes without a glyph of their own are shown with the first glyph of the description.
    m_fallbackGlyph = 0;
}

// Returns a position in the glyph list, or -1 for an empty font and for the byte order mark, which
// takes no space and is not drawn. Other unknown codes get the fallback glyph.
int KTrueText::lookupGlyph(int code) const {
    if (!m_glyphs || m_glyphCount == 0 || code == 0xFEFF)
        return -1;
    int b = findBlock(code >> 11);
    if (b >= 0 && m_blockTables[b][code & 0x7FF])
        return m_blockTables[b][code & 0x7FF] - 1;
    return m_fallbackGlyph;
}

const KTextGlyph* KTrueText::glyphFor(int code) const {
    // Null comes back in the same cases as -1 from lookupGlyph, so the measuring and drawing loops
    // have to test for it.
    int index = lookupGlyph(code);
    return index < 0 ? nullptr : &m_glyphs[index];
}

void KTrueText::nextPageName(const char* name, char* out) {
    // Works on a copy, because loadFont passes the same buffer as input and output.
    char source[260];
    std::snprintf(source, sizeof(source), "%s", name ? name : "");
    size_t length = std::strlen(source);
    const char* dot = std::strrchr(source, '.');
    // The number is the run of digits just before the last dot, or at the end of a name without
    // one.
    size_t numberEnd = dot ? size_t(dot - source) : length;
    size_t numberStart = numberEnd;
    while (numberStart > 0 && source[numberStart - 1] >= '0' && source[numberStart - 1] <= '9')
        --numberStart;
    char number[32];
    // A name without a number is taken as the first page, so "font.png" is followed by
    // "font2.png". "font9.png" gives "font10.png"; leading zeros are not kept, so "font01.png"
    // gives "font2.png".
    if (numberStart == numberEnd) {
        std::snprintf(number, sizeof(number), "2");
    } else {
        long long value = 0;
        for (size_t i = numberStart; i < numberEnd; ++i)
            if (value < 1000000000000000000LL)
                value = value * 10 + (source[i] - '0');
        std::snprintf(number, sizeof(number), "%lld", value + 1);
    }
    size_t newLength = numberStart + std::strlen(number) + (length - numberEnd);
    // Callers hold 260 bytes including the terminator. A name that would outgrow them is handed
    // back unchanged.
    if (newLength > 259) {
        std::memcpy(out, source, length + 1);
        return;
    }
    std::string result(source, numberStart);
    result += number;
    result += source + numberEnd;
    std::memcpy(out, result.c_str(), result.size() + 1);
}

// The order matters: old glyphs are freed, the description is parsed, the lookup is built from it,
// and then the pages are loaded one by one with names derived from the first.
bool KTrueText::loadFont(const char* descriptionName, const char* firstPageName) {
    freeGlyphs();
    char path[260];
    makeDataPath(descriptionName ? descriptionName : "", path);
    unsigned char* data = nullptr;
    uint32_t size = 0;
    if (!loadResourceFile(path, &data, &size))
        return false;
    long pageCount = 0;
    bool parsed = parseDescription(reinterpret_cast<const char*>(data), size, &pageCount);
    // Glyph records hold numbers and no pointers into the text, so the file data can go as soon as
    // parsing is over, whether it succeeded or not.
    delete[] data;
    if (!parsed) {
        // Leaves the face empty: with no glyphs, lookupGlyph gives -1 and measuring gives 0.
        freeGlyphs();
        return false;
    }
    buildLookup();

    char pageName[260];
    // A writable copy, since the name is advanced in place from page to page.
    std::snprintf(pageName, sizeof(pageName), "%s", firstPageName ? firstPageName : "");
    for (long i = 0; i < pageCount; ++i) {
        if (i > 0)
            nextPageName(pageName, pageName);
        if (i >= K_TEXT_MAX_PAGES)
            return false;
        makeDataPath(pageName, path);
        if (!loadPage(int(i), path))
            return false;
    }
    return true;
}

// ---- Small operations ----------------------------------------------------------------------

int KTextFace::getDefaultEncoding() {
    return getTextDefaultEncoding();
}

float KTextFace::getKerning(int) {
    return 0;
}

int KTrueText::getHeight() {
    return m_height;
}

// Looks for the exact code in the list. isCharSupported goes through the lookup instead, so it
// also accepts codes that would be shown with the fallback glyph.
bool KTrueText::hasGlyph(int code) {
    for (int i = 0; i < m_glyphCount; ++i)
        if (m_glyphs[i].code == code)
            return true;
    return false;
}

bool KTrueText::isCharSupported(int code) {
    return lookupGlyph(code) >= 0;
}

float KTrueText::getLineSpacing() {
    return m_lineSpacing;
}

void KTrueText::setLineSpacing(float spacing) {
    m_lineSpacing = spacing;
}

void KTrueText::setSpaceExtra(float extra) {
    m_spaceExtra = extra;
}

void KTrueText::setBlitAlpha(float alpha) {
    m_blitAlpha = alpha;
}

void KTrueText::setColor(float r, float g, float b, float a) {
    // All four components are stored before applyPageSettings runs, because it takes no arguments
    // and has to find them in the members.
    m_colour[0] = r;
    m_colour[1] = g;
    m_colour[2] = b;
    m_colour[3] = a;
    applyPageSettings();
}

void KTrueText::setColorAlt(float r, float g, float b, float a) {
    setColor(r, g, b, a);
}

void KTrueText::setAlphaMode(int mode) {
    m_alphaMode = mode;
    applyPageSettings();
}

// ---- Measuring -----------------------------------------------------------------------------

float KTrueText::sumAdvances(const void* text, int count, float spacing, int encoding) const {
    // Stops at the count or the terminator, whichever comes first; null text decodes to 0 and
    // measures 0. Spacing is added after each glyph, the last one included: advances 8 and 6 with
    // spacing 1 give 16.
    float width = 0;
    int position = 0;
    for (int i = 0; i < count; ++i) {
        int code = textDecodeChar(encoding, text, &position, true);
        if (code == 0)
            break;
        // The byte order mark has no glyph, so it adds neither an advance nor a spacing.
        if (const KTextGlyph* g = glyphFor(code))
            width += g->advance + spacing;
    }
    return width;
}

float KTrueText::getStringWidth(const void* text, float spacing, float scale, int encoding) {
    // INT_MAX as the count means "up to the terminator". The encoding is resolved once here, since
    // textDecodeChar refuses -1.
    return sumAdvances(text, INT_MAX, spacing, resolveTextEncoding(encoding)) * scale;
}

float KTrueText::getStringWidthN(const void* text, int count, float spacing, float scale) {
    return sumAdvances(text, count, spacing, getTextDefaultEncoding()) * scale;
}

float KTrueText::getCharWidth(int code, float spacing) {
    if (code == 0)
        return 0;
    const KTextGlyph* g = glyphFor(code);
    return g ? g->advance + spacing : 0;
}

// ---- Single-line drawing -------------------------------------------------------------------

void KTrueText::formatNumber(long number, void* out) {
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%ld", number);
    int encoding = getTextDefaultEncoding();
    // With an encoding number outside the known range textEncodeChar would write nothing, so the
    // digits fall back to one byte each.
    if (encoding < K_TEXT_ENCODING_8BIT || encoding > K_TEXT_ENCODING_UTF32)
        encoding = K_TEXT_ENCODING_8BIT;
    int position = 0;
    for (int i = 0; digits[i]; ++i)
        textEncodeChar(out, &position, digits[i], encoding);
    // Four zero bytes end the text in any unit size. digits holds at most 15 characters, so UTF-32
    // needs 15 * 4 + 4 = 64 bytes, exactly what the drawNumber methods provide.
    std::memset(static_cast<uint8_t*>(out) + size_t(position) * size_t(textUnitSize(encoding)), 0, 4);
}

void KTrueText::drawLeftCore(const void* text, float x, float y, float spacing, float scale, int encoding,
                             bool rounded) {
    // The common core of the left-aligned calls. The pen starts at x and moves by advance plus
    // spacing after each glyph; scale applies to those steps, while the glyph rectangle and its
    // offsets are passed on unscaled.
    encoding = resolveTextEncoding(encoding);
    float pen = x;
    int position = 0;
    for (;;) {
        int code = textDecodeChar(encoding, text, &position, true);
        if (code == 0)
            break;
        const KTextGlyph* g = glyphFor(code);
        if (!g)
            continue;
        // Just the drawn position is rounded, not the pen, so fractions do not add up along the
        // line. The integer calls ask for rounding; the float calls keep the exact position.
        float dx = g->xOffset + (rounded ? roundHalfUp(pen) : pen);
        // x2 and y2 are the last column and row of the glyph, so the source rectangle ends one
        // past them.
        blitGlyph(*g, g->x1, g->y1, g->x2 + 1, g->y2 + 1, dx, g->yOffset + y);
        pen += (g->advance + spacing) * scale;
        if (code == 32)
            pen += m_spaceExtra * scale;
    }
    // Closes the run that the blits belong to; each drawing method here ends with this call once
    // its loop is done.
    endGlyphRun();
}

void KTrueText::drawRightCore(const void* text, float rightX, float y, float spacing) {
    int encoding = getTextDefaultEncoding();
    int count = textCharCount(text, encoding);
    // Walks the text from its end towards its start, so the right edge is met without measuring
    // first. The start position is counted in units, while the loop counts characters.
    int position = textUnitLength(text, encoding);
    float pen = rightX;
    for (int i = 0; i < count && position > 0; ++i) {
        int code = textDecodeChar(encoding, text, &position, false);
        const KTextGlyph* g = glyphFor(code);
        if (!g || code == 0)
            continue;
        // The pen moves before the blit, because it stands at the right end of the glyph's cell.
        // The last character's spacing therefore lies between its cell and rightX.
        pen -= g->advance + spacing;
        blitGlyph(*g, g->x1, g->y1, g->x2 + 1, g->y2 + 1, g->xOffset + roundHalfUp(pen), g->yOffset + y);
    }
    endGlyphRun();
}

void KTrueText::drawStringLeft(const void* text, int x, int y, int spacing, int encoding) {
    drawLeftCore(text, float(x), float(y), float(spacing), 1, encoding, true);
}

void KTrueText::drawStringLeftF(const void* text, float x, float y, float spacing, float scale, int encoding) {
    drawLeftCore(text, x, y, spacing, scale, encoding, false);
}

void KTrueText::drawStringRight(const void* text, int rightX, int y, int spacing) {
    drawRightCore(text, float(rightX), float(y), float(spacing));
}

void KTrueText::drawStringRightF(const void* text, float rightX, float y, float spacing) {
    drawRightCore(text, rightX, y, spacing);
}

void KTrueText::drawStringCentered(const void* text, int x1, int x2, int y, int spacing) {
    float width = getStringWidth(text, float(spacing), 1, K_TEXT_ENCODING_DEFAULT);
    // Computed in long long, so extreme coordinates cannot overflow. With x1 10, x2 110 and a
    // width of 40.6 the text starts at 10 + (110 - 40 - 10) / 2 = 40. Text wider than the box
    // gives a negative share and sticks out on both sides.
    long long left = x1 + (static_cast<long long>(x2) - saturatedInt(width) - x1) / 2;
    left = std::clamp<long long>(left, INT_MIN, INT_MAX);
    drawStringLeft(text, int(left), y, spacing, K_TEXT_ENCODING_DEFAULT);
}

void KTrueText::drawStringCenteredF(const void* text, float x1, float x2, float y, float spacing) {
    float width = getStringWidth(text, spacing, 1, K_TEXT_ENCODING_DEFAULT);
    // The same centring without truncation or rounding, so the text can start at a fraction of a
    // pixel.
    drawStringLeftF(text, x1 + (x2 - x1 - width) * 0.5f, y, spacing, 1, K_TEXT_ENCODING_DEFAULT);
}

void KTrueText::drawNumberLeft(long number, int x, int y, int spacing) {
    // Has to hold what formatNumber writes in the widest encoding, 64 bytes; the other number
    // methods use the same size.
    uint8_t text[64];
    formatNumber(number, text);
    drawStringLeft(text, x, y, spacing, K_TEXT_ENCODING_DEFAULT);
}

void KTrueText::drawNumberRight(long number, int rightX, int y, int spacing) {
    uint8_t text[64];
    formatNumber(number, text);
    drawStringRight(text, rightX, y, spacing);
}

void KTrueText::drawNumberCentered(long number, int x1, int x2, int y, int spacing) {
    uint8_t text[64];
    formatNumber(number, text);
    drawStringCentered(text, x1, x2, y, spacing);
}

void KTrueText::drawNumberLeftF(long number, float x, float y, float spacing, float scale) {
    uint8_t text[64];
    formatNumber(number, text);
    drawStringLeftF(text, x, y, spacing, scale, K_TEXT_ENCODING_DEFAULT);
}

void KTrueText::drawNumberRightF(long number, float rightX, float y, float spacing) {
    uint8_t text[64];
    formatNumber(number, text);
    drawStringRightF(text, rightX, y, spacing);
}

void KTrueText::drawNumberCenteredF(long number, float x1, float x2, float y, float spacing) {
    uint8_t text[64];
    formatNumber(number, text);
    drawStringCenteredF(text, x1, x2, y, spacing);
}

// ---- Clipped drawing -----------------------------------------------------------------------

void KTrueText::drawStringClipped(const void* text, int x1, int y1, int x2, int y2, int offsetX, int offsetY,
                                  int spacing, int cursorIndex, KTextCursorCallback callback, void* callbackData,
                                  int encoding) {
    drawStringClippedF(text, float(x1), float(y1), float(x2), float(y2), float(offsetX), float(offsetY), float(spacing),
                       cursorIndex, callback, callbackData, encoding);
}

// Draws one line cut to the box, trimming each glyph's source rectangle together with its
// destination so that no scaling occurs. The cursor callback is reported from inside the loop
// because its cell depends on the pen.
void KTrueText::drawStringClippedF(const void* text, float x1, float y1, float x2, float y2, float offsetX,
                                   float offsetY, float spacing, int cursorIndex, KTextCursorCallback callback,
                                   void* callbackData, int encoding) {
    encoding = resolveTextEncoding(encoding);
    // An inverted box becomes an empty one, so the comparisons below keep working and nothing is
    // drawn.
    float right = x2 > x1 ? x2 : x1;
    float bottom = y2 > y1 ? y2 : y1;
    float pen = x1 + offsetX;
    float textTop = y1 + offsetY;
    bool cellFound = false;
    float cell[4] = {0, 0, 0, 0};
    int position = 0;
    for (int index = 0;; ++index) {
        int code = textDecodeChar(encoding, text, &position, true);
        bool terminator = code == 0;
        // The terminator is measured as a space, so that a cursor can sit after the text.
        const KTextGlyph* g = glyphFor(terminator ? 32 : code);
        if (g) {
            float gx = roundHalfUp(pen + g->xOffset);
            // Characters from here on are not visited, so a cursor further right gets no callback,
            // not even phase 2.
            if (gx >= right)
                break;
            float top = textTop + g->yOffset;
            float sx = g->x1;
            float sy = g->y1;
            float width = g->x2 + 1 - g->x1;
            float height = g->y2 + 1 - g->y1;
            float advance = g->advance;
            float drawX = gx;
            float drawY = top;
            bool visible = !terminator;
            // The bottom is cut before the top. With y1 50, bottom 60, top 46 and height 20, the
            // height first becomes 14, then loses the 4 rows above the box, leaving 10 rows drawn
            // at 50.
            if (top + height > bottom)
                height = bottom - top;
            if (height <= 0 || top + height <= y1)
                visible = false;
            if (y1 > top) {
                sy += y1 - top;
                height -= y1 - top;
                drawY = y1;
            }
            // A character whose advance ends left of the box is not drawn, but it stays in the
            // loop because the pen must still move past it.
            if (gx + advance <= x1)
                visible = false;
            if (gx + advance > right)
                advance = right - gx;
            if (gx + width > right)
                width = right - gx;
            float leftCut = 0;
            // With x1 100 and gx 94, six columns are skipped in the source and the drawing starts
            // at 100. width still counts from gx, so the blit below subtracts leftCut.
            if (x1 > gx) {
                leftCut = x1 - gx;
                sx += leftCut;
                drawX = x1;
            }
            // Invisible characters and the terminator qualify too, which lets the cursor be shown
            // at the end of the text.
            bool atCursor = callback && index == cursorIndex;
            if (atCursor) {
                cell[0] = drawX;
                cell[1] = textTop > y1 ? textTop : y1;
                // drawX minus leftCut is gx again, so the cell's right edge is measured from the
                // unclipped start, using the wider of advance and glyph after both were cut to the
                // box.
                cell[2] = drawX - leftCut + (advance > width ? advance : width);
                float cellBottom = textTop + float(getHeight());
                cell[3] = cellBottom < bottom ? cellBottom : bottom;
                cellFound = true;
                // The callback may draw for itself, so the run is paused around it and resumed
                // with the page that was in use.
                int page = pauseGlyphRun();
                callback(this, callbackData, 0, cell[0], cell[1], cell[2], cell[3]);
                resumeGlyphRun(page);
            }
            if (visible && width - leftCut > 0 && height > 0)
                blitGlyph(*g, sx, sy, sx + width - leftCut, sy + height, drawX, drawY);
            // Uses the font's own advance, since the local one may have been shortened at the
            // right edge.
            pen += g->advance + spacing;
            if (code == 32)
                pen += m_spaceExtra;
            if (atCursor) {
                int page = pauseGlyphRun();
                callback(this, callbackData, 1, cell[0], cell[1], cell[2], cell[3]);
                resumeGlyphRun(page);
            }
        }
        if (terminator)
            break;
    }
    endGlyphRun();
    // Comes after the run has ended, with the cell remembered from the loop, so the callback can
    // draw over the finished text.
    if (cellFound)
        callback(this, callbackData, 2, cell[0], cell[1], cell[2], cell[3]);
}

// ---- Positions and hit tests ---------------------------------------------------------------

bool KTrueText::getCharXF(const void* text, float x1, float, float offsetX, float spacing, int index, float* left,
                          float* right, int encoding) {
    // Follows the same pen steps as the clipped drawing, so the cell found here agrees with what
    // is drawn. The box's right edge plays no part in it.
    encoding = resolveTextEncoding(encoding);
    float pen = x1 + offsetX;
    float advance = 0;
    bool found = false;
    int position = 0;
    int i = 0;
    if (index >= 0) {
        for (;; ++i) {
            int code = textDecodeChar(encoding, text, &position, true);
            if (code == 0)
                break;
            const KTextGlyph* g = glyphFor(code);
            // A character without a glyph is still found, as a cell of no width.
            if (i == index) {
                advance = g ? g->advance : 0;
                found = true;
                break;
            }
            if (g) {
                pen += g->advance + spacing;
                if (code == 32)
                    pen += m_spaceExtra;
            }
        }
        // The loop ended at the terminator, so i is the character count; a larger index stays
        // unfound.
        if (!found && i == index) {
            // After the last character: the cell is one space wide.
            if (const KTextGlyph* space = glyphFor(32)) {
                advance = space->advance;
                found = true;
            }
        }
    }
    if (!found) {
        // On failure both edges collapse to x1, so the outputs are defined even when the caller
        // ignores the result. Either pointer may be null.
        if (left)
            *left = x1;
        if (right)
            *right = x1;
        return false;
    }
    if (left)
        *left = pen;
    if (right)
        *right = pen + advance;
    return true;
}

bool KTrueText::getCharX(const void* text, int x1, int x2, int offsetX, int spacing, int index, int* left, int* right,
                         int encoding) {
    float l = 0;
    float r = 0;
    // Runs the float version and converts afterwards, so both versions share one walk through the
    // text.
    bool found = getCharXF(text, float(x1), float(x2), float(offsetX), float(spacing), index, &l, &r, encoding);
    if (!found) {
        if (left)
            *left = x1;
        if (right)
            *right = x1;
        return false;
    }
    // The right edge is the unrounded pen plus the advance, truncated.
    if (left)
        *left = saturatedInt(roundHalfUp(l));
    if (right)
        *right = saturatedInt(r);
    return true;
}

// Returns the index of the character under pointX. Outside the text the result is -1, or with
// clamp 0 on the left and the character count on the right.
int KTrueText::getClickedCharF(const void* text, float x1, float, float offsetX, float spacing, float pointX,
                               bool clamp, int encoding) {
    encoding = resolveTextEncoding(encoding);
    float pen = x1 + offsetX;
    if (clamp && pointX < pen)
        return 0;
    int position = 0;
    int index = 0;
    for (;; ++index) {
        int code = textDecodeChar(encoding, text, &position, true);
        if (code == 0)
            break;
        const KTextGlyph* g = glyphFor(code);
        // Has no width and cannot be hit, but it still counts, so the indices match those of
        // getCharXF.
        if (!g)
            continue;
        // Positive spacing belongs to the character before it, so a click in the gap still hits.
        // Negative spacing does not shrink the span: with advance 10 and spacing -2 the next pen
        // is at 8, and a click at 9 goes to the earlier character.
        float span = g->advance + (spacing > 0 ? spacing : 0);
        if (code == 32 && m_spaceExtra > 0)
            span += m_spaceExtra;
        if (pointX >= pen && pointX < pen + span)
            return index;
        pen += g->advance + spacing;
        if (code == 32)
            pen += m_spaceExtra;
    }
    // One space width after the text counts as the end position, even without clamp, so the cursor
    // can be put there by a click.
    if (const KTextGlyph* space = glyphFor(32))
        if (pointX >= pen && pointX < pen + space->advance)
            return index;
    return clamp ? index : -1;
}

int KTrueText::getClickedChar(const void* text, int x1, int x2, int offsetX, int spacing, int pointX, bool clamp,
                              int encoding) {
    return getClickedCharF(text, float(x1), float(x2), float(offsetX), float(spacing), float(pointX), clamp, encoding);
}

// ---- Text along a quadrilateral ------------------------------------------------------------

void KTrueText::drawStringAlongQuad(const void* text, const float corners[8], float spacing, int encoding,
                                    bool vertical, bool centred, bool wrapped) {
    // Places each glyph as a small quadrilateral between the top and bottom edges. The text is
    // measured along the line joining the middles of the left and right sides, and an optional
    // first pass plans the line breaks before the second one draws.
    if (!text || !corners || m_glyphCount == 0)
        return;
    encoding = resolveTextEncoding(encoding);
    struct V {
        float x, y;
    };
    auto sub = [](V a, V b) { return V{a.x - b.x, a.y - b.y}; };
    auto length = [](V a) { return std::sqrt(a.x * a.x + a.y * a.y); };
    // A side of no length gives a zero direction instead of a division by zero.
    auto unit = [&](V a) {
        float l = length(a);
        return l > 0 ? V{a.x / l, a.y / l} : V{0, 0};
    };
    V p0{corners[0], corners[1]}, p1{corners[2], corners[3]}, p2{corners[4], corners[5]}, p3{corners[6], corners[7]};
    V topDir = sub(p1, p0), bottomDir = sub(p2, p3), sideDir = sub(p3, p0);
    float topLength = length(topDir), bottomLength = length(bottomDir);
    V topUnit = unit(topDir), bottomUnit = unit(bottomDir), sideUnit = unit(sideDir);
    V mid0{(p0.x + p3.x) * 0.5f, (p0.y + p3.y) * 0.5f};
    V mid1{(p1.x + p2.x) * 0.5f, (p1.y + p2.y) * 0.5f};
    float midLength = length(sub(mid1, mid0));
    // Written as a negation so that NaN corners are refused too; midLength divides the pen below.
    if (!(midLength > 0))
        return;
    // The point `fraction` of the way along the top or the bottom edge from a base point,
    // moved `across` along the side direction.
    auto onTop = [&](V base, float fraction, float across) {
        return V{base.x + topUnit.x * fraction * topLength + sideUnit.x * across,
                 base.y + topUnit.y * fraction * topLength + sideUnit.y * across};
    };
    auto onBottom = [&](V base, float fraction, float across) {
        return V{base.x + bottomUnit.x * fraction * bottomLength + sideUnit.x * across,
                 base.y + bottomUnit.y * fraction * bottomLength + sideUnit.y * across};
    };
    float lineHeight = float(getHeight());

    float pen = 0;
    if (centred) {
        float width = vertical ? float(textUnitLength(text, encoding) * textUnitSize(encoding)) * lineHeight
                               : getStringWidth(text, spacing, 1, K_TEXT_ENCODING_DEFAULT);
        pen = (midLength - width) * 0.5f;
    }

    // Line plan: the index of the first character of every line after the first. Text that
    // would need more lines than the plan holds is not drawn.
    int lineStarts[K_TEXT_QUAD_MAX_LINES];
    int plannedBreaks = 0;
    int stopIndex = -1;
    if (wrapped) {
        bool anywhere = textWrapsAnywhere();
        float sum = 0;
        float sumAtCandidate = 0;
        int lineStart = 0;
        int candidate = 0;
        int position = 0;
        // With midLength 30 and characters 10 wide, "ab cd" has its candidate after the blank, at
        // index 3 with sum 30. The "c" brings the sum to 40, so line two starts at index 3 and the
        // sum becomes 40 - 30 = 10.
        for (int i = 0;; ++i) {
            int code = textDecodeChar(encoding, text, &position, true);
            if (code == 0)
                break;
            // Taken before the character is added, so the break falls in front of the one that
            // does not fit.
            if (anywhere) {
                candidate = i;
                sumAtCandidate = sum;
            }
            sum += getCharWidth(code, spacing);
            // A blank stays at the end of its line and its width counts there; the next line
            // starts after it.
            if (code == 9 || code == 10 || code == 32) {
                candidate = i + 1;
                sumAtCandidate = sum;
            }
            int newStart = -1;
            // A line feed breaks whatever the width. Otherwise the candidate must lie beyond the
            // line's start, so a word wider than the line runs over instead of producing empty
            // lines without end.
            if (code == 10) {
                newStart = i + 1;
                sum = 0;
            } else if (sum > midLength && candidate > lineStart) {
                newStart = candidate;
                sum -= sumAtCandidate;
            }
            if (newStart >= 0) {
                // The plan holds breaks, one fewer than lines. When it is full, the start of the
                // line that no longer fits is where drawing stops.
                if (plannedBreaks == K_TEXT_QUAD_MAX_LINES - 1) {
                    stopIndex = newStart;
                    break;
                }
                lineStarts[plannedBreaks++] = newStart;
                lineStart = newStart;
                candidate = newStart;
                sumAtCandidate = sum;
            }
        }
    }

    float lineOffset = 0;
    int nextBreak = 0;
    int drawn = 0;
    int position = 0;
    for (int i = 0;; ++i) {
        int code = textDecodeChar(encoding, text, &position, true);
        if (code == 0 || i == stopIndex)
            break;
        // Compared by equality, which works because the planned starts strictly ascend. The test
        // comes before the skips below, so a character that is not drawn can still begin a line.
        if (wrapped && nextBreak < plannedBreaks && i == lineStarts[nextBreak]) {
            pen = 0;
            lineOffset += lineHeight;
            ++nextBreak;
        }
        // Line breaks and tabs of a wrapped text only move to the next line.
        if (wrapped && code < 32)
            continue;
        const KTextGlyph* g = glyphFor(code);
        if (!g)
            continue;
        float width = g->x2 + 1 - g->x1;
        float height = g->y2 + 1 - g->y1;
        // Destination corners: top-left, top-right, bottom-right, bottom-left of the source.
        V quad[4];
        if (!vertical) {
            // Wrapped text starts at the top-left corner and grows down the side. A single line is
            // raised by half its height from the middle of the left side, so it runs along the
            // centre.
            V base = wrapped ? p0 : V{mid0.x - sideUnit.x * lineHeight * 0.5f, mid0.y - sideUnit.y * lineHeight * 0.5f};
            if (drawn > 0)
                pen += g->xOffset;
            // The pen becomes a fraction of the middle length, which is then applied to each edge.
            // With pen 50 and midLength 200, a is 0.25: 25 along a top edge of 100 and 75 along a
            // bottom edge of 300, so the text spreads with the shape.
            float a = pen / midLength, b = (pen + width) / midLength;
            float side = g->yOffset + lineOffset;
            quad[0] = onTop(base, a, side);
            quad[1] = onTop(base, b, side);
            quad[2] = onBottom(base, b, side + height);
            quad[3] = onBottom(base, a, side + height);
            pen += g->advance + spacing;
        } else {
            // A glyph on its side takes its width across the line, so that is what is centred
            // here, glyph by glyph.
            V base = wrapped ? p0 : V{mid0.x - sideUnit.x * width * 0.5f, mid0.y - sideUnit.y * width * 0.5f};
            float a = pen / midLength, b = (pen + height) / midLength;
            float side = -g->xOffset + lineOffset;
            // The glyph lies on its side: its left column on the bottom edge, its right
            // column on the top edge, its top row at the start of its span.
            quad[0] = onBottom(base, a, side + width);
            quad[1] = onTop(base, a, side);
            quad[2] = onTop(base, b, side);
            quad[3] = onBottom(base, b, side + width);
            // Upright rows are stacked along the line, so the step is the font height and not the
            // glyph's advance.
            pen += lineHeight + spacing;
        }
        float dest[8];
        // Flattened in the corner order set above, as x, y pairs for blitGlyphQuad.
        for (int k = 0; k < 4; ++k) {
            dest[k * 2] = quad[k].x;
            dest[k * 2 + 1] = quad[k].y;
        }
        blitGlyphQuad(*g, dest);
        if (code == 32)
            pen += m_spaceExtra;
        ++drawn;
    }
    endGlyphRun();
}
