// The Direct3D 9 picture, and the drawing state that all Direct3D 9 pictures and batches share.
#pragma once

#include <cstdint>

#include "compat/d3d9/D3D9.h"
#include "compat/d3d9/D3DX.h"
#include "platform/graphics/KGraphicFrontEnd.h"
#include "platform/graphics/KPictureArithmetic.h"
#include "platform/image/KImage.h"

class KWindowD3D9;
class KGraphicD3D9;

// One record per process: the device in use and what was last sent to it.
struct KD3D9DrawingState {
    KWindowD3D9* window = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DSurface9* backBufferSurface = nullptr;
    IDirect3DSurface9* backBufferDepthSurface = nullptr;
    IDirect3DTexture9* boundTexture = nullptr;
    float boundTextureWidth = 1, boundTextureHeight = 1;
    int cachedFilter = -1, cachedSourceBlend = -1, cachedDestinationBlend = -1, cachedAddressMode = -1;
    bool alphaBlendOn = false;
    bool worldTransformDirty = false;
    D3DXMATRIX identityMatrix;
    // None current: drawing goes to the back buffer.
    KRenderTargetStack renderTargetStack;
    bool scalingOn = false;
    float scale = 1, offsetX = 0, offsetY = 0;
};
KD3D9DrawingState& d3d9DrawingState();

// Vertex layouts of the picture operations.
struct KViewVertex {
    float x, y, z;
    std::uint32_t colour;
    float u, v;
};
struct KViewMaskVertex {
    float x, y, z;
    std::uint32_t colour;
    float u, v, maskU, maskV;
};
constexpr DWORD VIEW_VERTEX_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD VIEW_MASK_VERTEX_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;

// A vertex colour from four floats: each times 255, truncated, low 8 bits; alpha on top.
std::uint32_t packVertexColour(float r, float g, float b, float a);

class KGraphicD3D9 : public KGraphicFrontEnd, private KImageRowTarget {
public:
    KGraphicD3D9();
    ~KGraphicD3D9() override;

    bool loadPicture(const char* fileName, int mode) override;
    bool loadPictureFromMemory(const char* fileName, const unsigned char* data, std::size_t size, int mode) override;
    bool makePictureFromArray(const std::uint32_t* pixels, int width, int height, bool trueColour,
                              bool hasAlpha) override;
    void freePicture() override;
    bool makeRenderTarget(int width, int height, bool trueColour, bool hasAlpha, bool withDepth) override;
    bool isRenderTargetLost() override;
    bool grabBackBuffer(KGraphicPixelCallback callback = nullptr) override;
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

    // Binding for drawing: the picture's texture and settings, sending only what differs.
    void bindOpaque();
    void bindBlended();
    void bindUntextured();
    // Rebuilds the picture's device objects after a reset or a render-target flush.
    void restorePicture();

    // Module operations called by the window.
    static void attachPicturesToDevice(KWindowD3D9* window);
    static void releaseDevicePictures(bool all);
    static void restoreRenderTargets();
    static void closeOpenRenderTargets();
    // The stencil clip on the device (see KGraphicsFactory.h).
    static bool beginStencilWrite();
    static void beginStencilTest();
    static void endStencilTest();
    // The class's instance list.
    static KObjectList& pictureList();

    // Marks a picture as being loaded for its lifetime (taken and dropped under the picture
    // list's lock): the out-of-memory flush, which runs on the main thread while the loader
    // thread may be loading, never frees or reloads such a picture.
    class LoadingScope {
    public:
        explicit LoadingScope(KGraphicD3D9* picture);
        ~LoadingScope();
        LoadingScope(const LoadingScope&) = delete;
        LoadingScope& operator=(const LoadingScope&) = delete;

    private:
        KGraphicD3D9* m_picture;
    };
    bool isBeingLoaded();

    bool isRenderTarget() const { return renderTarget; }
    const char* getFileName() const { return fileName; }
    IDirect3DTexture9* getTexture() const { return textures[0]; }
    // Sends the texture's pixels to the device now (see preloadPicture).
    void preload() {
        if (textures[0] && !renderTarget)
            textures[0]->PreLoad();
    }

protected:
    bool preparePixels(const std::uint32_t* pixels, int pixelWidth, int pixelHeight) override;
    KImageRowTarget* textureRowTarget() override { return this; }
    const char* keepFileName(const char* name) override;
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
    // The decode straight into a new texture (KImageRowTarget).
    bool openRows(std::uint32_t pixelWidth, std::uint32_t pixelHeight, bool withAlpha, std::uint8_t** firstRow,
                  std::size_t* pitch) override;
    void closeRows(bool complete) override;
    // Makes the single texture for pixels of this size and locks level 0 for writing them:
    // the part they cover of a 32-bit level, or the whole of a compressed one.
    bool lockNewTexture(int pixelWidth, int pixelHeight, D3DFORMAT& format, D3DLOCKED_RECT& locked);
    bool createTexture(int textureWidth, int textureHeight, bool asRenderTarget);
    void forgetEarlierContent();
    bool createRenderTargetTexture(D3DFORMAT format, int textureWidth, int textureHeight);
    bool makeRenderTargetInner(int width, int height);
    // Ends the picture when it is the current target and takes it off the render-target stack.
    void leaveRenderTargetStack();
    void releaseTextures();
    // Lets go of a render target's colour and depth surfaces.
    void releaseTargetSurfaces();
    void bindTexture();
    // Forgets everything the cache remembers and puts the device in the matching state.
    static void forgetStateCache();
    void applyBlendFactors();
    // The common tail of every draw: false when the device cannot draw (marked lost).
    bool deviceReady();
    void resetDirtyWorld();
    // The blit colour packed for vertices, its alpha times `alpha`.
    std::uint32_t blitVertexColour(float alpha = 1.0f) const;
    // Draw calls from user memory with the bound texture (and a mask on stage 1); nothing when
    // the device cannot draw or no texture is bound.
    void drawTextured(D3DPRIMITIVETYPE type, UINT primitives, const KViewVertex* vertices);
    void drawMasked(KGraphicD3D9* mask, D3DPRIMITIVETYPE type, UINT primitives, const KViewMaskVertex* vertices);
    void drawQuad(float sx1, float sy1, float sx2, float sy2, float left, float top, float right, float bottom,
                  bool flipX, bool flipY, float alpha);
    void drawQuadAt(float sx1, float sy1, float sx2, float sy2, float left, float top, bool flipX, bool flipY,
                    float alpha);
    void setMaskStage(KGraphicD3D9* mask);
    void clearMaskStage();

    std::uint32_t* keptPixels = nullptr;
    int filter = 1;
    int sourceBlend = 5, destinationBlend = 6;
    int addressMode = 3;
    int textureCount = 0;
    IDirect3DTexture9* textures[8] = {};
    int textureFormats[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    float textureWidths[8] = {};
    float textureHeights[8] = {};
    bool renderTarget = false;
    IDirect3DSurface9* targetSurface = nullptr;
    IDirect3DSurface9* depthSurface = nullptr;
    bool wantsDepth = false;
    bool contentLost = false;
    char fileName[260] = {};
    int loadingDepth = 0;  // LoadingScopes open on the picture; changed under the list's lock
};
