// Translator of the small pixel-shader language our shader sources are written in (a subset
// of HLSL for the ps_2_0 profile) into GLSL 1.20 fragment shaders for the OpenGL device.
// The subset is described in HLSL_SUBSET.md beside this file.
//
// The generated program reads the texture coordinate and colour from the fixed vertex stage
// (gl_TexCoord[n], gl_Color), keeps the float constant registers in `uniform vec4 c[32]` and
// names the samplers after their registers (`vy_s0`, `vy_s1`), so the device can bind
// constants and texture units without any further description.
#pragma once

#include <string>
#include <string_view>

namespace compat::d3dx {

// Number of float constant registers (c0..c31) and sampler registers (s0, s1).
constexpr int kConstantRegisters = 32;
constexpr int kSamplerRegisters = 2;

struct ShaderTranslation {
    bool ok = false;
    std::string glsl;    // the fragment shader when ok
    std::string errors;  // "name(line,column): error: text" when not ok
};

// Translates `source`; `fileName` prefixes the error messages, `entry` is the entry point.
ShaderTranslation translatePixelShader(std::string_view source, std::string_view fileName, std::string_view entry);

}  // namespace compat::d3dx
