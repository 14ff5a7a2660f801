// The pixel-shader subset translator: what it produces and the messages of what it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "compat/d3d9/D3DXShader.h"
#include "compat/d3d9/D3DXShaderTranslator.h"
#include "tests/support/ScratchFolder.h"

using compat::d3dx::translatePixelShader;

namespace {

// The expectation is not fatal: on a failed translation the errors are printed and the caller goes
// on with whatever GLSL there is. The name fx.psh is the one that error messages start with.
std::string translateOk(const std::string& source) {
    auto result = translatePixelShader(source, "fx.psh", "main");
    EXPECT_TRUE(result.ok) << result.errors;
    return result.glsl;
}

// The counterpart for sources that must fail. If one is accepted by mistake, the GLSL it produced
// is printed to show what the translator made of it.
std::string errorOf(const std::string& source) {
    auto result = translatePixelShader(source, "fx.psh", "main");
    EXPECT_FALSE(result.ok) << result.glsl;
    return result.errors;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

// One source uses most of the supported functions, and the output is searched for fragments
// instead of being compared whole, so the layout around them may change without breaking the test.
TEST(ShaderTranslator, TranslatesTheSubsetIntoGlsl) {
    const std::string glsl = translateOk(R"(
        // Tint a picture and fade it.
        sampler2D picture : register(s0);
        float4 tint : register(c1);
        float amount : register(c2);
        static const float3 luma = float3(0.299, 0.587, 0.114f);
        float4 main(float2 uv : TEXCOORD0, float4 colour : COLOR0) : COLOR
        {
            float4 texel = tex2D(picture, uv) * colour;
            float grey = dot(texel.rgb, luma);
            texel.rgb = lerp(texel.rgb, float3(grey, grey, grey) * tint.rgb, saturate(amount * 2));
            texel.a *= abs(sin(uv.x)) + frac(cos(uv.y)) + pow(max(uv.x, 0), min(1, 2));
            return texel;
        })");
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix. GLSL wants the version directive ahead of other code.
    EXPECT_EQ(glsl.rfind("#version 120\n", 0), 0u);
    // The fragments show the mapping. Constants are read from one array by register, so the float
    // in c2 becomes c[2].x and a float3 would take .xyz. Samplers are named by register, and other
    // names get the prefix v_. lerp, saturate and frac become mix, clamp and fract, whole numbers
    // gain a decimal point (2 becomes 2.0), and the suffix of 0.114f is dropped.
    for (const char* part :
         {"uniform vec4 c[32];", "uniform sampler2D vy_s0;", "const vec3 v_luma = vec3(vec3(0.299, 0.587, 0.114));",
          "vec2 v_uv = gl_TexCoord[0].xy;", "vec4 v_colour = gl_Color;",
          "vec4 v_texel = vec4(texture2D(vy_s0, v_uv)*v_colour);", "float v_grey = float(dot(v_texel.rgb, v_luma));",
          "mix(v_texel.rgb, vec3(v_grey, v_grey, v_grey)*c[1].rgb, clamp(c[2].x*2.0, 0.0, 1.0))",
          "abs(sin(v_uv.x))+fract(cos(v_uv.y))+pow(max(v_uv.x, 0.0), min(1.0, 2.0))", "gl_FragColor = vec4(v_texel);"})
        EXPECT_TRUE(contains(glsl, part)) << part << "\n" << glsl;
}

TEST(ShaderTranslator, AssignsRegistersAndMapsInputs) {
    // Samplers without a register are numbered in order of declaration, so first is s0 and second
    // is s1. Constants carry on after the explicit one: a is c4, then b gets c5 and c_ gets c6.
    // The semantics are written in mixed case on purpose, as their case must not matter.
    const std::string glsl = translateOk(R"(
        sampler first; sampler2D second;
        float3 a : register(c4); float2 b; float4 c_;
        float4 main(float4 col : color, float2 t1 : TexCoord1) : Color0 {
            return float4(a + float3(b, 1) + c_.xyz, 1) * tex2D(second, t1) * tex2D(first, t1) * col;
        })");
    for (const char* part : {"uniform sampler2D vy_s0;", "uniform sampler2D vy_s1;", "vec2 v_t1 = gl_TexCoord[1].xy;",
                             "c[4].xyz+vec3(c[5].xy, 1.0)+c[6].xyz", "texture2D(vy_s1, v_t1)*texture2D(vy_s0, v_t1)"})
        EXPECT_TRUE(contains(glsl, part)) << part << "\n" << glsl;
}

TEST(ShaderTranslator, RefusesWhatIsOutsideTheSubsetWithPositions) {
    const std::string header = "sampler2D s : register(s0);\n";
    struct Case {
        std::string body;
        std::string message;
    } cases[] = {
        {"float4 main(float2 uv : TEXCOORD0) : COLOR { return mul(uv.x, 2); }",
         "fx.psh(2,53): error: function 'mul' is outside the supported subset"},
        {"float4 main(float2 uv : TEXCOORD0) : COLOR { if (uv.x) return 1; return 0; }",
         "fx.psh(2,46): error: 'if' is outside the supported subset"},
        {"float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(s, uv) * missing; }",
         "fx.psh(2,68): error: undeclared identifier 'missing'"},
        {"float4 main(float2 uv : TEXCOORD0) : COLOR { return uv.xq; }", "fx.psh(2,56): error: invalid swizzle '.xq'"},
        {"float4 main(float2 uv : TEXCOORD0) : COLOR { return uv.x }", "fx.psh(2,58): error: unexpected '}'"},
        {"float4 helper() : COLOR { return 1; }",
         "fx.psh(2,8): error: function 'helper': only the entry point 'main' may be defined"},
        {"float4 k : register(c32);", "fx.psh(2,8): error: constant register c32 is beyond c31"},
        {"sampler2D t : register(s2);", "fx.psh(2,11): error: sampler register s2 is beyond s1"},
        {"half4 main() : COLOR { return 1; }", "fx.psh(2,1): error: 'half4' is outside the supported subset"},
        {"float4 main(float3 n : NORMAL) : COLOR { return 1; }",
         "fx.psh(2,24): error: semantic 'NORMAL' is outside the supported subset"},
        {"float4 main() : COLOR { float4 x = 1; }", "error: 'main' does not return a colour"},
        {"float4 main() : COLOR { return 1 % 2; }",
         "fx.psh(2,34): error: operator '%' is outside the supported subset"},
        {"#define X 1\n", "fx.psh(2,1): error: preprocessor directives are outside the supported subset"},
        {"float4 main() : COLOR { return 1; /* open", "fx.psh(2,35): error: comment is not closed"},
        {"float4 main() : COLOR { return (1; }", "fx.psh(2,34): error: unexpected ';'"},
        {"float3 main() : COLOR { return 1; }", "fx.psh(2,8): error: 'main' must return float4"},
        {"float4 other : register(c0);", "fx.psh(3,1): error: entry point 'main' not found"},
    };
    for (const Case& c : cases) {
        // Each body is translated by itself, so one refusal cannot affect the next. The wanted
        // text is looked for inside the message, which lets the entry without a position work as
        // well.
        const std::string message = errorOf(header + c.body + "\n");
        EXPECT_TRUE(contains(message, c.message)) << "got: " << message << "\nwanted: " << c.message;
    }
}

TEST(ShaderTranslator, CompileFromFileGivesCodeOrTheMessage) {
    ScratchFolder folder;
    const std::string good = folder.path() + "/good.psh";
    const std::string bad = folder.path() + "/bad.psh";
    for (auto [path, text] : {std::pair{good, std::string("float4 main(float4 c : COLOR) : COLOR { return c.bgra; }")},
                              std::pair{bad, std::string("float4 main() : COLOR { return foo; }")}}) {
        // Binary mode writes the text exactly as given, with no line ending changes.
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    // On success there is a code buffer and no error buffer. The name of the entry point and the
    // profile are passed as they would be to the real D3DX function.
    ASSERT_EQ(D3DXCompileShaderFromFileA(good.c_str(), nullptr, nullptr, "main", "ps_2_0", 0, &code, &errors, nullptr),
              0);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(errors, nullptr);
    // Shader code is handed on as DWORDs, so its size has to be a multiple of four whatever the
    // length of the text inside.
    EXPECT_EQ(code->GetBufferSize() % 4, 0u);
    // Gets the GLSL back out of the code buffer, which shows that the translated program travels
    // inside what looks like ordinary shader code.
    const std::string text = compat::d3dx::programTextOf(static_cast<const DWORD*>(code->GetBufferPointer()));
    EXPECT_TRUE(contains(text, "gl_FragColor = vec4(v_c.bgra);")) << text;
    code->Release();

    EXPECT_NE(D3DXCompileShaderFromFileA(bad.c_str(), nullptr, nullptr, "main", "ps_2_0", 0, &code, &errors, nullptr),
              0);
    // The variable still held the address of the buffer released above, so null here shows that a
    // failing call clears the output. A caller that releases whatever is not null depends on that.
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(errors, nullptr);
    // The whole message is compared this time: the path as it was passed in, the position and the
    // text, with nothing after them. Column 32 is where foo starts.
    EXPECT_EQ(std::string(static_cast<const char*>(errors->GetBufferPointer())),
              bad + "(1,32): error: undeclared identifier 'foo'");
    errors->Release();

    // The source is the one that compiled before, so the profile is the only possible reason for
    // the refusal.
    EXPECT_NE(D3DXCompileShaderFromFileA(good.c_str(), nullptr, nullptr, "main", "ps_3_0", 0, &code, &errors, nullptr),
              0);
    ASSERT_NE(errors, nullptr);
    EXPECT_TRUE(contains(static_cast<const char*>(errors->GetBufferPointer()), "profile 'ps_3_0' is not supported"));
    errors->Release();

    const std::string missing = folder.path() + "/missing.psh";
    EXPECT_NE(
        D3DXCompileShaderFromFileA(missing.c_str(), nullptr, nullptr, "main", "ps_2_0", 0, &code, &errors, nullptr), 0);
    // A file that cannot be opened must also give an error buffer, since callers may read the
    // message after any failure.
    ASSERT_NE(errors, nullptr);
    errors->Release();
    EXPECT_EQ(compat::d3dx::programTextOf(reinterpret_cast<const DWORD*>("\0\0\0\0")), "");
}
