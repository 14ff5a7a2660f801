// The OpenGL entry points beyond OpenGL 1.1 that the OpenGL renderer twin calls: one
// process-wide table, filled from the current context through SDL's GL loader. A pointer is
// none when the driver lacks the function.
#pragma once

#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>

namespace compat::gl {

struct EntryPoints {
    // Multitexture.
    PFNGLACTIVETEXTUREPROC activeTexture = nullptr;
    void (*clientActiveTexture)(GLenum) = nullptr;
    PFNGLCOMPRESSEDTEXIMAGE2DPROC compressedTexImage2D = nullptr;
    // ARB fragment programs.
    PFNGLGENPROGRAMSARBPROC genProgramsARB = nullptr;
    PFNGLBINDPROGRAMARBPROC bindProgramARB = nullptr;
    PFNGLPROGRAMSTRINGARBPROC programStringARB = nullptr;
    PFNGLPROGRAMLOCALPARAMETER4FARBPROC programLocalParameter4fARB = nullptr;
    PFNGLDELETEPROGRAMSARBPROC deleteProgramsARB = nullptr;
    // GLSL.
    PFNGLCREATEPROGRAMPROC createProgram = nullptr;
    PFNGLCREATESHADERPROC createShader = nullptr;
    PFNGLSHADERSOURCEPROC shaderSource = nullptr;
    PFNGLCOMPILESHADERPROC compileShader = nullptr;
    PFNGLGETSHADERIVPROC getShaderiv = nullptr;
    PFNGLGETSHADERINFOLOGPROC getShaderInfoLog = nullptr;
    PFNGLATTACHSHADERPROC attachShader = nullptr;
    PFNGLLINKPROGRAMPROC linkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC getProgramiv = nullptr;
    PFNGLGETPROGRAMINFOLOGPROC getProgramInfoLog = nullptr;
    PFNGLDELETESHADERPROC deleteShader = nullptr;
    PFNGLDELETEPROGRAMPROC deleteProgram = nullptr;
    PFNGLUSEPROGRAMPROC useProgram = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC getUniformLocation = nullptr;
    PFNGLUNIFORM4FPROC uniform4f = nullptr;
    PFNGLUNIFORM1IPROC uniform1i = nullptr;
    // Buffer objects.
    PFNGLGENBUFFERSPROC genBuffers = nullptr;
    PFNGLBINDBUFFERPROC bindBuffer = nullptr;
    PFNGLBUFFERDATAPROC bufferData = nullptr;
    PFNGLDELETEBUFFERSPROC deleteBuffers = nullptr;
    // Framebuffer objects (the pixel-buffer stand-in).
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;

    bool hasFramebuffers() const {
        return genFramebuffers && bindFramebuffer && framebufferTexture2D && framebufferRenderbuffer &&
               checkFramebufferStatus && deleteFramebuffers && genRenderbuffers && bindRenderbuffer &&
               renderbufferStorage && deleteRenderbuffers;
    }
    bool hasFragmentPrograms() const {
        return genProgramsARB && bindProgramARB && programStringARB && programLocalParameter4fARB && deleteProgramsARB;
    }
    bool hasGlsl() const {
        return createProgram && createShader && shaderSource && compileShader && getShaderiv && getShaderInfoLog &&
               attachShader && linkProgram && getProgramiv && getProgramInfoLog && deleteShader && deleteProgram &&
               useProgram && getUniformLocation && uniform4f && uniform1i;
    }
    bool hasBufferObjects() const { return genBuffers && bindBuffer && bufferData && deleteBuffers; }
};

// The process-wide table.
EntryPoints& entryPoints();

// Fills the table from the context current on this thread; false when no context is current.
bool loadEntryPoints();

// True when the current context's extension string names `name` (the whole word).
bool hasExtension(const char* name);

}  // namespace compat::gl
