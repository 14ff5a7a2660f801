#include "source/core/services/VyAtlas.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"

VyTexture* VyEngine::getTexture(const char* name, bool atlasAllowed) {
    if (!name)
        return nullptr;
    if (atlasList)
        return atlasList->getTexture(name, atlasAllowed);
    return resourceManager ? resourceManager->getTexture(name, true) : nullptr;
}

void VyEngine::beginBatch(VyTexture* texture, int blendMode) {
    if (spriteBatch)
        spriteBatch->beginBatch(texture, blendMode);
}

void VyEngine::endBatch() {
    if (spriteBatch)
        spriteBatch->endBatch();
}
