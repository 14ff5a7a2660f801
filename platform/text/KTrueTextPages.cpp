// The drawing side of the bitmap-font text face: page pictures and the shared text batch.
// Pictures cannot be made on this renderer yet (createGraphic gives none), so a face loads
// its description and measures, and a description with pages fails to load its first page.
#include "platform/system/KSystem.h"
#include "platform/text/KTrueText.h"

KBatch* getTextFaceBatch() {
    return nullptr;
}

void deleteTextFaceBatch() {}

KTrueText::KTrueText() {}

KTrueText::~KTrueText() {
    deletePages();
    freeGlyphs();
}

KGraphic* KTrueText::getPage(int index) const {
    return index >= 0 && index < K_TEXT_MAX_PAGES ? m_pages[index] : nullptr;
}

bool KTrueText::loadPage(int, const char*) {
    return createGraphic() != nullptr && false;
}

void KTrueText::deletePages() {}

void KTrueText::applyPageSettings() {}

bool KTrueText::pageUsable(int page) const {
    return page >= 0 && page < K_TEXT_MAX_PAGES && m_pages[page];
}

void KTrueText::blitGlyph(const KTextGlyph&, float, float, float, float, float, float) {}

void KTrueText::blitGlyphQuad(const KTextGlyph&, const float*) {}

void KTrueText::endGlyphRun() {}

int KTrueText::pauseGlyphRun() {
    return -1;
}

void KTrueText::resumeGlyphRun(int) {}
