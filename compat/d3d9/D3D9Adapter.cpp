// Direct3D 9 stand-in over OpenGL 2.1 (see D3D9.h): the Direct3D object, which answers for the
// one adapter: what GL offers, display modes, formats and capabilities.
#include "compat/d3d9/D3D9.h"
#include "compat/d3d9/D3D9State.h"

#include <SDL2/SDL.h>
#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "compat/d3d9/D3DX.h"

using namespace d3d9internal;

namespace d3d9internal {

// Shared by the adapter object and the device. probeGl looks at the probed flag to decide whether
// there is anything to do, and fillCaps reads the texture limit from here.
GlFacts glFacts;

// Needs a context current on the calling thread; glGetString gives null without one, hence the
// null checks on both strings. Earlier facts are overwritten, which lets CreateDevice call this
// again for the context the device really uses.
void readGlFacts() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    glFacts.maxTextureSize = size;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    glFacts.s3tc = extensions && std::strstr(extensions, "GL_EXT_texture_compression_s3tc") != nullptr;
    // These two queries came with GL 3.0. An older context answers with an error and leaves both
    // at zero, so the extension string alone then decides. Version 4.4 or 5.0 is enough by itself,
    // while 4.3 still needs the extension.
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glFacts.clearTexture = (extensions && std::strstr(extensions, "GL_ARB_clear_texture") != nullptr) || major > 4 ||
                           (major == 4 && minor >= 4);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::snprintf(glFacts.renderer, sizeof(glFacts.renderer), "%s", renderer ? renderer : "");
    glFacts.probed = true;
}

// The context a probe made on a window of the program, kept for the device that window gets
// (the window's id, as ids are never reused).
struct ParkedContext {
    Uint32 windowId = 0;
    SDL_GLContext context = nullptr;
};
// Holds at most one context, so an old one has to be released before another is stored.
ParkedContext parked;

// Clearing the record after the delete means a second call finds nothing and cannot delete the
// same context twice.
void releaseParkedContext() {
    if (parked.context)
        SDL_GL_DeleteContext(parked.context);
    parked = ParkedContext{};
}

// The caller owns the context it gets. For a window other than the one probed the result is null,
// and the parked context is deleted, so nothing stays parked after this call either way.
SDL_GLContext takeParkedContext(SDL_Window* window) {
    SDL_GLContext context = nullptr;
    if (parked.context && SDL_GetWindowID(window) == parked.windowId) {
        context = parked.context;
        // Must come before releaseParkedContext below, which would otherwise delete the context
        // being handed out.
        parked = ParkedContext{};
    }
    releaseParkedContext();
    return context;
}

// Learns what GL offers when no device has done it yet. The context is made on the window
// the program made last (its device will want one there anyway, and takes this one over);
// only with no window at all does a hidden window of its own serve.
void probeGl() {
    if (glFacts.probed)
        return;
    if (!compat::win32::ensureVideo())
        return;
    // Remembered so that the caller's own context can be made current again at the end.
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    if (D3D9DeviceState* device = currentDeviceState()) {
        // A device's context knows.
        SDL_GL_MakeCurrent(device->window, device->context);
        readGlFacts();
    } else if (SDL_Window* window = compat::win32::newestSdlWindow()) {
        // SDL makes a new context current as it creates it, so the facts can be read straight
        // away.
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (!context)
            return;
        readGlFacts();
        // A context parked by an earlier probe goes first; overwriting the record would lose the
        // last handle to it.
        releaseParkedContext();
        parked = ParkedContext{SDL_GetWindowID(window), context};
        // Without a previous context the thread goes back to having none, rather than staying
        // bound to the parked one.
        if (!previous)
            SDL_GL_MakeCurrent(window, nullptr);
    } else {
        // This is the pointer declared in the condition above, still in scope here and known to be
        // null.
        window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window)
            return;
        ++counters.probeWindows;
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (context) {
            readGlFacts();
            // The context goes before the window it was made on.
            SDL_GL_DeleteContext(context);
        }
        SDL_DestroyWindow(window);
    }
    if (previous && previousWindow)
        SDL_GL_MakeCurrent(previousWindow, previous);
}

bool isDisplayFormat(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
}

// Back buffers may also have alpha; display modes may not, so every display format passes here but
// A8R8G8B8 and A1R5G5B5 pass only here.
bool isBackBufferFormat(D3DFORMAT format) {
    return isDisplayFormat(format) || format == D3DFMT_A8R8G8B8 || format == D3DFMT_A1R5G5B5;
}

}  // namespace d3d9internal

// ---- The Direct3D object ---------------------------------------------------------------------

IDirect3D9::~IDirect3D9() {
    // A context probed for a device that was never made goes with the Direct3D object.
    releaseParkedContext();
}

// A mismatched SDK version gives null, as does video that will not start. The display queries
// below call SDL without starting video themselves and rely on this having done so.
IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    if (!compat::win32::ensureVideo())
        return nullptr;
    return new IDirect3D9;
}

// Only Description is filled; the other fields are zeroed. On failure the caller's structure is
// left untouched.
HRESULT IDirect3D9::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) {
    if (adapter != D3DADAPTER_DEFAULT || !identifier)
        return D3DERR_INVALIDCALL;
    probeGl();
    if (!glFacts.probed)
        return D3DERR_NOTAVAILABLE;
    *identifier = D3DADAPTER_IDENTIFIER9{};
    std::snprintf(identifier->Description, sizeof(identifier->Description), "%s", glFacts.renderer);
    return D3D_OK;
}

HRESULT IDirect3D9::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (adapter != D3DADAPTER_DEFAULT || !mode)
        return D3DERR_INVALIDCALL;
    SDL_DisplayMode m{};
    // The desktop mode is asked for only when the current mode cannot be had.
    if (SDL_GetCurrentDisplayMode(0, &m) != 0 && SDL_GetDesktopDisplayMode(0, &m) != 0)
        return D3DERR_NOTAVAILABLE;
    mode->Width = UINT(m.w);
    mode->Height = UINT(m.h);
    // SDL reports 0 for an unspecified refresh rate, and 60 stands in for it.
    mode->RefreshRate = UINT(m.refresh_rate > 0 ? m.refresh_rate : 60);
    mode->Format = SDL_BITSPERPIXEL(m.format) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    return D3D_OK;
}

namespace {
// Lists SDL's modes for display 0 in SDL's order, each labelled with the requested format rather
// than its own. An unsupported format gives an empty list, and so does a failed count, because a
// negative number ends the loop at once.
std::vector<D3DDISPLAYMODE> modesOf(D3DFORMAT format) {
    std::vector<D3DDISPLAYMODE> modes;
    if (!isDisplayFormat(format))
        return modes;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(0, i, &m) != 0)
            continue;
        // A mode without a size is replaced by the desktop mode, or dropped if that fails too.
        if ((m.w == 0 || m.h == 0) && SDL_GetDesktopDisplayMode(0, &m) != 0)
            continue;
        const int bits = SDL_BITSPERPIXEL(m.format);
        const bool sixteen = bits == 16 || bits == 15;
        // A 32-bit mode asked for as R5G6B5 compares false with true, enters the block and is
        // kept. A 16-bit mode asked for as X8R8G8B8 enters it as well and is skipped.
        if (sixteen != (format != D3DFMT_X8R8G8B8)) {
            // The GL framebuffer is 32-bit: every mode also serves the 16-bit formats.
            if (format == D3DFMT_X8R8G8B8)
                continue;
        }
        modes.push_back(D3DDISPLAYMODE{UINT(m.w), UINT(m.h), UINT(m.refresh_rate > 0 ? m.refresh_rate : 60), format});
    }
    return modes;
}
}  // namespace

UINT IDirect3D9::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    if (adapter != D3DADAPTER_DEFAULT)
        return 0;
    return UINT(modesOf(format).size());
}

// The list is built afresh on each call, so an index matches GetAdapterModeCount as long as SDL's
// modes stay the same. The range check also refuses unsupported formats, whose list is empty.
HRESULT IDirect3D9::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) {
    if (adapter != D3DADAPTER_DEFAULT || !mode)
        return D3DERR_INVALIDCALL;
    const auto modes = modesOf(format);
    if (index >= modes.size())
        return D3DERR_INVALIDCALL;
    *mode = modes[index];
    return D3D_OK;
}

HRESULT IDirect3D9::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                                    BOOL) {
    if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    // There are no 3-byte framebuffers: R8G8B8 is never offered.
    if (!isDisplayFormat(displayFormat) || !isBackBufferFormat(backBufferFormat))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

// Usage is judged before resource type: depth-stencil, then render target, then plain surface, and
// last the texture formats. So R5G6B5 is accepted as a texture but refused with render target
// usage, and A8 is accepted as a texture but not as a surface.
HRESULT IDirect3D9::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || !isDisplayFormat(adapterFormat))
        return D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return checkFormat == D3DFMT_D24S8 || checkFormat == D3DFMT_D24X8 ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET)
        return checkFormat == D3DFMT_A8R8G8B8 || checkFormat == D3DFMT_X8R8G8B8 ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (resourceType == D3DRTYPE_SURFACE)
        return isBackBufferFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    switch (checkFormat) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: return D3D_OK;
    case D3DFMT_DXT1:
    // Compressed formats depend on the GL implementation, so this is the one answer here that may
    // need a probe.
    case D3DFMT_DXT5: probeGl(); return glFacts.s3tc ? D3D_OK : D3DERR_NOTAVAILABLE;
    default: return D3DERR_NOTAVAILABLE;
    }
}

// The formats are checked one by one, not as a pair: either depth format goes with any accepted
// back buffer format.
HRESULT IDirect3D9::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
    if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || !isDisplayFormat(adapterFormat))
        return D3DERR_NOTAVAILABLE;
    if (!isBackBufferFormat(renderTargetFormat))
        return D3DERR_NOTAVAILABLE;
    return depthStencilFormat == D3DFMT_D24S8 || depthStencilFormat == D3DFMT_D24X8 ? D3D_OK : D3DERR_NOTAVAILABLE;
}

namespace d3d9internal {

// What the device can do: the GL implementation's largest texture, any texture shape,
// hardware vertex processing with lights, two texture stages and ps_2_0.
void fillCaps(D3DCAPS9* caps) {
    *caps = D3DCAPS9{};
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps->TextureCaps = capsSquareOnly > 0 ? D3DPTEXTURECAPS_SQUAREONLY : 0;
    // An override of 0 counts as a real limit; a negative value means GL's own figure. That figure
    // must have been read already, by probeGl for the adapter or by CreateDevice for the device.
    const int maxTexture = capsMaxTexture >= 0 ? capsMaxTexture : glFacts.maxTextureSize;
    caps->MaxTextureWidth = DWORD(maxTexture);
    caps->MaxTextureHeight = DWORD(maxTexture);
    caps->VertexProcessingCaps = D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS;
    caps->MaxActiveLights = D3D9_MAX_LIGHTS;
    caps->MaxSimultaneousTextures = D3D9_TEXTURE_STAGES;
    caps->MaxTextureBlendStages = D3D9_TEXTURE_STAGES;
    // The low 16 bits hold the shader version, major byte first: 0x0200 is 2.0.
    caps->PixelShaderVersion = 0xFFFF0200u;
    caps->VertexShaderVersion = 0xFFFE0200u;
}

}  // namespace d3d9internal

HRESULT IDirect3D9::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || !caps)
        return D3DERR_INVALIDCALL;
    probeGl();
    fillCaps(caps);
    return D3D_OK;
}

namespace compat::d3d9 {

// Clears the probed flag along with the rest, so the next probeGl asks GL again. A parked context
// is not affected.
void forgetAdapterFacts() {
    glFacts = d3d9internal::GlFacts{};
}

}  // namespace compat::d3d9
