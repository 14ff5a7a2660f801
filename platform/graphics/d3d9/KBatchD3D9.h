// The Direct3D 9 batch: vertices are staged in memory and drawn from a vertex buffer used as a
// ring, one lock, one copy and one draw call per run.
#pragma once

#include <cstdint>

#include "compat/d3d9/D3D9.h"
#include "platform/graphics/KBatchFrontEnd.h"

class KGraphicD3D9;
class KWindowD3D9;
struct KViewVertex;

// Vertex of K_BATCH_BUFFER_SCREEN: screen pixels.
struct KScreenVertex {
    float x, y, z, rhw;
    std::uint32_t colour;
    float u, v;
};
// Vertex of K_BATCH_BUFFER_MESH: a static 3D mesh.
struct KMeshVertex {
    float x, y, z, nx, ny, nz, u, v;
};

class KBatchD3D9 : public KBatchFrontEnd {
public:
    KBatchD3D9();
    ~KBatchD3D9() override;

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

    // Module operations called by the window.
    static void attachBatchesToDevice(KWindowD3D9* window);
    static void releaseBatchBuffers();
    static void restoreBatchBuffers();
    // End of frame: runs stop and the next one starts at the beginning of the buffer.
    static void endFrameBatches();
    bool createBatchBuffer();
    static KObjectList& batchList();

    int getFirstVertex() const { return firstVertex; }
    int getPendingCount() const { return pendingCount; }
    bool isBegun() const { return begun; }
    const KScreenVertex* getScreenVertices() const { return screenVertices; }
    const KMeshVertex* getLockedVertices() const { return lockedVertices; }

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
    // Makes room for n vertices (flushing and starting over when the buffer is full); false
    // when nothing may be added.
    bool makeRoom(int n);
    // Appends one vertex given in game pixels.
    void put(float x, float y, std::uint32_t colour, float u, float v);
    // Appends an axis-aligned quad as its two triangles.
    void putQuad(float left, float top, float right, float bottom, float uLeft, float vTop, float uRight, float vBottom,
                 std::uint32_t colour);
    std::uint32_t blitColour(float alpha) const;
    // Gives the vertex buffer back (unlocked first when an edit is open).
    void releaseVertexBuffer();

    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    KScreenVertex* screenVertices = nullptr;
    // Vertices of K_BATCH_BUFFER_VIEW: the pictures' view-space layout.
    KViewVertex* viewVertices = nullptr;
    KMeshVertex* lockedVertices = nullptr;
    bool begun = false;
    KGraphicD3D9* picture = nullptr;
    float textureWidth = 0, textureHeight = 0;
    int firstVertex = 0;
    int pendingCount = 0;
    bool bufferLost = false;
};
