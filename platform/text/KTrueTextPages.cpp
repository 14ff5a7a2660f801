// The drawing side of the bitmap-font text face: its page pictures and the batch all faces
// draw through. Glyph blits go out in runs: the batch is begun with a glyph's page at the
// first glyph, ended and begun again when the page changes, and ended after the text.
#include "platform/graphics/KBatch.h"
#include "platform/graphics/KGraphic.h"
#include "platform/graphics/KGraphicsFactory.h"
#include "platform/system/KSystem.h"
#include "platform/text/KTrueText.h"

KBatch* textFaceBatch = nullptr;

KBatch* getTextFaceBatch() {
    return textFaceBatch;
}

void deleteTextFaceBatch() {
    delete textFaceBatch;
    textFaceBatch = nullptr;
}

KTrueText::KTrueText() {
    if (!textFaceBatch) {
        textFaceBatch = createBatch();
        if (textFaceBatch)
            textFaceBatch->allocate(200);
    }
}

KTrueText::~KTrueText() {
    deletePages();
    freeGlyphs();
}

KGraphic* KTrueText::getPage(int index) const {
    return index >= 0 && index < K_TEXT_MAX_PAGES ? m_pages[index] : nullptr;
}

bool KTrueText::loadPage(int index, const char* path) {
    if (index < 0 || index >= K_TEXT_MAX_PAGES)
        return false;
    delete m_pages[index];
    m_pages[index] = createGraphic();
    KGraphic* page = m_pages[index];
    if (!page)
        return false;
    page->setTextureQuality(true);
    if (!page->loadPicture(path, K_PICTURE_LOAD_UPLOAD)) {
        // A page that did not load is not kept: its glyphs are measured but never drawn.
        delete page;
        m_pages[index] = nullptr;
        return false;
    }
    page->setBlitColor(m_colour[0], m_colour[1], m_colour[2], m_colour[3]);
    page->setAlphaMode(m_alphaMode);
    return true;
}

void KTrueText::deletePages() {
    for (int i = K_TEXT_MAX_PAGES - 1; i >= 0; --i) {
        delete m_pages[i];
        m_pages[i] = nullptr;
    }
}

void KTrueText::applyPageSettings() {
    for (KGraphic* page : m_pages) {
        if (!page)
            continue;
        page->setBlitColor(m_colour[0], m_colour[1], m_colour[2], m_colour[3]);
        page->setAlphaMode(m_alphaMode);
    }
}

bool KTrueText::pageUsable(int page) const {
    return page >= 0 && page < K_TEXT_MAX_PAGES && m_pages[page];
}

bool KTrueText::enterGlyphRun(int page, bool recolour) {
    // A glyph naming a page the font does not have is measured but not drawn.
    if (!textFaceBatch || !pageUsable(page))
        return false;
    if (m_runPage != page) {
        if (m_runPage >= 0)
            textFaceBatch->endBatch();
        if (recolour)
            m_pages[page]->setBlitColor(m_colour[0], m_colour[1], m_colour[2], m_colour[3]);
        textFaceBatch->beginBatch(m_pages[page]);
        m_runPage = page;
    }
    return true;
}

void KTrueText::blitGlyph(const KTextGlyph& glyph, float sx1, float sy1, float sx2, float sy2, float dx, float dy) {
    if (enterGlyphRun(glyph.page, false))
        textFaceBatch->blitAlphaRect(sx1, sy1, sx2, sy2, dx, dy, 1, m_blitAlpha);
}

void KTrueText::blitGlyphQuad(const KTextGlyph& glyph, const float d[8]) {
    if (!enterGlyphRun(glyph.page, true))
        return;
    float x1 = glyph.x1, y1 = glyph.y1, x2 = glyph.x2 + 1, y2 = glyph.y2 + 1;
    textFaceBatch->blitArbitraryQuad(x1, y1, x2, y1, x2, y2, x1, y2, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
}

void KTrueText::endGlyphRun() {
    if (m_runPage >= 0 && textFaceBatch)
        textFaceBatch->endBatch();
    m_runPage = -1;
}

int KTrueText::pauseGlyphRun() {
    int page = m_runPage;
    endGlyphRun();
    return page;
}

void KTrueText::resumeGlyphRun(int page) {
    enterGlyphRun(page, false);
}
