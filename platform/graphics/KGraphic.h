// A picture: one texture on the drawing device with the settings it is drawn with (filter,
// blending, wrapping, a colour multiplied into every blit), and its drawing operations.
// Coordinates are game pixels (origin top left, y down); "source" coordinates are texel
// positions in the picture; colours are floats 0..1; angles are degrees, positive turning
// counter-clockwise on the screen. The operations are listed in slot order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/KObjectListable.h"

class KImage;

// How loadPicture and loadPictureFromMemory treat the picture.
enum KPictureLoadMode : int {
    K_PICTURE_LOAD_UPLOAD = 0,       // decode and upload
    K_PICTURE_LOAD_DECODE_ONLY = 1,  // decode and keep the pixels, no texture
    K_PICTURE_LOAD_UPLOAD_KEPT = 2,  // upload the pixels a decode-only load kept
};

// Blending modes of setAlphaMode (source factor, destination factor).
enum KAlphaMode : int {
    K_ALPHA_ADDITIVE = 0,       // source alpha, one
    K_ALPHA_BLEND = 1,          // source alpha, one minus source alpha
    K_ALPHA_PREMULTIPLIED = 2,  // one, one minus source alpha
    K_ALPHA_ERASE = 3,          // zero, one minus source alpha
    K_ALPHA_ADDITIVE_ALT = 4,   // the same as K_ALPHA_ADDITIVE
    K_ALPHA_MULTIPLY = 5,       // zero, source colour
};

// Blend factor codes of setBlendFactors.
enum KBlendCode : int {
    K_BLEND_ZERO = 0,
    K_BLEND_ONE = 1,
    K_BLEND_DESTINATION_COLOUR = 2,
    K_BLEND_ONE_MINUS_DESTINATION_COLOUR = 3,
    K_BLEND_SOURCE_ALPHA = 4,
    K_BLEND_ONE_MINUS_SOURCE_ALPHA = 5,
    K_BLEND_DESTINATION_ALPHA = 6,
    K_BLEND_ONE_MINUS_DESTINATION_ALPHA = 7,
    K_BLEND_SOURCE_ALPHA_SATURATED = 8,
    K_BLEND_SOURCE_COLOUR = 9,
    K_BLEND_ONE_MINUS_SOURCE_COLOUR = 10,
};

// Texture addressing of setTextureWrap.
enum KTextureWrap : int {
    K_TEXTURE_WRAP_CLAMP = 0,
    K_TEXTURE_WRAP_REPEAT = 1,
    K_TEXTURE_WRAP_MIRROR = 2,
};

// Called for each grabbed pixel, with its position and its colour components, which it may
// change, by renderers that offer it (the Direct3D 9 picture does not).
using KGraphicPixelCallback = void (*)(int x, int y, unsigned char* red, unsigned char* green, unsigned char* blue);

class KGraphic : public KObjectListable {
public:
    explicit KGraphic(KObjectList* list) : KObjectListable(list) {}
    ~KGraphic() override = default;  // 0

    // mode: a KPictureLoadMode.
    virtual bool loadPicture(const char* fileName, int mode) = 0;  // 1
    virtual bool loadPictureFromMemory(const char* fileName, const unsigned char* data, std::size_t size,
                                       int mode) = 0;  // 2
    virtual bool makePictureFromArray(const std::uint32_t* pixels, int width, int height, bool trueColour,
                                      bool hasAlpha) = 0;                                                      // 3
    virtual void freePicture() = 0;                                                                            // 4
    virtual bool makeRenderTarget(int width, int height, bool trueColour, bool hasAlpha, bool withDepth) = 0;  // 5
    virtual void clearRenderTargetOnBegin() = 0;                                                               // 6
    virtual void beginRenderToTarget() = 0;                                                                    // 7
    virtual void endRenderToTarget() = 0;                                                                      // 8
    virtual bool isRenderTargetLost() = 0;                                                                     // 9
    virtual bool grabBackBuffer(KGraphicPixelCallback callback = nullptr) = 0;                                 // 10
    // A new[] array of texture-width x texture-height pixels of a render target, or none.
    virtual std::uint32_t* readPicturePixels() = 0;                                                         // 11
    virtual float getWidth() = 0;                                                                           // 12
    virtual float getHeight() = 0;                                                                          // 13
    virtual float getTextureWidth() = 0;                                                                    // 14
    virtual float getTextureHeight() = 0;                                                                   // 15
    virtual void setTextureQuality(bool linear) = 0;                                                        // 16
    virtual void setAlphaMode(int mode) = 0;                                                                // 17
    virtual void setBlendFactors(int sourceCode, int destinationCode) = 0;                                  // 18
    virtual void setTextureWrap(int mode) = 0;                                                              // 19
    virtual void setBlitColor(float r, float g, float b, float a) = 0;                                      // 20
    virtual void plotPixel(float x, float y, float r, float g, float b, float a) = 0;                       // 21
    virtual void drawLine(float x1, float y1, float x2, float y2, float r, float g, float b, float a) = 0;  // 22
    virtual void fillRect(float x1, float y1, float x2, float y2, float r, float g, float b, float a) = 0;  // 23
    virtual void fillQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float r,
                          float g, float b, float a) = 0;  // 24
    virtual void blitRect(float sx1, float sy1, float sx2, float sy2, short dx, short dy, bool flipX = false,
                          bool flipY = false) = 0;  // 25
    virtual void blitRectFx(float sx1, float sy1, float sx2, float sy2, short dx, short dy, float angle, float zoom,
                            bool flipX = false, bool flipY = false, float centreX = 0,
                            float centreY = 0) = 0;  // 26
    virtual void blitAlphaRect(float sx1, float sy1, float sx2, float sy2, short dx, short dy, bool flipX = false,
                               bool flipY = false) = 0;  // 27
    virtual void blitAlphaRectFx(float sx1, float sy1, float sx2, float sy2, short dx, short dy, float angle,
                                 float zoom, float alpha, bool flipX = false, bool flipY = false, float centreX = 0,
                                 float centreY = 0) = 0;  // 28
    virtual void blitArbitraryQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3, float sx4,
                                   float sy4, float dx1, float dy1, float dx2, float dy2, float dx3, float dy3,
                                   float dx4, float dy4) = 0;  // 29
    virtual void stretchAlphaRect(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                  float dy2, float alpha = 1, float angle = 0, bool flipX = false, bool flipY = false,
                                  float centreX = 0, float centreY = 0) = 0;  // 30
    virtual void blitRectF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX = false,
                           bool flipY = false) = 0;  // 31
    virtual void blitRectFxF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle, float zoom,
                             bool flipX = false, bool flipY = false, float centreX = 0,
                             float centreY = 0) = 0;  // 32
    virtual void blitAlphaRectF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX = false,
                                bool flipY = false) = 0;  // 33
    virtual void blitAlphaRectFxF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle,
                                  float zoom, float alpha, bool flipX = false, bool flipY = false, float centreX = 0,
                                  float centreY = 0) = 0;  // 34
    virtual void blitAlphaRectWithMask(float sx1, float sy1, float sx2, float sy2, KGraphic* mask, float mx1, float my1,
                                       float mx2, float my2, float dx1, float dy1, float dx2, float dy2,
                                       bool flipX = false, bool flipY = false) = 0;  // 35
    // Points are (x, y) pairs; count 3..8.
    virtual void drawPolygon(const float* sourcePoints, const float* destinationPoints, int count) = 0;  // 36
    virtual void drawPolygonWithMask(KGraphic* mask, const float* sourcePoints, const float* maskPoints,
                                     const float* destinationPoints, int count) = 0;                // 37
    virtual float getTextureCoordWidth() = 0;                                                       // 38
    virtual float getTextureCoordHeight() = 0;                                                      // 39
    virtual unsigned getNativeTexture() = 0;                                                        // 40
    virtual KImage* getImage() = 0;                                                                 // 41
    virtual bool readTargetPixels(int x, int y, int width, int height, std::uint32_t* output) = 0;  // 42
    // A blended list of triangles. Vertices are four floats each: x, y (game pixels), u, v
    // (texels); the list draws triangleCount triangles of three vertices, never more than the
    // vertices given. Mask coordinates are (u, v) pairs in the mask's texels, one per vertex.
    virtual void drawTriangles(const float* vertices, int vertexCount, int triangleCount) = 0;  // 43
    virtual void drawTrianglesWithMask(KGraphic* mask, const float* maskCoordinates, const float* vertices,
                                       int vertexCount, int triangleCount) = 0;  // 44
};
