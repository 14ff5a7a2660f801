// The pictures' front end (see KGraphicFrontEnd.h).
#include "platform/graphics/KGraphicFrontEnd.h"

#include <cstring>
#include <vector>

#include "platform/graphics/KPictureArithmetic.h"
#include "platform/graphics/KPictureLoading.h"

// Turns the public picture calls into a few renderer primitives. A load by name goes through
// loadPictureFromMemory, which decodes into image and then makes the texture, either row by row
// during the decode or through preparePixels; arrays go to preparePixels directly. The size and
// flags stored by a decode-only load stay for the later upload of its kept pixels. Draw calls
// check their arguments and end in drawBlit, drawBlitFx, a fan, a triangle list or drawShape.
// Render target calls work in begin and end pairs on a shared stack. Retiring calls virtual
// primitives, so it must run while the renderer's class still exists.
void KGraphicFrontEnd::retire() {
    if (KObjectList* list = ownerList())
        list->unlink(this);
    KRenderTargetStack& stack = renderTargets();
    // The test matters because endRenderToTarget pops whatever is current; without it, deleting an
    // idle picture would end another picture's drawing.
    if (stack.current() == this)
        endRenderToTarget();
    // Still needed after the end above: the picture may also sit further down the stack, or the
    // end may have returned early because drawing was not possible.
    stack.remove(this);
    freePicture();
    image.releasePixels();
}

// ---- Loading ---------------------------------------------------------------------------------

bool KGraphicFrontEnd::loadPicture(const char* name, int mode) {
    return loadPictureFile(name, mode, [this, mode](const char* file, const unsigned char* data, std::size_t size) {
        // keepFileName runs only when there is data, so a call without data leaves a renderer's
        // kept name alone.
        return loadPictureFromMemory(data ? keepFileName(file) : file, data, size, mode);
    });
}

bool KGraphicFrontEnd::loadPictureFromMemory(const char* name, const unsigned char* data, std::size_t size, int mode) {
    if (mode == K_PICTURE_LOAD_UPLOAD || mode == K_PICTURE_LOAD_DECODE_ONLY) {
        // The old picture goes before the name or data is looked at, so a failed load leaves the
        // picture freed.
        freePicture();
        if (!name)
            return false;
        pictureFormat = KImage::formatFromExtension(name);
        KDecodedPicture decoded;
        // A picture that is uploaded at once may be decoded straight into its texture.
        image.rowTarget = mode == K_PICTURE_LOAD_UPLOAD ? textureRowTarget() : nullptr;
        const bool decodedOk = decodePictureData(image, pictureFormat, data, size, decoded);
        // Cleared before the result is tested, so no failure path leaves the image pointing at a
        // row target.
        image.rowTarget = nullptr;
        if (!decodedOk)
            return false;
        // Copied only after a successful decode, and before any upload, because preparePixels goes
        // by these flags.
        trueColour = decoded.trueColour;
        hasAlpha = decoded.hasAlpha;
        width = decoded.width;
        height = decoded.height;
        if (mode == K_PICTURE_LOAD_DECODE_ONLY)
            return true;
        // The rows are already in the texture, so preparePixels is skipped. The mark is taken back
        // so that a later load does not mistake it for its own.
        if (image.rowsInTarget) {
            image.rowsInTarget = false;
            return true;
        }
    } else if (mode != K_PICTURE_LOAD_UPLOAD_KEPT) {
        // An unknown mode is refused before anything in the picture changes.
        return false;
    }
    // Reached by a fresh decode and by an upload of kept pixels; the latter fails here if no
    // decode left any.
    if (!image.pixels)
        return false;
    const bool result = preparePixels(image.pixels, int(image.width), int(image.height));
    // The pixels go whether or not the upload worked, so trying again takes a new decode.
    image.releasePixels();
    return result;
}

bool KGraphicFrontEnd::isPixelArrayUsable(const std::uint32_t* pixels, int pixelWidth, int pixelHeight) {
    return pixels && pixelWidth > 0 && pixelHeight > 0 && isImageSizeAllowed(pixelWidth, pixelHeight);
}

// The texture takes its own copy: the caller's array is only read.
bool KGraphicFrontEnd::makePictureFromArray(const std::uint32_t* pixels, int pixelWidth, int pixelHeight,
                                            bool isTrueColour, bool withAlpha) {
    // A refused array leaves the existing picture and its settings untouched.
    if (!isPixelArrayUsable(pixels, pixelWidth, pixelHeight))
        return false;
    trueColour = isTrueColour;
    hasAlpha = withAlpha;
    width = float(pixelWidth);
    height = float(pixelHeight);
    pictureFormat = -1;
    // Widened before multiplying, so the byte count cannot overflow int. The array holds 4 bytes
    // per pixel.
    const std::uint64_t given = std::uint64_t(pixelWidth) * std::uint64_t(pixelHeight) * 4;
    const std::uint64_t blockBytes = isTrueColour ? 0 : compressedImageSize(pixelWidth, pixelHeight, withAlpha);
    if (blockBytes <= given)
        return preparePixels(pixels, pixelWidth, pixelHeight);
    // Compressed blocks of a picture smaller than a block need more bytes than the array
    // holds: the upload takes whole blocks, the missing bytes zero.
    std::vector<std::uint32_t> blocks(std::size_t((blockBytes + 3) / 4), 0u);
    // blockBytes is larger than given here, so the copy fits. A 1x1 picture gives 4 bytes; if its
    // block took 8, the vector would have (8 + 3) / 4 = 2 words, the second staying zero.
    std::memcpy(blocks.data(), pixels, std::size_t(given));
    return preparePixels(blocks.data(), pixelWidth, pixelHeight);
}

// ---- Render targets --------------------------------------------------------------------------

void KGraphicFrontEnd::clearRenderTargetOnBegin() {
    // Only sets the flag; nothing in the front end resets it.
    clearOnBegin = true;
}

void KGraphicFrontEnd::beginRenderToTarget() {
    if (!canDrawIntoTarget())
        return;
    // Pushed only after the check, so a begin that cannot draw leaves no entry behind.
    renderTargets().push(this);
    startDrawingIntoTarget();
}

// The picture is not checked to be the current target.
void KGraphicFrontEnd::endRenderToTarget() {
    if (!canDrawIntoTarget())
        return;
    // Ends must come innermost first. With B begun inside A, ending B stops B, takes both off the
    // stack and begins A again, which leaves A as the only entry.
    stopDrawingIntoTarget();
    // Drawing continues into the outer target, which beginning puts back on the stack.
    if (KGraphic* outer = renderTargets().popToOuter())
        outer->beginRenderToTarget();
}

// ---- Settings and accessors ------------------------------------------------------------------

float KGraphicFrontEnd::getWidth() {
    return width;
}

float KGraphicFrontEnd::getHeight() {
    return height;
}

KImage* KGraphicFrontEnd::getImage() {
    // Points into the picture itself, so it must not be used after the picture is deleted.
    return &image;
}

void KGraphicFrontEnd::setBlitColor(float r, float g, float b, float a) {
    clampBlitColour(r, g, b, a, blitColor);
}

// ---- Blits -----------------------------------------------------------------------------------

void KGraphicFrontEnd::blitRect(float sx1, float sy1, float sx2, float sy2, short dx, short dy, bool flipX,
                                bool flipY) {
    // Every short converts to float exactly, so this draws just as blitRectF does at the same
    // position.
    drawBlit(sx1, sy1, sx2, sy2, float(dx), float(dy), flipX, flipY, false);
}

void KGraphicFrontEnd::blitRectF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX,
                                 bool flipY) {
    drawBlit(sx1, sy1, sx2, sy2, dx, dy, flipX, flipY, false);
}

void KGraphicFrontEnd::blitAlphaRect(float sx1, float sy1, float sx2, float sy2, short dx, short dy, bool flipX,
                                     bool flipY) {
    drawBlit(sx1, sy1, sx2, sy2, float(dx), float(dy), flipX, flipY, true);
}

void KGraphicFrontEnd::blitAlphaRectF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX,
                                      bool flipY) {
    drawBlit(sx1, sy1, sx2, sy2, dx, dy, flipX, flipY, true);
}

void KGraphicFrontEnd::blitRectFx(float sx1, float sy1, float sx2, float sy2, short dx, short dy, float angle,
                                  float zoom, bool flipX, bool flipY, float centreX, float centreY) {
    blitRectFxF(sx1, sy1, sx2, sy2, float(dx), float(dy), angle, zoom, flipX, flipY, centreX, centreY);
}

void KGraphicFrontEnd::blitRectFxF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle,
                                   float zoom, bool flipX, bool flipY, float centreX, float centreY) {
    // Written as a negated comparison so that a NaN zoom is refused too.
    if (!(zoom > 0.0f))
        return;
    drawBlitFx(sx1, sy1, sx2, sy2, dx, dy, angle, zoom, 1.0f, flipX, flipY, centreX, centreY, false);
}

void KGraphicFrontEnd::blitAlphaRectFx(float sx1, float sy1, float sx2, float sy2, short dx, short dy, float angle,
                                       float zoom, float alpha, bool flipX, bool flipY, float centreX, float centreY) {
    blitAlphaRectFxF(sx1, sy1, sx2, sy2, float(dx), float(dy), angle, zoom, alpha, flipX, flipY, centreX, centreY);
}

void KGraphicFrontEnd::blitAlphaRectFxF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle,
                                        float zoom, float alpha, bool flipX, bool flipY, float centreX, float centreY) {
    // Alpha has no upper limit here; a value above 1 is passed on unchanged.
    if (!(zoom > 0.0f) || !(alpha > 0.0f))
        return;
    drawBlitFx(sx1, sy1, sx2, sy2, dx, dy, angle, zoom, alpha, flipX, flipY, centreX, centreY, true);
}

// ---- Masks and polygons ----------------------------------------------------------------------

void KGraphicFrontEnd::blitAlphaRectWithMask(float sx1, float sy1, float sx2, float sy2, KGraphic* mask, float mx1,
                                             float my1, float mx2, float my2, float dx1, float dy1, float dx2,
                                             float dy2, bool flipX, bool flipY) {
    if (!mask)
        return;
    drawMaskedBlit(sx1, sy1, sx2, sy2, mask, mx1, my1, mx2, my2, dx1, dy1, dx2, dy2, flipX, flipY);
}

void KGraphicFrontEnd::drawPolygon(const float* sourcePoints, const float* destinationPoints, int count) {
    // A count outside the range drops the whole polygon; it is not cut down to 8 points.
    if (count < 3 || count > 8 || !sourcePoints || !destinationPoints)
        return;
    drawFan(sourcePoints, destinationPoints, count);
}

void KGraphicFrontEnd::drawPolygonWithMask(KGraphic* mask, const float* sourcePoints, const float* maskPoints,
                                           const float* destinationPoints, int count) {
    if (count < 3 || count > 8 || !mask || !sourcePoints || !maskPoints || !destinationPoints)
        return;
    drawMaskedFan(mask, sourcePoints, maskPoints, destinationPoints, count);
}

void KGraphicFrontEnd::drawTriangles(const float* vertices, int vertexCount, int triangleCount) {
    // Dividing rounds down and avoids the overflow that triangleCount * 3 could cause. With 7
    // vertices, 7 / 3 = 2, so 2 triangles are drawn and a request for 3 draws nothing at all.
    if (!vertices || vertexCount <= 0 || triangleCount <= 0 || triangleCount > vertexCount / 3)
        return;
    drawTriangleList(nullptr, nullptr, vertices, vertexCount, triangleCount);
}

void KGraphicFrontEnd::drawTrianglesWithMask(KGraphic* mask, const float* maskCoordinates, const float* vertices,
                                             int vertexCount, int triangleCount) {
    if (!mask || !maskCoordinates || !vertices || vertexCount <= 0 || triangleCount <= 0 ||
        triangleCount > vertexCount / 3)
        return;
    drawTriangleList(mask, maskCoordinates, vertices, vertexCount, triangleCount);
}

// ---- Shapes ----------------------------------------------------------------------------------

void KGraphicFrontEnd::plotPixel(float x, float y, float r, float g, float b, float a) {
    const float point[2] = {x, y};
    drawShape(KShapeKind::Point, point, 1, r, g, b, a);
}

void KGraphicFrontEnd::drawLine(float x1, float y1, float x2, float y2, float r, float g, float b, float a) {
    const float line[4] = {x1, y1, x2, y2};
    drawShape(KShapeKind::Line, line, 2, r, g, b, a);
}

void KGraphicFrontEnd::fillRect(float x1, float y1, float x2, float y2, float r, float g, float b, float a) {
    // Row by row, not around the edge: (10, 20) to (30, 50) gives (10, 20), (30, 20), (10, 50),
    // (30, 50), two triangles sharing a diagonal.
    const float strip[8] = {x1, y1, x2, y1, x1, y2, x2, y2};
    drawShape(KShapeKind::Strip, strip, 4, r, g, b, a);
}

// The corners are given in order around the quad: the strip takes them as 1, 2, 4, 3.
void KGraphicFrontEnd::fillQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float r,
                                float g, float b, float a) {
    // For corners (0, 0), (10, 0), (10, 10), (0, 10) the triangles are 1-2-4 and 2-4-3, which fill
    // the square. In the given order they would be 1-2-3 and 2-3-4, overlapping and leaving a gap
    // at the left side.
    const float strip[8] = {x1, y1, x2, y2, x4, y4, x3, y3};
    drawShape(KShapeKind::Strip, strip, 4, r, g, b, a);
}
