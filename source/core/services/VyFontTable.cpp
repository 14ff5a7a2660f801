#include "source/core/services/VyFontTable.h"

#include <string>

#include "platform/text/KTrueText.h"
#include "source/core/services/VyFont.h"
#include "source/core/services/VyFontGenerator.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyServices.h"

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

VyFontTable::VyFontTable(VyServices& services) : m_services(services) {}

void VyFontTable::buildFonts() {
    std::string folder = m_services.localization.languageTextPath(m_services.languageIndex, nullptr);
    VyFontGenerator generator;
    generator.build(m_services, folder.c_str());
}

KTextFace* VyFontTable::getTextFace(int fontId) {
    VyFont* font = fontOfId(m_table, fontId);
    return font ? font->textFace : nullptr;
}

bool VyFontTable::hasFont(int fontId) {
    return fontOfId(m_table, fontId) != nullptr;
}

void VyFontTable::retainFont(int fontId, bool take) {
    VyFont* font = fontOfId(m_table, fontId);
    VyResourceManager* resourceManager = m_services.resourceManager;
    if (!font || !resourceManager)
        return;
    if (take)
        resourceManager->retain(font);
    else
        resourceManager->release(font);
}
