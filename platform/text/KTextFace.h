// A bitmap-font text face: measures and draws text given in one of the six text encodings
// (encoding -1: the process-wide default). Single-line operations, text along a
// quadrilateral, and a multiline layout with alignment, justification, partial drawing, a
// cursor, character rectangles and hit tests.
#pragma once

#include "platform/base/KObjectListable.h"

class KTextFace;

// Alignments of multiline text: where a line is placed in its box, where lines may break
// (at blanks unless said otherwise), and whether lines are spread to the box's width.
enum KTextAlignment : int {
    K_TEXT_ALIGN_LEFT = 0,
    K_TEXT_ALIGN_RIGHT = 1,
    K_TEXT_ALIGN_CENTRED = 2,
    K_TEXT_ALIGN_JUSTIFIED = 3,              // the last line of a paragraph is not spread
    K_TEXT_ALIGN_JUSTIFIED_ANYWHERE = 4,     // breaks between any two characters
    K_TEXT_ALIGN_JUSTIFIED_KEEP_BLANKS = 5,  // breaks anywhere and keeps blanks at line ends
    K_TEXT_ALIGN_CENTRED_ANYWHERE = 6,       // breaks between any two characters
};

// Called by the clipped drawing around the character at the cursor index: phase 0 just
// before it is drawn, 1 just after, 2 after the whole text; (x1, y1, x2, y2) is the cursor
// cell. The text batch is ended around the call, so the callback may draw.
using KTextCursorCallback = void (*)(KTextFace* face, void* data, int phase, float x1, float y1, float x2, float y2);

class KTextFace : public KObjectBase {
public:
    virtual ~KTextFace() = default;

    virtual int getDefaultEncoding();
    virtual bool hasGlyph(int code) = 0;
    virtual int getHeight() = 0;
    virtual float getStringWidth(const void* text, float spacing, float scale, int encoding) = 0;
    virtual float getStringWidthN(const void* text, int count, float spacing, float scale) = 0;
    virtual float getCharWidth(int code, float spacing) = 0;
    virtual float getKerning(int code);
    virtual void setColor(float r, float g, float b, float a) = 0;
    virtual void setColorAlt(float r, float g, float b, float a) = 0;
    virtual void setBlitAlpha(float alpha) = 0;
    virtual void setAlphaMode(int mode) = 0;
    // Corners: top-left, top-right, bottom-right, bottom-left, as x, y pairs.
    virtual void drawStringAlongQuad(const void* text, const float corners[8], float spacing, int encoding,
                                     bool vertical, bool centred, bool wrapped) = 0;
    virtual void drawNumberLeft(long number, int x, int y, int spacing) = 0;
    virtual void drawStringLeft(const void* text, int x, int y, int spacing, int encoding) = 0;
    virtual void drawNumberRight(long number, int rightX, int y, int spacing) = 0;
    virtual void drawStringRight(const void* text, int rightX, int y, int spacing) = 0;
    virtual void drawNumberCentered(long number, int x1, int x2, int y, int spacing) = 0;
    virtual void drawStringCentered(const void* text, int x1, int x2, int y, int spacing) = 0;
    virtual void drawStringClipped(const void* text, int x1, int y1, int x2, int y2, int offsetX, int offsetY,
                                   int spacing, int cursorIndex, KTextCursorCallback callback, void* callbackData,
                                   int encoding) = 0;
    virtual bool getCharX(const void* text, int x1, int x2, int offsetX, int spacing, int index, int* left, int* right,
                          int encoding) = 0;
    virtual int getClickedChar(const void* text, int x1, int x2, int offsetX, int spacing, int pointX, bool clamp,
                               int encoding) = 0;
    virtual void drawNumberLeftF(long number, float x, float y, float spacing, float scale) = 0;
    virtual void drawStringLeftF(const void* text, float x, float y, float spacing, float scale, int encoding) = 0;
    virtual void drawNumberRightF(long number, float rightX, float y, float spacing) = 0;
    virtual void drawStringRightF(const void* text, float rightX, float y, float spacing) = 0;
    virtual void drawNumberCenteredF(long number, float x1, float x2, float y, float spacing) = 0;
    virtual void drawStringCenteredF(const void* text, float x1, float x2, float y, float spacing) = 0;
    virtual void drawStringClippedF(const void* text, float x1, float y1, float x2, float y2, float offsetX,
                                    float offsetY, float spacing, int cursorIndex, KTextCursorCallback callback,
                                    void* callbackData, int encoding) = 0;
    virtual bool getCharXF(const void* text, float x1, float x2, float offsetX, float spacing, int index, float* left,
                           float* right, int encoding) = 0;
    virtual int getClickedCharF(const void* text, float x1, float x2, float offsetX, float spacing, float pointX,
                                bool clamp, int encoding) = 0;
    virtual bool isCharSupported(int code) = 0;
    virtual float getLineSpacing() = 0;
    virtual void setLineSpacing(float spacing) = 0;
    virtual void setSpaceExtra(float extra) = 0;

    // Multiline text in the default encoding. reveal < 0 shows everything, else only the
    // first `reveal` characters (the tail text, when given, drawn in place of the rest of the
    // line that is cut). lineHeight < 0 means getHeight().
    virtual void drawMultilineText(const void* text, int reveal, float x1, float x2, float y, int alignment,
                                   float spacing, float lineHeight, const void* tailText) = 0;
    virtual void drawMultilineTextAlt(const void* text, int reveal, float x1, float x2, float y, int alignment,
                                      float spacing, float lineHeight, const void* tailText) = 0;
    virtual float getMultilineWidth(const void* text, int reveal, float x1, float x2, float y, int alignment,
                                    float spacing, float lineHeight) = 0;
    virtual int getMultilineHeight(const void* text, int reveal, float x1, float x2, float y, int alignment,
                                   float spacing, float lineHeight) = 0;
    virtual void drawMultilineTextEx(const void* text, int reveal, float x1, float y1, float x2, float y2,
                                     int alignment, float offsetX, float offsetY, float spacing, int cursorIndex,
                                     KTextCursorCallback callback, void* callbackData, float lineHeight) = 0;
    virtual bool getMultilineCharRect(const void* text, int reveal, float x1, float y1, float x2, float y2,
                                      int alignment, float offsetX, float offsetY, float spacing, int index,
                                      float* left, float* top, float* right, float* bottom, float lineHeight) = 0;
    virtual int getMultilineClickedChar(const void* text, int reveal, float x1, float y1, float x2, float y2,
                                        int alignment, float offsetX, float offsetY, float spacing, float pointX,
                                        float pointY, float lineHeight) = 0;
};
