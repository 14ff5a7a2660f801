#include "source/core/services/VySpriteBatch.h"

#include "platform/graphics/KBatch.h"
#include "platform/graphics/KGraphicsFactory.h"
#include "source/core/services/VyTexture.h"

namespace {
KBatch* (*batchFactory)() = nullptr;
}

void setSpriteBatchFactory(KBatch* (*factory)()) {
    batchFactory = factory;
}

VySpriteBatch::~VySpriteBatch() {
    delete m_batch;
}

void VySpriteBatch::createSpriteBatch() {
    delete m_batch;
    m_batch = batchFactory ? batchFactory() : createBatch();
    if (m_batch)
        m_batch->allocate(SPRITE_BATCH_QUADS);
    m_picture = nullptr;
    m_blendMode = 0;
}

void VySpriteBatch::beginBatch(VyTexture* texture, int blendMode) {
    if (!texture || !texture->picture || !m_batch)
        return;
    if (texture->picture == m_picture && blendMode == m_blendMode)
        return;
    if (m_picture)
        endBatch();
    m_picture = texture->picture;
    m_blendMode = blendMode;
    texture->setBlendMode(blendMode);
    m_batch->beginBatch(m_picture);
}

void VySpriteBatch::endBatch() {
    if (!m_picture)
        return;
    if (m_batch)
        m_batch->endBatch();
    m_picture = nullptr;
}
