// The D3DX shader compiler the engine calls: D3DXCompileShaderFromFileA for the "ps_2_0"
// profile. Sources are written in the subset of HLSL described in HLSL_SUBSET.md; the
// "compiled code" it hands back is the translated GLSL program text, NUL-terminated and padded
// to whole 32-bit words, which IDirect3DDevice9::CreatePixelShader accepts.
#pragma once

#include <cstddef>
#include <string>

#include "compat/win32/Win32.h"

#define D3DXERR_INVALIDDATA ((HRESULT)0x88760B59u)
#define D3DXERR_NOTSUPPORTED ((HRESULT)0x88760B5Au)

// A block of bytes handed out by D3DX; the receiver releases it.
class ID3DXBuffer {
public:
    explicit ID3DXBuffer(std::string bytes) : m_bytes(std::move(bytes)) {}
    ID3DXBuffer(const ID3DXBuffer&) = delete;
    ID3DXBuffer& operator=(const ID3DXBuffer&) = delete;
    void* GetBufferPointer() { return m_bytes.data(); }
    DWORD GetBufferSize() const { return DWORD(m_bytes.size()); }
    ULONG Release() {
        delete this;
        return 0;
    }

private:
    ~ID3DXBuffer() = default;
    std::string m_bytes;
};
using LPD3DXBUFFER = ID3DXBuffer*;

struct D3DXMACRO {
    const char* Name;
    const char* Definition;
};
class ID3DXInclude;        // include handlers are not supported (pass none)
class ID3DXConstantTable;  // never produced: constants are bound by register

// Compiles the source file `fileName` (read from the file system) for `profile` "ps_2_0" with
// the entry point `function`. On success *shader receives the code; on failure *errors (when
// asked for) receives the compiler's message, "file(line,column): error: text", NUL-terminated.
// When a GL context is current on the calling thread the translated program is also compiled
// there, so that type errors are reported here rather than at CreatePixelShader.
HRESULT D3DXCompileShaderFromFileA(const char* fileName, const D3DXMACRO* defines, ID3DXInclude* include,
                                   const char* function, const char* profile, DWORD flags, ID3DXBuffer** shader,
                                   ID3DXBuffer** errors, ID3DXConstantTable** constants);

namespace compat::d3dx {
// The GLSL text inside compiled code (NUL-terminated), empty when the code is not ours.
std::string programTextOf(const DWORD* code);
// Compiles `glsl` as a fragment shader in the GL context current on this thread; true when it
// compiles or when no context is current. `log` receives the driver's message on failure.
bool checkWithCurrentContext(const std::string& glsl, std::string& log);
}  // namespace compat::d3dx
