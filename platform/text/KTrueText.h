// The bitmap-font text face: glyph rectangles cut from up to 16 page pictures, described by
// a ".ktext" file.
#pragma once

#include <cstdint>

#include "platform/graphics/KGraphic.h"
#include "platform/text/KTextFace.h"

class KGraphic;
class KBatch;

// One glyph of a description line.
struct KTextGlyph {
    int code = 0;
    // Inclusive source rectangle on the page picture.
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float advance = 0;
    int page = 0;
    float xOffset = 0, yOffset = 0;
};

constexpr int K_TEXT_MAX_PAGES = 16;
// Most code points one paragraph of multiline text keeps.
constexpr int K_TEXT_LAYOUT_CAPACITY = 4094;
// Most lines a wrapped quadrilateral text is planned into.
constexpr int K_TEXT_QUAD_MAX_LINES = 100;

// The batch all faces draw through (200 quads), made by the first face constructed when
// there is none. Faces never delete it; the game and the window do, with deleteTextFaceBatch.
extern KBatch* textFaceBatch;
KBatch* getTextFaceBatch();
void deleteTextFaceBatch();

class KTrueText : public KTextFace {
public:
    KTrueText();
    ~KTrueText() override;
    KTrueText(const KTrueText&) = delete;
    KTrueText& operator=(const KTrueText&) = delete;

    // Reads the description, builds the glyph lookup, then loads the pages: the first is
    // `firstPageName`, each next one named by incrementing the number before the extension.
    bool loadFont(const char* descriptionName, const char* firstPageName);
    // Glyph index of a code: the font's own glyph, else the fallback glyph (the
    // description's first); -1 with no glyphs and for the byte-order mark.
    int lookupGlyph(int code) const;

    // The name following `name` in a page sequence (font.png -> font2.png,
    // page09.png -> page10.png), into the caller's buffer of at least 260 bytes. A result that
    // would not fit in 259 characters leaves the name as it is.
    static void nextPageName(const char* name, char* out);

    int getHeight() override;
    bool hasGlyph(int code) override;
    float getStringWidth(const void* text, float spacing, float scale, int encoding) override;
    float getStringWidthN(const void* text, int count, float spacing, float scale) override;
    float getCharWidth(int code, float spacing) override;
    void setColor(float r, float g, float b, float a) override;
    void setColorAlt(float r, float g, float b, float a) override;
    void setBlitAlpha(float alpha) override;
    void setAlphaMode(int mode) override;
    void drawStringAlongQuad(const void* text, const float corners[8], float spacing, int encoding, bool vertical,
                             bool centred, bool wrapped) override;
    void drawNumberLeft(long number, int x, int y, int spacing) override;
    void drawStringLeft(const void* text, int x, int y, int spacing, int encoding) override;
    void drawNumberRight(long number, int rightX, int y, int spacing) override;
    void drawStringRight(const void* text, int rightX, int y, int spacing) override;
    void drawNumberCentered(long number, int x1, int x2, int y, int spacing) override;
    void drawStringCentered(const void* text, int x1, int x2, int y, int spacing) override;
    void drawStringClipped(const void* text, int x1, int y1, int x2, int y2, int offsetX, int offsetY, int spacing,
                           int cursorIndex, KTextCursorCallback callback, void* callbackData, int encoding) override;
    bool getCharX(const void* text, int x1, int x2, int offsetX, int spacing, int index, int* left, int* right,
                  int encoding) override;
    int getClickedChar(const void* text, int x1, int x2, int offsetX, int spacing, int pointX, bool clamp,
                       int encoding) override;
    void drawNumberLeftF(long number, float x, float y, float spacing, float scale) override;
    void drawStringLeftF(const void* text, float x, float y, float spacing, float scale, int encoding) override;
    void drawNumberRightF(long number, float rightX, float y, float spacing) override;
    void drawStringRightF(const void* text, float rightX, float y, float spacing) override;
    void drawNumberCenteredF(long number, float x1, float x2, float y, float spacing) override;
    void drawStringCenteredF(const void* text, float x1, float x2, float y, float spacing) override;
    void drawStringClippedF(const void* text, float x1, float y1, float x2, float y2, float offsetX, float offsetY,
                            float spacing, int cursorIndex, KTextCursorCallback callback, void* callbackData,
                            int encoding) override;
    bool getCharXF(const void* text, float x1, float x2, float offsetX, float spacing, int index, float* left,
                   float* right, int encoding) override;
    int getClickedCharF(const void* text, float x1, float x2, float offsetX, float spacing, float pointX, bool clamp,
                        int encoding) override;
    bool isCharSupported(int code) override;
    float getLineSpacing() override;
    void setLineSpacing(float spacing) override;
    void setSpaceExtra(float extra) override;
    void drawMultilineText(const void* text, int reveal, float x1, float x2, float y, int alignment, float spacing,
                           float lineHeight, const void* tailText) override;
    void drawMultilineTextAlt(const void* text, int reveal, float x1, float x2, float y, int alignment, float spacing,
                              float lineHeight, const void* tailText) override;
    float getMultilineWidth(const void* text, int reveal, float x1, float x2, float y, int alignment, float spacing,
                            float lineHeight) override;
    int getMultilineHeight(const void* text, int reveal, float x1, float x2, float y, int alignment, float spacing,
                           float lineHeight) override;
    void drawMultilineTextEx(const void* text, int reveal, float x1, float y1, float x2, float y2, int alignment,
                             float offsetX, float offsetY, float spacing, int cursorIndex, KTextCursorCallback callback,
                             void* callbackData, float lineHeight) override;
    bool getMultilineCharRect(const void* text, int reveal, float x1, float y1, float x2, float y2, int alignment,
                              float offsetX, float offsetY, float spacing, int index, float* left, float* top,
                              float* right, float* bottom, float lineHeight) override;
    int getMultilineClickedChar(const void* text, int reveal, float x1, float y1, float x2, float y2, int alignment,
                                float offsetX, float offsetY, float spacing, float pointX, float pointY,
                                float lineHeight) override;

    // Read access for the font resource and tests.
    int getGlyphCount() const { return m_glyphCount; }
    const KTextGlyph* getGlyph(int index) const;
    KGraphic* getPage(int index) const;
    float getSpaceExtra() const { return m_spaceExtra; }
    float getBlitAlpha() const { return m_blitAlpha; }
    int getAlphaMode() const { return m_alphaMode; }

private:
    // What one multiline layout call does with each line.
    enum LayoutMode {
        LAYOUT_HEIGHT = 0,
        LAYOUT_DRAW = 1,
        LAYOUT_DRAW_CLIPPED = 2,
        LAYOUT_CHAR_RECT = 3,
        LAYOUT_HIT_TEST = 4,
        LAYOUT_WIDTH = 5,
    };
    struct LayoutCall {
        LayoutMode mode = LAYOUT_HEIGHT;
        const void* text = nullptr;
        int reveal = -1;
        // y1 is the first line's top; a box ends at y2.
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        int alignment = 0;
        float offsetX = 0, offsetY = 0;
        float spacing = 0;
        float lineHeight = -1;
        const void* tailText = nullptr;
        int cursorIndex = -1;
        KTextCursorCallback callback = nullptr;
        void* callbackData = nullptr;
        int index = -1;
        float* outLeft = nullptr;
        float* outTop = nullptr;
        float* outRight = nullptr;
        float* outBottom = nullptr;
        bool found = false;
        float pointX = 0, pointY = 0;
        int hit = -1;
    };
    // A layout of the lines between x1 and x2, the first one's top at y.
    static LayoutCall lineLayout(LayoutMode mode, const void* text, int reveal, float x1, float x2, float y,
                                 int alignment, float spacing, float lineHeight);
    // A layout in the box from (x1, y1) to (x2, y2), the first line at its top, every line moved by
    // the offsets.
    static LayoutCall boxLayout(LayoutMode mode, const void* text, int reveal, float x1, float y1, float x2, float y2,
                                int alignment, float offsetX, float offsetY, float spacing, float lineHeight);
    float layoutMultiline(LayoutCall& call);

    void freeGlyphs();
    bool parseDescription(const char* data, uint32_t size, long* pageCount);
    void buildLookup();
    // Index of the lookup block of a key (code >> 11), or -1.
    int findBlock(int key) const;
    // The glyph of a code, or null when the lookup gives none.
    const KTextGlyph* glyphFor(int code) const;
    // Sum of advance + spacing over the codes with a glyph among the first `count` of the text.
    float sumAdvances(const void* text, int count, float spacing, int encoding) const;
    // Writes a number in the default encoding into a buffer of 64 bytes.
    static void formatNumber(long number, void* out);
    void drawLeftCore(const void* text, float x, float y, float spacing, float scale, int encoding, bool rounded);
    void drawRightCore(const void* text, float rightX, float y, float spacing);

    // Page pictures and the shared batch (the drawing side).
    bool loadPage(int index, const char* path);
    void deletePages();
    void applyPageSettings();
    // One run of glyph blits through the shared batch: begun lazily on the first glyph,
    // switching batches when the page changes, ended by endGlyphRun.
    void blitGlyph(const KTextGlyph& glyph, float sx1, float sy1, float sx2, float sy2, float dx, float dy);
    void blitGlyphQuad(const KTextGlyph& glyph, const float destination[8]);
    void endGlyphRun();
    // Makes the page the run's, ending a run on another page first and, with `recolour`,
    // giving the page the face's colour before it is begun. False when nothing can be drawn
    // on it (no batch, or a page the font does not have).
    bool enterGlyphRun(int page, bool recolour);
    // Ends the batch for a callback (returning the page in use) and begins it again on that
    // page afterwards.
    int pauseGlyphRun();
    void resumeGlyphRun(int page);
    bool pageUsable(int page) const;

    int m_height = 0;
    float m_blitAlpha = 1;
    int m_alphaMode = K_ALPHA_BLEND;
    float m_colour[4] = {1, 1, 1, 1};
    float m_spaceExtra = 0;
    float m_lineSpacing = 0;
    KGraphic* m_pages[K_TEXT_MAX_PAGES] = {};
    KTextGlyph* m_glyphs = nullptr;
    int m_glyphCount = 0;
    int m_fallbackGlyph = 0;
    int m_blockCount = 0;
    int* m_blockKeys = nullptr;
    int** m_blockTables = nullptr;
    // Page of the glyph run in progress, -1 when no batch is begun.
    int m_runPage = -1;
};
