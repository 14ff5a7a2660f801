// Small Direct3D 9 stand-in over OpenGL 2.1 (compatibility profile) through SDL2.
// It offers the calls, states and results the engine uses, with Direct3D 9's rules:
// row-vector matrices, clip depth 0..1, pixel centres at integer coordinates, managed
// textures that survive a reset and default-pool resources that must be released first.
// Declarations and values are our own.
//
// Threads: GL is used on the thread that created the device only. Textures may be made,
// locked and released on other threads; their pixels stay in memory and are uploaded by
// the device thread when first bound.
#pragma once

#include <cstdint>

#include "compat/win32/Win32.h"
#include "compat/win32/Win32Window.h"

// ---- Results ---------------------------------------------------------------------------

#define D3D_OK ((HRESULT)0)
#define D3DERR_DEVICELOST ((HRESULT)0x88760868u)
#define D3DERR_DEVICENOTRESET ((HRESULT)0x88760869u)
#define D3DERR_NOTAVAILABLE ((HRESULT)0x8876086Au)
#define D3DERR_INVALIDCALL ((HRESULT)0x8876086Cu)
#define D3DERR_OUTOFVIDEOMEMORY ((HRESULT)0x8876017Cu)
#define D3DERR_WASSTILLDRAWING ((HRESULT)0x8876021Cu)
#define D3DERR_NOTFOUND ((HRESULT)0x88760866u)
#define D3D_E_FAIL ((HRESULT)0x80004005u)

#ifndef SUCCEEDED
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#endif
#ifndef FAILED
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#endif

#define D3D_SDK_VERSION 32u

// ---- Enumerations ----------------------------------------------------------------------

constexpr DWORD makeFourCC(char a, char b, char c, char d) {
    return DWORD(std::uint8_t(a)) | (DWORD(std::uint8_t(b)) << 8) | (DWORD(std::uint8_t(c)) << 16) |
           (DWORD(std::uint8_t(d)) << 24);
}

enum D3DFORMAT : DWORD {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A8 = 28,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    D3DFMT_DXT1 = makeFourCC('D', 'X', 'T', '1'),
    D3DFMT_DXT5 = makeFourCC('D', 'X', 'T', '5'),
};

enum D3DDEVTYPE : DWORD { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2 };
enum D3DRESOURCETYPE : DWORD { D3DRTYPE_SURFACE = 1, D3DRTYPE_TEXTURE = 3 };
enum D3DPOOL : DWORD { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2 };
enum D3DMULTISAMPLE_TYPE : DWORD { D3DMULTISAMPLE_NONE = 0 };
enum D3DSWAPEFFECT : DWORD { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };
enum D3DBACKBUFFER_TYPE : DWORD { D3DBACKBUFFER_TYPE_MONO = 0 };
enum D3DTRANSFORMSTATETYPE : DWORD { D3DTS_VIEW = 2, D3DTS_PROJECTION = 3, D3DTS_WORLD = 256 };
enum D3DPRIMITIVETYPE : DWORD {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};
enum D3DLIGHTTYPE : DWORD { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };

#define D3DADAPTER_DEFAULT 0u
#define D3DUSAGE_RENDERTARGET 0x1u
#define D3DUSAGE_DEPTHSTENCIL 0x2u
#define D3DUSAGE_WRITEONLY 0x8u
#define D3DUSAGE_DYNAMIC 0x200u

#define D3DCREATE_MULTITHREADED 0x4u
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x20u
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x40u

#define D3DPRESENTFLAG_LOCKABLE_BACKBUFFER 0x1u
#define D3DPRESENT_RATE_DEFAULT 0u
#define D3DPRESENT_INTERVAL_DEFAULT 0x0u
#define D3DPRESENT_INTERVAL_ONE 0x1u
#define D3DPRESENT_INTERVAL_IMMEDIATE 0x80000000u

#define D3DCLEAR_TARGET 0x1u
#define D3DCLEAR_ZBUFFER 0x2u
#define D3DCLEAR_STENCIL 0x4u

#define D3DLOCK_READONLY 0x10u
#define D3DLOCK_NOOVERWRITE 0x1000u
#define D3DLOCK_DISCARD 0x2000u

// Vertex format bits.
#define D3DFVF_XYZ 0x002u
#define D3DFVF_XYZRHW 0x004u
#define D3DFVF_NORMAL 0x010u
#define D3DFVF_DIFFUSE 0x040u
#define D3DFVF_SPECULAR 0x080u
#define D3DFVF_TEX1 0x100u
#define D3DFVF_TEX2 0x200u

// Capability bits.
#define D3DDEVCAPS_HWTRANSFORMANDLIGHT 0x00010000u
#define D3DPTEXTURECAPS_POW2 0x00000002u
#define D3DPTEXTURECAPS_SQUAREONLY 0x00000020u
#define D3DVTXPCAPS_DIRECTIONALLIGHTS 0x00000008u
#define D3DVTXPCAPS_POSITIONALLIGHTS 0x00000010u

// Render states (the ones the engine sets).
enum D3DRENDERSTATETYPE : DWORD {
    D3DRS_ZENABLE = 7,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_COLORVERTEX = 141,
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_BLENDOP = 171,
    D3DRS_SCISSORTESTENABLE = 174,
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_SRCBLENDALPHA = 207,
    D3DRS_DESTBLENDALPHA = 208,
    D3DRS_BLENDOPALPHA = 209,
};
constexpr int D3D9_RENDER_STATE_COUNT = 256;

enum D3DBLEND : DWORD {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
};
enum D3DBLENDOP : DWORD {
    D3DBLENDOP_ADD = 1,
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};
enum D3DCMPFUNC : DWORD {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};
enum D3DSTENCILOP : DWORD {
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    D3DSTENCILOP_REPLACE = 3,
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};
enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DZBUFFERTYPE : DWORD { D3DZB_FALSE = 0, D3DZB_TRUE = 1 };

#define D3DCOLORWRITEENABLE_RED 0x1u
#define D3DCOLORWRITEENABLE_GREEN 0x2u
#define D3DCOLORWRITEENABLE_BLUE 0x4u
#define D3DCOLORWRITEENABLE_ALPHA 0x8u

// Texture stage states and their operations.
enum D3DTEXTURESTAGESTATETYPE : DWORD {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_TEXCOORDINDEX = 11,
};
constexpr int D3D9_STAGE_STATE_COUNT = 33;
enum D3DTEXTUREOP : DWORD {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
};
#define D3DTA_DIFFUSE 0x0u
#define D3DTA_CURRENT 0x1u
#define D3DTA_TEXTURE 0x2u
#define D3DTA_TFACTOR 0x3u

enum D3DSAMPLERSTATETYPE : DWORD {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
};
constexpr int D3D9_SAMPLER_STATE_COUNT = 14;
enum D3DTEXTUREADDRESS : DWORD { D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3 };
enum D3DTEXTUREFILTERTYPE : DWORD { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2 };

constexpr int D3D9_TEXTURE_STAGES = 2;
constexpr int D3D9_MAX_LIGHTS = 8;
constexpr int D3D9_PIXEL_SHADER_CONSTANTS = 32;

// ---- Records ---------------------------------------------------------------------------

using D3DCOLOR = DWORD;
constexpr D3DCOLOR D3DCOLOR_ARGB(unsigned a, unsigned r, unsigned g, unsigned b) {
    return ((a & 0xFFu) << 24) | ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu);
}

struct D3DMATRIX {
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
};

struct D3DVECTOR {
    float x, y, z;
};
struct D3DCOLORVALUE {
    float r, g, b, a;
};
struct D3DRECT {
    LONG x1, y1, x2, y2;
};
struct D3DVIEWPORT9 {
    DWORD X, Y, Width, Height;
    float MinZ, MaxZ;
};
struct D3DDISPLAYMODE {
    UINT Width, Height, RefreshRate;
    D3DFORMAT Format;
};
struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth = 0;
    UINT BackBufferHeight = 0;
    D3DFORMAT BackBufferFormat = D3DFMT_UNKNOWN;
    UINT BackBufferCount = 0;
    D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
    DWORD MultiSampleQuality = 0;
    D3DSWAPEFFECT SwapEffect = D3DSWAPEFFECT_DISCARD;
    HWND hDeviceWindow = nullptr;
    BOOL Windowed = TRUE;
    BOOL EnableAutoDepthStencil = FALSE;
    D3DFORMAT AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    DWORD Flags = 0;
    UINT FullScreen_RefreshRateInHz = 0;
    UINT PresentationInterval = 0;
};
struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width, Height;
};
struct D3DLOCKED_RECT {
    int Pitch;
    void* pBits;
};
// What names the adapter: the renderer string of the GL driver.
struct D3DADAPTER_IDENTIFIER9 {
    char Description[512];
};
struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD DevCaps;
    DWORD TextureCaps;
    DWORD MaxTextureWidth, MaxTextureHeight;
    DWORD VertexProcessingCaps;
    DWORD MaxActiveLights;
    DWORD MaxSimultaneousTextures;
    DWORD MaxTextureBlendStages;
    DWORD PixelShaderVersion;
    DWORD VertexShaderVersion;
};
struct D3DLIGHT9 {
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse, Specular, Ambient;
    D3DVECTOR Position, Direction;
    float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};
struct D3DMATERIAL9 {
    D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
    float Power;
};

// ---- Objects ---------------------------------------------------------------------------

class IDirect3DDevice9;
struct D3D9DeviceState;

// Reference-counted base: the object deletes itself at its last Release.
class D3D9Unknown {
public:
    D3D9Unknown() = default;
    D3D9Unknown(const D3D9Unknown&) = delete;
    D3D9Unknown& operator=(const D3D9Unknown&) = delete;
    ULONG AddRef();
    ULONG Release();

protected:
    virtual ~D3D9Unknown() = default;

private:
    std::int32_t m_references = 1;
};

class IDirect3DTexture9;

// A 2D surface: the back buffer, a texture level, or a plain memory surface.
class IDirect3DSurface9 : public D3D9Unknown {
public:
    HRESULT GetDesc(D3DSURFACE_DESC* desc);
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect();

private:
    friend class IDirect3DDevice9;
    friend class IDirect3DTexture9;
    friend struct D3D9DeviceState;
    friend struct D3D9SurfaceAccess;
    ~IDirect3DSurface9() override;
    D3D9DeviceState* m_device = nullptr;     // the back buffer's or depth surface's device
    IDirect3DTexture9* m_texture = nullptr;  // owner of a texture level (referenced)
    bool m_backBuffer = false;
    bool m_autoDepth = false;            // the back buffer's own depth-stencil surface
    unsigned m_renderbuffer = 0;         // a depth-stencil surface's GL storage
    D3DSURFACE_DESC m_depthDesc{};       // a depth-stencil surface's description
    std::uint8_t* m_readBack = nullptr;  // rows read from the device for a read-only lock
    UINT m_readBackPitch = 0;
};

// A one-level 2D texture. Managed and memory textures keep their pixels in memory; the
// default pool holds render targets, whose contents live on the device only.
class IDirect3DTexture9 : public D3D9Unknown {
public:
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc);
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface);
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect(UINT level);
    DWORD GetLevelCount() { return 1; }

    // Sends pending pixels to the device now rather than at the texture's first use (on the
    // device thread; elsewhere nothing).
    void PreLoad();

    // The GL texture name, uploading pending pixels first (device thread only).
    unsigned glName();

private:
    friend class IDirect3DDevice9;
    friend class IDirect3DSurface9;
    friend struct D3D9DeviceState;
    friend struct D3D9SurfaceAccess;
    ~IDirect3DTexture9() override;
    void addDirtyRect(const RECT& rect);
    void clearOutside(const RECT& inside, unsigned format, unsigned type);
    D3D9DeviceState* m_device = nullptr;
    D3DSURFACE_DESC m_desc{};
    std::uint8_t* m_pixels = nullptr;  // memory copy (not for render targets; see allocateLevel)
    UINT m_pitch = 0;
    std::size_t m_bytes = 0;
    unsigned m_name = 0;
    // What was written since the last upload (the first upload sends the whole level).
    bool m_dirty = false;
    RECT m_dirtyRect{};
    bool m_locked = false;
};

// A pixel shader object: a linked GL program made from the shader translator's code.
class IDirect3DPixelShader9 : public D3D9Unknown {
public:
    IDirect3DPixelShader9(unsigned program, D3D9DeviceState* device) : m_program(program), m_device(device) {}
    unsigned program() const { return m_program; }

private:
    ~IDirect3DPixelShader9() override;
    unsigned m_program;
    D3D9DeviceState* m_device;
};

// A vertex buffer: vertices kept in memory and drawn from there.
class IDirect3DVertexBuffer9 : public D3D9Unknown {
public:
    // Locks `size` bytes from `offset` (0 and 0: the whole buffer).
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();

private:
    friend class IDirect3DDevice9;
    friend struct D3D9DeviceState;
    ~IDirect3DVertexBuffer9() override;
    D3D9DeviceState* m_device = nullptr;
    std::uint8_t* m_bytes = nullptr;
    UINT m_length = 0;
    D3DPOOL m_pool = D3DPOOL_DEFAULT;
    bool m_locked = false;
};

class IDirect3D9 : public D3D9Unknown {
public:
    UINT GetAdapterCount() { return 1; }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier);
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode);
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format);
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode);
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed);
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat);
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthStencilFormat);
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps);
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviourFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device);

private:
    friend IDirect3D9* Direct3DCreate9(UINT sdkVersion);
    IDirect3D9() = default;
    ~IDirect3D9() override;
};

class IDirect3DDevice9 : public D3D9Unknown {
public:
    HRESULT TestCooperativeLevel();
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters);
    HRESULT GetDeviceCaps(D3DCAPS9* caps);
    UINT GetAvailableTextureMem();

    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Present(const void* sourceRect, const void* destRect, HWND window, const void* dirtyRegion);
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil);

    HRESULT SetViewport(const D3DVIEWPORT9* viewport);
    HRESULT GetViewport(D3DVIEWPORT9* viewport);
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE kind, const D3DMATRIX* matrix);
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE kind, D3DMATRIX* matrix);
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value);
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value);
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value);
    HRESULT SetTexture(DWORD stage, IDirect3DTexture9* texture);
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light);
    HRESULT LightEnable(DWORD index, BOOL enable);
    HRESULT SetMaterial(const D3DMATERIAL9* material);
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader);
    HRESULT SetPixelShaderConstantF(UINT firstRegister, const float* values, UINT registerCount);

    HRESULT SetFVF(DWORD format);
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride);
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD format, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* shared);
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride);
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount);

    // Render targets: render target 0 is the back buffer or a level of a render-target texture.
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface);
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface);
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** surface, HANDLE* shared);
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface);
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface);
    // A memory surface (D3DPOOL_SYSTEMMEM) that GetRenderTargetData can fill.
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared);
    // Links the code made by D3DXCompileShaderFromFileA (D3DXShader.h).
    HRESULT CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader);

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared);
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface);
    // Copies a render target (the back buffer or a render-target texture's level) into a
    // memory-pool surface of the same size, rows top-down, converted to the destination's format.
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination);

    D3D9DeviceState* state() { return m_state; }

private:
    friend class IDirect3D9;
    IDirect3DDevice9() = default;
    ~IDirect3DDevice9() override;
    D3D9DeviceState* m_state = nullptr;
};

IDirect3D9* Direct3DCreate9(UINT sdkVersion);

// ---- Test hooks ------------------------------------------------------------------------

namespace compat::d3d9 {

// What the cooperative level reports: a device never gets lost by itself; tests decide.
enum class DeviceCondition {
    Fine,      // TestCooperativeLevel succeeds
    Lost,      // lost and not ready: TestCooperativeLevel and Reset report the loss
    NotReset,  // ready to be reset: the next successful Reset makes it fine again
};
void setDeviceCondition(DeviceCondition condition);
DeviceCondition getDeviceCondition();

// Capabilities to report instead of the real ones (negative: the real value).
void setCapsOverride(int maxTextureSize, long long availableTextureMemory, int squareOnly);
void clearCapsOverride();

// Counts of what the device did, for tests.
struct DeviceCounters {
    int presents = 0;
    int resets = 0;
    int swapInterval = -1;  // the last swap interval asked of the GL context
    bool windowed = true;   // the mode of the last creation or reset
    int probeWindows = 0;   // hidden windows opened to learn what GL offers
};
DeviceCounters getDeviceCounters();
// Forgets what GL offers, so that the next question that needs it asks GL again.
void forgetAdapterFacts();

// The next `count` creations of render-target textures fail with D3DERR_OUTOFVIDEOMEMORY.
void failRenderTargetCreations(int count);

// How many state-setting calls the device has received since the last reset of the counts.
struct StateCounters {
    int textures = 0;          // SetTexture
    int renderStates = 0;      // SetRenderState
    int samplerStates = 0;     // SetSamplerState
    int transforms = 0;        // SetTransform
    int draws = 0;             // DrawPrimitiveUP and DrawPrimitive
    int discardLocks = 0;      // vertex-buffer locks with D3DLOCK_DISCARD
    int noOverwriteLocks = 0;  // vertex-buffer locks with D3DLOCK_NOOVERWRITE
};
StateCounters getStateCounters();
void resetStateCounters();

}  // namespace compat::d3d9
