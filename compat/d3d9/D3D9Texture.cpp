// Direct3D 9 stand-in over OpenGL 2.1 (see D3D9.h): textures, their levels in memory and their
// GL names.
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
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "compat/d3d9/D3DX.h"

using namespace d3d9internal;

namespace d3d9internal {

int bytesPerPixel(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: return 2;
    case D3DFMT_A8: return 1;
    default: return 0;
    }
}

bool isCompressed(D3DFORMAT format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT5;
}

// Bytes of one row (of pixels, or of 4 x 4 blocks) and of the whole level.
void levelSize(D3DFORMAT format, UINT width, UINT height, UINT& pitch, std::size_t& bytes) {
    if (isCompressed(format)) {
        const UINT blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
        const UINT blocksWide = std::max(1u, (width + 3) / 4);
        const UINT blocksHigh = std::max(1u, (height + 3) / 4);
        pitch = blocksWide * blockBytes;
        bytes = std::size_t(pitch) * blocksHigh;
    } else {
        pitch = width * UINT(bytesPerPixel(format));
        pitch = (pitch + 3) & ~3u;
        bytes = std::size_t(pitch) * height;
    }
}

// Zeroed memory for a texture level. Large blocks come straight from the system as fresh pages,
// so only the pages a lock writes (and an upload reads) are ever touched: a picture fills the
// top left of its power-of-two level, and the rows below it cost nothing.
std::uint8_t* allocateLevel(std::size_t bytes) {
    return static_cast<std::uint8_t*>(std::calloc(bytes, 1));
}

void freeLevel(std::uint8_t* pixels) {
    std::free(pixels);
}

}  // namespace d3d9internal

// ---- Textures --------------------------------------------------------------------------------

IDirect3DTexture9::~IDirect3DTexture9() {
    if (m_device) {
        std::lock_guard<std::mutex> guard(m_device->lock);
        m_device->textureSet.erase(this);
        if (m_desc.Pool == D3DPOOL_DEFAULT)
            --m_device->defaultPoolResources;
        if (m_name) {
            if (m_device->onDeviceThread())
                glDeleteTextures(1, &m_name);
            else
                m_device->pendingDeletes.push_back(m_name);
        }
    }
    freeLevel(m_pixels);
}

HRESULT IDirect3DTexture9::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level != 0 || !desc)
        return D3DERR_INVALIDCALL;
    *desc = m_desc;
    return D3D_OK;
}

HRESULT IDirect3DTexture9::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (level != 0 || !surface)
        return D3DERR_INVALIDCALL;
    auto* s = new IDirect3DSurface9;
    s->m_texture = this;
    AddRef();
    *surface = s;
    return D3D_OK;
}

HRESULT IDirect3DTexture9::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (level != 0 || !locked || !m_pixels || m_locked)
        return D3DERR_INVALIDCALL;
    std::size_t offset = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > LONG(m_desc.Width) || rect->bottom > LONG(m_desc.Height) ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        if (isCompressed(m_desc.Format)) {
            const UINT blockBytes = m_desc.Format == D3DFMT_DXT1 ? 8 : 16;
            offset = std::size_t(rect->top / 4) * m_pitch + std::size_t(rect->left / 4) * blockBytes;
        } else {
            offset = std::size_t(rect->top) * m_pitch + std::size_t(rect->left) * bytesPerPixel(m_desc.Format);
        }
    }
    locked->Pitch = int(m_pitch);
    locked->pBits = m_pixels + offset;
    m_locked = true;
    if (!(flags & D3DLOCK_READONLY)) {
        // As a managed texture does, only the locked rectangle is sent again (compressed
        // levels are sent whole).
        const RECT whole{0, 0, LONG(m_desc.Width), LONG(m_desc.Height)};
        addDirtyRect(rect && !isCompressed(m_desc.Format) ? *rect : whole);
    }
    return D3D_OK;
}

void IDirect3DTexture9::addDirtyRect(const RECT& rect) {
    if (!m_dirty) {
        m_dirtyRect = rect;
        m_dirty = true;
        return;
    }
    m_dirtyRect.left = std::min(m_dirtyRect.left, rect.left);
    m_dirtyRect.top = std::min(m_dirtyRect.top, rect.top);
    m_dirtyRect.right = std::max(m_dirtyRect.right, rect.right);
    m_dirtyRect.bottom = std::max(m_dirtyRect.bottom, rect.bottom);
}

HRESULT IDirect3DTexture9::UnlockRect(UINT level) {
    if (level != 0 || !m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = false;
    return D3D_OK;
}

void IDirect3DTexture9::PreLoad() {
    // Every draw binds its stages' textures again, so the binding this leaves does not matter.
    if (m_pixels && m_device && m_device->onDeviceThread())
        glName();
}

unsigned IDirect3DTexture9::glName() {
    if (!m_device || !m_device->onDeviceThread())
        return m_name;
    const bool created = m_name == 0;
    if (created) {
        glGenTextures(1, &m_name);
        glBindTexture(GL_TEXTURE_2D, m_name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    if (!m_pixels) {
        // A render target: its contents live on the device only, and start out empty.
        if (created) {
            std::vector<std::uint8_t> zero(std::size_t(m_desc.Width) * m_desc.Height * 4, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(m_desc.Width), GLsizei(m_desc.Height), 0, GL_BGRA,
                         GL_UNSIGNED_BYTE, zero.data());
        }
        return m_name;
    }
    if (!m_dirty && !created)
        return m_name;
    if (!created)
        glBindTexture(GL_TEXTURE_2D, m_name);
    const GLsizei w = GLsizei(m_desc.Width), h = GLsizei(m_desc.Height);
    if (isCompressed(m_desc.Format)) {
        if (m_device->compressedTexImage2D)
            m_device->compressedTexImage2D(
                GL_TEXTURE_2D, 0,
                m_desc.Format == D3DFMT_DXT1 ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, w,
                h, 0, GLsizei(m_bytes), m_pixels);
        m_dirty = false;
        return m_name;
    }
    GLenum internalFormat = 0, format = 0, type = 0;
    switch (m_desc.Format) {
    // The 32-bit formats ask for 8-bit channels without naming their order, so that the driver
    // may keep the texture in the level's own order and copy it as it is: a sized format
    // (GL_RGBA8) lets a driver keep another order and swap every pixel at each upload.
    case D3DFMT_A8R8G8B8: internalFormat = GL_RGBA, format = GL_BGRA, type = GL_UNSIGNED_INT_8_8_8_8_REV; break;
    case D3DFMT_X8R8G8B8: internalFormat = GL_RGB, format = GL_BGRA, type = GL_UNSIGNED_INT_8_8_8_8_REV; break;
    case D3DFMT_A8: internalFormat = GL_ALPHA8, format = GL_ALPHA, type = GL_UNSIGNED_BYTE; break;
    case D3DFMT_R5G6B5: internalFormat = GL_RGB, format = GL_RGB, type = GL_UNSIGNED_SHORT_5_6_5; break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        internalFormat = m_desc.Format == D3DFMT_A1R5G5B5 ? GL_RGB5_A1 : GL_RGB5;
        format = GL_BGRA;
        type = GL_UNSIGNED_SHORT_1_5_5_5_REV;
        break;
    default: m_dirty = false; return m_name;
    }
    // Rows of the level are 4-byte aligned (see levelSize), so a row of Width pixels at that
    // alignment steps exactly one pitch.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const RECT whole{0, 0, LONG(w), LONG(h)};
    const RECT dirty = m_dirty ? m_dirtyRect : RECT{0, 0, 0, 0};
    const bool wholeLevel =
        dirty.left == 0 && dirty.top == 0 && dirty.right == whole.right && dirty.bottom == whole.bottom;
    if (created) {
        // What lies outside every rectangle locked so far was never written: zero, as the
        // level was made. GL is given those texels as zeros by a clear where it has one (no
        // pages of the level to read), else from the level itself.
        if (wholeLevel || !m_device->clearTexSubImage) {
            glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), w, h, 0, format, type, m_pixels);
            m_dirty = false;
            return m_name;
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), w, h, 0, format, type, nullptr);
        clearOutside(dirty, format, type);
    }
    if (m_dirty && dirty.right > dirty.left && dirty.bottom > dirty.top) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, GLint(dirty.left));
        glPixelStorei(GL_UNPACK_SKIP_ROWS, GLint(dirty.top));
        glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(dirty.left), GLint(dirty.top), GLsizei(dirty.right - dirty.left),
                        GLsizei(dirty.bottom - dirty.top), format, type, m_pixels);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    }
    m_dirty = false;
    return m_name;
}

// Zeros on the device for the level outside `inside`: the band of rows above and below it and the
// parts of its rows left and right of it.
void IDirect3DTexture9::clearOutside(const RECT& inside, unsigned format, unsigned type) {
    const LONG w = LONG(m_desc.Width), h = LONG(m_desc.Height);
    const LONG top = std::clamp(inside.top, LONG{0}, h), bottom = std::clamp(inside.bottom, top, h);
    const LONG left = std::clamp(inside.left, LONG{0}, w), right = std::clamp(inside.right, left, w);
    const RECT parts[4] = {{0, 0, w, top}, {0, bottom, w, h}, {0, top, left, bottom}, {right, top, w, bottom}};
    for (const RECT& part : parts) {
        if (part.right > part.left && part.bottom > part.top)
            m_device->clearTexSubImage(m_name, 0, GLint(part.left), GLint(part.top), 0, GLsizei(part.right - part.left),
                                       GLsizei(part.bottom - part.top), 1, format, type, nullptr);
    }
}

HRESULT IDirect3DDevice9::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DTexture9** texture, HANDLE*) {
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (width == 0 || height == 0 || levels > 1)
        return D3DERR_INVALIDCALL;
    const int maxTexture = capsMaxTexture >= 0 ? capsMaxTexture : glFacts.maxTextureSize;
    if (maxTexture > 0 && (width > UINT(maxTexture) || height > UINT(maxTexture)))
        return D3DERR_INVALIDCALL;
    const bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
    if (renderTarget && (pool != D3DPOOL_DEFAULT || (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8)))
        return D3DERR_INVALIDCALL;
    if (renderTarget && m_state->failRenderTargets > 0) {
        --m_state->failRenderTargets;
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    if (!isCompressed(format) && bytesPerPixel(format) == 0)
        return D3DERR_INVALIDCALL;
    if (isCompressed(format) && !glFacts.s3tc)
        return D3DERR_NOTAVAILABLE;

    auto* t = new IDirect3DTexture9;
    t->m_desc = D3DSURFACE_DESC{format, D3DRTYPE_TEXTURE, usage, pool, D3DMULTISAMPLE_NONE, 0, width, height};
    levelSize(format, width, height, t->m_pitch, t->m_bytes);
    if (!renderTarget) {
        t->m_pixels = allocateLevel(t->m_bytes);
        if (!t->m_pixels) {
            delete t;
            return D3DERR_OUTOFVIDEOMEMORY;
        }
    }
    if (pool != D3DPOOL_SYSTEMMEM) {
        t->m_device = m_state;
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->textureSet.insert(t);
        if (pool == D3DPOOL_DEFAULT)
            ++m_state->defaultPoolResources;
    }
    *texture = t;
    return D3D_OK;
}
