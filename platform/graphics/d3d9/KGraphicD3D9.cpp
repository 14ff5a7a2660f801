// The Direct3D 9 picture: loading scopes, textures, settings, binding, reading pixels, and the
// walks over all pictures around a device reset. Drawing and render targets:
// KGraphicD3D9Draw.cpp; loading and the argument handling: KGraphicFrontEnd.
#include "platform/graphics/d3d9/KGraphicD3D9.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "platform/window/KWindowD3D9.h"

namespace {

// D3DBLEND values of the shared blend factors.
int d3dBlendFactor(KBlendFactor factor) {
    switch (factor) {
    case KBlendFactor::Zero: return D3DBLEND_ZERO;
    case KBlendFactor::One: return D3DBLEND_ONE;
    case KBlendFactor::DestinationColour: return D3DBLEND_DESTCOLOR;
    case KBlendFactor::OneMinusDestinationColour: return D3DBLEND_INVDESTCOLOR;
    case KBlendFactor::SourceAlpha: return D3DBLEND_SRCALPHA;
    case KBlendFactor::OneMinusSourceAlpha: return D3DBLEND_INVSRCALPHA;
    case KBlendFactor::DestinationAlpha: return D3DBLEND_DESTALPHA;
    case KBlendFactor::OneMinusDestinationAlpha: return D3DBLEND_INVDESTALPHA;
    case KBlendFactor::SourceAlphaSaturated: return D3DBLEND_SRCALPHASAT;
    case KBlendFactor::SourceColour: return D3DBLEND_SRCCOLOR;
    case KBlendFactor::OneMinusSourceColour: return D3DBLEND_INVSRCCOLOR;
    }
    return D3DBLEND_ONE;
}

// Index of a format in the window's support flags.
int formatIndex(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_X8R8G8B8: return 0;
    case D3DFMT_A8R8G8B8: return 1;
    case D3DFMT_DXT1: return 2;
    case D3DFMT_DXT5: return 3;
    default: return -1;
    }
}

// Stage 0 without a texture, on the device and in the cache.
void unbindTexture(KD3D9DrawingState& st) {
    if (st.device)
        st.device->SetTexture(0, nullptr);
    st.boundTexture = nullptr;
    st.boundTextureWidth = st.boundTextureHeight = 1;
}

void releaseBackBufferSurfaces(KD3D9DrawingState& st) {
    if (st.backBufferDepthSurface)
        st.backBufferDepthSurface->Release();
    if (st.backBufferSurface)
        st.backBufferSurface->Release();
    st.backBufferDepthSurface = st.backBufferSurface = nullptr;
}

}  // namespace

KD3D9DrawingState& d3d9DrawingState() {
    static KD3D9DrawingState state = [] {
        KD3D9DrawingState s;
        D3DXMatrixIdentity(&s.identityMatrix);
        return s;
    }();
    return state;
}

std::uint32_t packVertexColour(float r, float g, float b, float a) {
    auto component = [](float value) {
        // Values far outside 0..1 are held to a range where the conversion is defined; a value
        // that is not a number counts as 0.
        value = value == value ? std::clamp(value, -65536.0f, 65536.0f) : 0.0f;
        return std::uint32_t(int(value * 255.0f)) & 0xFFu;
    };
    return (component(a) << 24) | (component(r) << 16) | (component(g) << 8) | component(b);
}

KObjectList& KGraphicD3D9::pictureList() {
    static KObjectList list;
    return list;
}

// The picture joins the list only once it is whole, and leaves it before it is taken apart:
// the main thread walks the list while loading threads make and delete pictures.
KGraphicD3D9::KGraphicD3D9() {
    pictureList().append(this);
}

KGraphicD3D9::~KGraphicD3D9() {
    retire();
    delete[] keptPixels;
    keptPixels = nullptr;
}

// ---- Loading ---------------------------------------------------------------------------------

KGraphicD3D9::LoadingScope::LoadingScope(KGraphicD3D9* picture) : m_picture(picture) {
    KSysLockAutoRelease guard(pictureList().lock());
    ++m_picture->loadingDepth;
}

KGraphicD3D9::LoadingScope::~LoadingScope() {
    KSysLockAutoRelease guard(pictureList().lock());
    --m_picture->loadingDepth;
}

bool KGraphicD3D9::isBeingLoaded() {
    KSysLockAutoRelease guard(pictureList().lock());
    return loadingDepth > 0;
}

// Loading runs inside the picture's loading scope, which keeps the out-of-memory flush off it.
bool KGraphicD3D9::loadPicture(const char* name, int mode) {
    LoadingScope loading(this);
    return KGraphicFrontEnd::loadPicture(name, mode);
}

// A picture that gets new content forgets where earlier content came from, so that a restore
// after a reset or a flush never brings back an earlier life of the picture: no longer a
// render target (its surfaces go with it), no grabbed pixels.
void KGraphicD3D9::forgetEarlierContent() {
    if (renderTarget) {
        // Drawing into it ends first, as when it is deleted: it goes back to the outer target
        // or the window.
        leaveRenderTargetStack();
        freePicture();
        renderTarget = false;
    }
    delete[] keptPixels;
    keptPixels = nullptr;
}

bool KGraphicD3D9::loadPictureFromMemory(const char* name, const unsigned char* data, std::size_t size, int mode) {
    LoadingScope loading(this);
    if (mode == K_PICTURE_LOAD_UPLOAD || mode == K_PICTURE_LOAD_DECODE_ONLY) {
        forgetEarlierContent();
        // Data of a file that loadPicture read comes under the name it kept; any other data
        // cannot be read again from a file.
        if (name != fileName)
            fileName[0] = '\0';
    }
    return KGraphicFrontEnd::loadPictureFromMemory(name, data, size, mode);
}

bool KGraphicD3D9::makePictureFromArray(const std::uint32_t* pixels, int pixelWidth, int pixelHeight, bool isTrueColour,
                                        bool withAlpha) {
    LoadingScope loading(this);
    // The picture has the array's size now, made or not: nothing earlier is kept for a restore.
    if (isPixelArrayUsable(pixels, pixelWidth, pixelHeight)) {
        forgetEarlierContent();
        fileName[0] = '\0';
    }
    return KGraphicFrontEnd::makePictureFromArray(pixels, pixelWidth, pixelHeight, isTrueColour, withAlpha);
}

// The file is reloaded by this name after a render-target flush.
const char* KGraphicD3D9::keepFileName(const char* name) {
    // The name may be this picture's own fileName (a reload): copy through a buffer.
    char copy[sizeof fileName];
    std::strncpy(copy, name, sizeof copy - 1);
    copy[sizeof copy - 1] = '\0';
    std::memcpy(fileName, copy, sizeof fileName);
    return fileName;
}

bool KGraphicD3D9::lockNewTexture(int pixelWidth, int pixelHeight, D3DFORMAT& format, D3DLOCKED_RECT& locked) {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (pixelWidth <= 0 || pixelHeight <= 0 || !st.window || !st.device)
        return false;
    // Pixels make a render target a plain picture: it is ended when open and lets go of its
    // surfaces, so that a reset keeps the pixels instead of making an empty target again.
    if (renderTarget) {
        leaveRenderTargetStack();
        releaseTargetSurfaces();
        renderTarget = false;
        contentLost = false;
    }
    int textureWidth = 0, textureHeight = 0;
    pictureTextureSize(trueColour, st.window->supportsNonSquareTextures(), pixelWidth, pixelHeight, textureWidth,
                       textureHeight);
    releaseTextures();
    textureCount = 1;
    if (!createTexture(textureWidth, textureHeight, false))
        return false;
    textureWidths[0] = float(textureWidth);
    textureHeights[0] = float(textureHeight);

    IDirect3DTexture9* texture = textures[0];
    D3DSURFACE_DESC desc{};
    HRESULT hr = texture->GetLevelDesc(0, &desc);
    if (FAILED(hr)) {
        logMessage("D3D9: GetLevelDesc returned 0x%X for preparePixels, ERROR", unsigned(hr));
        return false;
    }
    format = desc.Format;
    // Only the picture's own texels are written: the rest of a power-of-two level stays as the
    // texture was made, and the device is sent only what was written.
    const bool pixelFormat = format == D3DFMT_R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
    const RECT covered{0, 0, LONG(pixelWidth), LONG(pixelHeight)};
    hr = texture->LockRect(0, &locked, pixelFormat ? &covered : nullptr, D3DLOCK_DISCARD);
    if (FAILED(hr)) {
        logMessage("D3D9: LockRect returned 0x%X for preparePixels, ERROR", unsigned(hr));
        return false;
    }
    return true;
}

bool KGraphicD3D9::preparePixels(const std::uint32_t* pixels, int pixelWidth, int pixelHeight) {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DLOCKED_RECT locked{};
    if (!pixels || !lockNewTexture(pixelWidth, pixelHeight, format, locked))
        return false;
    auto* out = static_cast<std::uint8_t*>(locked.pBits);
    switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: copyPixelRows(out, std::size_t(locked.Pitch), pixels, pixelWidth, pixelHeight); break;
    case D3DFMT_DXT1:
    case D3DFMT_DXT5:
        // The whole block data of the picture: 4 x 4 blocks of 8 (DXT1) or 16 (DXT5) bytes.
        std::memcpy(out, pixels, std::size_t(compressedImageSize(pixelWidth, pixelHeight, format == D3DFMT_DXT5)));
        break;
    default: logMessage("D3D9: unsupported texture format %d for preparePixels, ERROR", int(format)); break;
    }
    textures[0]->UnlockRect(0);
    return true;
}

// The decoder writes the rows of a true-colour picture into the texture preparePixels would
// make for them, so the pixels are not copied from a block of their own.
bool KGraphicD3D9::openRows(std::uint32_t pixelWidth, std::uint32_t pixelHeight, bool withAlpha,
                            std::uint8_t** firstRow, std::size_t* pitch) {
    if (pixelWidth > std::uint32_t(INT32_MAX) || pixelHeight > std::uint32_t(INT32_MAX))
        return false;
    trueColour = true;
    hasAlpha = withAlpha;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DLOCKED_RECT locked{};
    if (!lockNewTexture(int(pixelWidth), int(pixelHeight), format, locked)) {
        releaseTextures();
        textureCount = 0;
        return false;
    }
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) {
        textures[0]->UnlockRect(0);
        releaseTextures();
        textureCount = 0;
        return false;
    }
    *firstRow = static_cast<std::uint8_t*>(locked.pBits);
    *pitch = std::size_t(locked.Pitch);
    return true;
}

void KGraphicD3D9::closeRows(bool complete) {
    if (textures[0])
        textures[0]->UnlockRect(0);
    if (!complete) {
        releaseTextures();
        textureCount = 0;
    }
}

bool KGraphicD3D9::createTexture(int textureWidth, int textureHeight, bool asRenderTarget) {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (!st.window || !st.device)
        return false;
    const D3DFORMAT format =
        trueColour ? (hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8) : (hasAlpha ? D3DFMT_DXT5 : D3DFMT_DXT1);
    const bool supported = asRenderTarget ? st.window->getRenderTargetFormat(formatIndex(format))
                                          : st.window->getTextureFormat(formatIndex(format));
    if (!supported) {
        logMessage("D3D9: cannot determine format for %s, %s alpha channel, %s quality",
                   asRenderTarget ? "render target" : "image", hasAlpha ? "with" : "without",
                   trueColour ? "high" : "low");
        return false;
    }
    if (textures[0]) {
        textures[0]->Release();
        textures[0] = nullptr;
        textureFormats[0] = -1;
    }
    if (asRenderTarget)
        return createRenderTargetTexture(format, textureWidth, textureHeight);
    IDirect3DTexture9* texture = nullptr;
    const HRESULT hr = st.device->CreateTexture(UINT(textureWidth), UINT(textureHeight), 1, 0, format, D3DPOOL_MANAGED,
                                                &texture, nullptr);
    if (FAILED(hr) || !texture)
        return false;
    textures[0] = texture;
    textureFormats[0] = int(format);
    return true;
}

void KGraphicD3D9::releaseTextures() {
    for (int i = 0; i < 8; ++i) {
        if (textures[i])
            textures[i]->Release();
        textures[i] = nullptr;
        textureFormats[i] = -1;
    }
}

void KGraphicD3D9::releaseTargetSurfaces() {
    for (IDirect3DSurface9** surface : {&depthSurface, &targetSurface}) {
        if (*surface) {
            (*surface)->Release();
            *surface = nullptr;
        }
    }
}

void KGraphicD3D9::freePicture() {
    if (targetSurface)
        contentLost = true;
    releaseTargetSurfaces();
    KD3D9DrawingState& st = d3d9DrawingState();
    // The device keeps its own reference until stage 0 changes; the cache must not match a
    // later texture that happens to get the same address.
    if (textures[0] && st.boundTexture == textures[0])
        unbindTexture(st);
    releaseTextures();
    textureCount = 0;
    image.releasePixels();
}

bool KGraphicD3D9::grabBackBuffer(KGraphicPixelCallback) {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (!st.window)
        return false;
    KImage captured;
    const int gameWidth = st.window->getGameWidth(), gameHeight = st.window->getGameHeight();
    if (!st.window->getBackBufferAsImage(gameWidth, gameHeight, &captured) || !captured.pixels) {
        captured.releasePixels();
        return false;
    }
    // The capture has red in the low byte; textures take alpha, red, green, blue from the top.
    swapRedBlue(captured.pixels, std::size_t(captured.width) * captured.height);
    forgetEarlierContent();
    keptPixels = captured.pixels;
    captured.pixels = nullptr;
    trueColour = true;
    hasAlpha = false;
    width = float(captured.width);
    height = float(captured.height);
    return preparePixels(keptPixels, int(captured.width), int(captured.height));
}

void KGraphicD3D9::restorePicture() {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (renderTarget) {
        makeRenderTargetInner(int(width), int(height));
        contentLost = true;
        clearOnBegin = true;
    } else if (keptPixels) {
        freePicture();  // keeps keptPixels
        preparePixels(keptPixels, int(width), int(height));
    } else if (fileName[0]) {
        char name[sizeof fileName];
        std::memcpy(name, fileName, sizeof name);
        freePicture();
        loadPicture(name, K_PICTURE_LOAD_UPLOAD);
    }
    unbindTexture(st);
}

// ---- Settings and accessors ------------------------------------------------------------------

void KGraphicD3D9::setTextureQuality(bool linear) {
    filter = linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    d3d9DrawingState().cachedFilter = -1;
}

void KGraphicD3D9::setAlphaMode(int mode) {
    if (!alphaModeFactors(mode, d3dBlendFactor, sourceBlend, destinationBlend))
        return;
    d3d9DrawingState().cachedSourceBlend = d3d9DrawingState().cachedDestinationBlend = -1;
}

void KGraphicD3D9::setBlendFactors(int sourceCode, int destinationCode) {
    blendCodeFactors(sourceCode, destinationCode, d3dBlendFactor, sourceBlend, destinationBlend);
    d3d9DrawingState().cachedSourceBlend = d3d9DrawingState().cachedDestinationBlend = -1;
}

void KGraphicD3D9::setTextureWrap(int mode) {
    switch (mode) {
    case K_TEXTURE_WRAP_CLAMP: addressMode = D3DTADDRESS_CLAMP; break;
    case K_TEXTURE_WRAP_REPEAT: addressMode = D3DTADDRESS_WRAP; break;
    case K_TEXTURE_WRAP_MIRROR: addressMode = D3DTADDRESS_MIRROR; break;
    default: break;
    }
}

float KGraphicD3D9::getTextureWidth() {
    return textureWidths[0];
}
float KGraphicD3D9::getTextureHeight() {
    return textureHeights[0];
}
float KGraphicD3D9::getTextureCoordWidth() {
    return textureWidths[0];
}
float KGraphicD3D9::getTextureCoordHeight() {
    return textureHeights[0];
}
unsigned KGraphicD3D9::getNativeTexture() {
    return 0;
}

// ---- Binding ---------------------------------------------------------------------------------

void KGraphicD3D9::forgetStateCache() {
    KD3D9DrawingState& st = d3d9DrawingState();
    unbindTexture(st);
    st.cachedFilter = st.cachedSourceBlend = st.cachedDestinationBlend = st.cachedAddressMode = -1;
    st.alphaBlendOn = false;
    st.worldTransformDirty = false;
    if (!st.device)
        return;
    st.device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    st.device->SetTransform(D3DTS_WORLD, &st.identityMatrix);
}

void KGraphicD3D9::bindTexture() {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (!st.device)
        return;
    if (textures[0] != st.boundTexture) {
        st.device->SetTexture(0, textures[0]);
        st.boundTexture = textures[0];
        st.boundTextureWidth = textureWidths[0];
        st.boundTextureHeight = textureHeights[0];
    }
    if (filter != st.cachedFilter) {
        st.device->SetSamplerState(0, D3DSAMP_MAGFILTER, DWORD(filter));
        st.device->SetSamplerState(0, D3DSAMP_MINFILTER, DWORD(filter));
        st.device->SetSamplerState(0, D3DSAMP_MIPFILTER, DWORD(filter));
        st.cachedFilter = filter;
    }
    if (addressMode != st.cachedAddressMode) {
        st.device->SetSamplerState(0, D3DSAMP_ADDRESSU, DWORD(addressMode));
        st.device->SetSamplerState(0, D3DSAMP_ADDRESSV, DWORD(addressMode));
        st.cachedAddressMode = addressMode;
    }
}

void KGraphicD3D9::applyBlendFactors() {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (!st.alphaBlendOn) {
        st.device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        st.alphaBlendOn = true;
    }
    if (sourceBlend != st.cachedSourceBlend || destinationBlend != st.cachedDestinationBlend) {
        st.device->SetRenderState(D3DRS_SRCBLEND, DWORD(sourceBlend));
        st.device->SetRenderState(D3DRS_DESTBLEND, DWORD(destinationBlend));
        st.cachedSourceBlend = sourceBlend;
        st.cachedDestinationBlend = destinationBlend;
    }
}

void KGraphicD3D9::bindOpaque() {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (!st.device)
        return;
    bindTexture();
    if (st.alphaBlendOn) {
        st.device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        st.alphaBlendOn = false;
    }
}

void KGraphicD3D9::bindBlended() {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (!st.device)
        return;
    bindTexture();
    applyBlendFactors();
}

void KGraphicD3D9::bindUntextured() {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (!st.device)
        return;
    if (st.boundTexture) {
        st.device->SetTexture(0, nullptr);
        st.boundTexture = nullptr;
    }
    st.boundTextureWidth = st.boundTextureHeight = 1;
    applyBlendFactors();
}

// ---- Reading pixels --------------------------------------------------------------------------

std::uint32_t* KGraphicD3D9::readPicturePixels() {
    KD3D9DrawingState& st = d3d9DrawingState();
    if (!renderTarget || !targetSurface || !st.device)
        return nullptr;
    D3DSURFACE_DESC desc{};
    if (FAILED(targetSurface->GetDesc(&desc)))
        return nullptr;
    IDirect3DSurface9* copy = nullptr;
    if (FAILED(st.device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr)))
        return nullptr;
    std::uint32_t* result = nullptr;
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(st.device->GetRenderTargetData(targetSurface, copy)) &&
        (desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8) &&
        SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        const int texWidth = int(textureWidths[0]), texHeight = int(textureHeights[0]);
        // The array is texture-sized; rows beyond the surface stay 0.
        const int rows = std::min(texHeight, int(desc.Height)), columns = std::min(texWidth, int(desc.Width));
        result = new (std::nothrow) std::uint32_t[std::size_t(texWidth) * std::size_t(texHeight)]();
        if (result) {
            for (int y = 0; y < rows; ++y) {
                const auto* in = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(locked.pBits) +
                                                                        std::size_t(y) * std::size_t(locked.Pitch));
                std::uint32_t* out = result + std::size_t(y) * std::size_t(texWidth);
                for (int x = 0; x < columns; ++x)
                    out[x] = desc.Format == D3DFMT_X8R8G8B8 ? (in[x] | 0xFF000000u) : in[x];
            }
        }
        copy->UnlockRect();
    }
    copy->Release();
    return result;
}

bool KGraphicD3D9::readTargetPixels(int x, int y, int readWidth, int readHeight, std::uint32_t* output) {
    KD3D9DrawingState& st = d3d9DrawingState();
    IDirect3DSurface9* surface = renderTarget ? targetSurface : st.backBufferSurface;
    if (!surface || !output)
        return false;
    D3DSURFACE_DESC desc{};
    if (FAILED(surface->GetDesc(&desc)))
        return false;
    if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8)
        return false;
    D3DLOCKED_RECT locked{};
    if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return false;
    const auto inside = [](int value, UINT limit) { return value >= 0 && value < int(limit); };
    for (int r = 0; r < readHeight && inside(y + r, desc.Height); ++r) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(locked.pBits) +
                                                                 std::size_t(y + r) * std::size_t(locked.Pitch));
        for (int c = 0; c < readWidth && inside(x + c, desc.Width); ++c) {
            const std::uint32_t pixel = row[x + c];
            output[std::size_t(r) * std::size_t(readWidth) + std::size_t(c)] =
                desc.Format == D3DFMT_X8R8G8B8 ? (pixel | 0xFF000000u) : pixel;
        }
    }
    surface->UnlockRect();
    return true;
}

// ---- The walks around a device reset ---------------------------------------------------------

void KGraphicD3D9::attachPicturesToDevice(KWindowD3D9* window) {
    KD3D9DrawingState& st = d3d9DrawingState();
    st.window = window;
    st.device = window ? window->getDevice() : nullptr;
    st.scalingOn = window && window->isScaledFullScreen();
    st.scale = window ? window->getScale() : 1.0f;
    st.offsetX = window ? float(window->getOffsetX()) : 0.0f;
    st.offsetY = window ? float(window->getOffsetY()) : 0.0f;
    st.renderTargetStack.clear();
    releaseBackBufferSurfaces(st);
    forgetStateCache();
    if (!st.device)
        return;
    HRESULT hr = st.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &st.backBufferSurface);
    if (FAILED(hr))
        logMessage("D3D9: GetBackBuffer returned 0x%X, ERROR", unsigned(hr));
    if (window->hasDepthBuffer()) {
        hr = st.device->GetDepthStencilSurface(&st.backBufferDepthSurface);
        if (FAILED(hr))
            logMessage("D3D9: GetStencilDepthBuffer returned 0x%X, ERROR", unsigned(hr));
    }
}

void KGraphicD3D9::releaseDevicePictures(bool all) {
    KD3D9DrawingState& st = d3d9DrawingState();
    releaseBackBufferSurfaces(st);
    pictureList().forEach([all](KObjectListable* object) {
        auto* picture = static_cast<KGraphicD3D9*>(object);
        if (all || picture->renderTarget)
            picture->freePicture();
    });
    if (all) {
        st.window = nullptr;
        st.device = nullptr;
    }
}

void KGraphicD3D9::restoreRenderTargets() {
    pictureList().forEach([](KObjectListable* object) {
        auto* picture = static_cast<KGraphicD3D9*>(object);
        if (picture->renderTarget)
            picture->restorePicture();
    });
}
