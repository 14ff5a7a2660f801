// The engine's font table: built from the language's font list, turned into text faces by id.
#include <string>

#include "platform/text/KTrueText.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyFont.h"
#include "source/core/services/VyFontGenerator.h"
#include "source/core/services/VyResourceManager.h"

namespace {

// The table's font of an id (0 means 1), or null.
VyFont* fontOfId(EArray<VyFont*>& table, int fontId) {
    if (table.isEmpty() || fontId < 0)
        return nullptr;
    if (fontId == 0)
        fontId = 1;
    if (fontId >= table.count())
        return nullptr;
    return table[fontId];
}

}  // namespace

void VyEngine::buildFonts() {
    std::string folder = languageTextPath(languageIndex, nullptr);
    VyFontGenerator generator;
    generator.build(*this, folder.c_str());
}

KTextFace* VyEngine::getTextFace(int fontId) {
    VyFont* font = fontOfId(m_fontTable, fontId);
    return font ? font->textFace : nullptr;
}

void VyEngine::retainFont(int fontId, bool take) {
    VyFont* font = fontOfId(m_fontTable, fontId);
    if (!font || !resourceManager)
        return;
    if (take)
        resourceManager->retain(font);
    else
        resourceManager->release(font);
}
