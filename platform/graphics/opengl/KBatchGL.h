// The OpenGL batch: quads and triangles kept in client arrays (positions, texture coordinates,
// colours as four floats) and drawn as GL_QUADS or GL_TRIANGLES; one run holds one sort.
// The static kind keeps its 3D mesh in memory and, where the window offers them, in a
// buffer object.
#pragma once

#include "compat/gl/GLExtensions.h"
#include "platform/graphics/KBatchFrontEnd.h"

class KGraphicGL;

class KBatchGL : public KBatchFrontEnd {
public:
    KBatchGL();
    ~KBatchGL() override;

    void freeBuffer() override;
    void beginBatch(KGraphic* picture) override;
    void endBatch() override;
    void blitArbitraryQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3, float sx4, float sy4,
                           float dx1, float dy1, float dx2, float dy2, float dx3, float dy3, float dx4,
                           float dy4) override;
    void beginVertexEdit() override;
    void setVertex(int index, float x, float y, float z, float nx, float ny, float nz, float u, float v) override;
    void endVertexEdit() override;
    bool wasBufferLost() override;

    static KObjectList& batchList();

    int getQuadVertexCount() const { return quadVertices; }
    int getTriangleVertexCount() const { return triangleVertices; }
    bool isBegun() const { return begun; }
    // The run's positions: two floats a quad corner, four a triangle corner.
    const float* getPositions() const { return positions; }
    bool hasBufferObject() const { return bufferName >= 0; }

protected:
    bool makeBuffer() override;
    void putTriangle(float x1, float y1, float x2, float y2, float x3, float y3, float r, float g, float b,
                     float a) override;
    void putRect(float x1, float y1, float x2, float y2, float r, float g, float b, float a) override;
    void putBlit(float left, float top, float right, float bottom, float uLeft, float vTop, float uRight, float vBottom,
                 float alpha) override;
    void putTurnedBlit(const KQuadCorners& quad, float uLeft, float vTop, float uRight, float vBottom,
                       float alpha) override;
    void putRectToQuad(const float* source, const float* quad, const float* colours) override;
    void putPerspectiveTriangle(const float* uv, const float* corners, int stride, KPerspectiveColour colours) override;
    void drawMesh(int first, int count, KGraphic* picture) override;

private:
    enum class Sort { Quads, Triangles };
    // Makes room for n vertices of one sort, drawing the run first when it holds the other
    // sort or is full; false when nothing may be added.
    bool makeRoom(Sort sort, int n);
    void putColour(int index, float r, float g, float b, float a);
    // One quad corner / triangle corner at game pixels, with texel coordinates.
    void putQuadCorner(float x, float y, float u, float v, const float* colour);
    void putTriangleCorner(float x, float y, float z, float w, float u, float v, const float* colour);
    // Four corners in order around the quad, with their texel coordinates, in one colour.
    void putQuad(const float* xs, const float* ys, const float* us, const float* vs, const float* colour);
    // The run picture's blit colour, its alpha times `alpha`.
    void blitColour(float alpha, float out[4]) const;

    float* positions = nullptr;           // 16 bytes a vertex
    float* textureCoordinates = nullptr;  // 8 bytes a vertex
    float* colours = nullptr;             // 16 bytes a vertex
    float* meshVertices = nullptr;        // kind 2: 32 bytes a vertex
    bool editing = false;
    int bufferName = -1;
    KGraphicGL* picture = nullptr;
    float textureWidth = 1, textureHeight = 1;
    int quadVertices = 0;
    int triangleVertices = 0;
    bool begun = false;
};
