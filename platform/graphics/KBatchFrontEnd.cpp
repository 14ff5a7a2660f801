// The batches' front end (see KBatchFrontEnd.h).
#include "platform/graphics/KBatchFrontEnd.h"

#include <utility>

// Must run while the renderer's class is still whole, because freeBuffer is virtual. Unlinking
// first keeps a list walk from meeting a batch whose buffer is going; the base destructor then
// finds no owner and skips its own unlink.
void KBatchFrontEnd::retire() {
    if (KObjectList* list = ownerList())
        list->unlink(this);
    freeBuffer();
}

// ---- Buffers ---------------------------------------------------------------------------------

bool KBatchFrontEnd::allocate(int quadCount) {
    // Bounds the product below: 2^24 quads make 100,663,296 vertices, which fits an int.
    // allocateBuffer has the tighter limit of 2^26 vertices, so the largest count that passes both
    // is 11,184,810 quads.
    if (quadCount < 0 || quadCount > (1 << 24))
        return false;
    return allocateBuffer(quadCount * 6, K_BATCH_BUFFER_VIEW);
}

bool KBatchFrontEnd::allocateBuffer(int vertexCount, int bufferKind) {
    // The old buffer goes before the arguments are checked, so a refused request loses it too.
    freeBuffer();
    if (vertexCount < 0 || vertexCount > (1 << 26) || bufferKind < K_BATCH_BUFFER_SCREEN ||
        bufferKind > K_BATCH_BUFFER_MESH)
        return false;
    capacity = vertexCount;
    kind = bufferKind;
    if (makeBuffer())
        return true;
    freeBuffer();
    return false;
}

// ---- Adds ------------------------------------------------------------------------------------

void KBatchFrontEnd::addTriangle(float x1, float y1, float x2, float y2, float x3, float y3, float r, float g, float b,
                                 float a) {
    // The negated comparison also turns away a NaN alpha, which a <= 0 would let through.
    if (!(a > 0.0f))
        return;
    putTriangle(x1, y1, x2, y2, x3, y3, r, g, b, a);
}

void KBatchFrontEnd::addRect(float x1, float y1, float x2, float y2, float r, float g, float b, float a) {
    if (!(a > 0.0f))
        return;
    putRect(x1, y1, x2, y2, r, g, b, a);
}

void KBatchFrontEnd::blitRect(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX, bool flipY) {
    float uLeft = sx1, uRight = sx2, vTop = sy1, vBottom = sy2;
    if (flipX)
        std::swap(uLeft, uRight);
    if (flipY)
        std::swap(vTop, vBottom);
    // The size comes from the unswapped source, so a flip mirrors in place: source x 10 to 30 at
    // dx 100 covers 100 to 120, with u running 30 to 10 when flipped.
    putBlit(dx, dy, dx + (sx2 - sx1), dy + (sy2 - sy1), uLeft, vTop, uRight, vBottom, 1.0f);
}

// Scaled about the pivot; no flips.
void KBatchFrontEnd::blitAlphaRect(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float zoom,
                                   float alpha, float centreX, float centreY) {
    if (!(alpha > 0.0f) || !(zoom > 0.0f))
        return;
    const KQuadCorners quad = zoomedQuad(sx1, sy1, sx2, sy2, dx, dy, zoom, centreX, centreY);
    // An upright quad is fully given by two opposite corners, 0 and 3.
    putBlit(quad.x[0], quad.y[0], quad.x[3], quad.y[3], sx1, sy1, sx2, sy2, alpha);
}

// Scaled about the pivot, then turned about the centre of the scaled quad.
void KBatchFrontEnd::blitRectFx(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle, float zoom,
                                float alpha, bool flipX, bool flipY, float centreX, float centreY) {
    if (!(alpha > 0.0f) || !(zoom > 0.0f))
        return;
    KQuadCorners quad = zoomedQuad(sx1, sy1, sx2, sy2, dx, dy, zoom, centreX, centreY);
    turnQuad(quad, angle);
    // Flips swap texels only and leave the corners alone, so a flipped picture turns the same way.
    float uLeft = sx1, uRight = sx2, vTop = sy1, vBottom = sy2;
    if (flipX)
        std::swap(uLeft, uRight);
    if (flipY)
        std::swap(vTop, vBottom);
    putTurnedBlit(quad, uLeft, vTop, uRight, vBottom, alpha);
}

void KBatchFrontEnd::blitRectToQuad(const float* source, const float* quad, const float* colours) {
    if (!source || !quad)
        return;
    putRectToQuad(source, quad, colours);
}

void KBatchFrontEnd::addTexturedTriangle(const float* uv, const float* xyzw) {
    // The stride is the number of floats per corner, so the three corners take 12 floats here, 15
    // with an intensity and 21 with colour factors.
    if (uv && xyzw)
        putPerspectiveTriangle(uv, xyzw, 4, KPerspectiveColour::BlitColour);
}

void KBatchFrontEnd::addShadedTriangle(const float* uv, const float* xyzwi) {
    if (uv && xyzwi)
        putPerspectiveTriangle(uv, xyzwi, 5, KPerspectiveColour::Intensity);
}

void KBatchFrontEnd::addTintedTriangle(const float* uv, const float* xyzwrgb) {
    if (uv && xyzwrgb)
        putPerspectiveTriangle(uv, xyzwrgb, 7, KPerspectiveColour::Factors);
}

// ---- Static 3D buffers -----------------------------------------------------------------------

void KBatchFrontEnd::draw3DBuffer(int first, int count, KGraphic* picture) {
    if (first < 0)
        first = 0;
    if (first >= capacity)
        return;
    // Subtracting avoids the overflow that first + count could cause. With capacity 36 and first
    // 30, a count of 12 becomes 6.
    if (count > capacity - first)
        count = capacity - first;
    if (count <= 0 || kind != K_BATCH_BUFFER_MESH || !picture)
        return;
    drawMesh(first, count, picture);
}
