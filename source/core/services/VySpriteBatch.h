// The engine's one shared sprite batch: quads drawn with the same picture and blend mode are
// collected and drawn together, and a change of picture or mode draws what was collected.
#pragma once

class KBatch;
class KGraphic;
class VyTexture;

constexpr int SPRITE_BATCH_QUADS = 1024;

class VySpriteBatch {
public:
    VySpriteBatch() = default;
    // Deletes the batch.
    ~VySpriteBatch();
    VySpriteBatch(const VySpriteBatch&) = delete;
    VySpriteBatch& operator=(const VySpriteBatch&) = delete;

    // Makes the batch of the current renderer with room for 1,024 quads and clears the binding.
    // (The engine clears its key, button and wheel states at the same moment.)
    void createSpriteBatch();
    // Binds a texture's picture and a blend mode. Nothing for a missing or unloaded texture, or
    // when that picture and mode are bound already (the open batch goes on collecting);
    // otherwise what the batch collected is drawn first, the texture's blend factors are set
    // and the batch begins with its picture.
    void beginBatch(VyTexture* texture, int blendMode);
    // Draws what the batch collected and clears the binding; nothing when nothing is bound.
    void endBatch();

    KBatch* batch() const { return m_batch; }
    KGraphic* boundPicture() const { return m_picture; }
    int boundBlendMode() const { return m_blendMode; }

private:
    KBatch* m_batch = nullptr;
    KGraphic* m_picture = nullptr;
    int m_blendMode = 0;
};

// Test hook: batches are made by this function instead of createBatch (none: createBatch).
void setSpriteBatchFactory(KBatch* (*factory)());
