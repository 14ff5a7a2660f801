// The Direct3D 9 batch (see KBatchD3D9.h).
#include "platform/graphics/d3d9/KBatchD3D9.h"

#include <cmath>
#include <cstring>
#include <new>

#include "platform/graphics/KPictureArithmetic.h"
#include "platform/graphics/d3d9/KGraphicD3D9.h"
#include "platform/system/KSystem.h"
#include "platform/window/KWindowD3D9.h"

namespace {

// Collects triangles in a memory array and draws them from a device vertex buffer of the same
// capacity. beginBatch opens a run for one picture, the put methods reserve space through makeRoom
// and append at firstVertex + pendingCount, and endBatch copies the pending part across, draws it
// and moves firstVertex on. Mesh batches skip the array: their vertices are written straight into
// the locked buffer and drawn by drawMesh. The batches share one window and device, which must be
// attached before buffers can be made, and a list through which device buffers are released and
// rebuilt around a device loss.
struct KindInfo {
    const char* name;
    UINT vertexSize;
    DWORD format;
    DWORD usage;
};
// Indexed by the buffer kind, so the order must match the kind constants. Each size is the stride
// of the vertex structure that its format describes. The mesh row is not dynamic, so its buffer
// may not be locked with the discard or no-overwrite flags.
constexpr KindInfo KINDS[3] = {
    {"DYNTL", 28, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC},
    {"DYNL", 24, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC},
    {"STAT3D", 32, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, D3DUSAGE_WRITEONLY},
};

// The batch module's own copy of the window, its device and an identity matrix.
struct BatchModule {
    KWindowD3D9* window = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DXMATRIX identity;
};
BatchModule& module() {
    static BatchModule m;
    return m;
}

// A texel position as a texture coordinate; 0 while the run's picture has no size.
float texel(float value, float size) {
    return size > 0 ? value / size : 0.0f;
}

// Game pixels as back-buffer pixels: the pixel-centre shift, then the scaled full screen's
// scale and offset.
void toScreen(float& x, float& y) {
    // The half-pixel shift comes before the scaling and so is scaled too: with scale 2 and offset
    // 100, x = 10 becomes 9.5 * 2 + 100 = 119.
    const KD3D9DrawingState& st = d3d9DrawingState();
    x -= 0.5f;
    y -= 0.5f;
    if (st.scalingOn) {
        x = x * st.scale + st.offsetX;
        y = y * st.scale + st.offsetY;
    }
}

}  // namespace

// Vertices are copied as raw bytes using the strides in KINDS, so padding or an added field would
// shift every later vertex.
static_assert(sizeof(KScreenVertex) == 28 && sizeof(KMeshVertex) == 32, "vertex layouts");

KObjectList& KBatchD3D9::batchList() {
    // Built at first use, so the list exists by the time a batch's constructor appends to it.
    static KObjectList list;
    return list;
}

// Listed only while whole (see KGraphicD3D9's constructor).
KBatchD3D9::KBatchD3D9() {
    batchList().append(this);
}

KBatchD3D9::~KBatchD3D9() {
    retire();
}

// ---- Buffers ---------------------------------------------------------------------------------

bool KBatchD3D9::makeBuffer() {
    // Mesh batches get no staging array, since setVertex writes into the locked device buffer.
    switch (kind) {
    case K_BATCH_BUFFER_SCREEN:
        screenVertices = new (std::nothrow) KScreenVertex[std::size_t(capacity)]();
        if (!screenVertices)
            return false;
        break;
    case K_BATCH_BUFFER_VIEW:
        viewVertices = new (std::nothrow) KViewVertex[std::size_t(capacity)]();
        if (!viewVertices)
            return false;
        break;
    default: break;
    }
    firstVertex = 0;
    pendingCount = 0;
    begun = false;
    // Made without a device buffer, the batch is still allocated: the buffer comes with the
    // next device.
    createBatchBuffer();
    return true;
}

bool KBatchD3D9::createBatchBuffer() {
    BatchModule& m = module();
    if (capacity == 0 || kind == K_BATCH_BUFFER_NONE || !m.device)
        return false;
    // Dropping the previous buffer first lets this be called again, as restoreBatchBuffers does,
    // without leaking one.
    releaseVertexBuffer();
    const KindInfo& info = KINDS[kind];
    // Default-pool buffers do not survive a device reset and must be released before it, which is
    // why releaseBatchBuffers and restoreBatchBuffers exist.
    const HRESULT hr = m.device->CreateVertexBuffer(UINT(capacity) * info.vertexSize, info.usage, info.format,
                                                    D3DPOOL_DEFAULT, &vertexBuffer, nullptr);
    if (FAILED(hr)) {
        vertexBuffer = nullptr;
        // "error" in lower case, unlike the other lines: quoted as it stands.
        logMessage("D3D9: CreateVertexBuffer returned 0x%X for %d %s vertices, error", unsigned(hr), capacity,
                   info.name);
        return false;
    }
    return true;
}

void KBatchD3D9::releaseVertexBuffer() {
    if (vertexBuffer) {
        if (lockedVertices)
            vertexBuffer->Unlock();
        vertexBuffer->Release();
        vertexBuffer = nullptr;
    }
    // The pointer led into the buffer's locked memory, so it must not outlive the lock.
    lockedVertices = nullptr;
}

void KBatchD3D9::freeBuffer() {
    releaseVertexBuffer();
    delete[] screenVertices;
    screenVertices = nullptr;
    delete[] viewVertices;
    viewVertices = nullptr;
    capacity = 0;
    kind = K_BATCH_BUFFER_NONE;
    begun = false;
    pendingCount = 0;
    firstVertex = 0;
    // The picture is only referred to, not owned, so it is forgotten rather than deleted.
    picture = nullptr;
}

// ---- Runs ------------------------------------------------------------------------------------

void KBatchD3D9::beginBatch(KGraphic* runPicture) {
    // Without a device buffer no run opens, and makeRoom then refuses the adds until a later
    // beginBatch succeeds.
    if (!runPicture || !vertexBuffer)
        return;
    picture = static_cast<KGraphicD3D9*>(runPicture);
    // The size is read once per run, and the texture coordinates of the run's vertices are divided
    // by it.
    textureWidth = picture->getTextureWidth();
    textureHeight = picture->getTextureHeight();
    pendingCount = 0;
    begun = true;
}

void KBatchD3D9::endBatch() {
    BatchModule& m = module();
    if (!begun || pendingCount <= 0)
        return;
    KD3D9DrawingState& st = d3d9DrawingState();
    // Batch vertices already hold their final positions, so a world matrix left by other drawing
    // must be replaced by the identity or it would move them.
    if (st.worldTransformDirty && m.device) {
        m.device->SetTransform(D3DTS_WORLD, &m.identity);
        st.worldTransformDirty = false;
    }
    if (picture)
        picture->bindBlended();
    if (vertexBuffer && m.window && m.device && !m.window->isDeviceLost()) {
        const KindInfo& info = KINDS[kind];
        void* memory = nullptr;
        // A run that starts at 0 discards the old contents, so the driver can supply fresh memory
        // while earlier draws still read the old. Later runs promise not to overwrite vertices
        // already handed over, which holds because firstVertex only moves forward until it returns
        // to 0.
        const DWORD flags = firstVertex != 0 ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD;
        if (SUCCEEDED(vertexBuffer->Lock(0, 0, &memory, flags)) && memory) {
            const std::size_t offset = std::size_t(firstVertex) * info.vertexSize;
            const std::size_t bytes = std::size_t(pendingCount) * info.vertexSize;
            const auto* staging = kind == K_BATCH_BUFFER_SCREEN ? static_cast<const void*>(screenVertices)
                                                                : static_cast<const void*>(viewVertices);
            // The staging array mirrors the device buffer, so one offset serves both sides.
            std::memcpy(static_cast<std::uint8_t*>(memory) + offset, static_cast<const std::uint8_t*>(staging) + offset,
                        bytes);
            vertexBuffer->Unlock();
            if (!m.window->isDeviceLost()) {
                m.device->SetFVF(info.format);
                m.device->SetStreamSource(0, vertexBuffer, 0, info.vertexSize);
                m.device->DrawPrimitive(D3DPT_TRIANGLELIST, UINT(firstVertex), UINT(pendingCount / 3));
            }
            // With capacity 600, a run of 6 at 594 ends at 600 and wraps to 0, so the next lock
            // discards.
            firstVertex = (firstVertex + pendingCount) % capacity;
            pendingCount = 0;
        }
    }
    begun = false;
}

bool KBatchD3D9::makeRoom(int n) {
    if (!begun || (kind != K_BATCH_BUFFER_SCREEN && kind != K_BATCH_BUFFER_VIEW))
        return false;
    // With capacity 100, firstVertex 60 and 36 pending, 6 more would need 102: the 36 are drawn,
    // then the run reopens at 0 with the same picture. The position is reset by hand because
    // endBatch would leave it at 96.
    if (capacity < firstVertex + pendingCount + n) {
        KGraphicD3D9* runPicture = picture;
        endBatch();
        firstVertex = 0;
        beginBatch(runPicture);
    }
    // A primitive larger than the whole buffer cannot be added at all.
    return begun && capacity >= firstVertex + pendingCount + n;
}

void KBatchD3D9::put(float x, float y, std::uint32_t colour, float u, float v) {
    // There is no bounds check here: the caller must have reserved the vertices with makeRoom.
    const int index = firstVertex + pendingCount;
    const float tu = texel(u, textureWidth), tv = texel(v, textureHeight);
    if (kind == K_BATCH_BUFFER_SCREEN) {
        float sx = x, sy = y;
        toScreen(sx, sy);
        // Positions in this layout are already transformed, so depth 0 and rhw 1 give a flat,
        // undistorted image.
        screenVertices[index] = KScreenVertex{sx, sy, 0.0f, 1.0f, colour, tu, tv};
    } else {
        // View space has y pointing up, hence the flipped sign: game pixel (10, 20) becomes (9.5,
        // -19.5).
        viewVertices[index] = KViewVertex{x - 0.5f, 0.5f - y, 0.0f, colour, tu, tv};
    }
    ++pendingCount;
}

void KBatchD3D9::putQuad(float left, float top, float right, float bottom, float uLeft, float vTop, float uRight,
                         float vBottom, std::uint32_t colour) {
    // Screen vertices need the scaling of toScreen, so they go through put one at a time.
    if (kind != K_BATCH_BUFFER_VIEW) {
        put(left, top, colour, uLeft, vTop);
        put(right, top, colour, uRight, vTop);
        put(left, bottom, colour, uLeft, vBottom);
        put(right, top, colour, uRight, vTop);
        put(right, bottom, colour, uRight, vBottom);
        put(left, bottom, colour, uLeft, vBottom);
        return;
    }
    // The common case, written in one go: view-space corners and texture coordinates once each.
    const float tu1 = texel(uLeft, textureWidth), tu2 = texel(uRight, textureWidth);
    const float tv1 = texel(vTop, textureHeight), tv2 = texel(vBottom, textureHeight);
    const float x1 = left - 0.5f, x2 = right - 0.5f, y1 = 0.5f - top, y2 = 0.5f - bottom;
    KViewVertex* out = viewVertices + firstVertex + pendingCount;
    out[0] = KViewVertex{x1, y1, 0.0f, colour, tu1, tv1};
    out[1] = KViewVertex{x2, y1, 0.0f, colour, tu2, tv1};
    out[2] = KViewVertex{x1, y2, 0.0f, colour, tu1, tv2};
    // Reading back is fine because this is the staging array, not the write-only device buffer.
    out[3] = out[1];
    out[4] = KViewVertex{x2, y2, 0.0f, colour, tu2, tv2};
    out[5] = out[2];
    pendingCount += 6;
}

std::uint32_t KBatchD3D9::blitColour(float alpha) const {
    // Needs an open run, as only then is the picture known to be set; callers ensure it by calling
    // makeRoom first.
    const float* c = picture->getBlitColor();
    return packVertexColour(c[0], c[1], c[2], c[3] * alpha);
}

// ---- Adds ------------------------------------------------------------------------------------

void KBatchD3D9::putTriangle(float x1, float y1, float x2, float y2, float x3, float y3, float r, float g, float b,
                             float a) {
    if (!makeRoom(3))
        return;
    const std::uint32_t colour = packVertexColour(r, g, b, a);
    // Zero texture coordinates make all three corners sample the same point of the run's picture.
    put(x1, y1, colour, 0, 0);
    put(x2, y2, colour, 0, 0);
    put(x3, y3, colour, 0, 0);
}

void KBatchD3D9::putRect(float x1, float y1, float x2, float y2, float r, float g, float b, float a) {
    if (!makeRoom(6))
        return;
    const std::uint32_t colour = packVertexColour(r, g, b, a);
    // (top-left, top-right, bottom-left), (top-right, bottom-right, bottom-left)
    put(x1, y1, colour, 0, 0);
    put(x2, y1, colour, 0, 0);
    put(x1, y2, colour, 0, 0);
    put(x2, y1, colour, 0, 0);
    put(x2, y2, colour, 0, 0);
    put(x1, y2, colour, 0, 0);
}

void KBatchD3D9::putBlit(float left, float top, float right, float bottom, float uLeft, float vTop, float uRight,
                         float vBottom, float alpha) {
    if (!makeRoom(6))
        return;
    putQuad(left, top, right, bottom, uLeft, vTop, uRight, vBottom, blitColour(alpha));
}

void KBatchD3D9::putTurnedBlit(const KQuadCorners& quad, float uLeft, float vTop, float uRight, float vBottom,
                               float alpha) {
    if (!makeRoom(6))
        return;
    const float* xs = quad.x;
    const float* ys = quad.y;
    const std::uint32_t colour = blitColour(alpha);
    // KQuadCorners is ordered by rows, so index 3 is the bottom-right corner, unlike the quads
    // below, whose corners go around the edge.
    put(xs[0], ys[0], colour, uLeft, vTop);
    put(xs[1], ys[1], colour, uRight, vTop);
    put(xs[2], ys[2], colour, uLeft, vBottom);
    put(xs[1], ys[1], colour, uRight, vTop);
    put(xs[3], ys[3], colour, uRight, vBottom);
    put(xs[2], ys[2], colour, uLeft, vBottom);
}

void KBatchD3D9::putRectToQuad(const float* source, const float* quad, const float* colours) {
    if (!makeRoom(6))
        return;
    std::uint32_t c[4];
    // When given, colours holds 16 floats, four per corner in the same order as quad; when null,
    // all corners take the picture's blit colour.
    for (int i = 0; i < 4; ++i)
        c[i] = colours ? packVertexColour(colours[i * 4], colours[i * 4 + 1], colours[i * 4 + 2], colours[i * 4 + 3])
                       : blitColour(1.0f);
    // The source is left, top, right, bottom, spread over corners running top-left, top-right,
    // bottom-right, bottom-left.
    const float u[4] = {source[0], source[2], source[2], source[0]};
    const float v[4] = {source[1], source[1], source[3], source[3]};
    for (int corner : {0, 1, 3, 1, 2, 3})
        put(quad[corner * 2], quad[corner * 2 + 1], c[corner], u[corner], v[corner]);
}

void KBatchD3D9::blitArbitraryQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3, float sx4,
                                   float sy4, float dx1, float dy1, float dx2, float dy2, float dx3, float dy3,
                                   float dx4, float dy4) {
    if (!makeRoom(6))
        return;
    const float sx[4] = {sx1, sx2, sx3, sx4}, sy[4] = {sy1, sy2, sy3, sy4};
    const float px[4] = {dx1, dx2, dx3, dx4}, py[4] = {dy1, dy2, dy3, dy4};
    const std::uint32_t colour = blitColour(1.0f);
    // The corners run around the quad, so it is split along the diagonal from 1 to 3, and both
    // triangles keep the same winding.
    for (int corner : {0, 1, 3, 1, 2, 3})
        put(px[corner], py[corner], colour, sx[corner], sy[corner]);
}

// Only screen-space batches take them.
void KBatchD3D9::putPerspectiveTriangle(const float* uv, const float* corners, int stride, KPerspectiveColour colours) {
    // The view layout has no rhw field to carry the perspective.
    if (kind != K_BATCH_BUFFER_SCREEN || !begun || !makeRoom(3))
        return;
    const float* base = picture->getBlitColor();
    for (int i = 0; i < 3; ++i) {
        // The stride counts floats, not bytes.
        const float* p = corners + i * stride;
        float colour[4];
        perspectiveCornerColour(base, p, colours, colour);
        float x = p[0], y = p[1];
        toScreen(x, y);
        // The reciprocal of w makes the texture interpolate in perspective: w = 2 gives 0.5. The
        // absolute value keeps it positive for a negative w.
        const float rhw = std::fabs(1.0f / p[3]);
        const float tu = texel(uv[i * 2], textureWidth), tv = texel(uv[i * 2 + 1], textureHeight);
        screenVertices[firstVertex + pendingCount] =
            KScreenVertex{x, y, p[2], rhw, packVertexColour(colour[0], colour[1], colour[2], colour[3]), tu, tv};
        ++pendingCount;
    }
}

// ---- Static 3D buffers -----------------------------------------------------------------------

void KBatchD3D9::beginVertexEdit() {
    if (kind != K_BATCH_BUFFER_MESH || lockedVertices || !vertexBuffer)
        return;
    void* memory = nullptr;
    // A non-null lockedVertices marks the edit as open: setVertex needs it, while drawMesh and a
    // second beginVertexEdit refuse to run.
    if (SUCCEEDED(vertexBuffer->Lock(0, 0, &memory, 0)))
        lockedVertices = static_cast<KMeshVertex*>(memory);
}

void KBatchD3D9::setVertex(int index, float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    if (index < 0 || index >= capacity || !lockedVertices)
        return;
    // Each triangle is stored with its corners in reverse order.
    const int position = (index / 3) * 3 + 2 - index % 3;
    // The last, incomplete triangle of a buffer whose size is not a multiple of 3 would land
    // beyond it: refused.
    if (position >= capacity)
        return;
    lockedVertices[position] = KMeshVertex{x, y, z, nx, ny, nz, u, v};
}

void KBatchD3D9::endVertexEdit() {
    if (!lockedVertices)
        return;
    if (vertexBuffer)
        vertexBuffer->Unlock();
    lockedVertices = nullptr;
}

void KBatchD3D9::drawMesh(int first, int count, KGraphic* meshPicture) {
    BatchModule& m = module();
    // A buffer cannot be drawn while it is locked, so an open edit must be ended first.
    if (!m.window || !m.device || m.window->isDeviceLost() || lockedVertices || !vertexBuffer)
        return;
    static_cast<KGraphicD3D9*>(meshPicture)->bindBlended();
    m.device->SetFVF(KINDS[2].format);
    m.device->SetStreamSource(0, vertexBuffer, 0, KINDS[2].vertexSize);
    // Unlike endBatch, this leaves the world transform alone, so the mesh is placed by whatever
    // matrix is set. Leftover vertices are dropped: a count of 8 draws 2 triangles.
    m.device->DrawPrimitive(D3DPT_TRIANGLELIST, UINT(first), UINT(count / 3));
}

bool KBatchD3D9::wasBufferLost() {
    // Reading clears the flag, so a loss is reported once. The owner of a mesh must then fill it
    // again, because the rebuilt buffer does not bring the old vertices back.
    const bool lost = bufferLost;
    bufferLost = false;
    return lost;
}

// ---- Module operations -----------------------------------------------------------------------

void KBatchD3D9::attachBatchesToDevice(KWindowD3D9* window) {
    BatchModule& m = module();
    m.window = window;
    // A null window detaches the module: buffers are then no longer created and endBatch skips its
    // draw.
    m.device = window ? window->getDevice() : nullptr;
    D3DXMatrixIdentity(&m.identity);
}

void KBatchD3D9::releaseBatchBuffers() {
    batchList().forEach([](KObjectListable* object) {
        auto* batch = static_cast<KBatchD3D9*>(object);
        // Capacity, kind and staging memory are kept, so the device buffer can be rebuilt at the
        // same size.
        batch->bufferLost = true;
        batch->releaseVertexBuffer();
        batch->begun = false;
    });
}

void KBatchD3D9::restoreBatchBuffers() {
    batchList().forEach([](KObjectListable* object) {
        auto* batch = static_cast<KBatchD3D9*>(object);
        // Zero capacity means that the batch has no allocation to rebuild.
        if (batch->capacity != 0)
            batch->createBatchBuffer();
    });
}

void KBatchD3D9::endFrameBatches() {
    batchList().forEach([](KObjectListable* object) {
        auto* batch = static_cast<KBatchD3D9*>(object);
        // Vertices of a run still open here are not drawn, as endBatch does nothing once begun is
        // false and the next beginBatch resets the count.
        batch->begun = false;
        // Starting again at 0 makes the first lock of the next frame a discarding one.
        batch->firstVertex = 0;
    });
}
