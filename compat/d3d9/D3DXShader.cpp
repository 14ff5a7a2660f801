// D3DXCompileShaderFromFileA over the pixel-shader subset translator.
#include "compat/d3d9/D3DXShader.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "compat/d3d9/D3DXShaderTranslator.h"

namespace compat::d3dx {
namespace {

// Turns a shader source file into GLSL text packed in an ID3DXBuffer. D3DXCompileShaderFromFileA
// checks its arguments, reads the file, hands the text to translatePixelShader and tries the
// result in the current GL context before returning it. Failures from any of these steps go
// through failWith, which puts the message in the optional error buffer. programTextOf goes the
// other way and recovers the text from such code, recognising it by the version line it starts
// with.
constexpr const char* kCodeMarker = "#version 120\n";

// Sources larger than this are not shader sources of ours.
constexpr long kMaxSourceBytes = 1 << 20;

// The caller owns the returned buffer and frees it with Release.
ID3DXBuffer* textBuffer(const std::string& text) {
    std::string bytes = text;
    bytes.push_back('\0');
    // A text of 13 characters becomes 14 with its terminator and is then padded to 16.
    while (bytes.size() % 4 != 0)
        bytes.push_back('\0');
    return new ID3DXBuffer(std::move(bytes));
}

HRESULT failWith(const std::string& message, ID3DXBuffer** errors) {
    if (errors)
        *errors = textBuffer(message);
    return D3DXERR_INVALIDDATA;
}

}  // namespace

std::string programTextOf(const DWORD* code) {
    if (!code)
        return {};
    const char* text = reinterpret_cast<const char*>(code);
    // The code carries no length here, so it must be NUL-terminated; the marker at its start is
    // the one sign that it is GLSL text.
    if (std::strncmp(text, kCodeMarker, std::strlen(kCodeMarker)) != 0)
        return {};
    return std::string(text);
}

// True can also mean that nothing was checked: a missing context, a missing entry point or a
// shader object that cannot be created does not count against the program.
bool checkWithCurrentContext(const std::string& glsl, std::string& log) {
    if (!SDL_GL_GetCurrentContext())
        return true;
    using CreateShader = GLuint (*)(GLenum);
    using ShaderSource = void (*)(GLuint, GLsizei, const GLchar* const*, const GLint*);
    using CompileShader = void (*)(GLuint);
    using GetShaderiv = void (*)(GLuint, GLenum, GLint*);
    using GetShaderInfoLog = void (*)(GLuint, GLsizei, GLsizei*, GLchar*);
    using DeleteShader = void (*)(GLuint);
    auto create = reinterpret_cast<CreateShader>(SDL_GL_GetProcAddress("glCreateShader"));
    auto source = reinterpret_cast<ShaderSource>(SDL_GL_GetProcAddress("glShaderSource"));
    auto compile = reinterpret_cast<CompileShader>(SDL_GL_GetProcAddress("glCompileShader"));
    auto getiv = reinterpret_cast<GetShaderiv>(SDL_GL_GetProcAddress("glGetShaderiv"));
    auto infoLog = reinterpret_cast<GetShaderInfoLog>(SDL_GL_GetProcAddress("glGetShaderInfoLog"));
    auto destroy = reinterpret_cast<DeleteShader>(SDL_GL_GetProcAddress("glDeleteShader"));
    if (!create || !source || !compile || !getiv || !infoLog || !destroy)
        return true;
    const GLuint shader = create(GL_FRAGMENT_SHADER);
    if (!shader)
        return true;
    const GLchar* text = glsl.c_str();
    source(shader, 1, &text, nullptr);
    compile(shader);
    GLint compiled = 0;
    getiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        char buffer[1024] = {};
        GLsizei length = 0;
        // One byte of the zeroed buffer is held back for the terminator, and a longer driver
        // message is cut off there.
        infoLog(shader, GLsizei(sizeof buffer - 1), &length, buffer);
        log.assign(buffer, std::size_t(length > 0 ? length : 0));
        while (!log.empty() && (log.back() == '\n' || log.back() == ' '))
            log.pop_back();
    }
    destroy(shader);
    return compiled != 0;
}

}  // namespace compat::d3dx

HRESULT D3DXCompileShaderFromFileA(const char* fileName, const D3DXMACRO* defines, ID3DXInclude* include,
                                   const char* function, const char* profile, DWORD /*flags*/, ID3DXBuffer** shader,
                                   ID3DXBuffer** errors, ID3DXConstantTable** constants) {
    using namespace compat::d3dx;
    // The outputs are cleared before the first check, so a failed call leaves no stale pointers
    // behind.
    if (shader)
        *shader = nullptr;
    if (errors)
        *errors = nullptr;
    if (constants)
        *constants = nullptr;
    if (!fileName || !function || !profile || !shader)
        return D3DXERR_INVALIDDATA;
    const std::string name = fileName;
    if (std::strcmp(profile, "ps_2_0") != 0)
        return failWith(name + ": error: profile '" + profile + "' is not supported (only ps_2_0)", errors);
    // A macro list that holds just its null terminator counts as no macros.
    if (defines && defines[0].Name)
        return failWith(name + ": error: macros are outside the supported subset", errors);
    if (include)
        return failWith(name + ": error: include handlers are outside the supported subset", errors);

    FILE* file = std::fopen(fileName, "rb");
    if (!file)
        return failWith(name + ": error: cannot open the source file", errors);
    std::string source;
    char chunk[4096];
    bool tooLarge = false;
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        source.append(chunk, got);
        if (source.size() > std::size_t(kMaxSourceBytes)) {
            tooLarge = true;
            break;
        }
        // A short read means end of file or an error; ferror tells them apart below, and it must
        // be asked before fclose ends the stream.
        if (got < sizeof chunk)
            break;
    }
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError)
        return failWith(name + ": error: cannot read the source file", errors);
    if (tooLarge)
        return failWith(name + ": error: the source file is too large", errors);

    ShaderTranslation translation = translatePixelShader(source, name, function);
    if (!translation.ok)
        return failWith(translation.errors, errors);
    std::string log;
    // The log stays empty unless the driver compiled the program and rejected it.
    if (!checkWithCurrentContext(translation.glsl, log))
        return failWith(name + ": error: the translated program does not compile: " + log, errors);
    *shader = textBuffer(translation.glsl);
    return 0;  // D3D_OK
}
