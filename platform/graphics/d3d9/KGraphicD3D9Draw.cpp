// Drawing of the Direct3D 9 picture: blits, masks, polygons, triangle lists and shapes, each
// one draw call from user memory; the stencil clip; and render targets with their memory
// recovery.
// Game pixels (x, y) become view positions (x - 0.5, 0.5 - y) (shapes: (x, -y); polygons:
// (x + 0.5, 0.5 - y)); the window's view and projection map them onto the target.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/graphics/d3d9/KGraphicD3D9.h"
#include "platform/system/KSystem.h"
#include "platform/window/KWindowD3D9.h"

namespace {

// Depth-stencil formats tried for a render target's own depth buffer, in order.
constexpr D3DFORMAT DEPTH_FORMATS[] = {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8,
                                       D3DFMT_D32, D3DFMT_D24S8, D3DFMT_D24X4S4};

// The cast is unchecked, so a picture passed here must be a KGraphicD3D9. The mask parameters
// below arrive as KGraphic pointers and go through this before their texture and sizes are read.
KGraphicD3D9* asD3D9(KGraphic* picture) {
    return static_cast<KGraphicD3D9*>(picture);
}

}  // namespace

// ---- Common steps ----------------------------------------------------------------------------

bool KGraphicD3D9::deviceReady() {
    // Asks both the window's flag and the device itself. TestCooperativeLevel fails while the
    // device is lost and also while it waits for a reset, and either case is recorded in the
    // window's flag. Nothing here sets that flag back to false.
    KD3D9DrawingState& st = d3d9DrawingState();
    if (!st.window || !st.device)
        return false;
    if (st.window->isDeviceLost() || FAILED(st.device->TestCooperativeLevel())) {
        st.window->setDeviceLost(true);
        return false;
    }
    return true;
}

// Rotated and scaled blits leave their own world matrix on the device and set worldTransformDirty.
// Draws that compute final view positions call this first, or they would inherit the last
// rotation. The flag saves a SetTransform call when the identity is already in place.
void KGraphicD3D9::resetDirtyWorld() {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (st.worldTransformDirty && st.device) {
        st.device->SetTransform(D3DTS_WORLD, &st.identityMatrix);
        st.worldTransformDirty = false;
    }
}

// Only the alpha is scaled: with blitColor[3] at 0.5 and alpha at 0.5 the vertices carry 0.25, and
// the colour channels stay as they are.
std::uint32_t KGraphicD3D9::blitVertexColour(float alpha) const {
    return packVertexColour(blitColor[0], blitColor[1], blitColor[2], blitColor[3] * alpha);
}

// Last step of the unmasked textured draws. The caller must have bound the picture first; with no
// bound texture or no usable device the draw is dropped silently. The primitive count has to match
// the vertices passed, since the device reads straight from that memory.
void KGraphicD3D9::drawTextured(D3DPRIMITIVETYPE type, UINT primitives, const KViewVertex* vertices) {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (!deviceReady() || !st.boundTexture)
        return;
    st.device->SetFVF(VIEW_VERTEX_FVF);
    st.device->DrawPrimitiveUP(type, primitives, vertices, sizeof(KViewVertex));
}

// Same checks as drawTextured, made before the mask stage is touched, so a dropped draw leaves
// stage 1 unchanged. The stage is set and cleared around the single draw call; left on, it would
// multiply the alpha of later draws by this mask.
void KGraphicD3D9::drawMasked(KGraphicD3D9* mask, D3DPRIMITIVETYPE type, UINT primitives,
                              const KViewMaskVertex* vertices) {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (!deviceReady() || !st.boundTexture)
        return;
    setMaskStage(mask);
    st.device->SetFVF(VIEW_MASK_VERTEX_FVF);
    st.device->DrawPrimitiveUP(type, primitives, vertices, sizeof(KViewMaskVertex));
    clearMaskStage();
}

// The quad of a source rectangle between view positions (left, top) and (right, bottom).
void KGraphicD3D9::drawQuad(float sx1, float sy1, float sx2, float sy2, float left, float top, float right,
                            float bottom, bool flipX, bool flipY, float alpha) {
    const KD3D9DrawingState& st = d3d9DrawingState();
    // A flip swaps positions and leaves the texture coordinates alone, so the quad covers the same
    // area with the picture mirrored. One flip alone reverses the winding of the triangles, which
    // matters if culling is ever turned on.
    if (flipX)
        std::swap(left, right);
    if (flipY)
        std::swap(top, bottom);
    // Source pixels become fractions of the whole texture, not of the picture. A source of (0, 0)
    // to (32, 16) on a 64 x 64 texture gives u from 0 to 0.5 and v from 0 to 0.25.
    const float uLeft = sx1 / st.boundTextureWidth, uRight = sx2 / st.boundTextureWidth;
    const float vTop = sy1 / st.boundTextureHeight, vBottom = sy2 / st.boundTextureHeight;
    const std::uint32_t colour = blitVertexColour(alpha);
    // Strip order is top-left, top-right, bottom-left, bottom-right, so two triangles share the
    // diagonal. Drawing in another order would leave part of the rectangle uncovered.
    const KViewVertex quad[4] = {
        {left, top, 0, colour, uLeft, vTop},
        {right, top, 0, colour, uRight, vTop},
        {left, bottom, 0, colour, uLeft, vBottom},
        {right, bottom, 0, colour, uRight, vBottom},
    };
    drawTextured(D3DPT_TRIANGLESTRIP, 2, quad);
}

// The quad of a source rectangle with its top-left corner at view position (left, top).
void KGraphicD3D9::drawQuadAt(float sx1, float sy1, float sx2, float sy2, float left, float top, bool flipX, bool flipY,
                              float alpha) {
    // The size drawn is the source size, one view unit per pixel. View y grows upwards, so the
    // height is subtracted: a 32 x 16 source at (-16, 8) ends at (16, -8).
    drawQuad(sx1, sy1, sx2, sy2, left, top, left + (sx2 - sx1), top - (sy2 - sy1), flipX, flipY, alpha);
}

// Builds the quad around the origin so that the world matrix can scale and turn it about its
// pivot, then moves the pivot to its place. centreX and centreY shift the pivot away from the
// middle of the source rectangle. At zoom 1 and angle 0 the result lies where drawBlit would put
// it, whatever the centre.
void KGraphicD3D9::drawBlitFx(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle, float zoom,
                              float alpha, bool flipX, bool flipY, float centreX, float centreY, bool blended) {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (!st.device)
        return;
    if (blended)
        bindBlended();
    else
        bindOpaque();
    // Distance from the top-left corner to the pivot. A 32 x 16 source with a zero centre gives
    // (16, 8); drawn at (100, 50), the pivot lands at view position (115.5, -57.5) and the
    // unscaled corner at (99.5, -49.5).
    const float hx = (sx2 - sx1) * 0.5f + centreX, hy = (sy2 - sy1) * 0.5f + centreY;
    D3DXMATRIX scaling, rotation, translation;
    D3DXMatrixScaling(&scaling, zoom, zoom, 1.0f);
    D3DXMatrixRotationZ(&rotation, angle * DEGREES_TO_RADIANS);
    D3DXMatrixTranslation(&translation, dx + hx - 0.5f, 0.5f - (dy + hy), 0.0f);
    // D3DX multiplies row vectors, so the leftmost matrix acts first: scale, then rotate, both
    // about the pivot at the origin, then move. With the translation earlier, the quad would swing
    // and grow about the view origin instead.
    const D3DXMATRIX world = scaling * rotation * translation;
    st.device->SetTransform(D3DTS_WORLD, &world);
    // Tells the next draw that needs the identity matrix to put it back through resetDirtyWorld.
    st.worldTransformDirty = true;
    drawQuadAt(sx1, sy1, sx2, sy2, -hx, hy, flipX, flipY, alpha);
}

// ---- Blits -----------------------------------------------------------------------------------

void KGraphicD3D9::drawBlit(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX, bool flipY,
                            bool blended) {
    if (!d3d9DrawingState().device)
        return;
    if (blended)
        bindBlended();
    else
        bindOpaque();
    // The positions below are already final view positions, so a matrix left by an earlier rotated
    // blit must go first.
    resetDirtyWorld();
    drawQuadAt(sx1, sy1, sx2, sy2, dx - 0.5f, 0.5f - dy, flipX, flipY, 1.0f);
}

// Fits the source rectangle into the destination rectangle, then turns it about the pivot. The
// stretch comes from the quad's own corners, so unlike drawBlitFx no scaling matrix is needed.
void KGraphicD3D9::stretchAlphaRect(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                    float dy2, float alpha, float angle, bool flipX, bool flipY, float centreX,
                                    float centreY) {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (!st.device)
        return;
    bindBlended();
    const float w = dx2 - dx1, h = dy2 - dy1;
    // The pivot is measured in destination pixels. A destination from x 100 to 164 with centreX 10
    // gives hx 42: the quad runs from -42 to 22 about the pivot, and the translation brings its
    // left edge back to 99.5.
    const float hx = w * 0.5f + centreX, hy = h * 0.5f + centreY;
    D3DXMATRIX rotation, translation;
    D3DXMatrixRotationZ(&rotation, angle * DEGREES_TO_RADIANS);
    D3DXMatrixTranslation(&translation, dx1 + hx - 0.5f, 0.5f - (dy1 + hy), 0.0f);
    const D3DXMATRIX world = rotation * translation;
    st.device->SetTransform(D3DTS_WORLD, &world);
    st.worldTransformDirty = true;
    drawQuad(sx1, sy1, sx2, sy2, -hx, hy, w - hx, hy - h, flipX, flipY, alpha);
}

// Each corner has its own source and destination point, numbered around the outline. No matrix is
// used, so a turned or skewed shape must already be in the destination points.
void KGraphicD3D9::blitArbitraryQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3, float sx4,
                                     float sy4, float dx1, float dy1, float dx2, float dy2, float dx3, float dy3,
                                     float dx4, float dy4) {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (!st.device)
        return;
    bindBlended();
    resetDirtyWorld();
    // Read after the bind, because these are the sizes of the bound texture, not of a fixed one.
    const float tw = st.boundTextureWidth, th = st.boundTextureHeight;
    const std::uint32_t colour = blitVertexColour();
    // Strip order 1, 2, 4, 3.
    const KViewVertex quad[4] = {
        {dx1 - 0.5f, 0.5f - dy1, 0, colour, sx1 / tw, sy1 / th},
        {dx2 - 0.5f, 0.5f - dy2, 0, colour, sx2 / tw, sy2 / th},
        {dx4 - 0.5f, 0.5f - dy4, 0, colour, sx4 / tw, sy4 / th},
        {dx3 - 0.5f, 0.5f - dy3, 0, colour, sx3 / tw, sy3 / th},
    };
    drawTextured(D3DPT_TRIANGLESTRIP, 2, quad);
}

// ---- Masks, polygons and triangle lists -------------------------------------------------------

void KGraphicD3D9::setMaskStage(KGraphicD3D9* mask) {
    // Stage 0 has the picture's result, and stage 1 passes its colour through while multiplying
    // its alpha by the mask's. A mask alpha of 0.5 over a picture alpha of 0.8 gives 0.4. The
    // mask's colour channels have no effect. The device pointer is used unchecked, so callers test
    // it first.
    KD3D9DrawingState& st = d3d9DrawingState();
    st.device->SetTexture(1, mask->textures[0]);
    // The mask is sampled with its own filter and address mode, independent of the picture's on
    // stage 0.
    st.device->SetSamplerState(1, D3DSAMP_MAGFILTER, DWORD(mask->filter));
    st.device->SetSamplerState(1, D3DSAMP_MINFILTER, DWORD(mask->filter));
    st.device->SetSamplerState(1, D3DSAMP_ADDRESSU, DWORD(mask->addressMode));
    st.device->SetSamplerState(1, D3DSAMP_ADDRESSV, DWORD(mask->addressMode));
    st.device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    st.device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    st.device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    st.device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    st.device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
}

void KGraphicD3D9::clearMaskStage() {
    KD3D9DrawingState& st = d3d9DrawingState();
    // Unbinding also drops the reference the device holds on the mask's texture. Disabling the
    // colour operation ends the texture stages at stage 0 again.
    st.device->SetTexture(1, nullptr);
    st.device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    st.device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Stretches a source rectangle into the destination while a rectangle of the mask is stretched
// over the same quad. The two rectangles may differ in size, as each is divided by its own
// texture's size. The mask must not be null.
void KGraphicD3D9::drawMaskedBlit(float sx1, float sy1, float sx2, float sy2, KGraphic* maskPicture, float mx1,
                                  float my1, float mx2, float my2, float dx1, float dy1, float dx2, float dy2,
                                  bool flipX, bool flipY) {
    KD3D9DrawingState& st = d3d9DrawingState();
    KGraphicD3D9* mask = asD3D9(maskPicture);
    if (!st.device)
        return;
    bindBlended();
    resetDirtyWorld();
    float left = dx1 - 0.5f, right = dx2 - 0.5f, top = 0.5f - dy1, bottom = 0.5f - dy2;
    // Position swaps carry both sets of texture coordinates along, so picture and mask are
    // mirrored together.
    if (flipX)
        std::swap(left, right);
    if (flipY)
        std::swap(top, bottom);
    const float tw = st.boundTextureWidth, th = st.boundTextureHeight;
    // A mask with no texture size yet would divide by zero; 1 keeps the coordinates finite.
    const float mw = mask->textureWidths[0] > 0 ? mask->textureWidths[0] : 1.0f;
    const float mh = mask->textureHeights[0] > 0 ? mask->textureHeights[0] : 1.0f;
    const std::uint32_t colour = blitVertexColour();
    const KViewMaskVertex quad[4] = {
        {left, top, 0, colour, sx1 / tw, sy1 / th, mx1 / mw, my1 / mh},
        {right, top, 0, colour, sx2 / tw, sy1 / th, mx2 / mw, my1 / mh},
        {left, bottom, 0, colour, sx1 / tw, sy2 / th, mx1 / mw, my2 / mh},
        {right, bottom, 0, colour, sx2 / tw, sy2 / th, mx2 / mw, my2 / mh},
    };
    drawMasked(mask, D3DPT_TRIANGLESTRIP, 2, quad);
}

// Draws a convex polygon as a fan around its first point. Points are x, y pairs, and source and
// destination arrays run in step.
void KGraphicD3D9::drawFan(const float* sourcePoints, const float* destinationPoints, int count) {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (!st.device)
        return;
    bindBlended();
    resetDirtyWorld();
    // Room for eight vertices, so count must lie between 3 and 8. A fan of n points makes n - 2
    // triangles: a pentagon makes three, the full eight make six.
    KViewVertex fan[8];
    const std::uint32_t colour = blitVertexColour();
    for (int i = 0; i < count; ++i)
        fan[i] = KViewVertex{destinationPoints[i * 2] + 0.5f,
                             0.5f - destinationPoints[i * 2 + 1],
                             0,
                             colour,
                             sourcePoints[i * 2] / st.boundTextureWidth,
                             sourcePoints[i * 2 + 1] / st.boundTextureHeight};
    drawTextured(D3DPT_TRIANGLEFAN, UINT(count - 2), fan);
}

// As drawFan, with a third array of x, y pairs in mask pixels. All three arrays need count pairs,
// and the same limit of eight points holds.
void KGraphicD3D9::drawMaskedFan(KGraphic* maskPicture, const float* sourcePoints, const float* maskPoints,
                                 const float* destinationPoints, int count) {
    KD3D9DrawingState& st = d3d9DrawingState();
    KGraphicD3D9* mask = asD3D9(maskPicture);
    if (!st.device)
        return;
    bindBlended();
    resetDirtyWorld();
    KViewMaskVertex fan[8];
    const float mw = mask->textureWidths[0] > 0 ? mask->textureWidths[0] : 1.0f;
    const float mh = mask->textureHeights[0] > 0 ? mask->textureHeights[0] : 1.0f;
    const std::uint32_t colour = blitVertexColour();
    for (int i = 0; i < count; ++i)
        fan[i] = KViewMaskVertex{destinationPoints[i * 2] + 0.5f,
                                 0.5f - destinationPoints[i * 2 + 1],
                                 0,
                                 colour,
                                 sourcePoints[i * 2] / st.boundTextureWidth,
                                 sourcePoints[i * 2 + 1] / st.boundTextureHeight,
                                 maskPoints[i * 2] / mw,
                                 maskPoints[i * 2 + 1] / mh};
    drawMasked(mask, D3DPT_TRIANGLEFAN, UINT(count - 2), fan);
}

// One view-space vertex per input vertex, position (x - 0.5, 0.5 - y).
void KGraphicD3D9::drawTriangleList(KGraphic* maskPicture, const float* maskCoordinates, const float* vertices,
                                    int vertexCount, int triangleCount) {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (!st.device)
        return;
    bindBlended();
    resetDirtyWorld();
    const std::uint32_t colour = blitVertexColour();
    // Here a null mask is allowed and selects the plain vertex format; maskCoordinates is not read
    // in that case.
    if (!maskPicture) {
        std::vector<KViewVertex> list(static_cast<std::size_t>(vertexCount));
        for (int i = 0; i < vertexCount; ++i) {
            // Four floats per vertex: x, y, then the source position in texture pixels. Vertex 2
            // therefore starts at float 8.
            const float* v = vertices + std::size_t(i) * 4;
            list[std::size_t(i)] = KViewVertex{
                v[0] - 0.5f, 0.5f - v[1], 0, colour, v[2] / st.boundTextureWidth, v[3] / st.boundTextureHeight};
        }
        // The device reads three vertices per triangle, so vertexCount must be at least three
        // times triangleCount; 12 vertices serve up to 4 triangles.
        drawTextured(D3DPT_TRIANGLELIST, UINT(triangleCount), list.data());
        return;
    }
    KGraphicD3D9* mask = asD3D9(maskPicture);
    const float mw = mask->textureWidths[0] > 0 ? mask->textureWidths[0] : 1.0f;
    const float mh = mask->textureHeights[0] > 0 ? mask->textureHeights[0] : 1.0f;
    std::vector<KViewMaskVertex> list(static_cast<std::size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i) {
        const float* v = vertices + std::size_t(i) * 4;
        // Mask coordinates lie in a separate array with two floats per vertex, so the same index
        // steps by 2 here and by 4 above.
        const float* m = maskCoordinates + std::size_t(i) * 2;
        list[std::size_t(i)] = KViewMaskVertex{
            v[0] - 0.5f, 0.5f - v[1], 0, colour, v[2] / st.boundTextureWidth, v[3] / st.boundTextureHeight,
            m[0] / mw,   m[1] / mh};
    }
    drawMasked(mask, D3DPT_TRIANGLELIST, UINT(triangleCount), list.data());
}

// ---- Shapes ----------------------------------------------------------------------------------

// Positions (x, -y), with no half-pixel shift.
void KGraphicD3D9::drawShape(KShapeKind kind, const float* points, int count, float r, float g, float b, float a) {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (!st.device)
        return;
    const std::uint32_t colour = packVertexColour(r, g, b, a);
    // At most four points fit: one for a point, two for a line, three or four for a strip.
    KViewVertex vertices[4];
    for (int i = 0; i < count; ++i)
        vertices[i] = KViewVertex{points[i * 2], -points[i * 2 + 1], 0, colour, 0, 0};
    bindUntextured();
    resetDirtyWorld();
    // Draws directly instead of through drawTextured, which refuses to draw without a bound
    // texture, so the device check is repeated here.
    if (!deviceReady())
        return;
    const D3DPRIMITIVETYPE type = kind == KShapeKind::Point  ? D3DPT_POINTLIST
                                  : kind == KShapeKind::Line ? D3DPT_LINELIST
                                                             : D3DPT_TRIANGLESTRIP;
    // A strip of n points makes n - 2 triangles, so four corners make two. A point or a line is a
    // single primitive.
    const UINT primitives = kind == KShapeKind::Strip ? UINT(count - 2) : 1u;
    st.device->SetFVF(VIEW_VERTEX_FVF);
    st.device->DrawPrimitiveUP(type, primitives, vertices, sizeof(KViewVertex));
}

// ---- Stencil clip ----------------------------------------------------------------------------

bool KGraphicD3D9::beginStencilWrite() {
    IDirect3DDevice9* device = d3d9DrawingState().device;
    if (!device)
        return false;
    // Removes the marks of an earlier clip; the colour and depth buffers are not cleared. Without
    // this the new clip would add to the old one.
    device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 0.0f, 0);
    // With colour writes off, the clip shape itself stays invisible.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    device->SetRenderState(D3DRS_STENCILENABLE, 1);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILREF, 1);
    device->SetRenderState(D3DRS_STENCILMASK, 1);
    device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    // A drawn pixel stores the reference value 1. Pixels that fail the depth test keep their old
    // value and so stay outside the clip.
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    return true;
}

// Needs beginStencilWrite before it, as the enable flag, the reference 1 and the mask are left
// over from there. A pixel passes only where the stencil holds 1.
void KGraphicD3D9::beginStencilTest() {
    IDirect3DDevice9* device = d3d9DrawingState().device;
    if (!device)
        return;
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    // Turns on writing of all four channels again, which beginStencilWrite had turned off.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    // Keeping the value stops drawing inside the clip from changing the clip.
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
}

// Only the stencil is switched off here. Colour writes come back in beginStencilTest, so that step
// must not be left out between write and end.
void KGraphicD3D9::endStencilTest() {
    if (IDirect3DDevice9* device = d3d9DrawingState().device)
        device->SetRenderState(D3DRS_STENCILENABLE, 0);
}

// ---- Render targets --------------------------------------------------------------------------

bool KGraphicD3D9::createRenderTargetTexture(D3DFORMAT format, int textureWidth, int textureHeight) {
    KD3D9DrawingState& st = d3d9DrawingState();
    IDirect3DTexture9* texture = nullptr;
    // Shared by the first try and the retry after each flush. Direct3D 9 allows render targets
    // only in the default pool, so the texture does not survive a device reset.
    auto create = [&] {
        return st.device->CreateTexture(UINT(textureWidth), UINT(textureHeight), 1, D3DUSAGE_RENDERTARGET, format,
                                        D3DPOOL_DEFAULT, &texture, nullptr);
    };
    HRESULT hr = create();
    // Flushing can only cure a lack of memory; other errors are reported at once.
    if (FAILED(hr) && hr != D3DERR_OUTOFVIDEOMEMORY) {
        logMessage("D3D9: CreateSurface returned 0x%08X for a render target, size %dx%d, pixel format %d, ERROR",
                   unsigned(hr), textureWidth, textureHeight, int(format));
        return false;
    }
    if (hr == D3DERR_OUTOFVIDEOMEMORY) {
        logMessage("D3D9: out of VRAM for render target, size %dx%d, pixel format %d, flushing", textureWidth,
                   textureHeight, int(format));
        KObjectList& list = pictureList();
        // Held through both the flush and the reload, so the list cannot change under the walk for
        // users of the same lock.
        KSysLockAutoRelease guard(list.lock());
        // The picture being made is never flushed (nor reloaded into) itself, nor is one that
        // another thread is loading right now (its scope waits on this lock). Only pictures
        // that hold a texture are flushed: one without gives back no memory, and one decoded
        // and kept in memory would lose the pixels its owner reads and come back as a texture.
        auto isFlushable = [this](KGraphicD3D9* picture) {
            return picture != this && picture->loadingDepth == 0 && !picture->renderTarget && picture->fileName[0] &&
                   picture->textures[0];
        };
        // Collected here and reloaded only after the loop. Reloading sooner would take back the
        // memory the target is about to need.
        std::vector<KGraphicD3D9*> flushedPictures;
        // Stops as soon as the result is no longer out of memory, whether by success or by another
        // error, so no more pictures are flushed than needed.
        for (KObjectListable* object = list.first(); object && hr == D3DERR_OUTOFVIDEOMEMORY;
             object = object->listNext()) {
            auto* picture = static_cast<KGraphicD3D9*>(object);
            if (!isFlushable(picture))
                continue;
            picture->freePicture();
            flushedPictures.push_back(picture);
            hr = create();
        }
        // The flushed pictures come back from their files, in list order.
        for (KGraphicD3D9* picture : flushedPictures)
            picture->restorePicture();
        const int flushed = int(flushedPictures.size());
        // Checked after the reload, so the flushed pictures are restored even when the target
        // could not be made.
        if (FAILED(hr)) {
            logMessage(
                "D3D9: CreateSurface (render target) returned 0x%X after flushing managed textures, size %dx%d, "
                "pixel format %d, ERROR",
                unsigned(hr), textureWidth, textureHeight, int(format));
            return false;
        }
        logMessage("D3D9: render target created after flushing %d texture%s", flushed, flushed > 1 ? "s" : "");
    }
    textures[0] = texture;
    textureFormats[0] = int(format);
    return true;
}

bool KGraphicD3D9::makeRenderTarget(int targetWidth, int targetHeight, bool isTrueColour, bool withAlpha,
                                    bool withDepth) {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (!st.window || !st.device || targetWidth <= 0 || targetHeight <= 0)
        return false;
    // The wait logs once, rests between tries and gives up when the game is ending: a device
    // that stays lost (a minimised full-screen game) must neither fill the log nor hold the
    // game open.
    bool logged = false;
    // Both the window's flag and the device must report ready before anything is created.
    while (st.window->isDeviceLost() || FAILED(st.device->TestCooperativeLevel())) {
        if (!logged) {
            logMessage("D3D9: device lost, waiting for reset");
            logged = true;
        }
        st.window->flipBackBuffer(false);
        // Looked at again on each turn, because window and device are shared state that may have
        // changed during the flip.
        if (!st.window || !st.device || st.window->isQuitRequested())
            return false;
        if (st.window->isDeviceLost() || FAILED(st.device->TestCooperativeLevel()))
            Sleep(3);
    }
    // Stored before the target is made, since makeRenderTargetInner takes wantsDepth from the
    // picture and not as a parameter.
    trueColour = isTrueColour;
    hasAlpha = withAlpha;
    wantsDepth = withDepth;
    // A picture whose target cannot be made is no target: beginning it must not take the
    // drawing away from the back buffer, nor a reset make it again. One being drawn into is
    // ended first.
    leaveRenderTargetStack();
    renderTarget = false;
    return makeRenderTargetInner(targetWidth, targetHeight);  // frees what the picture held
}

// Builds texture, surface and optional depth buffer from the stored settings. If the surface or
// the depth buffer cannot be made, the picture is freed again, so no half-built target remains.
// renderTarget becomes true only at the very end.
bool KGraphicD3D9::makeRenderTargetInner(int targetWidth, int targetHeight) {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (!st.window || !st.device)
        return false;
    freePicture();
    int textureWidth = 0, textureHeight = 0;
    renderTargetTextureSize(st.window->supportsNonSquareTextures(), targetWidth, targetHeight, textureWidth,
                            textureHeight);
    if (!createTexture(textureWidth, textureHeight, true))
        return false;
    textureCount = 1;
    // GetSurfaceLevel adds a reference, so targetSurface is held by this picture separately from
    // its texture.
    if (FAILED(textures[0]->GetSurfaceLevel(0, &targetSurface))) {
        targetSurface = nullptr;
        freePicture();
        return false;
    }
    // A depth buffer is made only if the window has one too. It takes the texture's size, not the
    // picture's, as Direct3D 9 wants a depth surface at least as large as the target.
    if (wantsDepth && st.window->hasDepthBuffer()) {
        HRESULT hr = D3DERR_NOTAVAILABLE;
        // The first format the device accepts wins. depthSurface is set to null after each
        // refusal, so the test after the loop tells whether one was found.
        for (D3DFORMAT format : DEPTH_FORMATS) {
            hr = st.device->CreateDepthStencilSurface(UINT(textureWidth), UINT(textureHeight), format,
                                                      D3DMULTISAMPLE_NONE, 0, TRUE, &depthSurface, nullptr);
            if (SUCCEEDED(hr))
                break;
            depthSurface = nullptr;
        }
        if (!depthSurface) {
            logMessage("D3D9: CreateDepthStencilSurface returned 0x%X while creating render target depth buffer, ERROR",
                       unsigned(hr));
            freePicture();
            return false;
        }
    }
    // Two sizes are kept: the picture's, which bounds drawing, and the texture's, by which source
    // coordinates are divided. They differ when the texture had to be larger than asked for.
    width = float(targetWidth);
    height = float(targetHeight);
    textureWidths[0] = float(textureWidth);
    textureHeights[0] = float(textureHeight);
    renderTarget = true;
    clearOnBegin = true;
    return true;
}

// Reading the flag also clears it, so one loss is reported once; a second call returns false until
// contentLost is set again.
bool KGraphicD3D9::isRenderTargetLost() {
    if (!renderTarget)
        return false;
    const bool lost = contentLost;
    contentLost = false;
    return lost;
}

void KGraphicD3D9::leaveRenderTargetStack() {
    KRenderTargetStack& stack = renderTargets();
    // Drawing into this picture is ended properly before its entry is removed. The test uses
    // renderTarget, so makeRenderTarget has to call this before it sets that to false.
    if (renderTarget && stack.current() == this)
        endRenderToTarget();
    stack.remove(this);
}

KRenderTargetStack& KGraphicD3D9::renderTargets() {
    return d3d9DrawingState().renderTargetStack;
}

// A target without its surface (not made again after a reset) cannot be begun, but one that
// is current can still be ended.
bool KGraphicD3D9::canDrawIntoTarget() {
    KD3D9DrawingState& st = d3d9DrawingState();
    return renderTarget && st.window && st.device && (targetSurface || st.renderTargetStack.current() == this);
}

// Switches the device and the window's view from the current target to this picture.
// canDrawIntoTarget holds the conditions; window and device are used here without a test.
void KGraphicD3D9::startDrawingIntoTarget() {
    KD3D9DrawingState& st = d3d9DrawingState();
    // The scene is closed around the switch and a new one begun on the new target. The in-scene
    // flag follows the real result, so a failed BeginScene is not ended later.
    if (st.window->isInScene()) {
        st.device->EndScene();
        st.window->setInScene(false);
    }
    if (targetSurface)
        st.device->SetRenderTarget(0, targetSurface);
    if (depthSurface)
        st.device->SetDepthStencilSurface(depthSurface);
    // Set after SetRenderTarget, which resets the viewport to the whole surface. A picture 300
    // wide in a texture 512 wide is drawn only into the first 300 columns.
    const D3DVIEWPORT9 viewport{0, 0, DWORD(width), DWORD(height), 0.0f, 1.0f};
    st.device->SetViewport(&viewport);
    if (SUCCEEDED(st.device->BeginScene()))
        st.window->setInScene(true);

    // Window scaling and offsets do not apply inside a picture: one game pixel is one texture
    // pixel. stopDrawingIntoTarget takes the values from the window again.
    st.scalingOn = false;
    st.scale = 1;
    st.offsetX = st.offsetY = 0;

    st.window->setSurfaceSize(int(width), int(height), int(textureWidths[0]), int(textureHeights[0]));
    st.window->setRenderTargetMode(true);
    // The window's clear colour is replaced by 0 just for the setWorldView call and then put back,
    // so the game's own setting is kept.
    const std::uint32_t clearColour = st.window->getClearColour();
    st.window->setClearColour(0);
    st.window->setWorldView(0, 0, 0, 1, clearOnBegin);
    st.window->setClearColour(clearColour);
    // makeRenderTargetInner sets this flag, so the first begin after that passes true to
    // setWorldView and later ones pass false, which lets a picture be drawn over several turns.
    clearOnBegin = false;

    forgetStateCache();
}

// The way back from startDrawingIntoTarget: same order of scene, target, depth surface and
// viewport, but with the back buffer's surfaces and the window's sizes.
void KGraphicD3D9::stopDrawingIntoTarget() {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (st.window->isInScene()) {
        st.device->EndScene();
        st.window->setInScene(false);
    }
    if (st.backBufferSurface)
        st.device->SetRenderTarget(0, st.backBufferSurface);
    if (st.backBufferDepthSurface)
        st.device->SetDepthStencilSurface(st.backBufferDepthSurface);
    KWindowD3D9* window = st.window;
    // Set after the target switch for the same reason as on the way in. It covers the window's
    // picture area, offset included, not the whole back buffer.
    const D3DVIEWPORT9 viewport{DWORD(window->getOffsetX()),
                                DWORD(window->getOffsetY()),
                                DWORD(window->getWindowWidth()),
                                DWORD(window->getWindowHeight()),
                                0.0f,
                                1.0f};
    st.device->SetViewport(&viewport);
    if (SUCCEEDED(st.device->BeginScene()))
        window->setInScene(true);
    forgetStateCache();

    // Restores the scaling that startDrawingIntoTarget switched off, before the view is set up
    // again.
    st.scalingOn = window->isScaledFullScreen();
    st.scale = window->getScale();
    st.offsetX = float(window->getOffsetX());
    st.offsetY = float(window->getOffsetY());
    window->setSurfaceSize(window->getGameWidth(), window->getGameHeight(), window->getGameWidth(),
                           window->getGameHeight());
    window->setRenderTargetMode(false);
    // The last argument is false, so no clear is asked for and what was drawn on the back buffer
    // before can stay.
    window->setWorldView(0, 0, 0, 1, false);
}

void KGraphicD3D9::closeOpenRenderTargets() {
    KD3D9DrawingState& st = d3d9DrawingState();
    // Ends targets from the innermost outwards; each endRenderToTarget is expected to make another
    // entry current, or none.
    while (KGraphic* current = st.renderTargetStack.current()) {
        logMessage("D3D9: missing endRenderToTarget");
        current->endRenderToTarget();
        // A target that cannot end (no device) is dropped rather than looped on.
        if (st.renderTargetStack.current() == current)
            break;
    }
    forgetStateCache();
    // Empties what the loop left behind when it broke off, so no stale target stays current.
    st.renderTargetStack.clear();
}
