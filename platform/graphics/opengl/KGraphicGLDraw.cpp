// Drawing of the OpenGL picture: blits, masks, polygons and shapes, each one draw call from the
// shared arrays (or a local one for polygons), and the stencil clip. A game pixel (x, y) is
// drawn at (x, H - y).
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/graphics/opengl/KGLWindow.h"
#include "platform/graphics/opengl/KGraphicGL.h"

namespace {

// The cast is unchecked, so a picture passed here must really be a KGraphicGL; a null pointer
// stays null.
KGraphicGL* asGL(KGraphic* picture) {
    return static_cast<KGraphicGL*>(picture);
}

}  // namespace

// Installs client arrays, which OpenGL reads during glDrawArrays. The caller's arrays therefore
// have to live only until this returns, which is why the masked draws and fans can pass stack
// arrays. Null texture coordinates mean an untextured draw.
void KGraphicGL::drawArrays(GLenum mode, int count, const float* positions, const float* textureCoordinates) {
    KGLDrawingState& st = glDrawingState();
    // With the colour array off, the single current colour applies to the whole primitive; a
    // colour array left enabled would override it.
    glDisableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, positions);
    if (textureCoordinates) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, textureCoordinates);
    } else {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // The pointers just set replace those of a batch, so the record must no longer name one as
    // installed.
    st.arraysBatch = nullptr;
    glDrawArrays(mode, 0, count);
}

// The quad of a source rectangle between OpenGL positions (left, top) and (right, bottom), as a
// strip from the shared arrays.
void KGraphicGL::drawQuad(float sx1, float sy1, float sx2, float sy2, float left, float top, float right, float bottom,
                          bool flipX, bool flipY) {
    KGLDrawingState& st = glDrawingState();
    // Binding can leave no texture current, and then the divisors below describe nothing to draw.
    if (st.boundTexture < 0)
        return;
    // Flipping exchanges the positions and leaves the texture coordinates alone. With left 10 and
    // right 42, the source's left edge lands at x = 42 and the covered area stays the same.
    if (flipX)
        std::swap(left, right);
    if (flipY)
        std::swap(top, bottom);
    // Texels 32 to 64 of a texture with divisor 128 become 0.25 to 0.5; with the divisor 1 of a
    // rectangle texture they pass through unchanged.
    const float uLeft = sx1 / st.boundTextureWidth, uRight = sx2 / st.boundTextureWidth;
    const float vTop = sy1 / st.boundTextureHeight, vBottom = sy2 / st.boundTextureHeight;
    // The corners run in a zigzag, top left, top right, bottom left, bottom right, so the strip's
    // two triangles share the diagonal from top right to bottom left.
    const float positions[8] = {left, top, right, top, left, bottom, right, bottom};
    const float coordinates[8] = {uLeft, vTop, uRight, vTop, uLeft, vBottom, uRight, vBottom};
    std::copy(positions, positions + 8, st.positions);
    std::copy(coordinates, coordinates + 8, st.textureCoordinates);
    drawArrays(GL_TRIANGLE_STRIP, 4, st.positions, st.textureCoordinates);
}

// Turns and zooms about a pivot: the source rectangle's middle shifted by (centreX, centreY). The
// pivot moves to the origin of a temporary matrix and the quad is laid out around it. At angle 0
// and zoom 1 the shift cancels out, and the result covers the same area as a plain blit.
void KGraphicGL::drawBlitFx(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle, float zoom,
                            float alpha, bool flipX, bool flipY, float centreX, float centreY, bool blended) {
    if (!KGLWindow::get().attached())
        return;
    // The alpha argument counts only for blended drawing; the opaque binding does not receive it.
    if (blended)
        bindBlended(alpha);
    else
        bindOpaque();
    const float w = sx2 - sx1, h = sy2 - sy1;
    // For a 32 x 16 source at (100, 50) with no centre shift and H = 600, hx is 16 and hy is 8.
    // The origin goes to (116, 542) and the quad spans (-16, 8) to (16, -8), that is (100, 550) to
    // (132, 534) at zoom 1.
    const float hx = w * 0.5f + centreX, hy = h * 0.5f + centreY;
    glPushMatrix();
    // OpenGL applies the last matrix call to the vertices first: zoom, then turn, then move.
    // Translating after the rotation call would swing the quad's place around the window's origin.
    glTranslatef(dx + hx, glDrawingHeight() - dy - hy, 0.0f);
    // The angle is in degrees and, with the y axis pointing up, positive values turn
    // counterclockwise.
    glRotatef(angle, 0.0f, 0.0f, 1.0f);
    glScalef(zoom, zoom, 1.0f);
    drawQuad(sx1, sy1, sx2, sy2, -hx, hy, w - hx, hy - h, flipX, flipY);
    glPopMatrix();
}

// ---- Blits -----------------------------------------------------------------------------------

void KGraphicGL::drawBlit(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX, bool flipY,
                          bool blended) {
    if (!KGLWindow::get().attached())
        return;
    if (blended)
        bindBlended();
    else
        bindOpaque();
    // The height is subtracted because y runs up: with H = 600, dy = 50 and a source 16 high, the
    // top is at 550 and the bottom at 534.
    drawQuad(sx1, sy1, sx2, sy2, dx, glDrawingHeight() - dy, dx + (sx2 - sx1), glDrawingHeight() - dy - (sy2 - sy1),
             flipX, flipY);
}

void KGraphicGL::stretchAlphaRect(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                  float dy2, float alpha, float angle, bool flipX, bool flipY, float centreX,
                                  float centreY) {
    // Written as a negated comparison so that a NaN alpha is turned away along with zero and
    // negative ones.
    if (!KGLWindow::get().attached() || !(alpha > 0.0f))
        return;
    bindBlended(alpha);
    if (glDrawingState().boundTexture < 0)
        return;
    // The size comes from the destination, unlike in drawBlitFx, so stretching follows from the
    // source texels being spread over it. The centre shift is thus in destination pixels.
    const float w = dx2 - dx1, h = dy2 - dy1;
    const float hx = w * 0.5f + centreX, hy = h * 0.5f + centreY;
    glPushMatrix();
    glTranslatef(dx1 + hx, glDrawingHeight() - dy1 - hy, 0.0f);
    glRotatef(angle, 0.0f, 0.0f, 1.0f);
    drawQuad(sx1, sy1, sx2, sy2, -hx, hy, w - hx, hy - h, flipX, flipY);
    glPopMatrix();
}

// The four corners are expected in order around the outline. Each triangle interpolates its texels
// on its own, so a quad that is not a parallelogram can show a bend along the diagonal between
// corners 2 and 4.
void KGraphicGL::blitArbitraryQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3, float sx4,
                                   float sy4, float dx1, float dy1, float dx2, float dy2, float dx3, float dy3,
                                   float dx4, float dy4) {
    KGLDrawingState& st = glDrawingState();
    if (!KGLWindow::get().attached())
        return;
    bindBlended();
    if (st.boundTexture < 0)
        return;
    const float tw = st.boundTextureWidth, th = st.boundTextureHeight;
    // Strip order 1, 2, 4, 3.
    const float positions[8] = {dx1, glDrawingHeight() - dy1, dx2, glDrawingHeight() - dy2,
                                dx4, glDrawingHeight() - dy4, dx3, glDrawingHeight() - dy3};
    // Must list the corners in the same order as the positions. The order 1, 2, 4, 3 gives
    // triangles 1-2-4 and 2-4-3; plain 1, 2, 3, 4 would give 1-2-3 and 2-3-4, which overlap and
    // leave a gap.
    const float coordinates[8] = {sx1 / tw, sy1 / th, sx2 / tw, sy2 / th, sx4 / tw, sy4 / th, sx3 / tw, sy3 / th};
    std::copy(positions, positions + 8, st.positions);
    std::copy(coordinates, coordinates + 8, st.textureCoordinates);
    drawArrays(GL_TRIANGLE_STRIP, 4, st.positions, st.textureCoordinates);
}

// ---- Masks and polygons ----------------------------------------------------------------------

bool KGraphicGL::setMaskUnit(KGraphicGL* mask, const float* maskCoordinates) {
    const compat::gl::EntryPoints& gl = compat::gl::entryPoints();
    // Fails before touching any OpenGL state, so a caller that gets false must neither draw nor
    // call clearMaskUnit.
    if (mask->textureNames[0] < 0)
        return false;
    // From here the texture calls act on unit 1. The mask's binding is not entered in the shared
    // state, whose texture and divisors go on describing the picture on unit 0.
    gl.activeTexture(GL_TEXTURE1);
    const GLenum target = mask->targets[0];
    // When both targets are enabled on a unit the rectangle one wins, so the target not in use has
    // to be off.
    glDisable(target == GL_TEXTURE_2D ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D);
    glEnable(target);
    glBindTexture(target, GLuint(mask->textureNames[0]));
    mask->sendTextureParameters(0);
    // The mask's own colours are ignored. A picture alpha of 0.8 under a mask alpha of 0.5 leaves
    // unit 1 as 0.4, with the colour from unit 0 unchanged.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    // Coordinate arrays follow a separate client-side unit selector, so switching the active
    // texture alone would overwrite unit 0's array.
    gl.clientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, maskCoordinates);
    // Both selectors return to unit 0 because drawArrays sets the picture's coordinates on
    // whichever client unit is selected.
    gl.clientActiveTexture(GL_TEXTURE0);
    gl.activeTexture(GL_TEXTURE0);
    return true;
}

// Must follow each draw made after a successful setMaskUnit. Otherwise later draws would still be
// masked, and would read mask coordinates from arrays that no longer exist.
void KGraphicGL::clearMaskUnit(KGraphicGL* mask) {
    const compat::gl::EntryPoints& gl = compat::gl::entryPoints();
    gl.activeTexture(GL_TEXTURE1);
    glDisable(mask->targets[0]);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.clientActiveTexture(GL_TEXTURE1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.clientActiveTexture(GL_TEXTURE0);
    gl.activeTexture(GL_TEXTURE0);
}

void KGraphicGL::drawMaskedBlit(float sx1, float sy1, float sx2, float sy2, KGraphic* maskPicture, float mx1, float my1,
                                float mx2, float my2, float dx1, float dy1, float dx2, float dy2, bool flipX,
                                bool flipY) {
    KGLDrawingState& st = glDrawingState();
    KGLWindow& window = KGLWindow::get();
    KGraphicGL* mask = asGL(maskPicture);
    if (!window.attached() || !window.multitexture)
        return;
    bindBlended();
    if (st.boundTexture < 0)
        return;
    float left = dx1, right = dx2, top = glDrawingHeight() - dy1, bottom = glDrawingHeight() - dy2;
    // Only positions are exchanged, so the mask is flipped together with the picture.
    if (flipX)
        std::swap(left, right);
    if (flipY)
        std::swap(top, bottom);
    const float tw = st.boundTextureWidth, th = st.boundTextureHeight;
    // The mask is divided by its own measures, since the shared divisors belong to the picture
    // bound on unit 0.
    const float mw = mask->getTextureCoordWidth(), mh = mask->getTextureCoordHeight();
    const float positions[8] = {left, top, right, top, left, bottom, right, bottom};
    const float coordinates[8] = {sx1 / tw, sy1 / th, sx2 / tw, sy1 / th, sx1 / tw, sy2 / th, sx2 / tw, sy2 / th};
    const float maskCoordinates[8] = {mx1 / mw, my1 / mh, mx2 / mw, my1 / mh, mx1 / mw, my2 / mh, mx2 / mw, my2 / mh};
    if (!setMaskUnit(mask, maskCoordinates))
        return;
    drawArrays(GL_TRIANGLE_STRIP, 4, positions, coordinates);
    clearMaskUnit(mask);
}

void KGraphicGL::drawFan(const float* sourcePoints, const float* destinationPoints, int count) {
    KGLDrawingState& st = glDrawingState();
    if (!KGLWindow::get().attached())
        return;
    bindBlended();
    if (st.boundTexture < 0)
        return;
    // Room for 8 points of two floats, so count must not exceed 8. The fan joins each later pair
    // of points to the first, 5 points giving 3 triangles, which fills convex outlines correctly.
    float positions[16], coordinates[16];
    for (int i = 0; i < count; ++i) {
        positions[i * 2] = destinationPoints[i * 2];
        positions[i * 2 + 1] = glDrawingHeight() - destinationPoints[i * 2 + 1];
        coordinates[i * 2] = sourcePoints[i * 2] / st.boundTextureWidth;
        coordinates[i * 2 + 1] = sourcePoints[i * 2 + 1] / st.boundTextureHeight;
    }
    drawArrays(GL_TRIANGLE_FAN, count, positions, coordinates);
}

void KGraphicGL::drawMaskedFan(KGraphic* maskPicture, const float* sourcePoints, const float* maskPoints,
                               const float* destinationPoints, int count) {
    KGLDrawingState& st = glDrawingState();
    KGLWindow& window = KGLWindow::get();
    KGraphicGL* mask = asGL(maskPicture);
    if (!window.attached() || !window.multitexture)
        return;
    bindBlended();
    if (st.boundTexture < 0)
        return;
    const float mw = mask->getTextureCoordWidth(), mh = mask->getTextureCoordHeight();
    // The same limit of 8 points holds for all three arrays.
    float positions[16], coordinates[16], maskCoordinates[16];
    for (int i = 0; i < count; ++i) {
        positions[i * 2] = destinationPoints[i * 2];
        positions[i * 2 + 1] = glDrawingHeight() - destinationPoints[i * 2 + 1];
        coordinates[i * 2] = sourcePoints[i * 2] / st.boundTextureWidth;
        coordinates[i * 2 + 1] = sourcePoints[i * 2 + 1] / st.boundTextureHeight;
        maskCoordinates[i * 2] = maskPoints[i * 2] / mw;
        maskCoordinates[i * 2 + 1] = maskPoints[i * 2 + 1] / mh;
    }
    if (!setMaskUnit(mask, maskCoordinates))
        return;
    drawArrays(GL_TRIANGLE_FAN, count, positions, coordinates);
    clearMaskUnit(mask);
}

// Positions (x, H - y) as the fans; a masked list needs multitexturing.
void KGraphicGL::drawTriangleList(KGraphic* maskPicture, const float* maskCoordinates, const float* vertices,
                                  int vertexCount, int triangleCount) {
    KGLDrawingState& st = glDrawingState();
    KGLWindow& window = KGLWindow::get();
    KGraphicGL* mask = maskPicture ? asGL(maskPicture) : nullptr;
    if (!window.attached() || (mask && !window.multitexture))
        return;
    bindBlended();
    if (st.boundTexture < 0)
        return;
    // The front end has checked that the triangles lie within the vertices.
    const std::size_t used = std::min(std::size_t(triangleCount) * 3, std::size_t(vertexCount));
    // The list has no fixed limit, so its arrays are on the heap and live until the draw returns.
    // Vertices are not shared: 2 triangles out of 10 vertices use the first 6.
    std::vector<float> positions(used * 2), coordinates(used * 2), maskTexels(mask ? used * 2 : 0);
    const float mw = mask ? mask->getTextureCoordWidth() : 1.0f, mh = mask ? mask->getTextureCoordHeight() : 1.0f;
    for (std::size_t i = 0; i < used; ++i) {
        // A vertex is four floats, x, y and then its texel position, while the mask coordinates
        // are a separate array of two floats per vertex.
        const float* v = vertices + i * 4;
        positions[i * 2] = v[0];
        positions[i * 2 + 1] = glDrawingHeight() - v[1];
        coordinates[i * 2] = v[2] / st.boundTextureWidth;
        coordinates[i * 2 + 1] = v[3] / st.boundTextureHeight;
        if (mask) {
            maskTexels[i * 2] = maskCoordinates[i * 2] / mw;
            maskTexels[i * 2 + 1] = maskCoordinates[i * 2 + 1] / mh;
        }
    }
    if (mask && !setMaskUnit(mask, maskTexels.data()))
        return;
    drawArrays(GL_TRIANGLES, int(used), positions.data(), coordinates.data());
    if (mask)
        clearMaskUnit(mask);
}

// ---- Shapes ----------------------------------------------------------------------------------

void KGraphicGL::drawShape(KShapeKind kind, const float* points, int count, float r, float g, float b, float a) {
    if (!KGLWindow::get().attached())
        return;
    // Holds at most 4 points.
    float positions[8];
    for (int i = 0; i < count; ++i) {
        positions[i * 2] = points[i * 2];
        positions[i * 2 + 1] = glDrawingHeight() - points[i * 2 + 1];
    }
    bindUntextured(r, g, b, a);
    // Every kind other than a point or line is drawn as a strip, so four corners must arrive in
    // zigzag order, not around the outline.
    const GLenum mode = kind == KShapeKind::Point ? GL_POINTS : kind == KShapeKind::Line ? GL_LINES : GL_TRIANGLE_STRIP;
    drawArrays(mode, count, positions, nullptr);
}

// ---- Stencil clip ----------------------------------------------------------------------------

bool KGraphicGL::beginStencilWrite() {
    if (!KGLWindow::get().attached())
        return false;
    glClearStencil(0);
    // The stencil mask also limits glClear, so it is opened fully before clearing; bits masked off
    // would keep old values.
    glStencilMask(0xFFFFFFFFu);
    glClear(GL_STENCIL_BUFFER_BIT);
    // Until beginStencilTest, draws mark the stencil without showing on screen.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 1);
    // Pixels that pass get the reference value 1; those rejected by a depth test keep 0.
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    return true;
}

// Expects beginStencilWrite and the clip's shapes to have come first. Later draws then show only
// where the stencil holds 1, and leave it unchanged so that any number of them share one clip.
void KGraphicGL::beginStencilTest() {
    if (!KGLWindow::get().attached())
        return;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilFunc(GL_EQUAL, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

// Only the test is switched off here. Colour writing is restored by beginStencilTest, so that call
// must come between beginStencilWrite and this one.
void KGraphicGL::endStencilTest() {
    if (KGLWindow::get().attached())
        glDisable(GL_STENCIL_TEST);
}
