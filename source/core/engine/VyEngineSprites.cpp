/*
 * Forwards batch begin and end to the engine's sprite batch; without one, both do nothing.
 */
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VySpriteBatch.h"

void VyEngine::beginBatch(VyTexture* texture, int blendMode) {
    if (spriteBatch)
        spriteBatch->beginBatch(texture, blendMode);
}

void VyEngine::endBatch() {
    if (spriteBatch)
        spriteBatch->endBatch();
}
