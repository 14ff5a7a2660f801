// The WGL stand-in over framebuffer objects (see WGL.h).
#include "compat/gl/WGL.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "compat/gl/GLExtensions.h"

// Declared ahead because the two types need each other: a device context points to its pixel
// buffer, and the buffer holds its device context by value.
struct HPBUFFERARB__;

// Names a place to draw: an SDL window with its context, or a pixel buffer that lives in that
// context.
struct HDC__ {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    HPBUFFERARB__* buffer = nullptr;  // none: the window itself
};

// A handle on an SDL context, not its owner. Several handles can share one SDL context and differ
// only in the framebuffer they draw into. forBuffer outlives the buffer pointer, so a handle whose
// buffer was destroyed is not mistaken for a window's.
struct HGLRC__ {
    SDL_GLContext context = nullptr;
    HPBUFFERARB__* buffer = nullptr;  // the pixel buffer it draws into; none: the window
    bool forBuffer = false;           // made for a pixel buffer (which may be gone since)
};

// A framebuffer object with a colour texture and, if depth is not 0, a depth renderbuffer. The
// device context is part of the object, so its handle dies with the buffer. The contexts are
// listed without being owned, so that destroying the buffer can detach them.
struct HPBUFFERARB__ {
    HDC__ deviceContext;
    GLuint framebuffer = 0, texture = 0, depth = 0;
    GLenum target = GL_TEXTURE_2D;
    int width = 0, height = 0;
    bool lost = false;
    std::vector<HGLRC__*> contexts;
};

namespace {

using compat::gl::entryPoints;

// Window device contexts and rendering contexts are owned through unique_ptr, so the handles given
// out stay valid when the vectors grow. Buffers are plain pointers that wglDestroyPbufferARB
// deletes. current is the last handle made current here; SDL may have switched since, so it is
// compared with SDL's own context before it is believed.
struct Registry {
    std::vector<std::unique_ptr<HDC__>> windowDeviceContexts;
    std::vector<std::unique_ptr<HGLRC__>> contexts;
    std::vector<HPBUFFERARB__*> buffers;
    HGLRC__* current = nullptr;
};
Registry& registry() {
    static Registry r;
    return r;
}

bool framebuffersReady() {
    // Tried again on each call while functions are missing, so a first call made before any
    // context exists does not spoil later ones.
    if (!entryPoints().hasFramebuffers())
        compat::gl::loadEntryPoints();
    return entryPoints().hasFramebuffers();
}

// Reading a binding back needs a different constant from the one used to bind.
GLenum bindingOf(GLenum target) {
    return target == GL_TEXTURE_RECTANGLE ? GL_TEXTURE_BINDING_RECTANGLE : GL_TEXTURE_BINDING_2D;
}

HGLRC windowContextFor(SDL_GLContext context) {
    Registry& r = registry();
    // Pixel-buffer handles are skipped, since they can carry the same SDL context as the window.
    // An entry added here stays, so the same SDL context gets the same handle each time.
    for (auto& entry : r.contexts)
        if (!entry->forBuffer && entry->context == context)
            return entry.get();
    r.contexts.push_back(std::make_unique<HGLRC__>());
    r.contexts.back()->context = context;
    return r.contexts.back().get();
}

// Reads 0-terminated (name, value) pairs; false at an attribute the stand-in does not know.
template <typename Fn>
bool readAttributes(const int* attributes, Fn take) {
    // A null list counts as empty. Only a 0 in the name's place ends the list, so a value may be
    // 0.
    for (const int* a = attributes; a && a[0] != 0; a += 2)
        if (!take(a[0], a[1]))
            return false;
    return true;
}

}  // namespace

HDC wglGetCurrentDC() {
    Registry& r = registry();
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    if (!context)
        return nullptr;
    // The buffer's device context is returned only while SDL's context is still the one made
    // current here; after a switch made directly through SDL, the window's is found or added
    // below.
    if (r.current && r.current->context == context && r.current->buffer)
        return &r.current->buffer->deviceContext;
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    for (auto& entry : r.windowDeviceContexts)
        if (entry->window == window && entry->context == context)
            return entry.get();
    r.windowDeviceContexts.push_back(std::make_unique<HDC__>());
    r.windowDeviceContexts.back()->window = window;
    r.windowDeviceContexts.back()->context = context;
    return r.windowDeviceContexts.back().get();
}

HGLRC wglGetCurrentContext() {
    Registry& r = registry();
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    if (!context)
        return nullptr;
    if (r.current && r.current->context == context)
        return r.current;
    // This SDL context was not made current through wglMakeCurrent, or was released there, so it
    // is treated as a window's.
    return windowContextFor(context);
}

BOOL wglMakeCurrent(HDC deviceContext, HGLRC context) {
    Registry& r = registry();
    if (!context) {
        // Only the handle is forgotten. The SDL context and the bound framebuffer stay as they
        // are.
        r.current = nullptr;
        return TRUE;
    }
    if (context->forBuffer && !context->buffer)
        return FALSE;  // its pixel buffer is gone
    SDL_Window* window = deviceContext && deviceContext->window ? deviceContext->window : SDL_GL_GetCurrentWindow();
    // A pixel buffer shares the SDL context it was made in, so moving between it and its window
    // usually needs no SDL switch, only the framebuffer binding below.
    if (SDL_GL_GetCurrentContext() != context->context && SDL_GL_MakeCurrent(window, context->context) != 0)
        return FALSE;
    // The device context's buffer goes first, then the one the context was made for; with neither,
    // framebuffer 0 sends drawing to the window.
    HPBUFFERARB__* buffer = deviceContext && deviceContext->buffer ? deviceContext->buffer : context->buffer;
    if (framebuffersReady())
        entryPoints().bindFramebuffer(GL_FRAMEBUFFER, buffer ? buffer->framebuffer : 0);
    r.current = context;
    return TRUE;
}

HGLRC wglCreateContext(HDC deviceContext) {
    // Only pixel buffers get contexts here; those of windows are made by SDL.
    if (!deviceContext || !deviceContext->buffer)
        return nullptr;
    Registry& r = registry();
    auto context = std::make_unique<HGLRC__>();
    // No new GL context is made: the handle reuses the buffer's SDL context, so textures and other
    // objects are visible from both.
    context->context = deviceContext->context;
    context->buffer = deviceContext->buffer;
    context->forBuffer = true;
    // Listed before the move; the object itself stays where it is, so the pointer remains good.
    deviceContext->buffer->contexts.push_back(context.get());
    r.contexts.push_back(std::move(context));
    return r.contexts.back().get();
}

BOOL wglDeleteContext(HGLRC context) {
    Registry& r = registry();
    // Found by comparing addresses, so an unknown or already deleted handle is refused without
    // being read.
    auto found = std::find_if(r.contexts.begin(), r.contexts.end(), [context](auto& e) { return e.get() == context; });
    if (found == r.contexts.end() || !context->forBuffer)
        return FALSE;  // window contexts belong to SDL
    if (context->buffer) {
        auto& list = context->buffer->contexts;
        // Taken off the buffer's list, or wglDestroyPbufferARB would later write to a freed
        // handle.
        list.erase(std::remove(list.begin(), list.end(), context), list.end());
    }
    if (r.current == context)
        r.current = nullptr;
    r.contexts.erase(found);
    return TRUE;
}

BOOL wglShareLists(HGLRC first, HGLRC second) {
    // Handles on one SDL context share everything already, so there is nothing to do; handles on
    // different contexts cannot be joined here and get FALSE.
    return first && second && first->context == second->context ? TRUE : FALSE;
}

BOOL wglChoosePixelFormatARB(HDC deviceContext, const int* intAttributes, const float*, UINT maxFormats, int* formats,
                             UINT* formatCount) {
    if (formatCount)
        *formatCount = 0;
    if (!deviceContext || !formats || !formatCount || !framebuffersReady())
        return FALSE;
    int alphaBits = 0, depthBits = 0;
    // The scan stops at the first attribute that cannot be met. The call then still succeeds with
    // a count of 0, while FALSE is kept for bad arguments or missing framebuffer support.
    const bool known = readAttributes(intAttributes, [&](int name, int value) {
        switch (name) {
        case WGL_DRAW_TO_PBUFFER_ARB:
        case WGL_SUPPORT_OPENGL_ARB: return true;
        case WGL_BIND_TO_TEXTURE_RGBA_ARB:
        case WGL_BIND_TO_TEXTURE_RECTANGLE_RGBA_NV: return true;
        // Only single-buffered formats are offered.
        case WGL_DOUBLE_BUFFER_ARB: return value == 0;
        case WGL_PIXEL_TYPE_ARB: return value == WGL_TYPE_RGBA_ARB;
        case WGL_RED_BITS_ARB:
        case WGL_GREEN_BITS_ARB:
        case WGL_BLUE_BITS_ARB: return value >= 0 && value <= 8;
        case WGL_ALPHA_BITS_ARB: alphaBits = value; return value >= 0 && value <= 8;
        case WGL_DEPTH_BITS_ARB: depthBits = value; return value >= 0 && value <= 24;
        default: return false;
        }
    });
    if (!known)
        return TRUE;  // no format matches
    if (maxFormats >= 1) {
        // The number carries the choice to wglCreatePbufferARB: 1 is plain, plus 1 for alpha, plus
        // 2 for depth. Alpha 8 with depth 24 gives 4; depth without alpha gives 3.
        formats[0] = 1 + (alphaBits > 0 ? 1 : 0) + (depthBits > 0 ? 2 : 0);
        *formatCount = 1;
    }
    return TRUE;
}

HPBUFFERARB wglCreatePbufferARB(HDC deviceContext, int pixelFormat, int width, int height, const int* attributes) {
    if (!deviceContext || pixelFormat < 1 || pixelFormat > 4 || width <= 0 || height <= 0 || !framebuffersReady())
        return nullptr;
    compat::gl::EntryPoints& gl = entryPoints();
    GLenum target = GL_TEXTURE_2D;
    // Undoes the numbering of wglChoosePixelFormatARB: formats 2 and 4 have alpha. A texture
    // format among the attributes overrides this.
    bool rgba = (pixelFormat - 1) & 1;
    const bool known = readAttributes(attributes, [&](int name, int value) {
        switch (name) {
        case WGL_TEXTURE_FORMAT_ARB:
            if (value != WGL_TEXTURE_RGBA_ARB && value != WGL_TEXTURE_RGB_ARB && value != WGL_NO_TEXTURE_ARB)
                return false;
            rgba = value == WGL_TEXTURE_RGBA_ARB;
            return true;
        case WGL_TEXTURE_TARGET_ARB:
            if (value != WGL_TEXTURE_2D_ARB && value != WGL_TEXTURE_RECTANGLE_NV)
                return false;
            target = value == WGL_TEXTURE_RECTANGLE_NV ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
            return true;
        case WGL_MIPMAP_TEXTURE_ARB: return value == 0;
        default: return false;
        }
    });
    if (!known)
        return nullptr;
    GLint largest = 0;
    // Rectangle textures have a size limit of their own.
    glGetIntegerv(target == GL_TEXTURE_RECTANGLE ? GL_MAX_RECTANGLE_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE, &largest);
    if (width > largest || height > largest)
        return nullptr;

    // Old errors are drained, so that the check after the set-up sees only errors raised by these
    // calls.
    while (glGetError() != GL_NO_ERROR) {
    }
    // The caller's bindings are kept.
    GLint previousTexture = 0, previousFramebuffer = 0, previousRenderbuffer = 0;
    glGetIntegerv(bindingOf(target), &previousTexture);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderbuffer);

    auto* buffer = new HPBUFFERARB__;
    buffer->target = target;
    buffer->width = width;
    buffer->height = height;
    glGenTextures(1, &buffer->texture);
    glBindTexture(target, buffer->texture);
    // A 2D texture's default minifying filter wants mipmaps, which this one does not have.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Null data reserves storage without filling it; the clear below gives it defined contents.
    glTexImage2D(target, 0, rgba ? GL_RGBA8 : GL_RGB8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.genFramebuffers(1, &buffer->framebuffer);
    gl.bindFramebuffer(GL_FRAMEBUFFER, buffer->framebuffer);
    gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, buffer->texture, 0);
    // Formats 3 and 4 are the ones with depth.
    if (pixelFormat >= 3) {
        gl.genRenderbuffers(1, &buffer->depth);
        gl.bindRenderbuffer(GL_RENDERBUFFER, buffer->depth);
        gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffer->depth);
    }
    // Both tests are needed: the framebuffer may be incomplete, or an earlier call may have
    // failed, for example for lack of memory.
    bool made = gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;
    if (made) {
        // A new buffer starts transparent black, whatever the scissor and clear colour are.
        GLfloat clearColour[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | (buffer->depth ? GL_DEPTH_BUFFER_BIT : 0));
        glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
        if (scissor)
            glEnable(GL_SCISSOR_TEST);
    }
    // Restored before the outcome is looked at, so success and failure both leave the caller's
    // bindings in place.
    gl.bindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    gl.bindRenderbuffer(GL_RENDERBUFFER, GLuint(previousRenderbuffer));
    glBindTexture(target, GLuint(previousTexture));
    if (!made) {
        if (buffer->depth)
            gl.deleteRenderbuffers(1, &buffer->depth);
        gl.deleteFramebuffers(1, &buffer->framebuffer);
        glDeleteTextures(1, &buffer->texture);
        delete buffer;
        // Errors of the failed attempt are cleared, so the caller learns of it only through the
        // null result.
        while (glGetError() != GL_NO_ERROR) {
        }
        return nullptr;
    }
    buffer->deviceContext.window = deviceContext->window ? deviceContext->window : SDL_GL_GetCurrentWindow();
    // Framebuffer objects are not shared between GL contexts, so the buffer is tied to the context
    // it was made in.
    buffer->deviceContext.context = SDL_GL_GetCurrentContext();
    buffer->deviceContext.buffer = buffer;
    registry().buffers.push_back(buffer);
    return buffer;
}

HDC wglGetPbufferDCARB(HPBUFFERARB buffer) {
    // Points into the buffer itself, so the handle must not be used after wglDestroyPbufferARB.
    return buffer ? &buffer->deviceContext : nullptr;
}

int wglReleasePbufferDCARB(HPBUFFERARB buffer, HDC deviceContext) {
    // Nothing was acquired, so releasing only checks that the two belong together.
    return buffer && deviceContext == &buffer->deviceContext ? 1 : 0;
}

BOOL wglDestroyPbufferARB(HPBUFFERARB buffer) {
    Registry& r = registry();
    // Looked up before it is read, so destroying a buffer a second time just returns FALSE.
    auto found = std::find(r.buffers.begin(), r.buffers.end(), buffer);
    if (found == r.buffers.end())
        return FALSE;
    r.buffers.erase(found);
    compat::gl::EntryPoints& gl = entryPoints();
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // If the buffer is the drawing target, drawing goes back to the window.
    if (GLuint(bound) == buffer->framebuffer)
        gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
    if (buffer->depth)
        gl.deleteRenderbuffers(1, &buffer->depth);
    gl.deleteFramebuffers(1, &buffer->framebuffer);
    glDeleteTextures(1, &buffer->texture);
    for (HGLRC__* context : buffer->contexts) {
        // The handles outlive the buffer and still have to be deleted with wglDeleteContext; until
        // then wglMakeCurrent refuses them.
        context->buffer = nullptr;
        if (r.current == context)
            r.current = nullptr;
    }
    delete buffer;
    return TRUE;
}

BOOL wglQueryPbufferARB(HPBUFFERARB buffer, int attribute, int* value) {
    if (!buffer || !value)
        return FALSE;
    switch (attribute) {
    case WGL_PBUFFER_WIDTH_ARB: *value = buffer->width; return TRUE;
    case WGL_PBUFFER_HEIGHT_ARB: *value = buffer->height; return TRUE;
    case WGL_PBUFFER_LOST_ARB: *value = buffer->lost ? 1 : 0; return TRUE;
    // The caller's value is left alone for an unknown attribute.
    default: return FALSE;
    }
}

BOOL wglBindTexImageARB(HPBUFFERARB buffer, int whichBuffer) {
    if (!buffer || whichBuffer != WGL_FRONT_LEFT_ARB || !framebuffersReady())
        return FALSE;
    GLint texture = 0;
    glGetIntegerv(bindingOf(buffer->target), &texture);
    // The picture is copied into the texture the caller has bound, so there must be one, and it
    // cannot be the buffer's own, which would be read and written at once.
    if (texture == 0 || GLuint(texture) == buffer->texture)
        return FALSE;
    compat::gl::EntryPoints& gl = entryPoints();
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    gl.bindFramebuffer(GL_FRAMEBUFFER, buffer->framebuffer);
    // Copies from the framebuffer just bound into level 0 at the origin. The bound texture must
    // already have room for the buffer's full width and height, or GL raises an error and the
    // result is FALSE. Later drawing into the buffer shows up only after another call.
    glCopyTexSubImage2D(buffer->target, 0, 0, 0, 0, 0, buffer->width, buffer->height);
    gl.bindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    return glGetError() == GL_NO_ERROR ? TRUE : FALSE;
}

BOOL wglReleaseTexImageARB(HPBUFFERARB buffer, int whichBuffer) {
    // Binding made a copy, so there is no link to undo.
    return buffer && whichBuffer == WGL_FRONT_LEFT_ARB ? TRUE : FALSE;
}

namespace compat::gl {

// Only sets the flag that wglQueryPbufferARB reports; the GL objects stay usable, and buffers
// created later start as not lost.
void losePixelBuffers() {
    for (HPBUFFERARB__* buffer : registry().buffers)
        buffer->lost = true;
}

int livePixelBuffers() {
    // Buffers join the registry once fully made and leave it when destroyed, so failed creations
    // are not counted.
    return int(registry().buffers.size());
}

}  // namespace compat::gl
