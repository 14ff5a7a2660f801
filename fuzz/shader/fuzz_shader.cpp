// The pixel-shader translator on arbitrary source text: it either translates or reports an
// error with a position, and never reads outside the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compat/d3d9/D3DXShaderTranslator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    const auto result = compat::d3dx::translatePixelShader(source, "fuzz.psh", "main");
    if (result.ok == result.glsl.empty() || result.ok == !result.errors.empty())
        __builtin_trap();
    return 0;
}
