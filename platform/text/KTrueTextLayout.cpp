// The text face's multiline layout: line breaking, alignment, justification, partial drawing,
// a cursor, character rectangles and hit tests in a block of text, and the multiline
// operations built on it.
#include <cmath>
#include <vector>

#include "platform/text/KTextEncoding.h"
#include "platform/text/KTextNumbers.h"
#include "platform/text/KTrueText.h"

// ---- Multiline layout ----------------------------------------------------------------------

float KTrueText::layoutMultiline(LayoutCall& c) {
    // A negative line height selects the face's own height; zero is taken as given.
    const float lineHeight = c.lineHeight < 0 ? float(getHeight()) : c.lineHeight;
    const int encoding = getTextDefaultEncoding();
    const int alignment = c.alignment;
    // With anywhere set a line may break before any character, otherwise only at a blank.
    const bool anywhere = textWrapsAnywhere() || alignment == K_TEXT_ALIGN_JUSTIFIED_ANYWHERE ||
                          alignment == K_TEXT_ALIGN_JUSTIFIED_KEEP_BLANKS || alignment == K_TEXT_ALIGN_CENTRED_ANYWHERE;
    const bool justified = alignment == K_TEXT_ALIGN_JUSTIFIED || alignment == K_TEXT_ALIGN_JUSTIFIED_ANYWHERE ||
                           alignment == K_TEXT_ALIGN_JUSTIFIED_KEEP_BLANKS;
    const bool keepBlanks = alignment == K_TEXT_ALIGN_JUSTIFIED_KEEP_BLANKS;
    const float incomingExtra = m_spaceExtra;
    // This can grow during the scan and stays grown for the later lines of the call.
    float boxWidth = c.x2 - c.x1;
    float y = c.y1;
    float widest = 0;
    // Counts the characters still to be shown from the current paragraph on; a negative value
    // shows the whole text.
    int reveal = c.reveal;

    // The paragraph and the line being drawn live in this call's own buffers, so that a
    // cursor callback may lay out text again. They grow with the text (up to the layout's
    // capacity) instead of being made whole and zeroed on every call: most texts laid out are
    // a few words long.
    std::vector<int> paragraph;
    std::vector<uint32_t> line;
    paragraph.reserve(64);
    line.reserve(64);
    auto setLineCode = [&](int at, uint32_t code) {
        // The buffer grows when needed and is not shrunk, so codes of a longer earlier line can
        // remain behind the terminator.
        if (size_t(at) >= line.size())
            line.resize(size_t(at) + 1);
        line[size_t(at)] = code;
    };
    // Copies the paragraph's characters from..to-1 into the line buffer, ends them with 0 and
    // returns how many were copied. A later call overwrites the line.
    auto lineText = [&](int from, int to) {
        int n = 0;
        for (int i = from; i < to && n < K_TEXT_LAYOUT_CAPACITY; ++i)
            setLineCode(n++, uint32_t(paragraph[size_t(i)]));
        setLineCode(n, 0);
        return n;
    };

    int position = 0;
    int readCount = 0;
    bool textEnded = false;
    bool stop = false;
    // One pass per paragraph. A null or empty text still gives one empty line, and so does the
    // part after a closing line feed.
    while (!textEnded && !stop) {
        // Indices in the whole text count line feeds too: in "ab\ncd" the second paragraph starts
        // at 3.
        const int paragraphStart = readCount;
        int n = 0;
        for (;;) {
            int code = c.text ? textDecodeChar(encoding, c.text, &position, true) : 0;
            if (code == 0) {
                textEnded = true;
                break;
            }
            ++readCount;
            if (code == 10)
                break;
            // Other control codes, such as tabs and carriage returns, and the byte order mark take
            // no place in the layout.
            if (code < 32 || code == 0xFEFF)
                continue;
            // Characters beyond the capacity are still read, so that the next paragraph starts
            // after the line feed, but they are not laid out.
            if (n < K_TEXT_LAYOUT_CAPACITY) {
                // The vector keeps the size of the longest paragraph so far; n, not size(), is the
                // length of this one.
                if (size_t(n) == paragraph.size())
                    paragraph.push_back(code);
                else
                    paragraph[size_t(n)] = code;
                n++;
            }
        }

        int start = 0;
        // The test comes last so that an empty paragraph also takes up a line.
        do {
            // a. Scan for the break.
            float width = 0;
            int breakPoint = -1;
            int i = start;
            for (; i < n; ++i) {
                int code = paragraph[size_t(i)];
                // The break is noted before the width test, so the character that overflows can
                // itself be the break. With 10-unit characters in a box of 50, "hello world"
                // overflows at the blank, index 5, and breaks there.
                if (code == 32 || anywhere)
                    breakPoint = i;
                float charWidth = getCharWidth(code, c.spacing);
                // A box narrower than one character is widened to it, so that a line can hold at
                // least that character.
                if (charWidth > boxWidth)
                    boxWidth = charWidth;
                width += charWidth;
                if (width > boxWidth)
                    break;
            }
            // The rest fits, so the line runs to the paragraph's end and any blank noted on the
            // way is ignored.
            if (i >= n)
                breakPoint = n;
            // b, c. The line's end, and where the next one starts.
            int end = n;
            // Without a break point these values stand, and the rest of the paragraph becomes one
            // line that runs past the box.
            int next = n;
            if (breakPoint >= 0) {
                end = next = breakPoint;
                if (!keepBlanks) {
                    // Blanks around the break belong to neither line. For "ab  cd" broken at index
                    // 3, end moves back to 2 and next forward to 4.
                    while (end > start && paragraph[size_t(end - 1)] == 32)
                        --end;
                    while (next < n && paragraph[size_t(next)] == 32)
                        ++next;
                }
            }
            // start has to advance on each pass, or this loop would not end.
            if (next <= start && start < n) {
                // Characters of no width or less cannot fill a line: take one at least.
                next = start + 1;
                if (end < next)
                    end = next;
            }
            const int lineLength = end - start;
            lineText(start, end);
            // Measured without the trimmed blanks, so they do not shift right-aligned or centred
            // lines.
            const float lineWidth = getStringWidth(line.data(), c.spacing, 1, K_TEXT_ENCODING_UTF32);

            // d. Justification.
            float extraPerChar = 0;
            m_spaceExtra = incomingExtra;
            // A line with at most one character after its end is not stretched; this leaves the
            // paragraph's last line at its natural width.
            if (justified && n - end > 1) {
                float freeWidth = boxWidth - lineWidth;
                if (anywhere && lineLength > 1) {
                    // Four characters have three gaps: 9 free units add 3 to each character's
                    // spacing.
                    extraPerChar = freeWidth / float(lineLength - 1);
                } else {
                    int blanks = 0;
                    for (int k = start; k < end; ++k)
                        blanks += paragraph[size_t(k)] == 32;
                    // Here only the blanks widen: 20 free units over 4 blanks give 5 each. A line
                    // without blanks stays as it is.
                    if (blanks > 0)
                        m_spaceExtra = freeWidth / float(blanks);
                }
            }

            // e. Position.
            float linePosition = c.x1;
            if (alignment == K_TEXT_ALIGN_RIGHT)
                linePosition = c.x2 - lineWidth;
            else if (alignment == K_TEXT_ALIGN_CENTRED || alignment == K_TEXT_ALIGN_CENTRED_ANYWHERE)
                linePosition = c.x1 + (boxWidth - lineWidth) * 0.5f;
            if (lineWidth > widest)
                widest = lineWidth;

            // f. The work of the mode.
            const int lineFirst = paragraphStart + start;
            const bool lastLine = next >= n;
            // Tells whether this line owns a character index. When "ab cd" breaks into two lines,
            // index 2, the dropped blank, belongs to neither; the second line owns 3 and 4, and
            // also 5, the place behind the paragraph's last character.
            auto holds = [&](int index) {
                return index >= lineFirst &&
                       (index < lineFirst + lineLength || (lastLine && index == lineFirst + lineLength));
            };
            switch (c.mode) {
            case LAYOUT_DRAW: {
                bool draw = true;
                // Lines were broken and positioned with their full text, so words do not jump to
                // another line while the text is being revealed. start, end and reveal all count
                // from the paragraph's start here.
                if (reveal >= 0) {
                    if (start >= reveal) {
                        draw = false;
                    } else if (reveal < end) {
                        // The reveal limit falls inside this line: with reveal 7, a line covering
                        // 5 to 9 shows characters 5 and 6. Only such a cut line gets the tail
                        // text.
                        int length = lineText(start, reveal);
                        if (c.tailText) {
                            int tailPosition = 0;
                            // The tail overwrites the terminator and continues up to its own end,
                            // a line feed or the capacity, so a new terminator has to follow.
                            for (; length < K_TEXT_LAYOUT_CAPACITY; ++length) {
                                int code = textDecodeChar(encoding, c.tailText, &tailPosition, true);
                                if (code == 0 || code == 10)
                                    break;
                                setLineCode(length, uint32_t(code));
                            }
                            setLineCode(length, 0);
                        }
                    }
                }
                if (draw)
                    drawStringLeftF(line.data(), linePosition, y, c.spacing + extraPerChar, 1, K_TEXT_ENCODING_UTF32);
                break;
            }
            case LAYOUT_DRAW_CLIPPED: {
                float top = std::trunc(y) + c.offsetY;
                // Lines wholly above or below the box are skipped; those partly inside go on to
                // the clipped drawing. The break leaves only the switch, so y still advances.
                if (top > c.y2 || top + lineHeight < c.y1)
                    break;
                // The cursor index is made relative to the line; -1 stands for no cursor on it.
                int cursor = c.callback && holds(c.cursorIndex) ? c.cursorIndex - lineFirst : -1;
                drawStringClippedF(line.data(), c.x1, c.y1, c.x2, c.y2, linePosition - c.x1 + c.offsetX, top - c.y1,
                                   c.spacing, cursor, c.callback, c.callbackData, K_TEXT_ENCODING_UTF32);
                break;
            }
            case LAYOUT_CHAR_RECT: {
                // The first line that owns the index supplies the rectangle. Later lines are still
                // laid out but change nothing.
                if (c.found || !holds(c.index))
                    break;
                float left = 0;
                float right = 0;
                getCharXF(line.data(), c.x1, c.x2, linePosition - c.x1 + c.offsetX, c.spacing, c.index - lineFirst,
                          &left, &right, K_TEXT_ENCODING_UTF32);
                float top = truncatedDistance(c.y1, y) + c.offsetY;
                if (c.outLeft)
                    *c.outLeft = left;
                if (c.outRight)
                    *c.outRight = right;
                if (c.outTop)
                    *c.outTop = top;
                if (c.outBottom)
                    *c.outBottom = top + lineHeight;
                c.found = true;
                break;
            }
            case LAYOUT_HIT_TEST: {
                float top = truncatedDistance(c.y1, y) + c.offsetY;
                // The spacing below a line counts as part of it, and the lower bound is exclusive:
                // with height 20 and spacing 4, one line takes 0 up to 24 and the next starts at
                // 24.
                if (c.pointY >= top && c.pointY < top + lineHeight + m_lineSpacing) {
                    int hit = getClickedCharF(line.data(), std::floor(c.x1), std::floor(c.x2),
                                              linePosition - c.x1 + c.offsetX, c.spacing, c.pointX, true,
                                              K_TEXT_ENCODING_UTF32);
                    if (hit != -1) {
                        c.hit = lineFirst + hit;
                        // Ends both the line loop and the paragraph loop.
                        stop = true;
                    }
                }
                break;
            }
            // These modes need only y and widest, which are kept up for every line in all modes.
            case LAYOUT_HEIGHT:
            case LAYOUT_WIDTH: break;
            }
            y += lineHeight + m_lineSpacing;
            start = next;
        } while (start < n && !stop);
        // Stops at 0, because a negative value would reveal everything. With reveal 7, a paragraph
        // of 5 characters leaves 2 for the next.
        if (reveal >= 0)
            reveal = reveal > n ? reveal - n : 0;
    }
    // The incoming extra is used up by one layout: it is cleared here, not put back.
    m_spaceExtra = 0;
    // No spacing follows the last line. Three lines of 20 with spacing 4 from y 10 reach 82, so
    // the bottom returned is 78.
    return c.mode == LAYOUT_WIDTH ? widest : y - m_lineSpacing;
}

KTrueText::LayoutCall KTrueText::lineLayout(LayoutMode mode, const void* text, int reveal, float x1, float x2, float y,
                                            int alignment, float spacing, float lineHeight) {
    // Fields not set here keep the defaults of LayoutCall; callers add what their mode needs.
    LayoutCall c;
    c.mode = mode;
    c.text = text;
    c.reveal = reveal;
    c.x1 = x1;
    c.x2 = x2;
    c.y1 = y;
    c.alignment = alignment;
    c.spacing = spacing;
    c.lineHeight = lineHeight;
    return c;
}

KTrueText::LayoutCall KTrueText::boxLayout(LayoutMode mode, const void* text, int reveal, float x1, float y1, float x2,
                                           float y2, int alignment, float offsetX, float offsetY, float spacing,
                                           float lineHeight) {
    LayoutCall c = lineLayout(mode, text, reveal, x1, x2, y1, alignment, spacing, lineHeight);
    c.y2 = y2;
    c.offsetX = offsetX;
    c.offsetY = offsetY;
    return c;
}

void KTrueText::drawMultilineText(const void* text, int reveal, float x1, float x2, float y, int alignment,
                                  float spacing, float lineHeight, const void* tailText) {
    LayoutCall c = lineLayout(LAYOUT_DRAW, text, reveal, x1, x2, y, alignment, spacing, lineHeight);
    c.tailText = tailText;
    layoutMultiline(c);
}

void KTrueText::drawMultilineTextAlt(const void* text, int reveal, float x1, float x2, float y, int alignment,
                                     float spacing, float lineHeight, const void* tailText) {
    drawMultilineText(text, reveal, x1, x2, y, alignment, spacing, lineHeight, tailText);
}

float KTrueText::getMultilineWidth(const void* text, int reveal, float x1, float x2, float y, int alignment,
                                   float spacing, float lineHeight) {
    // reveal does not shorten the result, since only LAYOUT_DRAW cuts lines by it; the same holds
    // for the other measuring and box modes.
    LayoutCall c = lineLayout(LAYOUT_WIDTH, text, reveal, x1, x2, y, alignment, spacing, lineHeight);
    return layoutMultiline(c);
}

int KTrueText::getMultilineHeight(const void* text, int reveal, float x1, float x2, float y, int alignment,
                                  float spacing, float lineHeight) {
    if (!m_glyphs)
        return 0;
    LayoutCall c = lineLayout(LAYOUT_HEIGHT, text, reveal, x1, x2, y, alignment, spacing, lineHeight);
    // The bottom is truncated before y is subtracted: from y 0, a bottom of 68.9 gives 68.
    return saturatedInt(std::trunc(layoutMultiline(c)) - y);
}

void KTrueText::drawMultilineTextEx(const void* text, int reveal, float x1, float y1, float x2, float y2, int alignment,
                                    float offsetX, float offsetY, float spacing, int cursorIndex,
                                    KTextCursorCallback callback, void* callbackData, float lineHeight) {
    if (!m_glyphs)
        return;
    LayoutCall c =
        boxLayout(LAYOUT_DRAW_CLIPPED, text, reveal, x1, y1, x2, y2, alignment, offsetX, offsetY, spacing, lineHeight);
    // Counted over the whole text, line feeds included, like the indices of the rectangle and
    // hit-test calls.
    c.cursorIndex = cursorIndex;
    c.callback = callback;
    c.callbackData = callbackData;
    layoutMultiline(c);
}

bool KTrueText::getMultilineCharRect(const void* text, int reveal, float x1, float y1, float x2, float y2,
                                     int alignment, float offsetX, float offsetY, float spacing, int index, float* left,
                                     float* top, float* right, float* bottom, float lineHeight) {
    LayoutCall c =
        boxLayout(LAYOUT_CHAR_RECT, text, reveal, x1, y1, x2, y2, alignment, offsetX, offsetY, spacing, lineHeight);
    c.index = index;
    // Each output may be null. If no line owns the index, none is written and the result is false.
    c.outLeft = left;
    c.outTop = top;
    c.outRight = right;
    c.outBottom = bottom;
    layoutMultiline(c);
    return c.found;
}

int KTrueText::getMultilineClickedChar(const void* text, int reveal, float x1, float y1, float x2, float y2,
                                       int alignment, float offsetX, float offsetY, float spacing, float pointX,
                                       float pointY, float lineHeight) {
    LayoutCall c =
        boxLayout(LAYOUT_HIT_TEST, text, reveal, x1, y1, x2, y2, alignment, offsetX, offsetY, spacing, lineHeight);
    c.pointX = pointX;
    c.pointY = pointY;
    layoutMultiline(c);
    // Without a hit this is still the initial value from LayoutCall.
    return c.hit;
}
