// Text drawing: outlines, and the global text scale that lets one set of bitmap fonts serve
// both screen sizes; and the window transform groups of element drawing.
#pragma once

#include <vector>

class KTextFace;
class KWindow;
class VyServices;

// Called by clipped text drawing around the character at the cursor (see KTextFace).
using VyTextCursorCallback = void (*)(KTextFace* face, void* data, int phase, float x1, float y1, float x2, float y2);

class VyTextDrawing {
public:
    // Draws into the window of the services it belongs to (none: the game's window).
    explicit VyTextDrawing(VyServices& services);
    VyTextDrawing(const VyTextDrawing&) = delete;
    VyTextDrawing& operator=(const VyTextDrawing&) = delete;

    // The global text scale around the screen's centre: three window matrices, each pushed as
    // a group of one, then the game's clip rectangle again. The drawing operations below call
    // these themselves when the text scale is not 1.
    void beginTextScale();
    void endTextScale();
    // A line left-aligned at (x, y) in the colour; nothing when the alpha is 0 or below.
    void drawString(KTextFace* face, const void* text, float x, float y, float r, float g, float b, float a);
    // A line with a one-pixel outline: alignment 0 left at x, 2 centred on x; any other
    // alignment draws nothing. Outline or text is left out when its alpha is 0 or below.
    void drawOutlinedString(KTextFace* face, const void* text, int alignment, float x, float y, float outlineR,
                            float outlineG, float outlineB, float outlineA, float r, float g, float b, float a);
    // A word-wrapped block between x1 and x2 with its first line's top at y, outlined by
    // drawing it at every offset up to the thickness (at least 1) around (x1, y); aligned right
    // when alignRight is set (else left). reveal, spacing and tailText go to the face as
    // given (KTextFace::drawMultilineText).
    void drawOutlinedTextBlock(KTextFace* face, const void* text, int reveal, float x1, float x2, float y,
                               float outlineR, float outlineG, float outlineB, float outlineA, float r, float g,
                               float b, float a, float spacing, int thickness, bool alignRight, const void* tailText);
    // The same, each line centred between x1 and x2 and the block centred vertically on y.
    void drawOutlinedTextBlockCentered(KTextFace* face, const void* text, int reveal, float x1, float x2, float centreY,
                                       float outlineR, float outlineG, float outlineB, float outlineA, float r, float g,
                                       float b, float a, float spacing, int thickness, const void* tailText);
    // Along a quadrilateral: corners top-left, top-right, bottom-right, bottom-left (x, y pairs).
    void drawStringAlongQuad(KTextFace* face, const void* text, const float corners[8], float spacing, bool vertical,
                             bool centred, bool wrapped);
    // Clipped to the box from (x1, y1) to (x2, y2), moved by the offsets, with a cursor.
    void drawStringClipped(KTextFace* face, const void* text, float x1, float y1, float x2, float y2, float offsetX,
                           float offsetY, float spacing, int cursorIndex, VyTextCursorCallback callback,
                           void* callbackData);

    // Transform groups of element drawing: each push is a group of one window matrix;
    // popTransforms pops the newest group (nothing when there is none).
    void pushRotation(float degrees);
    void pushTranslation(float x, float y);
    void pushScale(float sx, float sy);
    void popTransforms();
    // How many window matrices each pushed group holds, oldest first.
    const std::vector<int>& transformCounts() const { return m_transformCounts; }

private:
    KWindow* drawingWindow() const;
    // Pops the newest group's matrices (none when no group is left).
    void popTransformGroup(KWindow* target);

    VyServices& m_services;
    std::vector<int> m_transformCounts;
};
