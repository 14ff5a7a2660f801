// Pixel shaders of the Direct3D 9 stand-in: the code made by D3DXCompileShaderFromFileA is
// GLSL text; it is compiled and linked as a fragment-only program whose samplers vy_s0 and
// vy_s1 read texture stages 0 and 1.
#include "compat/d3d9/D3D9.h"
#include "compat/d3d9/D3D9State.h"
#include "compat/d3d9/D3DXShader.h"

IDirect3DPixelShader9::~IDirect3DPixelShader9() {
    // GL names belong to the device that made them, and only while it lives.
    if (m_program && m_device && m_device == currentDeviceState() && m_device->onDeviceThread() &&
        m_device->deleteProgram)
        m_device->deleteProgram(m_program);
}

HRESULT IDirect3DDevice9::CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader) {
    D3D9DeviceState* s = m_state;
    if (!shader)
        return D3DERR_INVALIDCALL;
    *shader = nullptr;
    const std::string text = compat::d3dx::programTextOf(code);
    if (text.empty() || !s->onDeviceThread())
        return D3DERR_INVALIDCALL;
    using CreateShader = GLuint (*)(GLenum);
    using ShaderSource = void (*)(GLuint, GLsizei, const GLchar* const*, const GLint*);
    using CompileShader = void (*)(GLuint);
    using GetStatus = void (*)(GLuint, GLenum, GLint*);
    using DeleteName = void (*)(GLuint);
    using CreateProgram = GLuint (*)();
    using AttachShader = void (*)(GLuint, GLuint);
    auto createShader = loadGl<CreateShader>("glCreateShader");
    auto shaderSource = loadGl<ShaderSource>("glShaderSource");
    auto compileShader = loadGl<CompileShader>("glCompileShader");
    auto getShaderiv = loadGl<GetStatus>("glGetShaderiv");
    auto deleteShader = loadGl<DeleteName>("glDeleteShader");
    auto createProgram = loadGl<CreateProgram>("glCreateProgram");
    auto attachShader = loadGl<AttachShader>("glAttachShader");
    auto linkProgram = loadGl<DeleteName>("glLinkProgram");
    auto getProgramiv = loadGl<GetStatus>("glGetProgramiv");
    if (!createShader || !shaderSource || !compileShader || !getShaderiv || !deleteShader || !createProgram ||
        !attachShader || !linkProgram || !getProgramiv || !s->deleteProgram || !s->useProgram ||
        !s->getUniformLocation || !s->uniform1i)
        return D3DERR_NOTAVAILABLE;

    const GLuint fragment = createShader(GL_FRAGMENT_SHADER);
    if (!fragment)
        return D3DERR_OUTOFVIDEOMEMORY;
    const GLchar* source = text.c_str();
    shaderSource(fragment, 1, &source, nullptr);
    compileShader(fragment);
    GLint ok = 0;
    getShaderiv(fragment, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        deleteShader(fragment);
        return D3DERR_INVALIDCALL;
    }
    const GLuint program = createProgram();
    attachShader(program, fragment);
    linkProgram(program);
    deleteShader(fragment);
    getProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        s->deleteProgram(program);
        return D3DERR_INVALIDCALL;
    }
    // Samplers read the texture stage of their register; the draw binds the program again.
    s->useProgram(program);
    for (int unit = 0; unit < D3D9_TEXTURE_STAGES; ++unit) {
        const std::string name = "vy_s" + std::to_string(unit);
        const GLint location = s->getUniformLocation(program, name.c_str());
        if (location >= 0)
            s->uniform1i(location, unit);
    }
    s->useProgram(0);
    *shader = new IDirect3DPixelShader9(program, s);
    return D3D_OK;
}
