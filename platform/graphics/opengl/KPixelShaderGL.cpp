// The OpenGL pixel shader (see KPixelShaderGL.h).
#include "platform/graphics/opengl/KPixelShaderGL.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "compat/gl/GLExtensions.h"
#include "platform/graphics/opengl/KGLWindow.h"
#include "platform/resources/KResource.h"

namespace {

// Asked again on each call rather than stored, so the answer follows the window's present state.
bool shadersOffered() {
    return KGLWindow::get().attached() && KGLWindow::get().shaders;
}

// A shader of the given stage from its source; 0 with the log printed when it does not compile.
GLuint compileStage(GLenum stage, const char* source, const char* fileName, const char* stageName) {
    // The source goes in with a null length array, which tells OpenGL that it ends in a zero byte;
    // readShaderText puts that byte there.
    const compat::gl::EntryPoints& gl = compat::gl::entryPoints();
    const GLuint shader = gl.createShader(stage);
    gl.shaderSource(shader, 1, &source, nullptr);
    gl.compileShader(shader);
    GLint compiled = GL_FALSE;
    gl.getShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE)
        return shader;
    // The buffer starts zeroed, so an empty log prints as an empty string. On failure the shader
    // object is deleted here, leaving the caller only the 0 to deal with.
    char log[1024] = {};
    gl.getShaderInfoLog(shader, sizeof log - 1, nullptr, log);
    std::fprintf(stderr, "%s: GLSL %s error\n%s\n", fileName, stageName, log);
    gl.deleteShader(shader);
    return 0;
}

}  // namespace

KObjectList& KPixelShaderGL::shaderList() {
    // Built on first use, which is inside the first shader's constructor. Shaders with static
    // storage are therefore destroyed before the list, and their unlink still finds it.
    static KObjectList list;
    return list;
}

KPixelShaderGL::KPixelShaderGL() : KPixelShader(nullptr) {
    shaderList().append(this);
}

KPixelShaderGL::~KPixelShaderGL() {
    // Leaves the list first, so nobody walking it finds a shader whose program is already gone.
    shaderList().unlink(this);
    deleteProgram();
}

void KPixelShaderGL::deleteProgram() {
    // A negative number means that no program is held, which makes repeated calls harmless.
    if (program < 0)
        return;
    KGLWindow& window = KGLWindow::get();
    // The window must let go of this shader before its program is deleted; in the destructor its
    // currentShader would otherwise be left pointing at a dead object.
    if (window.attached() && window.currentShader == this)
        window.setPixelShader(nullptr);
    const compat::gl::EntryPoints& gl = compat::gl::entryPoints();
    const GLuint name = GLuint(program);
    // ARB programs and GLSL programs have separate name spaces, so the same number may exist in
    // both and the flag has to choose the matching call. The destructor arrives here without the
    // shadersOffered check, which is why the entry points are tested.
    if (fragmentProgram && gl.deleteProgramsARB)
        gl.deleteProgramsARB(1, &name);
    else if (!fragmentProgram && gl.deleteProgram)
        gl.deleteProgram(name);
    program = -1;
    fragmentProgram = false;
}

void KPixelShaderGL::free() {
    if (!shadersOffered())
        return;
    // Only the program goes; the object stays in the list and can load or compile again.
    deleteProgram();
}

bool KPixelShaderGL::readShaderText(const char* fileName, char** text) {
    if (!fileName || !text)
        return false;
    *text = nullptr;
    // The output was cleared first, so after any later failure the caller can still pass it to
    // delete[].
    unsigned char* data = nullptr;
    std::uint32_t size = 0;
    if (!loadResourceFile(fileName, &data, &size))
        return false;
    // The file data carries no terminator, hence one byte more. A failed allocation yields null
    // instead of an exception, so the resource buffer below is freed in that case too.
    char* copy = new (std::nothrow) char[std::size_t(size) + 1];
    if (copy) {
        std::memcpy(copy, data, size);
        copy[size] = '\0';
    }
    delete[] data;
    *text = copy;
    return copy != nullptr;
}

void KPixelShaderGL::vertexShaderPathFor(char* path, std::size_t pathSize, const char* fragmentFileName) {
    if (!path || pathSize == 0)
        return;
    static const char VERTEX_FILE[] = "default_vertex.vsh";
    // Only '/' separates folders. For "shaders/blur.fsh" the slash is at 7, folder becomes 8 and
    // the result is "shaders/default_vertex.vsh"; without a slash the bare vertex file name is
    // left.
    const char* slash = fragmentFileName ? std::strrchr(fragmentFileName, '/') : nullptr;
    const std::size_t folder = slash ? std::size_t(slash - fragmentFileName) + 1 : 0;
    std::snprintf(path, pathSize, "%.*s%s", int(folder), fragmentFileName ? fragmentFileName : "", VERTEX_FILE);
}

bool KPixelShaderGL::loadCompiled(const char* fileName) {
    if (!shadersOffered())
        return false;
    const compat::gl::EntryPoints& gl = compat::gl::entryPoints();
    if (!gl.hasFragmentPrograms())
        return false;
    char* text = nullptr;
    if (!readShaderText(fileName, &text))
        return false;
    // OpenGL keeps old errors until they are read; one left over from earlier drawing would be
    // blamed on this text.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint name = 0;
    gl.genProgramsARB(1, &name);
    gl.bindProgramARB(GL_FRAGMENT_PROGRAM_ARB, name);
    gl.programStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(std::strlen(text)), text);
    delete[] text;
    // A program text OpenGL refuses is reported, not kept.
    const bool loaded = glGetError() == GL_NO_ERROR;
    // Loading had to bind the new name, so the window's own shader is put back. This comes after
    // the error check, so that errors of the rebinding do not count against the text.
    KGLWindow::get().rebindPixelShader();
    if (!loaded) {
        gl.deleteProgramsARB(1, &name);
        return false;
    }
    // The old program is given up only now, so a failed load leaves the previous one in use.
    deleteProgram();
    program = int(name);
    fragmentProgram = true;
    return true;
}

bool KPixelShaderGL::compileFromFile(const char* fileName) {
    if (!shadersOffered() || !fileName)
        return false;
    const compat::gl::EntryPoints& gl = compat::gl::entryPoints();
    char* fragmentSource = nullptr;
    char* vertexSource = nullptr;
    char vertexPath[4096];
    vertexShaderPathFor(vertexPath, sizeof vertexPath, fileName);
    // The vertex file is not read when the fragment file fails; its pointer is then still null,
    // which delete[] accepts.
    if (!readShaderText(fileName, &fragmentSource) || !readShaderText(vertexPath, &vertexSource)) {
        std::fprintf(stderr, "%s: GLSL error\n%s\n", fileName, "Cannot load vertex and fragment shaders");
        delete[] fragmentSource;
        delete[] vertexSource;
        return false;
    }
    const GLuint made = gl.createProgram();
    const GLuint vertex = compileStage(GL_VERTEX_SHADER, vertexSource, fileName, "vertex");
    // The fragment stage is skipped when the vertex stage failed, so only the first failing stage
    // prints its log.
    const GLuint fragment = vertex ? compileStage(GL_FRAGMENT_SHADER, fragmentSource, fileName, "fragment") : 0;
    delete[] fragmentSource;
    delete[] vertexSource;
    if (!vertex || !fragment) {
        if (vertex)
            gl.deleteShader(vertex);
        gl.deleteProgram(made);
        return false;
    }
    gl.attachShader(made, vertex);
    gl.attachShader(made, fragment);
    gl.linkProgram(made);
    gl.deleteShader(vertex);  // kept while attached
    gl.deleteShader(fragment);
    // A program that does not link is reported like the sources that do not compile.
    GLint linked = GL_FALSE;
    gl.getProgramiv(made, GL_LINK_STATUS, &linked);
    // Deleting the program also releases the two attached shaders, which were already marked for
    // deletion.
    if (linked != GL_TRUE) {
        char log[1024] = {};
        gl.getProgramInfoLog(made, sizeof log - 1, nullptr, log);
        std::fprintf(stderr, "%s: GLSL error\n%s\n", fileName, log);
        gl.deleteProgram(made);
        return false;
    }
    // As in loadCompiled, the old program survives until its replacement is complete.
    deleteProgram();
    program = int(made);
    fragmentProgram = false;
    return true;
}

void KPixelShaderGL::setLocalParameter(int index, float x, float y, float z, float w) {
    if (!shadersOffered() || program < 0 || !fragmentProgram)
        return;
    const compat::gl::EntryPoints& gl = compat::gl::entryPoints();
    // The ARB call acts on the bound program, not on a named one, so this program is bound for the
    // moment. The value is stored in the program object and must be set again after a reload.
    gl.bindProgramARB(GL_FRAGMENT_PROGRAM_ARB, GLuint(program));
    gl.programLocalParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, GLuint(index), x, y, z, w);
    KGLWindow::get().rebindPixelShader();
}

int KPixelShaderGL::getUniformLocation(const char* name) {
    // The same -1 comes from OpenGL for a name that is not an active uniform, so callers need only
    // one test.
    if (!shadersOffered() || program < 0 || fragmentProgram || !name)
        return -1;
    return compat::gl::entryPoints().getUniformLocation(GLuint(program), name);
}

// Sets a uniform of the program by name (set(location)), the program in use given back after.
template <typename Set>
void KPixelShaderGL::setUniform(const char* name, Set set) {
    // An unknown or unused uniform is skipped silently.
    const int location = getUniformLocation(name);
    if (location < 0)
        return;
    const compat::gl::EntryPoints& gl = compat::gl::entryPoints();
    GLint previous = 0;
    // Uniform calls write to the program in use, so this one is switched in and the previous one,
    // possibly 0, restored.
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    gl.useProgram(GLuint(program));
    set(location);
    gl.useProgram(GLuint(previous));
}

void KPixelShaderGL::setUniform4(const char* name, float x, float y, float z, float w) {
    setUniform(name, [=](int location) { compat::gl::entryPoints().uniform4f(location, x, y, z, w); });
}

void KPixelShaderGL::setUniformInt(const char* name, int value) {
    setUniform(name, [=](int location) { compat::gl::entryPoints().uniform1i(location, value); });
}
