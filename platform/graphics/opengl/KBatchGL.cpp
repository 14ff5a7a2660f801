// The OpenGL batch (see KBatchGL.h). Positions are game pixels turned to OpenGL's upward axis
// (H - y), with no half-pixel shift and no letter-box scaling.
#include "platform/graphics/opengl/KBatchGL.h"

#include <cmath>
#include <cstring>
#include <new>

#include "platform/graphics/KPictureArithmetic.h"
#include "platform/graphics/opengl/KGLWindow.h"
#include "platform/graphics/opengl/KGraphicGL.h"

namespace {}  // namespace

// Collects game-pixel shapes into client arrays and draws them with as few OpenGL calls as the
// order of adds allows. beginBatch fixes the picture and its coordinate scale, the put functions
// ask makeRoom and then append corners, and endBatch sends the run and empties it. One positions
// array serves both sorts of shape in different layouts, so makeRoom ends the run when the sort
// changes. Mesh batches go another way: vertices are edited in memory, uploaded by endVertexEdit
// and drawn by drawMesh. The shared drawing state remembers whose arrays OpenGL points at, so
// whatever moves or frees those arrays has to update it.
KObjectList& KBatchGL::batchList() {
    static KObjectList list;
    return list;
}

// Listed only while whole, as the Direct3D 9 batches are.
KBatchGL::KBatchGL() {
    batchList().append(this);
}

KBatchGL::~KBatchGL() {
    retire();
}

// ---- Buffers ---------------------------------------------------------------------------------

bool KBatchGL::makeBuffer() {
    const std::size_t count = std::size_t(capacity);
    if (kind == K_BATCH_BUFFER_MESH) {
        // Eight floats a vertex: position, normal and texture coordinates, 32 bytes together. This
        // copy stays for the life of the buffer, since setVertex writes here and drawMesh reads
        // here when there is no buffer object.
        meshVertices = new (std::nothrow) float[count * 8]();
        if (!meshVertices)
            return false;
        const compat::gl::EntryPoints& gl = compat::gl::entryPoints();
        // Without a context or buffer objects bufferName stays -1, and the mesh is drawn from
        // memory.
        if (KGLWindow::get().attached() && KGLWindow::get().bufferObjects && capacity > 0) {
            GLuint name = 0;
            gl.genBuffers(1, &name);
            gl.bindBuffer(GL_ARRAY_BUFFER, name);
            // Only storage is reserved, 3200 bytes for a capacity of 100; endVertexEdit fills it.
            gl.bufferData(GL_ARRAY_BUFFER, GLsizeiptr(count * 32), nullptr, GL_STATIC_DRAW);
            gl.bindBuffer(GL_ARRAY_BUFFER, 0);
            bufferName = int(name);
        }
        return true;
    }
    // Four floats a vertex suit the larger layout, homogeneous triangle corners; quads use just
    // two of them.
    positions = new (std::nothrow) float[count * 4]();
    textureCoordinates = new (std::nothrow) float[count * 2]();
    colours = new (std::nothrow) float[count * 4]();
    // When one allocation fails, the arrays that were made stay in their members, where freeBuffer
    // releases them.
    return positions && textureCoordinates && colours;
}

void KBatchGL::freeBuffer() {
    // The remembered batch must be forgotten before its arrays go. A later batch made at the same
    // address would otherwise match it, and endBatch would leave OpenGL pointing at freed memory.
    KGLDrawingState& st = glDrawingState();
    if (st.arraysBatch == this)
        st.arraysBatch = nullptr;
    if (bufferName >= 0) {
        const GLuint name = GLuint(bufferName);
        compat::gl::entryPoints().deleteBuffers(1, &name);
        bufferName = -1;
    }
    delete[] positions;
    delete[] textureCoordinates;
    delete[] colours;
    delete[] meshVertices;
    // Null positions make beginBatch refuse, so nothing can be added until a buffer is made again.
    positions = textureCoordinates = colours = meshVertices = nullptr;
    capacity = 0;
    kind = K_BATCH_BUFFER_NONE;
    editing = false;
    begun = false;
    quadVertices = triangleVertices = 0;
    picture = nullptr;
}

// ---- Runs ------------------------------------------------------------------------------------

void KBatchGL::beginBatch(KGraphic* runPicture) {
    if (!runPicture || !positions)
        return;
    picture = static_cast<KGraphicGL*>(runPicture);
    // Rectangle textures are addressed in texels.
    const bool rectangle = picture->getTextureTarget() == GL_TEXTURE_RECTANGLE;
    // Texel coordinates are divided by these sizes: in a texture 256 wide, texel 64 becomes 0.25,
    // while a rectangle texture keeps 64.
    textureWidth = rectangle ? 1.0f : picture->getTextureWidth();
    textureHeight = rectangle ? 1.0f : picture->getTextureHeight();
    quadVertices = triangleVertices = 0;
    begun = true;
}

void KBatchGL::endBatch() {
    if (!begun)
        return;
    // Cleared before the early returns, so the run is over even when there is nothing to draw or
    // no context to draw with.
    begun = false;
    if (quadVertices <= 0 && triangleVertices <= 0)
        return;
    KGLDrawingState& st = glDrawingState();
    if (!KGLWindow::get().attached()) {
        // Without a context the collected vertices are dropped, not kept for a later run.
        quadVertices = triangleVertices = 0;
        return;
    }
    if (picture)
        picture->bindBlended();
    // Colour and texture pointers have the same layout in every run, so they are sent again only
    // after something else has taken the arrays.
    if (st.arraysBatch != this) {
        glColorPointer(4, GL_FLOAT, 0, colours);
        glTexCoordPointer(2, GL_FLOAT, 0, textureCoordinates);
        st.arraysBatch = this;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    if (quadVertices > 0) {
        // The position pointer is sent for each run, because quads hold two floats a vertex and
        // triangles four in the same array.
        glVertexPointer(2, GL_FLOAT, 0, positions);
        glDrawArrays(GL_QUADS, 0, quadVertices);
    }
    if (triangleVertices > 0) {
        glVertexPointer(4, GL_FLOAT, 0, positions);
        glDrawArrays(GL_TRIANGLES, 0, triangleVertices);
    }
    // The colour array leaves the current colour undefined: the next binding sends one.
    glDisableClientState(GL_COLOR_ARRAY);
    // Marks the current colour as not known to be white.
    st.colourSet = true;
    quadVertices = triangleVertices = 0;
}

bool KBatchGL::makeRoom(Sort sort, int n) {
    if (!begun || (kind != K_BATCH_BUFFER_SCREEN && kind != K_BATCH_BUFFER_VIEW))
        return false;
    // Vertices of the other sort in the run force a draw, as the two layouts cannot share the
    // positions array and shapes must appear in the order they were added.
    const int other = sort == Sort::Quads ? triangleVertices : quadVertices;
    const int used = sort == Sort::Quads ? quadVertices : triangleVertices;
    // With a capacity of 100 and 99 triangle vertices used, three more would make 102, so the run
    // is drawn and a new one begins with the same picture.
    if (other > 0 || used + n > capacity) {
        KGraphicGL* runPicture = picture;
        endBatch();
        beginBatch(runPicture);
    }
    // A shape larger than the whole buffer is refused even after the run was emptied.
    return begun && n <= capacity;
}

void KBatchGL::putColour(int index, float r, float g, float b, float a) {
    float* c = colours + std::size_t(index) * 4;
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
}

// Needs room made beforehand, as no bound is checked here. The upward turn uses the drawing height
// at the time of the add: at a height of 480, y 10 is stored as 470.
void KBatchGL::putQuadCorner(float x, float y, float u, float v, const float* colour) {
    const int index = quadVertices++;
    positions[index * 2] = x;
    positions[index * 2 + 1] = glDrawingHeight() - y;
    textureCoordinates[index * 2] = u / textureWidth;
    textureCoordinates[index * 2 + 1] = v / textureHeight;
    putColour(index, colour[0], colour[1], colour[2], colour[3]);
}

// Takes y already turned upward, unlike putQuadCorner, because perspective corners must be turned
// before they are multiplied by w.
void KBatchGL::putTriangleCorner(float x, float y, float z, float w, float u, float v, const float* colour) {
    const int index = triangleVertices++;
    float* p = positions + std::size_t(index) * 4;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    p[3] = w;
    textureCoordinates[index * 2] = u / textureWidth;
    textureCoordinates[index * 2 + 1] = v / textureHeight;
    putColour(index, colour[0], colour[1], colour[2], colour[3]);
}

void KBatchGL::putQuad(const float* xs, const float* ys, const float* us, const float* vs, const float* colour) {
    for (int i = 0; i < 4; ++i)
        putQuadCorner(xs[i], ys[i], us[i], vs[i], colour);
}

// Needs a run with a picture, so the callers pass makeRoom first.
void KBatchGL::blitColour(float alpha, float out[4]) const {
    // The blit colour when the picture is tinted; white (the same values) otherwise.
    const float* c = picture->getBlitColor();
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
    out[3] = c[3] * alpha;
}

// ---- Adds ------------------------------------------------------------------------------------

void KBatchGL::putTriangle(float x1, float y1, float x2, float y2, float x3, float y3, float r, float g, float b,
                           float a) {
    if (!makeRoom(Sort::Triangles, 3))
        return;
    const float colour[4] = {r, g, b, a};
    // All three corners use texture coordinate 0, 0, so the triangle shows a single spot of the
    // run's picture, multiplied by its colour. A w of 1 leaves the positions unchanged by OpenGL's
    // divide.
    putTriangleCorner(x1, glDrawingHeight() - y1, 0, 1, 0, 0, colour);
    putTriangleCorner(x2, glDrawingHeight() - y2, 0, 1, 0, 0, colour);
    putTriangleCorner(x3, glDrawingHeight() - y3, 0, 1, 0, 0, colour);
}

void KBatchGL::putRect(float x1, float y1, float x2, float y2, float r, float g, float b, float a) {
    if (!makeRoom(Sort::Quads, 4))
        return;
    const float colour[4] = {r, g, b, a};
    // The corners go around the rectangle from x1, y1; a row-by-row order would make the quad
    // cross itself.
    const float xs[4] = {x1, x2, x2, x1}, ys[4] = {y1, y1, y2, y2}, zero[4] = {};
    putQuad(xs, ys, zero, zero, colour);
}

void KBatchGL::putBlit(float left, float top, float right, float bottom, float uLeft, float vTop, float uRight,
                       float vBottom, float alpha) {
    if (!makeRoom(Sort::Quads, 4))
        return;
    float colour[4];
    blitColour(alpha, colour);
    const float xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
    const float us[4] = {uLeft, uRight, uRight, uLeft}, vs[4] = {vTop, vTop, vBottom, vBottom};
    putQuad(xs, ys, us, vs, colour);
}

void KBatchGL::putTurnedBlit(const KQuadCorners& quad, float uLeft, float vTop, float uRight, float vBottom,
                             float alpha) {
    if (!makeRoom(Sort::Quads, 4))
        return;
    float colour[4];
    blitColour(alpha, colour);
    // Around the quad: top-left, top-right, bottom-right, bottom-left.
    const float xs[4] = {quad.x[0], quad.x[1], quad.x[3], quad.x[2]};
    // The source order is by rows, so its last two corners are exchanged here to match the texture
    // corners below.
    const float ys[4] = {quad.y[0], quad.y[1], quad.y[3], quad.y[2]};
    const float us[4] = {uLeft, uRight, uRight, uLeft}, vs[4] = {vTop, vTop, vBottom, vBottom};
    putQuad(xs, ys, us, vs, colour);
}

void KBatchGL::putRectToQuad(const float* source, const float* quad, const float* cornerColours) {
    if (!makeRoom(Sort::Quads, 4))
        return;
    // The source holds two opposite corners, x then y, and is spread around the quad in the order
    // of the corner pairs in quad.
    const float u[4] = {source[0], source[2], source[2], source[0]};
    const float v[4] = {source[1], source[1], source[3], source[3]};
    float colour[4];
    blitColour(1.0f, colour);
    // Given corner colours, four floats each, replace the blit colour entirely; without them all
    // corners share it.
    for (int i = 0; i < 4; ++i)
        putQuadCorner(quad[i * 2], quad[i * 2 + 1], u[i], v[i], cornerColours ? cornerColours + i * 4 : colour);
}

void KBatchGL::blitArbitraryQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3, float sx4, float sy4,
                                 float dx1, float dy1, float dx2, float dy2, float dx3, float dy3, float dx4,
                                 float dy4) {
    if (!makeRoom(Sort::Quads, 4))
        return;
    // Corners are taken in the order given, so the caller has to pass them around the quad.
    const float xs[4] = {dx1, dx2, dx3, dx4}, ys[4] = {dy1, dy2, dy3, dy4};
    const float us[4] = {sx1, sx2, sx3, sx4}, vs[4] = {sy1, sy2, sy3, sy4};
    float colour[4];
    blitColour(1.0f, colour);
    putQuad(xs, ys, us, vs, colour);
}

// Batches of every kind take them.
void KBatchGL::putPerspectiveTriangle(const float* uv, const float* corners, int stride, KPerspectiveColour colours) {
    if (!makeRoom(Sort::Triangles, 3))
        return;
    const float* base = picture->getBlitColor();
    for (int i = 0; i < 3; ++i) {
        // The stride counts floats, not bytes, from one corner to the next.
        const float* p = corners + i * stride;
        float colour[4];
        perspectiveCornerColour(base, p, colours, colour);
        // Homogeneous corners: OpenGL divides by |w| again, interpolating the texture in
        // perspective.
        const float w = std::fabs(p[3]);
        // Multiplying by w cancels the later divide. At a height of 480, a corner at 100, 80 with
        // w 2 is stored as 200, 800 and lands at 100, 400. The depth is reversed, so 0.25 becomes
        // 0.75 after the divide.
        putTriangleCorner(p[0] * w, (glDrawingHeight() - p[1]) * w, (1.0f - p[2]) * w, w, uv[i * 2], uv[i * 2 + 1],
                          colour);
    }
}

// ---- Static 3D buffers -----------------------------------------------------------------------

void KBatchGL::beginVertexEdit() {
    if (kind == K_BATCH_BUFFER_MESH)
        editing = true;
}

void KBatchGL::setVertex(int index, float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    // Writes outside an edit or beyond the capacity are ignored.
    if (!editing || index < 0 || index >= capacity)
        return;
    float* out = meshVertices + std::size_t(index) * 8;
    // This order fixes the byte offsets 0, 12 and 24 that drawMesh uses.
    const float values[8] = {x, y, z, nx, ny, nz, u, v};
    std::memcpy(out, values, sizeof values);
}

void KBatchGL::endVertexEdit() {
    if (!editing)
        return;
    editing = false;
    if (bufferName < 0)
        return;
    const compat::gl::EntryPoints& gl = compat::gl::entryPoints();
    gl.bindBuffer(GL_ARRAY_BUFFER, GLuint(bufferName));
    // The whole mesh is sent, however few vertices changed, so vertices not set in this edit keep
    // their earlier values.
    gl.bufferData(GL_ARRAY_BUFFER, GLsizeiptr(std::size_t(capacity) * 32), meshVertices, GL_STATIC_DRAW);
    gl.bindBuffer(GL_ARRAY_BUFFER, 0);
}

void KBatchGL::drawMesh(int first, int count, KGraphic* meshPicture) {
    // A mesh still being edited is not drawn, since its buffer object would lag behind the memory
    // copy.
    if (editing || !KGLWindow::get().attached())
        return;
    static_cast<KGraphicGL*>(meshPicture)->bindBlended();
    const compat::gl::EntryPoints& gl = compat::gl::entryPoints();
    // Offsets into the buffer object, or addresses in the mesh array.
    const bool inBuffer = bufferName >= 0;
    auto field = [this, inBuffer](std::size_t offset) -> const void* {
        return inBuffer ? reinterpret_cast<const void*>(offset) : reinterpret_cast<const char*>(meshVertices) + offset;
    };
    // Has to come before the pointer calls: they read their last argument as an offset only while
    // a buffer is bound.
    if (inBuffer)
        gl.bindBuffer(GL_ARRAY_BUFFER, GLuint(bufferName));
    // The mesh has no colours of its own and takes the current colour set by bindBlended.
    glDisableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 32, field(0));
    glNormalPointer(GL_FLOAT, 32, field(12));
    glTexCoordPointer(2, GL_FLOAT, 32, field(24));
    // Only whole triangles are drawn: a count of 7 becomes 6.
    glDrawArrays(GL_TRIANGLES, first, count / 3 * 3);
    // Left on, the normal array would be read by later draws that have no normals.
    glDisableClientState(GL_NORMAL_ARRAY);
    // Later client arrays are passed as addresses, which a bound buffer would turn into offsets.
    if (inBuffer)
        gl.bindBuffer(GL_ARRAY_BUFFER, 0);
    glDrawingState().arraysBatch = nullptr;  // the pointers are the mesh's now
}

bool KBatchGL::wasBufferLost() {
    return false;
}
