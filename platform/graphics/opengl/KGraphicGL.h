// The OpenGL picture, and the drawing state that all OpenGL pictures and batches share.
// Drawing coordinates are game pixels turned to OpenGL's upward axis as H - y, H being the
// height the drawing spans now; no half-pixel shift is needed, OpenGL's pixel centres lying
// at half pixels. Non-square textures use the rectangle target, addressed in texels.
#pragma once

#include <cstdint>

#include "compat/gl/GLExtensions.h"
#include "compat/gl/WGL.h"
#include "platform/graphics/KGraphicFrontEnd.h"
#include "platform/image/KImage.h"

class KGraphicGL;
class KBatchGL;

// One record per process: what was last sent to OpenGL.
struct KGLDrawingState {
    int boundTexture = -1;  // -1: none
    GLenum boundTarget = GL_TEXTURE_2D;
    // Divisors turning texel positions into texture coordinates (1 x 1 for rectangle textures).
    float boundTextureWidth = 1, boundTextureHeight = 1;
    int cachedSourceBlend = -1, cachedDestinationBlend = -1;
    bool blendOn = false;
    bool colourSet = false;  // a colour other than white was sent
    // The batch whose arrays are installed (none: the shared picture arrays).
    KBatchGL* arraysBatch = nullptr;
    float positions[8] = {};
    float textureCoordinates[8] = {};
    float drawingHeight = 0;  // H
    // None current: drawing goes to the window.
    KRenderTargetStack renderTargetStack;
};
KGLDrawingState& glDrawingState();
// The height of the drawing target (OpenGL's y axis runs up from its bottom).
inline float glDrawingHeight() {
    return glDrawingState().drawingHeight;
}

class KGraphicGL : public KGraphicFrontEnd {
public:
    KGraphicGL();
    ~KGraphicGL() override;

    void freePicture() override;
    bool makeRenderTarget(int width, int height, bool trueColour, bool hasAlpha, bool withDepth) override;
    bool isRenderTargetLost() override;
    bool grabBackBuffer(KGraphicPixelCallback callback = nullptr) override;
    // The whole texture as RGBA bytes (RGB without alpha), in a new[] array of texture-width x
    // texture-height words.
    std::uint32_t* readPicturePixels() override;
    float getTextureWidth() override;
    float getTextureHeight() override;
    void setTextureQuality(bool linear) override;
    void setAlphaMode(int mode) override;
    void setBlendFactors(int sourceCode, int destinationCode) override;
    void setTextureWrap(int mode) override;
    void blitArbitraryQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3, float sx4, float sy4,
                           float dx1, float dy1, float dx2, float dy2, float dx3, float dy3, float dx4,
                           float dy4) override;
    void stretchAlphaRect(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2,
                          float alpha = 1, float angle = 0, bool flipX = false, bool flipY = false, float centreX = 0,
                          float centreY = 0) override;
    float getTextureCoordWidth() override;
    float getTextureCoordHeight() override;
    unsigned getNativeTexture() override;
    bool readTargetPixels(int x, int y, int width, int height, std::uint32_t* output) override;

    // Binding for drawing: the picture's texture and settings, then blending and colour.
    void bindOpaque();
    void bindBlended(float alphaFactor = 1.0f);
    void bindUntextured(float r, float g, float b, float a);

    // Module operations: forget what was sent (the window attached, or another user of the
    // context drew), the height drawing spans, the class's instance list.
    static void attachDrawingState();
    static void forgetStateCache();
    static void setDrawingHeight(float height);
    static KObjectList& pictureList();
    // The stencil clip in the current context (see KGraphicsFactory.h).
    static bool beginStencilWrite();
    static void beginStencilTest();
    static void endStencilTest();

    bool isRenderTarget() const { return pixelBuffer != nullptr; }
    GLenum getTextureTarget() const { return targets[0]; }
    // Some component of the blit colour is below 1.
    bool isTinted() const { return blitColor[0] < 1 || blitColor[1] < 1 || blitColor[2] < 1 || blitColor[3] < 1; }

protected:
    bool preparePixels(const std::uint32_t* pixels, int pixelWidth, int pixelHeight) override;
    KRenderTargetStack& renderTargets() override;
    bool canDrawIntoTarget() override;
    void startDrawingIntoTarget() override;
    void stopDrawingIntoTarget() override;
    void drawBlit(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX, bool flipY,
                  bool blended) override;
    void drawBlitFx(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle, float zoom,
                    float alpha, bool flipX, bool flipY, float centreX, float centreY, bool blended) override;
    void drawMaskedBlit(float sx1, float sy1, float sx2, float sy2, KGraphic* mask, float mx1, float my1, float mx2,
                        float my2, float dx1, float dy1, float dx2, float dy2, bool flipX, bool flipY) override;
    void drawFan(const float* sourcePoints, const float* destinationPoints, int count) override;
    void drawMaskedFan(KGraphic* mask, const float* sourcePoints, const float* maskPoints,
                       const float* destinationPoints, int count) override;
    void drawTriangleList(KGraphic* mask, const float* maskCoordinates, const float* vertices, int vertexCount,
                          int triangleCount) override;
    void drawShape(KShapeKind kind, const float* points, int count, float r, float g, float b, float a) override;

private:
    void releaseTextures();
    void bindTexture();
    // Sends the texture's dirty filter and wrap parameters (texture bound on the active unit).
    void sendTextureParameters(int index);
    void applyBlending();
    void drawArrays(GLenum mode, int count, const float* positions, const float* textureCoordinates);
    void drawQuad(float sx1, float sy1, float sx2, float sy2, float left, float top, float right, float bottom,
                  bool flipX, bool flipY);
    // Unit 1 with the mask's texture: colour from the previous unit, alpha times the mask's.
    bool setMaskUnit(KGraphicGL* mask, const float* maskCoordinates);
    void clearMaskUnit(KGraphicGL* mask);
    void destroyPixelBuffer();

    GLint filter = GL_NEAREST;
    GLenum sourceBlend = GL_SRC_ALPHA, destinationBlend = GL_ONE_MINUS_SRC_ALPHA;
    GLint wrap = GL_CLAMP_TO_EDGE;
    int textureCount = 0;
    int textureNames[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int internalFormats[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    float textureWidths[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    float textureHeights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    GLenum targets[8] = {GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D,
                         GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D};
    bool filterDirty[8] = {true, true, true, true, true, true, true, true};
    bool wrapDirty[8] = {true, true, true, true, true, true, true, true};
    HPBUFFERARB pixelBuffer = nullptr;
    HDC bufferDeviceContext = nullptr;
    HGLRC bufferContext = nullptr;
};
