// Direct3D 9 stand-in over OpenGL 2.1 (see D3D9.h): the device: creation, reset and presentation,
// its states, the back buffer, and the test hooks.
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

// ---- Test hooks' state -----------------------------------------------------------------

std::atomic<int> deviceCondition{int(compat::d3d9::DeviceCondition::Fine)};
// Negative means no override for this value and the next. For capsSquareOnly anything not above
// zero leaves the square-only flag off.
int capsMaxTexture = -1;
long long capsTextureMemory = -1;
int capsSquareOnly = -1;
// Counts for the whole process and outlives any device, unlike stateCounters, which live in the
// device's state and go with it.
compat::d3d9::DeviceCounters counters;

}  // namespace d3d9internal

// Puts the states back to their starting values for both CreateDevice and Reset. The parameters
// must be stored first, since the depth test default and the viewport are taken from them.
// Everything is zeroed before the defaults that are not zero are written. These are stored values;
// apart from releasing the bound textures and shader, nothing is passed on here.
void D3D9DeviceState::resetStates() {
    for (DWORD& state : renderStates)
        state = 0;
    // Depth testing starts enabled only if the device was asked to make its own depth buffer.
    renderStates[D3DRS_ZENABLE] = parameters.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    renderStates[D3DRS_ZWRITEENABLE] = TRUE;
    renderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    renderStates[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    renderStates[D3DRS_CULLMODE] = D3DCULL_CCW;
    renderStates[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    renderStates[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    renderStates[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    renderStates[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    renderStates[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    renderStates[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    renderStates[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
    renderStates[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    renderStates[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    renderStates[D3DRS_LIGHTING] = TRUE;
    renderStates[D3DRS_COLORVERTEX] = TRUE;
    renderStates[D3DRS_COLORWRITEENABLE] = 0xF;
    renderStates[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    renderStates[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    renderStates[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    renderStates[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    for (int stage = 0; stage < D3D9_TEXTURE_STAGES; ++stage) {
        DWORD* s = stageStates[stage];
        for (int i = 0; i < D3D9_STAGE_STATE_COUNT; ++i)
            s[i] = 0;
        // Stage 0 starts by modulating the texture with the current colour, and the later stages
        // start disabled, so plain single-texture drawing needs no stage setup.
        s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage reads the texture coordinate set of its own number: stage 1 uses set 1.
        s[D3DTSS_TEXCOORDINDEX] = DWORD(stage);
        DWORD* sampler = samplerStates[stage];
        for (int i = 0; i < D3D9_SAMPLER_STATE_COUNT; ++i)
            sampler[i] = 0;
        sampler[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        // The binding holds a reference, taken in SetTexture, and it has to be given back before
        // the pointer is cleared.
        if (textures[stage])
            textures[stage]->Release();
        textures[stage] = nullptr;
    }
    D3DXMatrixIdentity(&world);
    D3DXMatrixIdentity(&view);
    D3DXMatrixIdentity(&projection);
    // Only the enable flags are cleared here; the light values themselves stay as SetLight left
    // them.
    for (int i = 0; i < D3D9_MAX_LIGHTS; ++i)
        lightEnabled[i] = false;
    material = D3DMATERIAL9{};
    if (pixelShader)
        pixelShader->Release();
    pixelShader = nullptr;
    fvf = 0;
    UINT width = 0, height = 0;
    backBufferSize(width, height);
    // The viewport covers the whole back buffer with the full depth range, 0 to 1.
    viewport = D3DVIEWPORT9{0, 0, width, height, 0.0f, 1.0f};
}

void D3D9DeviceState::backBufferSize(UINT& width, UINT& height) const {
    width = parameters.BackBufferWidth;
    height = parameters.BackBufferHeight;
}

// Falls back on SDL's drawable size when the client rectangle cannot be read or has no height.
int D3D9DeviceState::drawableHeight() const {
    // The height the system really gave the window, which SDL may not know.
    RECT client{};
    if (GetClientRect(hwnd, &client) && client.bottom > 0)
        return int(client.bottom);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    return h;
}

// Deletes the texture names queued in pendingDeletes. It must run on the thread where the device's
// context is current, which is why Present calls it only after its thread check.
void D3D9DeviceState::flushDeletes() {
    std::vector<GLuint> names;
    {
        std::lock_guard<std::mutex> guard(lock);
        // The swap empties the queue in one short step, so the lock is not held during the GL call
        // and names queued meanwhile wait for the next flush.
        names.swap(pendingDeletes);
    }
    if (!names.empty())
        glDeleteTextures(GLsizei(names.size()), names.data());
}

// ---- Reference counting ----------------------------------------------------------------------

ULONG D3D9Unknown::AddRef() {
    return ULONG(__atomic_add_fetch(&m_references, 1, __ATOMIC_ACQ_REL));
}

// The count is kept in a local because the object may be gone by the return. The atomic decrement
// lets exactly one caller see zero and delete, even when two threads release at once.
ULONG D3D9Unknown::Release() {
    const std::int32_t left = __atomic_sub_fetch(&m_references, 1, __ATOMIC_ACQ_REL);
    if (left == 0)
        delete this;
    return ULONG(left < 0 ? 0 : left);
}

namespace {
// A plain pointer that holds no reference. CreateDevice sets it as its last step and the device's
// destructor clears it, and this is what enforces one device per process.
IDirect3DDevice9* currentDevice = nullptr;

// Expects the device's context to be current, since the swap interval belongs to the current
// context. Used by both CreateDevice and Reset, after the parameters have been completed.
void applyPresentation(D3D9DeviceState* s) {
    const D3DPRESENT_PARAMETERS& p = s->parameters;
    const bool fullScreen = !p.Windowed;
    // The window asks the system; the size it gets is the system's (the window's client area).
    compat::win32::setWindowFullScreen(s->hwnd, fullScreen);
    // The back buffer size is imposed on the window only in windowed mode.
    if (!fullScreen)
        compat::win32::setClientSize(s->hwnd, int(p.BackBufferWidth), int(p.BackBufferHeight));
    // Any interval other than IMMEDIATE becomes 1, a wait for one vertical refresh.
    const int interval = p.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1;
    SDL_GL_SetSwapInterval(interval);
    counters.swapInterval = interval;
    counters.windowed = !fullScreen;
}

// Completes the present parameters the way the runtime does: a zero size is the window's
// client size, an unknown format the desktop's.
bool completeParameters(D3DPRESENT_PARAMETERS& p, SDL_Window* window) {
    // Each dimension is filled in separately: a request of 0 by 480 on an 800 by 600 window
    // becomes 800 by 480. The lower bound of 1 keeps a window without size from giving an empty
    // back buffer.
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        if (p.BackBufferWidth == 0)
            p.BackBufferWidth = UINT(std::max(w, 1));
        if (p.BackBufferHeight == 0)
            p.BackBufferHeight = UINT(std::max(h, 1));
    }
    if (p.BackBufferFormat == D3DFMT_UNKNOWN)
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
    // By now p may already be partly filled in. Both callers pass a copy, so a refusal leaves the
    // program's own structure as it was.
    if (!isBackBufferFormat(p.BackBufferFormat))
        return false;
    if (p.BackBufferCount == 0)
        p.BackBufferCount = 1;
    return true;
}
}  // namespace

// Checks the request, gets a GL context for the window, and builds the device only once the
// context has proved usable. The output pointer is cleared before the other checks, so every later
// failure leaves it null. On success the caller's parameters are overwritten with the completed
// ones.
HRESULT IDirect3D9::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviourFlags,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) {
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || !parameters)
        return D3DERR_INVALIDCALL;
    // The window named in the parameters wins over the window argument. Either way it must be one
    // that SDL knows.
    SDL_Window* sdl = compat::win32::sdlWindowOf(parameters->hDeviceWindow ? parameters->hDeviceWindow : window);
    if (!sdl)
        return D3DERR_INVALIDCALL;
    // Checked before any context is taken, so a refused second device does not disturb a parked
    // context.
    if (currentDevice)
        return D3DERR_NOTAVAILABLE;  // one device per process
    D3DPRESENT_PARAMETERS p = *parameters;
    if (!completeParameters(p, sdl))
        return D3DERR_NOTAVAILABLE;

    // A probe of the adapter may already have made this window's context.
    SDL_GLContext context = takeParkedContext(sdl);
    // No parked context, or one parked for another window, leads to a new one here.
    if (!context)
        context = SDL_GL_CreateContext(sdl);
    if (!context)
        return D3DERR_NOTAVAILABLE;
    // From here until the state takes the context over, each failing path has to delete it.
    if (SDL_GL_MakeCurrent(sdl, context) != 0) {
        SDL_GL_DeleteContext(context);
        return D3DERR_NOTAVAILABLE;
    }
    // Depth and stencil sizes are read from the current context, so what was really granted is
    // tested, not what was asked for. With 24 depth bits and 8 stencil bits the device is made;
    // with 24 and 0 it is refused, but only if automatic depth-stencil was requested.
    int stencil = 0, depth = 0;
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    if (p.EnableAutoDepthStencil && (stencil < 8 || depth < 16)) {
        SDL_GL_DeleteContext(context);
        return D3DERR_NOTAVAILABLE;
    }

    auto* result = new IDirect3DDevice9;
    auto* s = new D3D9DeviceState;
    result->m_state = s;
    s->hwnd = parameters->hDeviceWindow ? parameters->hDeviceWindow : window;
    s->window = sdl;
    s->context = context;
    // Reset, Present and the read-back calls are refused on any thread other than this one.
    s->deviceThread = std::this_thread::get_id();
    s->behaviour = behaviourFlags;
    s->parameters = p;
    // Entry points are looked up while the new context is current, since on some platforms the
    // addresses depend on the context.
    s->activeTexture = loadGl<PfnActiveTexture>("glActiveTexture");
    s->clientActiveTexture = loadGl<PfnActiveTexture>("glClientActiveTexture");
    s->blendFuncSeparate = loadGl<PfnBlendFuncSeparate>("glBlendFuncSeparate");
    s->blendEquation = loadGl<PfnBlendEquation>("glBlendEquation");
    s->blendEquationSeparate = loadGl<PfnBlendEquationSeparate>("glBlendEquationSeparate");
    s->useProgram = loadGl<PfnUseProgram>("glUseProgram");
    s->getUniformLocation = loadGl<PfnGetUniformLocation>("glGetUniformLocation");
    s->uniform4fv = loadGl<PfnUniform4fv>("glUniform4fv");
    s->compressedTexImage2D = loadGl<PfnCompressedTexImage2D>("glCompressedTexImage2D");
    s->loadTargetFunctions();
    // Read again even after a probe, because these facts must describe this device's context. The
    // result decides whether glClearTexSubImage is looked up at all.
    readGlFacts();
    if (glFacts.clearTexture)
        s->clearTexSubImage = loadGl<PfnClearTexSubImage>("glClearTexSubImage");
    applyPresentation(s);
    // Needs s->parameters, which were set above.
    s->resetStates();
    // Published only when the device is complete, so currentDeviceState does not return a
    // half-built one.
    currentDevice = result;
    *parameters = p;
    *device = result;
    return D3D_OK;
}

// ---- The device ------------------------------------------------------------------------------

D3D9DeviceState* currentDeviceState() {
    return currentDevice ? currentDevice->state() : nullptr;
}

// The context is made current first because the steps below delete GL objects. The device's own
// targets, bindings and shader go next, then the GL names of textures the program still holds, and
// the context and state last.
IDirect3DDevice9::~IDirect3DDevice9() {
    D3D9DeviceState* s = m_state;
    if (!s)
        return;
    SDL_GL_MakeCurrent(s->window, s->context);
    s->releaseTargets();
    if (s->framebuffer && s->deleteFramebuffers)
        s->deleteFramebuffers(1, &s->framebuffer);
    s->detachOwnResources();
    for (auto& texture : s->textures)
        if (texture)
            texture->Release();
    if (s->pixelShader)
        s->pixelShader->Release();
    {
        std::lock_guard<std::mutex> guard(s->lock);
        // Textures still in the set outlive the device. Their GL names are deleted and zeroed and
        // their device pointer cleared, so they keep no link to the state freed below.
        for (IDirect3DTexture9* texture : s->textureSet) {
            if (texture->m_name)
                glDeleteTextures(1, &texture->m_name);
            texture->m_name = 0;
            texture->m_device = nullptr;
        }
        s->textureSet.clear();
        // Names still waiting are deleted directly: flushDeletes takes this same lock, and
        // std::mutex cannot be locked twice by one thread.
        if (!s->pendingDeletes.empty())
            glDeleteTextures(GLsizei(s->pendingDeletes.size()), s->pendingDeletes.data());
    }
    // Unbound before it is deleted, so the thread is not left with a dead context current.
    SDL_GL_MakeCurrent(s->window, nullptr);
    SDL_GL_DeleteContext(s->context);
    if (currentDevice == this)
        currentDevice = nullptr;
    delete s;
}

// Reports the stored condition alone; GL is not asked. Only a failed or successful Reset and the
// test hook change it.
HRESULT IDirect3DDevice9::TestCooperativeLevel() {
    switch (compat::d3d9::DeviceCondition(deviceCondition.load())) {
    case compat::d3d9::DeviceCondition::Lost: return D3DERR_DEVICELOST;
    case compat::d3d9::DeviceCondition::NotReset: return D3DERR_DEVICENOTRESET;
    default: return D3D_OK;
    }
}

// Keeps the GL context and changes only the presentation and states. A null argument, the wrong
// thread or a lost device returns before anything is touched. Past that point the render targets
// are released even if the reset then fails.
HRESULT IDirect3DDevice9::Reset(D3DPRESENT_PARAMETERS* parameters) {
    D3D9DeviceState* s = m_state;
    if (!parameters || !s->onDeviceThread())
        return D3DERR_INVALIDCALL;
    if (deviceCondition.load() == int(compat::d3d9::DeviceCondition::Lost))
        return D3DERR_DEVICELOST;
    // A reset sets render target 0 back to the back buffer and drops the other bindings.
    s->releaseTargets();
    // A reset that fails leaves the device lost until a later reset succeeds, as the runtime
    // does: the cooperative level then asks for that reset.
    auto failed = [] {
        deviceCondition.store(int(compat::d3d9::DeviceCondition::NotReset));
        return D3DERR_INVALIDCALL;
    };
    {
        // Default-pool resources must all be released before a reset.
        std::lock_guard<std::mutex> guard(s->lock);
        // The count is read under the lock that guards the device's shared resource lists. The
        // failure path only stores an atomic, so it can run with the lock held.
        if (s->defaultPoolResources > 0)
            return failed();
    }
    D3DPRESENT_PARAMETERS p = *parameters;
    if (!completeParameters(p, s->window))
        return failed();
    // Stored before applyPresentation and resetStates, which both read them.
    s->parameters = p;
    *parameters = p;
    s->inScene = false;
    applyPresentation(s);
    s->resetStates();
    // Set last, so Present keeps refusing until the new presentation and states are in place.
    deviceCondition.store(int(compat::d3d9::DeviceCondition::Fine));
    ++counters.resets;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps)
        return D3DERR_INVALIDCALL;
    // Needs no probe, since CreateDevice has already read the GL facts.
    fillCaps(caps);
    return D3D_OK;
}

// Tries the test override, then the driver's own figure, then free main memory. The result is held
// between 0 and INT_MAX: a driver reporting 2097152 KB makes 2147483648 bytes, which is returned
// as 2147483647.
UINT IDirect3DDevice9::GetAvailableTextureMem() {
    constexpr long long limit = INT_MAX;  // callers keep the figure in an int
    if (capsTextureMemory >= 0)
        return UINT(std::min(capsTextureMemory, limit));
    long long bytes = 0;
    // GL can be asked only where the context is current. On another thread bytes stays 0 and the
    // main memory figure is used.
    if (m_state->onDeviceThread()) {
        const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        // Four entries, because the ATI query writes four values; only the first is used.
        GLint values[4] = {0, 0, 0, 0};
        if (extensions && std::strstr(extensions, "GL_NVX_gpu_memory_info")) {
            glGetIntegerv(0x9049, values);  // current available video memory, KB
            // Widened before multiplying, as a figure of 2 GB or more in bytes would overflow an
            // int.
            bytes = (long long)values[0] * 1024;
        } else if (extensions && std::strstr(extensions, "GL_ATI_meminfo")) {
            glGetIntegerv(0x87FC, values);  // free texture memory, KB
            bytes = (long long)values[0] * 1024;
        }
    }
    if (bytes <= 0) {
        // A renderer in main memory (or one that does not say): the memory free now.
        const long pages = sysconf(_SC_AVPHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0)
            bytes = (long long)pages * pageSize;
    }
    return UINT(std::clamp(bytes, 0LL, limit));
}

// Scenes do not nest: a second BeginScene without EndScene is refused, and Reset also ends an open
// scene.
HRESULT IDirect3DDevice9::BeginScene() {
    if (m_state->inScene)
        return D3DERR_INVALIDCALL;
    m_state->inScene = true;
    m_state->forgetTextureUnitState();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::EndScene() {
    if (!m_state->inScene)
        return D3DERR_INVALIDCALL;
    m_state->inScene = false;
    return D3D_OK;
}

// A device waiting for a reset is reported as lost here too; TestCooperativeLevel is what tells
// the two apart. The rectangle and window arguments are ignored, so the whole back buffer is
// shown.
HRESULT IDirect3DDevice9::Present(const void*, const void*, HWND, const void*) {
    D3D9DeviceState* s = m_state;
    if (deviceCondition.load() != int(compat::d3d9::DeviceCondition::Fine))
        return D3DERR_DEVICELOST;
    if (!s->onDeviceThread())
        return D3DERR_INVALIDCALL;
    // Done once a frame, at a point where the context is known to be on this thread.
    s->flushDeletes();
    SDL_GL_SwapWindow(s->window);
    ++counters.presents;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetViewport(const D3DVIEWPORT9* viewport) {
    if (!viewport)
        return D3DERR_INVALIDCALL;
    UINT width = 0, height = 0;
    // The limits are those of targetSize, not always the back buffer's, so the target has to be
    // set before a viewport meant for it.
    m_state->targetSize(width, height);
    if (viewport->Width == 0 || viewport->Height == 0 || viewport->X + viewport->Width > width ||
        viewport->Y + viewport->Height > height)
        return D3DERR_INVALIDCALL;
    m_state->viewport = *viewport;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = m_state->viewport;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTransform(D3DTRANSFORMSTATETYPE kind, const D3DMATRIX* matrix) {
    if (!matrix)
        return D3DERR_INVALIDCALL;
    // Counted before the kind is checked, so a call with an unsupported kind is included.
    ++m_state->stateCounters.transforms;
    switch (kind) {
    case D3DTS_WORLD: m_state->world = *matrix; return D3D_OK;
    case D3DTS_VIEW: m_state->view = *matrix; return D3D_OK;
    case D3DTS_PROJECTION: m_state->projection = *matrix; return D3D_OK;
    default: return D3DERR_INVALIDCALL;
    }
}

HRESULT IDirect3DDevice9::GetTransform(D3DTRANSFORMSTATETYPE kind, D3DMATRIX* matrix) {
    if (!matrix)
        return D3DERR_INVALIDCALL;
    switch (kind) {
    case D3DTS_WORLD: *matrix = m_state->world; return D3D_OK;
    case D3DTS_VIEW: *matrix = m_state->view; return D3D_OK;
    case D3DTS_PROJECTION: *matrix = m_state->projection; return D3D_OK;
    default: return D3DERR_INVALIDCALL;
    }
}

// Only records the value and counts the call, even when the value is unchanged. The cast to
// unsigned lets one comparison refuse both negative and too large state numbers.
HRESULT IDirect3DDevice9::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (DWORD(state) >= DWORD(D3D9_RENDER_STATE_COUNT))
        return D3DERR_INVALIDCALL;
    m_state->renderStates[state] = value;
    ++m_state->stateCounters.renderStates;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (DWORD(state) >= DWORD(D3D9_RENDER_STATE_COUNT) || !value)
        return D3DERR_INVALIDCALL;
    *value = m_state->renderStates[state];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    if (stage >= DWORD(D3D9_TEXTURE_STAGES) || DWORD(state) >= DWORD(D3D9_STAGE_STATE_COUNT))
        return D3DERR_INVALIDCALL;
    m_state->stageStates[stage][state] = value;
    return D3D_OK;
}

// Samplers and texture stages share one range of numbers, so the limit is the number of stages.
HRESULT IDirect3DDevice9::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value) {
    if (sampler >= DWORD(D3D9_TEXTURE_STAGES) || DWORD(state) >= DWORD(D3D9_SAMPLER_STATE_COUNT))
        return D3DERR_INVALIDCALL;
    m_state->samplerStates[sampler][state] = value;
    ++m_state->stateCounters.samplerStates;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTexture(DWORD stage, IDirect3DTexture9* texture) {
    if (stage >= DWORD(D3D9_TEXTURE_STAGES))
        return D3DERR_INVALIDCALL;
    // The new texture is referenced before the old one is released. If the same texture is set
    // again and the binding holds its last reference, the other order would destroy it. A null
    // texture just clears the stage.
    if (texture)
        texture->AddRef();
    if (m_state->textures[stage])
        m_state->textures[stage]->Release();
    m_state->textures[stage] = texture;
    ++m_state->stateCounters.textures;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetLight(DWORD index, const D3DLIGHT9* light) {
    if (index >= DWORD(D3D9_MAX_LIGHTS) || !light)
        return D3DERR_INVALIDCALL;
    // Stores a copy of the values; the light has no part until LightEnable turns it on.
    m_state->lights[index] = *light;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::LightEnable(DWORD index, BOOL enable) {
    if (index >= DWORD(D3D9_MAX_LIGHTS))
        return D3DERR_INVALIDCALL;
    m_state->lightEnabled[index] = enable != FALSE;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetMaterial(const D3DMATERIAL9* material) {
    if (!material)
        return D3DERR_INVALIDCALL;
    m_state->material = *material;
    return D3D_OK;
}

// Follows the same order as SetTexture, new reference first, so setting the current shader again
// cannot destroy it. Null removes the shader.
HRESULT IDirect3DDevice9::SetPixelShader(IDirect3DPixelShader9* shader) {
    if (shader)
        shader->AddRef();
    if (m_state->pixelShader)
        m_state->pixelShader->Release();
    m_state->pixelShader = shader;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetPixelShaderConstantF(UINT firstRegister, const float* values, UINT registerCount) {
    // The first test keeps the subtraction in the second from wrapping, and subtracting instead of
    // adding keeps a huge count from overflowing. If there were 32 registers, starting at 30 with
    // a count of 3 would be refused, since 3 is more than 2.
    if (!values || firstRegister >= UINT(D3D9_PIXEL_SHADER_CONSTANTS) ||
        registerCount > UINT(D3D9_PIXEL_SHADER_CONSTANTS) - firstRegister)
        return D3DERR_INVALIDCALL;
    // Each register takes four floats, so the caller's array must hold registerCount times four.
    for (UINT i = 0; i < registerCount; ++i)
        for (int k = 0; k < 4; ++k)
            m_state->shaderConstants[firstRegister + i][k] = values[i * 4 + k];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetFVF(DWORD format) {
    m_state->fvf = format;
    return D3D_OK;
}

// Each call makes a new surface that stands for the back buffer and copies no pixels. The flag and
// device pointer set here are what GetRenderTargetData later checks. The caller owns the surface
// and must release it.
HRESULT IDirect3DDevice9::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (swapChain != 0 || index != 0)
        return D3DERR_INVALIDCALL;
    auto* s = new IDirect3DSurface9;
    s->m_device = m_state;
    s->m_backBuffer = true;
    *surface = s;
    return D3D_OK;
}

// Copies a render target into a system memory texture. Targets that belong to a texture go to
// readTextureTarget; the rest of this method deals with the back buffer. The destination must
// match the back buffer's size exactly, as nothing is scaled, and have at least two bytes per
// pixel.
HRESULT IDirect3DDevice9::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) {
    D3D9DeviceState* s = m_state;
    if (renderTarget && renderTarget->m_texture)
        return readTextureTarget(s, renderTarget, destination);
    if (!renderTarget || !destination || !renderTarget->m_backBuffer || renderTarget->m_device != s ||
        !destination->m_texture || !s->onDeviceThread())
        return D3DERR_INVALIDCALL;
    IDirect3DTexture9* target = destination->m_texture;
    UINT width = 0, height = 0;
    s->backBufferSize(width, height);
    if (target->m_desc.Pool != D3DPOOL_SYSTEMMEM || target->m_desc.Width != width || target->m_desc.Height != height ||
        !target->m_pixels || bytesPerPixel(target->m_desc.Format) < 2)
        return D3DERR_INVALIDCALL;

    std::unique_ptr<std::uint32_t[]> rows;
    if (!readTargetRows(s, renderTarget, true, rows, width, height))
        return D3DERR_INVALIDCALL;
    const int bpp = bytesPerPixel(target->m_desc.Format);
    for (UINT y = 0; y < height; ++y) {
        const std::uint32_t* source = rows.get() + std::size_t(y) * width;
        // Rows start a pitch apart, which may be more than the width in pixels would need.
        std::uint8_t* out = target->m_pixels + std::size_t(y) * target->m_pitch;
        if (bpp == 4) {
            // The words are already in the surface's own order: the row is copied whole.
            std::memcpy(out, source, std::size_t(width) * 4);
            continue;
        }
        for (UINT x = 0; x < width; ++x) {
            const std::uint32_t p = source[x];
            // Each source word holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
            const std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            switch (target->m_desc.Format) {
            case D3DFMT_R5G6B5: {
                // The low bits of each channel are dropped. Red 0xFF, green 0x80 and blue 0x40
                // become 31, 32 and 8, which pack to 0xFC08.
                const std::uint16_t v = std::uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
                std::memcpy(out + x * 2, &v, 2);
                break;
            }
            case D3DFMT_X1R5G5B5:
            case D3DFMT_A1R5G5B5: {
                // The top bit is always set, so a format with alpha reads as opaque. The same
                // colour as above gives 31, 16 and 8, packed to 0xFE08.
                const std::uint16_t v = std::uint16_t(0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
                std::memcpy(out + x * 2, &v, 2);
                break;
            }
            case D3DFMT_R8G8B8:
                // Blue comes first in memory for this format.
                out[x * 3] = std::uint8_t(b);
                out[x * 3 + 1] = std::uint8_t(g);
                out[x * 3 + 2] = std::uint8_t(r);
                break;
            default: std::memcpy(out + std::size_t(x) * bpp, &p, 4); break;
            }
        }
    }
    return D3D_OK;
}

// ---- Test hooks ------------------------------------------------------------------------------

namespace compat::d3d9 {

// The number is kept in the device's state, so without a device the call has no effect and a
// device made later does not see it.
void failRenderTargetCreations(int count) {
    if (currentDevice)
        currentDevice->state()->failRenderTargets = count;
}

// Without a device all counts read as zero.
StateCounters getStateCounters() {
    return currentDevice ? currentDevice->state()->stateCounters : StateCounters{};
}

void resetStateCounters() {
    if (currentDevice)
        currentDevice->state()->stateCounters = StateCounters{};
}

// Lets a test play out a lost device: while the condition is Lost, Reset refuses, so the test has
// to move on to NotReset before a Reset can bring the device back. The value belongs to the
// process and carries over to the next device.
void setDeviceCondition(DeviceCondition condition) {
    deviceCondition.store(int(condition));
}

DeviceCondition getDeviceCondition() {
    return DeviceCondition(deviceCondition.load());
}

// Takes effect at the next capability or memory query, since both read these values on each call,
// and lasts across resets and devices until cleared. A negative value leaves that figure alone.
void setCapsOverride(int maxTextureSize, long long availableTextureMemory, int squareOnly) {
    capsMaxTexture = maxTextureSize;
    capsTextureMemory = availableTextureMemory;
    capsSquareOnly = squareOnly;
}

void clearCapsOverride() {
    setCapsOverride(-1, -1, -1);
}

DeviceCounters getDeviceCounters() {
    return counters;
}

}  // namespace compat::d3d9
