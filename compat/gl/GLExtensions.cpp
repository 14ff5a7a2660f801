// The OpenGL entry-point table (see GLExtensions.h), filled through SDL's GL loader.
#include "compat/gl/GLExtensions.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace compat::gl {

namespace {

// The pointer type is deduced from the table field, so the untyped address from SDL takes the
// signature declared there.
template <typename T>
void load(T& pointer, const char* name) {
    pointer = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
}

}  // namespace

// Until loadEntryPoints has run with a current context all pointers are null, and the table's
// has... checks answer false.
EntryPoints& entryPoints() {
    static EntryPoints table;
    return table;
}

bool loadEntryPoints() {
    // The lookups need a current context. Without one the table keeps what it held; with one, a
    // repeated call looks up every pointer again.
    if (!SDL_GL_GetCurrentContext())
        return false;
    EntryPoints& e = entryPoints();
    load(e.activeTexture, "glActiveTexture");
    load(e.clientActiveTexture, "glClientActiveTexture");
    load(e.compressedTexImage2D, "glCompressedTexImage2D");
    load(e.genProgramsARB, "glGenProgramsARB");
    load(e.bindProgramARB, "glBindProgramARB");
    load(e.programStringARB, "glProgramStringARB");
    load(e.programLocalParameter4fARB, "glProgramLocalParameter4fARB");
    load(e.deleteProgramsARB, "glDeleteProgramsARB");
    load(e.createProgram, "glCreateProgram");
    load(e.createShader, "glCreateShader");
    load(e.shaderSource, "glShaderSource");
    load(e.compileShader, "glCompileShader");
    load(e.getShaderiv, "glGetShaderiv");
    load(e.getShaderInfoLog, "glGetShaderInfoLog");
    load(e.attachShader, "glAttachShader");
    load(e.linkProgram, "glLinkProgram");
    load(e.getProgramiv, "glGetProgramiv");
    load(e.getProgramInfoLog, "glGetProgramInfoLog");
    load(e.deleteShader, "glDeleteShader");
    load(e.deleteProgram, "glDeleteProgram");
    load(e.useProgram, "glUseProgram");
    load(e.getUniformLocation, "glGetUniformLocation");
    load(e.uniform4f, "glUniform4f");
    load(e.uniform1i, "glUniform1i");
    load(e.genBuffers, "glGenBuffers");
    load(e.bindBuffer, "glBindBuffer");
    load(e.bufferData, "glBufferData");
    load(e.deleteBuffers, "glDeleteBuffers");
    load(e.genFramebuffers, "glGenFramebuffers");
    load(e.bindFramebuffer, "glBindFramebuffer");
    load(e.framebufferTexture2D, "glFramebufferTexture2D");
    load(e.framebufferRenderbuffer, "glFramebufferRenderbuffer");
    load(e.checkFramebufferStatus, "glCheckFramebufferStatus");
    load(e.deleteFramebuffers, "glDeleteFramebuffers");
    load(e.genRenderbuffers, "glGenRenderbuffers");
    load(e.bindRenderbuffer, "glBindRenderbuffer");
    load(e.renderbufferStorage, "glRenderbufferStorage");
    load(e.deleteRenderbuffers, "glDeleteRenderbuffers");
    // Entry points of extensions the context does not offer are not used, even when the
    // loader hands out a pointer for the name.
    if (!hasExtension("GL_ARB_fragment_program")) {
        // Clearing the whole group makes hasFragmentPrograms answer false, so callers need no
        // extension test of their own. The other groups are judged by their pointers alone.
        e.genProgramsARB = nullptr;
        e.bindProgramARB = nullptr;
        e.programStringARB = nullptr;
        e.programLocalParameter4fARB = nullptr;
        e.deleteProgramsARB = nullptr;
    }
    // True says that the lookups were made, not that every function was found; the has... checks
    // tell which groups are complete.
    return true;
}

bool hasExtension(const char* name) {
    // SDL asks the current context for its extensions, so without a context the answer is false,
    // as it is for a null or empty name.
    if (!name || !*name || !SDL_GL_GetCurrentContext())
        return false;
    return SDL_GL_ExtensionSupported(name) == SDL_TRUE;
}

}  // namespace compat::gl
