// The pixel-shader translator on arbitrary source text: it either translates or reports an
// error with a position, and never reads outside the text. The text then goes the way the
// engine's shader files go: written as a ".psh" file and compiled through the D3DX stand-in
// the engine calls, which takes exactly what the translator takes and hands back the program
// (terminated, in whole 32-bit words) or the error. (No window exists here, so the program is
// not compiled a second time by a GL context.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "compat/d3d9/D3DXShader.h"
#include "compat/d3d9/D3DXShaderTranslator.h"
#include "fuzz/FuzzScratchFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    const auto result = compat::d3dx::translatePixelShader(source, "fuzz.psh", "main");
    if (result.ok == result.glsl.empty() || result.ok == !result.errors.empty())
        __builtin_trap();

    const std::string path = writeFuzzScratch("fuzz.psh", data, size);
    ID3DXBuffer* shader = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT compiled =
        D3DXCompileShaderFromFileA(path.c_str(), nullptr, nullptr, "main", "ps_2_0", 0, &shader, &errors, nullptr);
    // A source past the compiler's size limit is refused before translation.
    if (size <= (std::size_t(1) << 20) && (compiled == 0) != result.ok)
        __builtin_trap();
    if (shader) {
        const char* code = static_cast<const char*>(shader->GetBufferPointer());
        if (shader->GetBufferSize() % 4 != 0 || std::memchr(code, 0, shader->GetBufferSize()) == nullptr)
            __builtin_trap();
        shader->Release();
    }
    if (errors) {
        if (std::memchr(errors->GetBufferPointer(), 0, errors->GetBufferSize()) == nullptr)
            __builtin_trap();
        errors->Release();
    }
    return 0;
}
