// The front end that both renderers' batches share. Its operations take the arguments as
// callers give them and do, once, what is the same for every renderer: the buffer's size and
// kind are checked; an add with an alpha, or a zoom, that is not above 0 adds nothing; blits
// are turned into quads of game-pixel corners and texel coordinates, flipped, zoomed and
// turned; a mesh draw is held inside the buffer; and a batch leaves its class's instance list
// before it is taken apart. Each renderer implements the protected primitives in its own
// interface, and the operations of KBatch that share nothing.
#pragma once

#include "platform/graphics/KBatch.h"
#include "platform/graphics/KPictureArithmetic.h"

class KBatchFrontEnd : public KBatch {
public:
    // Unlisted: the renderer's class joins its own list once the batch is whole.
    KBatchFrontEnd() : KBatch(nullptr) {}

    bool allocate(int quadCount) final;
    bool allocateBuffer(int vertexCount, int kind) final;
    void addTriangle(float x1, float y1, float x2, float y2, float x3, float y3, float r, float g, float b,
                     float a) final;
    void addRect(float x1, float y1, float x2, float y2, float r, float g, float b, float a) final;
    void blitRect(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX = false,
                  bool flipY = false) final;
    void blitRectFx(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle, float zoom,
                    float alpha, bool flipX = false, bool flipY = false, float centreX = 0, float centreY = 0) final;
    void blitAlphaRect(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float zoom, float alpha,
                       float centreX = 0, float centreY = 0) final;
    void blitRectToQuad(const float* source, const float* quad, const float* colours = nullptr) final;
    void addTexturedTriangle(const float* uv, const float* xyzw) final;
    void addShadedTriangle(const float* uv, const float* xyzwi) final;
    void addTintedTriangle(const float* uv, const float* xyzwrgb) final;
    void draw3DBuffer(int first, int count, KGraphic* picture) final;

    int getCapacity() const { return capacity; }
    int getKind() const { return kind; }

protected:
    // ---- Primitives of each renderer ----
    // Makes the buffer for `capacity` vertices of `kind` (both checked and set); false when
    // memory runs out.
    virtual bool makeBuffer() = 0;
    // A triangle and a rectangle in one colour (alpha above 0), texel 0, 0 at every corner.
    virtual void putTriangle(float x1, float y1, float x2, float y2, float x3, float y3, float r, float g, float b,
                             float a) = 0;
    virtual void putRect(float x1, float y1, float x2, float y2, float r, float g, float b, float a) = 0;
    // An upright quad of the run picture between game pixels (left, top) and (right, bottom),
    // with texel coordinates as they are to show (flips applied), in the picture's blit colour
    // with its alpha times `alpha`.
    virtual void putBlit(float left, float top, float right, float bottom, float uLeft, float vTop, float uRight,
                         float vBottom, float alpha) = 0;
    // The same with the corners of a turned quad.
    virtual void putTurnedBlit(const KQuadCorners& quad, float uLeft, float vTop, float uRight, float vBottom,
                               float alpha) = 0;
    // blitRectToQuad with its rectangle and corners given.
    virtual void putRectToQuad(const float* source, const float* quad, const float* colours) = 0;
    // A perspective triangle: texels u, v of its three corners, and the corners `stride` floats
    // apart: x, y, z, w, then what `colours` says.
    virtual void putPerspectiveTriangle(const float* uv, const float* corners, int stride,
                                        KPerspectiveColour colours) = 0;
    // Draws count vertices of the mesh from `first`, both inside the buffer, count above 0.
    virtual void drawMesh(int first, int count, KGraphic* picture) = 0;

    // First in the destructor of the renderer's class: leaves the instance list (walked by the
    // main thread while loading threads make and delete batches) and frees the buffer.
    void retire();

    int capacity = 0;
    int kind = K_BATCH_BUFFER_NONE;
};
