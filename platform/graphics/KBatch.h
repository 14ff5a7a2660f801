// A batch of quads and triangles drawn with one picture in one draw call; the static kind holds
// a 3D mesh filled once and drawn many times. Operations in slot order.
#pragma once

#include "platform/base/KObjectListable.h"

class KGraphic;

// Kinds of vertex buffer.
enum KBatchBufferKind : int {
    K_BATCH_BUFFER_NONE = -1,
    K_BATCH_BUFFER_SCREEN = 0,  // pre-transformed screen-space vertices ("DYNTL" in messages)
    K_BATCH_BUFFER_VIEW = 1,    // view-space vertices ("DYNL")
    K_BATCH_BUFFER_MESH = 2,    // a static 3D mesh filled once, drawn many times ("STAT3D")
};

class KBatch : public KObjectListable {
public:
    explicit KBatch(KObjectList* list) : KObjectListable(list) {}
    ~KBatch() override = default;              // 0
    virtual bool allocate(int quadCount) = 0;  // 1
    // kind: a KBatchBufferKind.
    virtual bool allocateBuffer(int vertexCount, int kind) = 0;  // 2
    virtual void freeBuffer() = 0;                               // 3
    virtual void beginBatch(KGraphic* picture) = 0;              // 4
    virtual void endBatch() = 0;                                 // 5
    virtual void addTriangle(float x1, float y1, float x2, float y2, float x3, float y3, float r, float g, float b,
                             float a) = 0;                                                                 // 6
    virtual void addRect(float x1, float y1, float x2, float y2, float r, float g, float b, float a) = 0;  // 7
    virtual void blitRect(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX = false,
                          bool flipY = false) = 0;  // 8
    virtual void blitRectFx(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle, float zoom,
                            float alpha, bool flipX = false, bool flipY = false, float centreX = 0,
                            float centreY = 0) = 0;  // 9
    virtual void blitAlphaRect(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float zoom, float alpha,
                               float centreX = 0, float centreY = 0) = 0;  // 10
    // source: x1, y1, x2, y2; quad: P1..P4 as x, y pairs in order around; colours: C1..C4 as
    // r, g, b, a (none: the picture's blit colour).
    virtual void blitRectToQuad(const float* source, const float* quad, const float* colours = nullptr) = 0;  // 11
    virtual void blitArbitraryQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3, float sx4,
                                   float sy4, float dx1, float dy1, float dx2, float dy2, float dx3, float dy3,
                                   float dx4, float dy4) = 0;  // 12
    // Corners: u, v (texels) for each of the three, then x, y, z, w for each.
    virtual void addTexturedTriangle(const float* uv, const float* xyzw) = 0;  // 13
    // Per corner x, y, z, w, intensity.
    virtual void addShadedTriangle(const float* uv, const float* xyzwi) = 0;  // 14
    // Per corner x, y, z, w, red, green and blue factors.
    virtual void addTintedTriangle(const float* uv, const float* xyzwrgb) = 0;  // 15
    virtual void beginVertexEdit() = 0;                                         // 16
    virtual void setVertex(int index, float x, float y, float z, float nx, float ny, float nz, float u,
                           float v) = 0;                                     // 17
    virtual void endVertexEdit() = 0;                                        // 18
    virtual void draw3DBuffer(int first, int count, KGraphic* picture) = 0;  // 19
    virtual bool wasBufferLost() = 0;                                        // 20
};
