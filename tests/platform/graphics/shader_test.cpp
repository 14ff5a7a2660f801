// Pixel shaders: a translated source changes the pixels as its formula says, constants reach
// it, failures log the compiler's message, and the device object comes back after a reset.
#include <cmath>
#include <cstdio>

#include "GraphicsFixture.h"
#include "compat/d3d9/D3DXShader.h"
#include "platform/resources/KResource.h"
#include "tests/support/PackFixtures.h"
#include "tests/support/ScratchFolder.h"

namespace {

const char* const kTintSource = R"(// picture x vertex colour x tint, plus an offset on red
sampler2D picture : register(s0);
float4 tint : register(c0);
float offset : register(c1);
float4 main(float2 uv : TEXCOORD0, float4 colour : COLOR0) : COLOR
{
    float4 texel = tex2D(picture, uv) * colour;
    float3 rgb = saturate(texel.rgb * tint.rgb + float3(offset, 0, 0));
    return float4(lerp(texel.rgb, rgb, tint.a), texel.a);
}
)";

}  // namespace

class ShaderTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        setStateFolder(folder.path().c_str());  // paths under it are taken whole
    }
    void TearDown() override {
        GraphicsTest::TearDown();
        setStateFolder("");
    }
    std::string write(const std::string& name, const std::string& text) {
        folder.writeFile(name, text);
        return folder.at(name);
    }
    ScratchFolder folder;
};

TEST_F(ShaderTest, TranslatedShaderAndConstantsChangeThePixels) {
    ASSERT_TRUE(create());
    KGraphicD3D9* p = pictureOf(std::vector<std::uint32_t>(16, argb(255, 200, 100, 40)), 4, 4);
    KPixelShaderD3D9 shader, empty;
    ASSERT_TRUE(shader.compileFromFile(write("tint.psh", kTintSource).c_str())) << logText();
    struct Case {
        float tint[4];
        float offset;
    } cases[] = {{{0.5f, 1.0f, 0.25f, 1.0f}, 0.0f}, {{1, 1, 1, 0.5f}, 0.2f}, {{0, 0, 0, 1}, 0.5f}};
    for (const Case& c : cases) {
        clearScreen();
        window->setPixelShader(&shader);
        window->setPixelShaderConstant(0, c.tint[0], c.tint[1], c.tint[2], c.tint[3]);
        window->setPixelShaderConstant(1, c.offset, 0, 0, 0);
        window->setPixelShader(&empty);  // no device object: the bound shader stays
        p->blitRect(0, 0, 4, 4, 10, 10);
        window->setPixelShader(nullptr);
        const float texel[3] = {200 / 255.0f, 100 / 255.0f, 40 / 255.0f};
        std::uint32_t expected = 0xFF000000u;
        for (int i = 0; i < 3; ++i) {
            const float shaded = std::clamp(texel[i] * c.tint[i] + (i == 0 ? c.offset : 0.0f), 0.0f, 1.0f);
            const float mixed = texel[i] + (shaded - texel[i]) * c.tint[3];
            expected |= std::uint32_t(std::lround(mixed * 255.0f)) << (16 - 8 * i);
        }
        EXPECT_COLOUR_NEAR(at(screen(), 11, 11), expected, 1);
    }
    // Without the shader the fixed stages draw the picture as it is.
    clearScreen();
    p->blitRect(0, 0, 4, 4, 10, 10);
    EXPECT_EQ(at(screen(), 11, 11), argb(255, 200, 100, 40));
}

TEST_F(ShaderTest, SourceOutsideTheSubsetFailsWithTheCompilersMessage) {
    ASSERT_TRUE(create());
    const std::string path = write("bad.psh", "float4 main(float2 uv : TEXCOORD0) : COLOR {\n  return ddx(uv.x);\n}\n");
    KPixelShaderD3D9 shader;
    EXPECT_FALSE(shader.compileFromFile(path.c_str()));
    EXPECT_NE(logText().find("D3DX: Shader compilation failed with error: " + path +
                             "(2,10): error: function 'ddx' is outside the supported subset\n"),
              std::string::npos)
        << logText();
    EXPECT_EQ(shader.getDeviceObject(), nullptr);

    // The compiler reads the file system only: a source that lies in a pack is not found.
    const std::string pack = folder.at("shaders.pak");
    fixtures::writeFile(pack, fixtures::makeTar({{"packed.psh", kTintSource}}));
    ASSERT_EQ(addResourceArchive(pack.c_str(), nullptr), 0);
    KResourceFileInfo info{};
    ASSERT_TRUE(getResourceFileInfo("packed.psh", &info));
    clearLogBuffer();
    EXPECT_FALSE(shader.compileFromFile("packed.psh"));
    removeResourceArchives();
    EXPECT_NE(logText().find("D3DX: Shader compilation failed with error: "), std::string::npos) << logText();
    EXPECT_NE(logText().find("packed.psh: error: cannot open the source file"), std::string::npos) << logText();
}

TEST_F(ShaderTest, CompiledCodeLoadsThroughTheResourceLayerAndSurvivesAReset) {
    ASSERT_TRUE(create());
    createFallbackArchive();
    KPixelShaderD3D9 source;
    ASSERT_TRUE(source.compileFromFile(write("tint.psh", kTintSource).c_str()));
    // Compiled code as a file: what the compiler hands back.
    ID3DXBuffer* code = nullptr;
    ASSERT_EQ(D3DXCompileShaderFromFileA(folder.at("tint.psh").c_str(), nullptr, nullptr, "main", "ps_2_0", 0, &code,
                                         nullptr, nullptr),
              0);
    folder.writeFile("tint.pso",
                     std::string(static_cast<const char*>(code->GetBufferPointer()), code->GetBufferSize()));
    code->Release();

    KPixelShaderD3D9 compiled, missing;
    clearLogBuffer();
    EXPECT_FALSE(missing.loadCompiled(folder.at("none.pso").c_str()));
    EXPECT_EQ(logText(), "");
    ASSERT_TRUE(compiled.loadCompiled(folder.at("tint.pso").c_str()));
    KPixelShaderD3D9 again;
    ASSERT_TRUE(again.loadCompiled(folder.at("tint.pso").c_str()));
    const std::string text = logText();
    EXPECT_NE(text.find("D3D9: pixel shaders are supported"), std::string::npos);
    EXPECT_EQ(text.find("D3D9: pixel shaders are supported"), text.rfind("D3D9: pixel shaders are supported"));

    // A failed reload leaves no program behind: the shader is emptied before it loads.
    EXPECT_FALSE(again.loadCompiled(folder.at("none.pso").c_str()));
    EXPECT_EQ(again.getDeviceObject(), nullptr);

    // Code the device does not take is reported and leaves no device object.
    folder.writeFile("junk.pso", "not shader code at all");
    KPixelShaderD3D9 junk;
    clearLogBuffer();
    EXPECT_FALSE(junk.loadCompiled(folder.at("junk.pso").c_str()));
    EXPECT_NE(logText().find("D3D9: CreatePixelShader returned 0x8876086C, ERROR"), std::string::npos) << logText();
    EXPECT_EQ(junk.getDeviceObject(), nullptr);

    // A second compile replaces the kept code: the device object made again after a reset
    // runs the later source (green from the offset, where the first source gives red).
    ASSERT_TRUE(
        source.compileFromFile(write("green.psh",
                                     "float offset : register(c1);\n"
                                     "float4 main(float2 uv : TEXCOORD0) : COLOR { return float4(0, offset, 0, 1); }\n")
                                   .c_str()))
        << logText();

    compat::d3d9::setDeviceCondition(compat::d3d9::DeviceCondition::NotReset);
    window->flipBackBuffer(false);
    ASSERT_FALSE(window->isDeviceLost());
    ASSERT_NE(compiled.getDeviceObject(), nullptr);
    KGraphicD3D9* p = pictureOf(std::vector<std::uint32_t>(16, argb(255, 200, 100, 40)), 4, 4);
    // Each shader draws after the reset and again after switching to full screen and back.
    for (const char* when : {"after a reset", "after two full-screen switches"}) {
        SCOPED_TRACE(when);
        if (when[6] == 't') {
            ASSERT_TRUE(window->toggleFullScreen(true));
            ASSERT_TRUE(window->toggleFullScreen(false));
        }
        for (KPixelShaderD3D9* shader : {&compiled, &source}) {
            clearScreen();
            window->setPixelShader(shader);
            window->setPixelShaderConstant(0, 0, 0, 0, 1);
            window->setPixelShaderConstant(1, 1, 0, 0, 0);
            p->blitRect(0, 0, 4, 4, 10, 10);
            window->setPixelShader(nullptr);
            EXPECT_COLOUR_NEAR(at(screen(), 11, 11), shader == &compiled ? argb(255, 255, 0, 0) : argb(255, 0, 255, 0),
                               1);
        }
    }
}

TEST_F(ShaderTest, TypeErrorsAreReportedByTheCompilerNotAtCreation) {
    ASSERT_TRUE(create());
    // Assigning a scalar to a vector is not spread outside declarations: the GL compiler says so.
    const std::string path =
        write("types.psh", "float4 main(float2 uv : TEXCOORD0) : COLOR { float4 x = 1; x = uv; return x; }\n");
    KPixelShaderD3D9 shader;
    EXPECT_FALSE(shader.compileFromFile(path.c_str()));
    EXPECT_NE(logText().find("D3DX: Shader compilation failed with error: " + path +
                             ": error: the translated program does not compile: "),
              std::string::npos)
        << logText();
    EXPECT_EQ(logText().find("CreatePixelShader"), std::string::npos);
}

TEST_F(ShaderTest, SwizzledScalarNamesAreSpread) {
    ASSERT_TRUE(create());
    KGraphicD3D9* p = pictureOf(std::vector<std::uint32_t>(16, argb(255, 255, 255, 255)), 4, 4);
    KPixelShaderD3D9 shader;
    ASSERT_TRUE(shader.compileFromFile(write("spread.psh",
                                             "float k : register(c0);\n"
                                             "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                                             "    float h = 0.5;\n"
                                             "    return float4(k.xxx * h.rrr, h.x);\n"
                                             "}\n")
                                           .c_str()))
        << logText();
    window->setPixelShader(&shader);
    window->setPixelShaderConstant(0, 0.8f, 0, 0, 0);
    p->blitRect(0, 0, 4, 4, 10, 10);
    window->setPixelShader(nullptr);
    EXPECT_COLOUR_NEAR(at(screen(), 11, 11), argb(255, 102, 102, 102), 1);  // 0.8 x 0.5 x 255
}
