// The front end that both renderers' pictures share. Its operations take the arguments as
// callers give them and do, once, what is the same for every renderer: the load modes and the
// decoding of picture files; whole-pixel blits become their float forms; a zoom, or an alpha,
// that is not above 0 draws nothing; masked drawing needs a mask and polygons 3 to 8 points;
// triangle lists need their vertices and never read beyond them;
// shapes are handed on as points in drawing order; render targets nest on the renderer's stack;
// and a picture leaves its class's instance list and the stack before it is taken apart. Each
// renderer implements the protected primitives in its own interface, and the operations of
// KGraphic that share nothing.
#pragma once

#include "platform/graphics/KGraphic.h"
#include "platform/graphics/KRenderTargetStack.h"
#include "platform/image/KImage.h"

// How the points of a shape are joined.
enum class KShapeKind {
    Point,  // one point
    Line,   // one line from the first point to the second
    Strip,  // a triangle strip
};

class KGraphicFrontEnd : public KGraphic {
public:
    // Unlisted: the renderer's class joins its own list once the picture is whole.
    KGraphicFrontEnd() : KGraphic(nullptr) {}

    bool loadPicture(const char* fileName, int mode) override;
    bool loadPictureFromMemory(const char* fileName, const unsigned char* data, std::size_t size, int mode) override;
    bool makePictureFromArray(const std::uint32_t* pixels, int width, int height, bool trueColour,
                              bool hasAlpha) override;
    void clearRenderTargetOnBegin() final;
    void beginRenderToTarget() final;
    void endRenderToTarget() final;
    float getWidth() final;
    float getHeight() final;
    void setBlitColor(float r, float g, float b, float a) final;
    void plotPixel(float x, float y, float r, float g, float b, float a) final;
    void drawLine(float x1, float y1, float x2, float y2, float r, float g, float b, float a) final;
    void fillRect(float x1, float y1, float x2, float y2, float r, float g, float b, float a) final;
    void fillQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float r, float g,
                  float b, float a) final;
    void blitRect(float sx1, float sy1, float sx2, float sy2, short dx, short dy, bool flipX = false,
                  bool flipY = false) final;
    void blitRectFx(float sx1, float sy1, float sx2, float sy2, short dx, short dy, float angle, float zoom,
                    bool flipX = false, bool flipY = false, float centreX = 0, float centreY = 0) final;
    void blitAlphaRect(float sx1, float sy1, float sx2, float sy2, short dx, short dy, bool flipX = false,
                       bool flipY = false) final;
    void blitAlphaRectFx(float sx1, float sy1, float sx2, float sy2, short dx, short dy, float angle, float zoom,
                         float alpha, bool flipX = false, bool flipY = false, float centreX = 0,
                         float centreY = 0) final;
    void blitRectF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX = false,
                   bool flipY = false) final;
    void blitRectFxF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle, float zoom,
                     bool flipX = false, bool flipY = false, float centreX = 0, float centreY = 0) final;
    void blitAlphaRectF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX = false,
                        bool flipY = false) final;
    void blitAlphaRectFxF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle, float zoom,
                          float alpha, bool flipX = false, bool flipY = false, float centreX = 0,
                          float centreY = 0) final;
    void blitAlphaRectWithMask(float sx1, float sy1, float sx2, float sy2, KGraphic* mask, float mx1, float my1,
                               float mx2, float my2, float dx1, float dy1, float dx2, float dy2, bool flipX = false,
                               bool flipY = false) final;
    void drawPolygon(const float* sourcePoints, const float* destinationPoints, int count) final;
    void drawPolygonWithMask(KGraphic* mask, const float* sourcePoints, const float* maskPoints,
                             const float* destinationPoints, int count) final;
    void drawTriangles(const float* vertices, int vertexCount, int triangleCount) final;
    void drawTrianglesWithMask(KGraphic* mask, const float* maskCoordinates, const float* vertices, int vertexCount,
                               int triangleCount) final;
    KImage* getImage() final;

    const float* getBlitColor() const { return blitColor; }

protected:
    // ---- Primitives of each renderer ----
    // Makes the picture's texture from pixels of the given size, by the picture's flags.
    virtual bool preparePixels(const std::uint32_t* pixels, int pixelWidth, int pixelHeight) = 0;
    // Where a decode and upload may write the picture's rows at once, making its texture as
    // preparePixels would (none: the decoder's own block, then preparePixels).
    virtual KImageRowTarget* textureRowTarget() { return nullptr; }
    // The name a file's data is decoded under; a renderer that reloads pictures from their
    // files keeps it and gives its own copy.
    virtual const char* keepFileName(const char* name) { return name; }
    // The stack of render targets the renderer's pictures share.
    virtual KRenderTargetStack& renderTargets() = 0;
    // The picture is a render target and the renderer can draw now.
    virtual bool canDrawIntoTarget() = 0;
    // Drawing goes into this target (the stack holds it already) / back to the window (before
    // the stack lets go of it).
    virtual void startDrawingIntoTarget() = 0;
    virtual void stopDrawingIntoTarget() = 0;
    // The source rectangle with its top-left corner at (dx, dy), opaque or blended.
    virtual void drawBlit(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX, bool flipY,
                          bool blended) = 0;
    // The same zoomed and turned about its pivot; zoom and alpha are above 0.
    virtual void drawBlitFx(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle, float zoom,
                            float alpha, bool flipX, bool flipY, float centreX, float centreY, bool blended) = 0;
    // Blended through a mask (not none) of the same renderer.
    virtual void drawMaskedBlit(float sx1, float sy1, float sx2, float sy2, KGraphic* mask, float mx1, float my1,
                                float mx2, float my2, float dx1, float dy1, float dx2, float dy2, bool flipX,
                                bool flipY) = 0;
    // A blended fan of 3 to 8 points, without or with a mask (not none).
    virtual void drawFan(const float* sourcePoints, const float* destinationPoints, int count) = 0;
    virtual void drawMaskedFan(KGraphic* mask, const float* sourcePoints, const float* maskPoints,
                               const float* destinationPoints, int count) = 0;
    // A blended triangle list of 1 or more triangles within the vertices (x, y, u, v each),
    // without a mask (none, and no mask coordinates) or with one of the same renderer.
    virtual void drawTriangleList(KGraphic* mask, const float* maskCoordinates, const float* vertices, int vertexCount,
                                  int triangleCount) = 0;
    // An untextured shape in one colour, blended with the picture's factors; points are (x, y)
    // pairs in game pixels (1 for a point, 2 for a line, 4 for a strip).
    virtual void drawShape(KShapeKind kind, const float* points, int count, float r, float g, float b, float a) = 0;

    // An array makePictureFromArray takes: pixels, and a positive size within the image limits.
    static bool isPixelArrayUsable(const std::uint32_t* pixels, int pixelWidth, int pixelHeight);

    // First in the destructor of the renderer's class, while the picture is still whole:
    // leaves the instance list (the main thread walks it while loading threads make and delete
    // pictures), ends drawing into the picture when it is the current target (drawing returns
    // to the outer target or the window instead of a surface nobody shows), takes its saved
    // places off the stack and frees what it holds.
    void retire();

    KImage image;
    float width = 0, height = 0;
    int pictureFormat = -1;  // the format chosen from the file name; -1: not from a file
    bool trueColour = true;
    bool hasAlpha = false;
    float blitColor[4] = {1, 1, 1, 1};
    bool clearOnBegin = false;
};
