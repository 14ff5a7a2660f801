// Surfaces and render targets of the Direct3D 9 stand-in: texture levels, the back buffer,
// depth-stencil surfaces, memory surfaces, render target 0 and the reading of targets.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "compat/d3d9/D3D9.h"
#include "compat/d3d9/D3D9State.h"

// Private parts of surfaces and textures that this file works with.
struct D3D9SurfaceAccess {
    static IDirect3DTexture9* texture(IDirect3DSurface9* s) { return s->m_texture; }
    static const D3DSURFACE_DESC& desc(IDirect3DTexture9* t) { return t->m_desc; }
    static std::uint8_t* pixels(IDirect3DTexture9* t) { return t->m_pixels; }
    static UINT pitch(IDirect3DTexture9* t) { return t->m_pitch; }
};

namespace {

// Only decides whether CreateDepthStencilSurface accepts a format. The storage made there is the
// same for each of them, so adding a case here changes what is admitted, not how depth is kept.
bool isDepthFormat(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_D16:
    case D3DFMT_D15S1:
    case D3DFMT_D24X8:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X4S4: return true;
    default: return false;
    }
}

// Accepts null, and gives false for a surface without a texture, such as a back-buffer surface.
// CreateTexture lets the usage bit through only for 32-bit colour formats in the default pool and
// gives such textures no m_pixels, so true here means the picture is on the device alone.
bool isTextureTarget(IDirect3DSurface9* surface) {
    IDirect3DTexture9* texture = surface ? D3D9SurfaceAccess::texture(surface) : nullptr;
    return texture && (D3D9SurfaceAccess::desc(texture).Usage & D3DUSAGE_RENDERTARGET) != 0;
}

}  // namespace

// Fills rows with width * height 32-bit pixels, top row first and without padding, whichever
// target is read. With backBuffer set, surface is not looked at. When it returns false, rows,
// width and height are as the caller left them.
bool readTargetRows(D3D9DeviceState* s, IDirect3DSurface9* surface, bool backBuffer,
                    std::unique_ptr<std::uint32_t[]>& rows, UINT& width, UINT& height) {
    if (!s || !s->onDeviceThread())
        return false;
    // Pack settings belong to the whole GL context, so they are set before each read. With these
    // two, a row takes exactly width * 4 bytes, which is what the buffers below are sized for.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (backBuffer) {
        s->backBufferSize(width, height);
        rows = std::make_unique_for_overwrite<std::uint32_t[]>(std::size_t(width) * height);
        if (s->bindFramebuffer)
            s->bindFramebuffer(GL_FRAMEBUFFER, 0);
        // The read moves the framebuffer binding behind bindTarget's back. Without this mark,
        // later draws meant for a texture target would go to the window.
        s->targetDirty = true;
        glReadBuffer(GL_BACK);
        // GL counts rows from the bottom, while the back buffer sits at the top of the drawable.
        // With a drawable 800 high and a back buffer of 600, the read starts at row 200 and takes
        // rows 200 to 799.
        glReadPixels(0, s->drawableHeight() - int(height), GLsizei(width), GLsizei(height), GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, rows.get());
        // GL reads the bottom row first: turn the rows over in place.
        const std::size_t rowBytes = std::size_t(width) * 4;
        const auto spare = std::make_unique_for_overwrite<std::uint32_t[]>(width);
        // Swaps pairs from the outside in. With height 5 it swaps rows 0 and 4, then 1 and 3, and
        // the middle row stays where it is.
        for (UINT y = 0; y < height / 2; ++y) {
            std::uint32_t* top = rows.get() + std::size_t(y) * width;
            std::uint32_t* bottom = rows.get() + std::size_t(height - 1 - y) * width;
            std::memcpy(spare.get(), top, rowBytes);
            std::memcpy(top, bottom, rowBytes);
            std::memcpy(bottom, spare.get(), rowBytes);
        }
        return true;
    }
    IDirect3DTexture9* texture = D3D9SurfaceAccess::texture(surface);
    if (!isTextureTarget(surface) || !s->bindFramebuffer || !s->framebufferTexture2D)
        return false;
    const D3DSURFACE_DESC& desc = D3D9SurfaceAccess::desc(texture);
    width = desc.Width;
    height = desc.Height;
    rows = std::make_unique_for_overwrite<std::uint32_t[]>(std::size_t(width) * height);
    // One framebuffer object, made on first use, serves both this read and bindTarget. Each of
    // them attaches its own texture before using it.
    if (!s->framebuffer)
        s->genFramebuffers(1, &s->framebuffer);
    // glName also creates the texture if nothing has used it yet, filled with zeros, so a target
    // that was never drawn to reads as zeros.
    const GLuint name = texture->glName();
    s->bindFramebuffer(GL_FRAMEBUFFER, s->framebuffer);
    s->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    s->targetDirty = true;
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Texture targets are drawn with their top row first: no turning over here.
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.get());
    return true;
}

// ---- State helpers ---------------------------------------------------------------------------

bool D3D9DeviceState::drawsToTexture() const {
    // A null renderTarget stands for the back buffer: SetRenderTarget stores null when it is given
    // a back-buffer surface.
    return renderTarget != nullptr;
}

void D3D9DeviceState::targetSize(UINT& width, UINT& height) const {
    if (renderTarget) {
        const D3DSURFACE_DESC& desc = D3D9SurfaceAccess::desc(D3D9SurfaceAccess::texture(renderTarget));
        width = desc.Width;
        height = desc.Height;
        return;
    }
    backBufferSize(width, height);
}

// Turns the top row y of a rectangle into the row where GL starts it. For the back buffer in a
// drawable 600 high, y = 10 and height = 100 give 490. Texture targets keep their top row first,
// so y is already right.
int D3D9DeviceState::glRow(int y, int height) const {
    if (renderTarget)
        return y;
    return drawableHeight() - y - height;
}

// Whether glGenFramebuffers is found decides the whole family: either the core names or the EXT
// names are loaded, never a mixture. If neither exists, users of these pointers find them null and
// must test before calling.
void D3D9DeviceState::loadTargetFunctions() {
    genFramebuffers = loadGl<PfnGenNames>("glGenFramebuffers");
    if (!genFramebuffers) {
        genFramebuffers = loadGl<PfnGenNames>("glGenFramebuffersEXT");
        deleteFramebuffers = loadGl<PfnDeleteNames>("glDeleteFramebuffersEXT");
        bindFramebuffer = loadGl<PfnBindName>("glBindFramebufferEXT");
        framebufferTexture2D = loadGl<PfnFramebufferTexture2D>("glFramebufferTexture2DEXT");
        framebufferRenderbuffer = loadGl<PfnFramebufferRenderbuffer>("glFramebufferRenderbufferEXT");
        checkFramebufferStatus = loadGl<PfnCheckFramebufferStatus>("glCheckFramebufferStatusEXT");
        genRenderbuffers = loadGl<PfnGenNames>("glGenRenderbuffersEXT");
        deleteRenderbuffers = loadGl<PfnDeleteNames>("glDeleteRenderbuffersEXT");
        bindRenderbuffer = loadGl<PfnBindName>("glBindRenderbufferEXT");
        renderbufferStorage = loadGl<PfnRenderbufferStorage>("glRenderbufferStorageEXT");
    } else {
        deleteFramebuffers = loadGl<PfnDeleteNames>("glDeleteFramebuffers");
        bindFramebuffer = loadGl<PfnBindName>("glBindFramebuffer");
        framebufferTexture2D = loadGl<PfnFramebufferTexture2D>("glFramebufferTexture2D");
        framebufferRenderbuffer = loadGl<PfnFramebufferRenderbuffer>("glFramebufferRenderbuffer");
        checkFramebufferStatus = loadGl<PfnCheckFramebufferStatus>("glCheckFramebufferStatus");
        genRenderbuffers = loadGl<PfnGenNames>("glGenRenderbuffers");
        deleteRenderbuffers = loadGl<PfnDeleteNames>("glDeleteRenderbuffers");
        bindRenderbuffer = loadGl<PfnBindName>("glBindRenderbuffer");
        renderbufferStorage = loadGl<PfnRenderbufferStorage>("glRenderbufferStorage");
    }
    uniform1i = loadGl<PfnUniform1i>("glUniform1i");
    deleteProgram = loadGl<PfnDeleteProgram>("glDeleteProgram");
    // Makes the next bindTarget set the binding, whatever the context had bound before.
    targetDirty = true;
}

// Applies the target and depth surface chosen earlier, and costs only a test when nothing has
// changed. The setters merely raise targetDirty, so this has to run before GL draws or clears.
// Without framebuffer functions it returns with the flag still raised.
void D3D9DeviceState::bindTarget() {
    if (!targetDirty || !bindFramebuffer)
        return;
    targetDirty = false;
    if (!renderTarget) {
        bindFramebuffer(GL_FRAMEBUFFER, 0);
        glDrawBuffer(GL_BACK);
        return;
    }
    if (!framebuffer)
        genFramebuffers(1, &framebuffer);
    IDirect3DTexture9* texture = D3D9SurfaceAccess::texture(renderTarget);
    // Fetched before the framebuffer is set up because it may create the texture and its storage,
    // which must exist to be attached.
    const GLuint name = texture->glName();
    bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    // Zero is attached too, not skipped: it detaches a depth buffer left on the shared framebuffer
    // object by an earlier target.
    GLuint depth = 0;
    if (depthStencil && depthStencil->m_renderbuffer) {
        // Both sides must be large enough. A 1024 x 256 depth surface under a 512 x 512 target
        // fails on height, so the target is drawn without depth or stencil.
        const D3DSURFACE_DESC& target = D3D9SurfaceAccess::desc(texture);
        // A depth surface smaller than the target cannot serve it, as on Direct3D.
        if (depthStencil->m_depthDesc.Width >= target.Width && depthStencil->m_depthDesc.Height >= target.Height)
            depth = depthStencil->m_renderbuffer;
    }
    if (framebufferRenderbuffer)
        framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
}

// Drops the references the device state holds. A Release here may run a destructor that takes the
// state's lock, which is not recursive, so the caller must not hold it.
void D3D9DeviceState::releaseTargets() {
    if (renderTarget)
        renderTarget->Release();
    renderTarget = nullptr;
    if (depthStencil)
        depthStencil->Release();
    depthStencil = nullptr;
    if (stream)
        stream->Release();
    stream = nullptr;
    streamOffset = streamStride = 0;
    targetDirty = true;
    // With renderTarget now null this binds the back buffer, so GL stops drawing into the released
    // texture. On another thread the raised flag leaves that to the next bindTarget.
    if (onDeviceThread())
        bindTarget();
}

// Cuts the objects still alive loose from this state, so that their destructors no longer reach
// into it. It calls GL without checking the thread, so the caller must be on the one that owns the
// context.
void D3D9DeviceState::detachOwnResources() {
    std::lock_guard<std::mutex> guard(lock);
    for (IDirect3DSurface9* surface : depthSurfaceSet) {
        if (surface->m_renderbuffer && deleteRenderbuffers)
            deleteRenderbuffers(1, &surface->m_renderbuffer);
        surface->m_renderbuffer = 0;
        // A null device makes the surface's destructor skip the set, the counter and the GL
        // delete, all of which would otherwise use this state.
        surface->m_device = nullptr;
    }
    depthSurfaceSet.clear();
    for (IDirect3DVertexBuffer9* buffer : vertexBufferSet)
        buffer->m_device = nullptr;
    vertexBufferSet.clear();
}

// ---- Surfaces --------------------------------------------------------------------------------

IDirect3DSurface9::~IDirect3DSurface9() {
    // Texture levels, back-buffer surfaces and automatic depth surfaces stay out of this block
    // because they were never entered in depthSurfaceSet or counted. What happens here undoes the
    // insert and the increment at the end of CreateDepthStencilSurface.
    if (m_renderbuffer || (!m_texture && !m_backBuffer && !m_autoDepth)) {
        // A depth-stencil surface.
        if (m_device) {
            std::lock_guard<std::mutex> guard(m_device->lock);
            m_device->depthSurfaceSet.erase(this);
            --m_device->defaultPoolResources;
            if (m_renderbuffer && m_device->onDeviceThread() && m_device->deleteRenderbuffers)
                m_device->deleteRenderbuffers(1, &m_renderbuffer);
        }
    }
    // Frees the copy of a surface released while still locked; otherwise the pointer is null and
    // this does nothing.
    delete[] m_readBack;
    // Pairs with the AddRef in GetSurfaceLevel: a level's surface keeps its texture alive, and
    // this may be the last reference to it.
    if (m_texture)
        m_texture->Release();
}

HRESULT IDirect3DSurface9::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc)
        return D3DERR_INVALIDCALL;
    if (m_texture) {
        *desc = m_texture->m_desc;
        // The description is copied from the texture, whose own type says texture, so it is
        // corrected for the surface.
        desc->Type = D3DRTYPE_SURFACE;
        return D3D_OK;
    }
    if (m_backBuffer && m_device) {
        *desc = D3DSURFACE_DESC{};
        desc->Format = m_device->parameters.BackBufferFormat;
        desc->Type = D3DRTYPE_SURFACE;
        desc->Usage = D3DUSAGE_RENDERTARGET;
        desc->Pool = D3DPOOL_DEFAULT;
        // The size is asked for at each call rather than stored in the surface, so it follows the
        // device's present back buffer.
        m_device->backBufferSize(desc->Width, desc->Height);
        return D3D_OK;
    }
    if (m_autoDepth && m_device) {
        *desc = D3DSURFACE_DESC{};
        desc->Format = m_device->parameters.AutoDepthStencilFormat;
        desc->Type = D3DRTYPE_SURFACE;
        desc->Usage = D3DUSAGE_DEPTHSTENCIL;
        desc->Pool = D3DPOOL_DEFAULT;
        m_device->backBufferSize(desc->Width, desc->Height);
        return D3D_OK;
    }
    // CreateDepthStencilSurface refuses a width of zero, so a nonzero width marks a filled
    // description. It needs no device and still answers after detachOwnResources.
    if (m_depthDesc.Width) {
        *desc = m_depthDesc;
        return D3D_OK;
    }
    return D3DERR_INVALIDCALL;
}

HRESULT IDirect3DSurface9::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (!locked)
        return D3DERR_INVALIDCALL;
    // Levels with memory are locked in place. The texture does the checks, refuses a second lock
    // and records the rectangle to upload.
    if (m_texture && m_texture->m_pixels)
        return m_texture->LockRect(0, locked, rect, flags);
    // The back buffer and render-target textures live on the device: they can be locked for
    // reading only, from a copy read back now.
    const bool backBuffer =
        m_backBuffer && m_device && (m_device->parameters.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
    // A non-null m_readBack means the surface is already locked. A second lock would overwrite
    // that pointer and lose the first copy. The back buffer also needs the lockable flag in the
    // device's parameters.
    if (!(flags & D3DLOCK_READONLY) || m_readBack || (!backBuffer && !isTextureTarget(this)))
        return D3DERR_INVALIDCALL;
    // GetSurfaceLevel does not set m_device on the surface, so for a texture level the device
    // comes from the texture. Should that be null, readTargetRows returns false.
    D3D9DeviceState* device = m_texture ? m_texture->m_device : m_device;
    std::unique_ptr<std::uint32_t[]> rows;
    UINT width = 0, height = 0;
    if (!readTargetRows(device, this, backBuffer, rows, width, height))
        return D3DERR_INVALIDCALL;
    std::size_t offset = 0;
    if (rect) {
        // The rectangle can be checked only now, because the read is what supplies the size. Empty
        // and reversed rectangles are refused.
        if (rect->left < 0 || rect->top < 0 || rect->right > LONG(width) || rect->bottom > LONG(height) ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        // The offset leads into the copy of the whole picture. At width 640, a rectangle from left
        // 10, top 2 starts at 2 * 640 * 4 + 10 * 4 = 5160 bytes.
        offset = std::size_t(rect->top) * width * 4 + std::size_t(rect->left) * 4;
    }
    const std::size_t bytes = std::size_t(width) * height * 4;
    m_readBack = new (std::nothrow) std::uint8_t[bytes + 1];
    if (!m_readBack)
        return D3DERR_OUTOFVIDEOMEMORY;
    std::memcpy(m_readBack, rows.get(), bytes);
    m_readBackPitch = width * 4;
    locked->Pitch = int(m_readBackPitch);
    locked->pBits = m_readBack + offset;
    return D3D_OK;
}

// A read-back copy is thrown away without being written to the device, and pBits from the lock is
// invalid from here on. Other locks are ended by the texture, which refuses if it is not locked.
HRESULT IDirect3DSurface9::UnlockRect() {
    if (m_readBack) {
        delete[] m_readBack;
        m_readBack = nullptr;
        return D3D_OK;
    }
    if (!m_texture)
        return D3DERR_INVALIDCALL;
    return m_texture->UnlockRect(0);
}

// ---- Render target 0 and the depth-stencil surface -------------------------------------------

HRESULT IDirect3DDevice9::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    D3D9DeviceState* s = m_state;
    // All checks come before any change, so a refused call leaves the current target, its
    // references and the viewport as they were.
    if (index != 0 || !surface)
        return D3DERR_INVALIDCALL;
    IDirect3DSurface9* target = nullptr;
    if (surface->m_backBuffer) {
        if (surface->m_device != s)
            return D3DERR_INVALIDCALL;
    } else if (isTextureTarget(surface) && surface->m_texture->m_device == s) {
        target = surface;
        // Taken before the old target is released: if the same surface is set again, releasing
        // first could destroy it.
        target->AddRef();
    } else {
        return D3DERR_INVALIDCALL;
    }
    if (s->renderTarget)
        s->renderTarget->Release();
    s->renderTarget = target;
    s->targetDirty = true;
    // Setting a render target sets the viewport to the whole of it.
    UINT width = 0, height = 0;
    // Reads the renderTarget stored just above, so it must come after that assignment. A 256 x 256
    // texture gives the viewport 0, 0, 256, 256 with depth 0 to 1.
    s->targetSize(width, height);
    s->viewport = D3DVIEWPORT9{0, 0, width, height, 0.0f, 1.0f};
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (index != 0)
        return D3DERR_NOTFOUND;
    if (!m_state->renderTarget)
        return GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, surface);
    // The caller receives a reference of its own and has to release it.
    m_state->renderTarget->AddRef();
    *surface = m_state->renderTarget;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                    D3DMULTISAMPLE_TYPE multiSample, DWORD, BOOL discard,
                                                    IDirect3DSurface9** surface, HANDLE*) {
    D3D9DeviceState* s = m_state;
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Storage is made at once, so this needs the device thread and the renderbuffer functions,
    // unlike a texture, whose GL name waits until glName is called.
    if (width == 0 || height == 0 || !isDepthFormat(format) || multiSample != D3DMULTISAMPLE_NONE ||
        !s->onDeviceThread() || !s->genRenderbuffers || !s->renderbufferStorage || !s->bindRenderbuffer)
        return D3DERR_INVALIDCALL;
    GLuint name = 0;
    s->genRenderbuffers(1, &name);
    if (!name)
        return D3DERR_OUTOFVIDEOMEMORY;
    // Every depth format is kept as 24-bit depth with 8-bit stencil: at least what was asked.
    s->bindRenderbuffer(GL_RENDERBUFFER, name);
    // Empties the errors left by earlier calls. Otherwise an old one would be taken for a failure
    // of the allocation below.
    while (glGetError() != GL_NO_ERROR) {
    }
    s->renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(width), GLsizei(height));
    const bool failed = glGetError() != GL_NO_ERROR;
    s->bindRenderbuffer(GL_RENDERBUFFER, 0);
    if (failed) {
        s->deleteRenderbuffers(1, &name);
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    auto* result = new IDirect3DSurface9;
    result->m_device = s;
    result->m_renderbuffer = name;
    // Keeps the format that was asked for, so GetDesc reports that and not the format of the GL
    // storage.
    result->m_depthDesc = D3DSURFACE_DESC{
        format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0, width, height};
    (void)discard;
    {
        // The set and the counter are also changed by destructors, which may run on other threads.
        std::lock_guard<std::mutex> guard(s->lock);
        s->depthSurfaceSet.insert(result);
        ++s->defaultPoolResources;
    }
    *surface = result;
    return D3D_OK;
}

// Only surfaces with a renderbuffer are stored. Null and the automatic surface both leave
// depthStencil null, and then texture targets get no depth attachment from bindTarget. GL itself
// is not touched here.
HRESULT IDirect3DDevice9::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    D3D9DeviceState* s = m_state;
    IDirect3DSurface9* depth = nullptr;
    if (surface && surface->m_renderbuffer) {
        if (surface->m_device != s)
            return D3DERR_INVALIDCALL;
        depth = surface;
        depth->AddRef();
    } else if (surface && !surface->m_autoDepth) {
        return D3DERR_INVALIDCALL;
    }
    if (s->depthStencil)
        s->depthStencil->Release();
    s->depthStencil = depth;
    s->targetDirty = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (m_state->depthStencil) {
        m_state->depthStencil->AddRef();
        *surface = m_state->depthStencil;
        return D3D_OK;
    }
    if (!m_state->parameters.EnableAutoDepthStencil)
        return D3DERR_NOTFOUND;
    // The automatic depth buffer has no object of its own, so each call makes a new marker
    // surface. Two calls give different pointers, and neither counts as a default-pool resource.
    auto* result = new IDirect3DSurface9;
    result->m_device = m_state;
    result->m_autoDepth = true;
    *surface = result;
    return D3D_OK;
}

// The memory is a one-level system-memory texture seen through its surface, so the size and format
// limits of CreateTexture apply here too.
HRESULT IDirect3DDevice9::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                      IDirect3DSurface9** surface, HANDLE*) {
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (pool != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    IDirect3DTexture9* texture = nullptr;
    const HRESULT hr = CreateTexture(width, height, 1, 0, format, D3DPOOL_SYSTEMMEM, &texture, nullptr);
    if (FAILED(hr))
        return hr;
    // The surface holds the only reference to its memory.
    const HRESULT levelResult = texture->GetSurfaceLevel(0, surface);
    // GetSurfaceLevel has added its own reference by now. If it failed instead, this release frees
    // the texture.
    texture->Release();
    return levelResult;
}

// ---- Reading a texture target ----------------------------------------------------------------

HRESULT readTextureTarget(D3D9DeviceState* s, IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) {
    if (!destination || !isTextureTarget(renderTarget) || !s->onDeviceThread())
        return D3DERR_INVALIDCALL;
    IDirect3DTexture9* source = D3D9SurfaceAccess::texture(renderTarget);
    IDirect3DTexture9* target = D3D9SurfaceAccess::texture(destination);
    if (!target)
        return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& from = D3D9SurfaceAccess::desc(source);
    const D3DSURFACE_DESC& to = D3D9SurfaceAccess::desc(target);
    // The copy neither scales nor converts, so sizes must match and the destination must hold
    // 32-bit pixels in memory.
    if (to.Pool != D3DPOOL_SYSTEMMEM || to.Width != from.Width || to.Height != from.Height ||
        !D3D9SurfaceAccess::pixels(target) || (to.Format != D3DFMT_A8R8G8B8 && to.Format != D3DFMT_X8R8G8B8))
        return D3DERR_INVALIDCALL;
    std::unique_ptr<std::uint32_t[]> rows;
    UINT width = 0, height = 0;
    if (!readTargetRows(s, renderTarget, false, rows, width, height))
        return D3DERR_INVALIDCALL;
    // Rows are copied one at a time, since the destination steps by its own pitch. No dirty
    // rectangle is recorded: system-memory textures have no device and are never uploaded.
    for (UINT y = 0; y < height; ++y)
        std::memcpy(D3D9SurfaceAccess::pixels(target) + std::size_t(y) * D3D9SurfaceAccess::pitch(target),
                    rows.get() + std::size_t(y) * width, std::size_t(width) * 4);
    return D3D_OK;
}
