#include "source/core/services/VyFont.h"

#include "platform/text/KTrueText.h"
#include "source/core/services/VyResourceManager.h"

VyFont::~VyFont() {
    delete textFace;
}

void VyFont::dispose() {
    // Cleared as well, so that the pool's destruction after the teardown cannot free it again.
    delete textFace;
    textFace = nullptr;
}

void VyFont::load(VyResourceManager*) {
    delete textFace;
    textFace = new KTrueText;
    textFace->loadFont(path, pageTemplate);
    textFace->setLineSpacing(static_cast<float>(lineSpacing));
}

void VyFont::unload() {
    delete textFace;
    textFace = nullptr;
}

// --- The manager's fonts ---

namespace {

bool isFont(std::int32_t kind) {
    return kind == RESOURCE_KIND_FONT;
}

bool isNotFont(std::int32_t kind) {
    return kind != RESOURCE_KIND_FONT;
}

VyResource* makeFont(VyResourceManager* manager, const char* name, void*) {
    VyFont* font = manager->fontPool().produce();
    font->init(manager, name, RESOURCE_KIND_FONT);
    return font;
}

}  // namespace

VyFont* VyResourceManager::getFont(const char* path) {
    return static_cast<VyFont*>(
        getOrCreate(path, RESOURCE_KIND_FONT, isFont, isNotFont, makeFont, nullptr, RetainOnCreation::No));
}
