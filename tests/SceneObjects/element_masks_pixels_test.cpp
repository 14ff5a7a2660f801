// Masked, cropped, warped and shaded elements checked by the pixels of the offscreen window,
// with the game's renderer (Direct3D 9, kind 3) and with the OpenGL twin (kind 1) attached to
// the same context.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "compat/d3d9/D3D9.h"
#include "platform/game/KRandom.h"
#include "platform/graphics/KGraphicsFactory.h"
#include "platform/graphics/opengl/KGLWindow.h"
#include "platform/graphics/opengl/KGraphicGL.h"
#include "platform/window/KWindowD3D9.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/ESceneElementDraw.h"
#include "source/SceneObjects/elements/VyMaskMapper.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/elements/VyShader.h"
#include "source/SceneObjects/pictures/VyDrawableImage.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EMath.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyResourceManager.h"
#include "source/game/VyContent.h"
#include "tests/support/SceneDrawTest.h"
#include "tests/support/TgaPicture.h"

namespace {

// Scales each colour channel of the picture by the constant "tint".
const char* const kTintHlsl = R"(sampler2D picture : register(s0);
float4 tint : register(c0);
float4 main(float2 uv : TEXCOORD0, float4 colour : COLOR0) : COLOR
{
    float4 texel = tex2D(picture, uv) * colour;
    return float4(texel.rgb * tint.rgb, texel.a);
}
)";
const char* const kTintGlsl = R"(uniform sampler2D texture;
uniform vec4 tint;
void main()
{
    vec4 texel = texture2D(texture, gl_TexCoord[0].xy) * gl_Color;
    gl_FragColor = vec4(texel.rgb * tint.rgb, texel.a);
}
)";
const char* const kVertexGlsl = R"(void main()
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}
)";

class MaskedPixelTest : public SceneDrawTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        ASSERT_TRUE(useFixtureGame("quiet_harbour"));
        writeData("pics/red.tga", solidTgaPicture(64, 64, 0xFFFF0000u));
        writeData("pics/grey.tga", solidTgaPicture(64, 64, 0xFF808080u));
        // Opaque in its top half, clear in its bottom half.
        writeData("pics/top_mask.tga",
                  tgaPictureOf(64, 64, [](int, int y) { return y < 32 ? 0xFFFFFFFFu : 0x00FFFFFFu; }));
        writeData("data/shaders/tint.psh", kTintHlsl);
        writeData("data/shaders/tint.fsh", kTintGlsl);
        writeData("data/shaders/default_vertex.vsh", kVertexGlsl);
        ASSERT_NE(boot(), nullptr);
        buildSinCosTables();
        runFrames(2);
        if (openGL()) {
            setRendererKind(1);
            ASSERT_TRUE(KGLWindow::get().attach(1024, 768));
        }
        makeDrawingEngine();
        content = std::make_unique<VyContent>();
        scene = std::make_unique<VyScene>(content.get());
        resetElementDrawState();
        VyMaskMapper::instance().reset();
    }
    void TearDown() override {
        onFrameDrawn(nullptr);
        elements.clear();
        images.clear();
        scene.reset();
        content.reset();
        engine.reset();
        manager.reset();
        resetElementDrawState();
        VyMaskMapper::instance().reset();
        if (openGL()) {
            KGLWindow::get().detach();
            setRendererKind(3);
        }
    }
    bool openGL() const { return GetParam() == 1; }
    // A w x h element showing the picture with its top-left corner at (x, y).
    ESceneElement* element(const char* file, float x, float y, float w = 64, float h = 64) {
        auto image = std::make_unique<VySceneImage>();
        image->setTexture(file);
        auto made = std::make_unique<ESceneElement>();
        ESceneElement* e = made.get();
        e->init(scene.get(), ("e" + std::to_string(elements.size())).c_str());
        e->picture = image.get();
        image->acquireTextures();
        // The pictures belong to the renderer under test.
        EXPECT_EQ(dynamic_cast<KGraphicGL*>(image->currentGraphic()) != nullptr, openGL());
        e->baseWidth = w;
        e->baseHeight = h;
        e->xValue.setNumber(x + w / 2);
        e->yValue.setNumber(y + h / 2);
        e->updateTransform();
        images.push_back(std::move(image));
        elements.push_back(std::move(made));
        return e;
    }
    // One frame: black, then the elements drawn in order; the stencil test must be off after.
    CapturedFrame drawFrame(const std::vector<ESceneElement*>& drawn) {
        CapturedFrame frame;
        onFrameDrawn([&] {
            window()->getDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
            if (openGL()) {
                KGLWindow::get().restoreWindowDrawing();
                KGraphicGL::forgetStateCache();
                KGLWindow::get().resetWorldView(false);
            }
            for (ESceneElement* e : drawn)
                e->draw(1.0f, false, false);
            engine->endBatch();
            frame = captureFrame();
        });
        runFrames(1);
        onFrameDrawn(nullptr);
        return frame;
    }
    static void expectColour(const CapturedFrame& frame, int x, int y, int r, int g, int b) {
        ASSERT_FALSE(frame.empty());
        const std::uint32_t p = frame.at(x, y);
        EXPECT_NEAR(CapturedFrame::channel(p, 0), r, 3) << "red at " << x << "," << y;
        EXPECT_NEAR(CapturedFrame::channel(p, 1), g, 3) << "green at " << x << "," << y;
        EXPECT_NEAR(CapturedFrame::channel(p, 2), b, 3) << "blue at " << x << "," << y;
    }

#if defined(__SANITIZE_ADDRESS__)
    // Allocations the OpenGL driver makes for programs are not the engine's leaks.
    struct DriverAllocations {
        DriverAllocations() { __lsan_disable(); }
        ~DriverAllocations() { __lsan_enable(); }
    } driverAllocations;
#endif
    std::unique_ptr<VyContent> content;
    std::unique_ptr<VyScene> scene;
    std::vector<std::unique_ptr<VySceneImage>> images;
    std::vector<std::unique_ptr<ESceneElement>> elements;
};

}  // namespace

TEST_P(MaskedPixelTest, MaskedElementShowsOnlyWhereTheMaskIsOpaque) {
    // The mask covers (132..196, 100..164), opaque above y = 132; the element (100..164, 100..164).
    ESceneElement* mask = element("pics/top_mask.tga", 132, 100);
    ESceneElement* masked = element("pics/red.tga", 100, 100);
    mask->maskSource = true;
    masked->maskElement = mask;
    const CapturedFrame frame = drawFrame({mask, masked});
    expectColour(frame, 150, 110, 255, 0, 0);  // inside the mask's opaque half
    expectColour(frame, 150, 150, 0, 0, 0);    // inside its clear half
    expectColour(frame, 110, 110, 0, 0, 0);    // outside the mask's quad
    expectColour(frame, 180, 110, 0, 0, 0);    // the mask itself is never drawn
}

TEST_P(MaskedPixelTest, CropKeepsTheGroupInsideItsWindowAndEndsAfterIt) {
    ESceneElement* window = element("pics/grey.tga", 120, 120, 32, 32);
    ESceneElement* cropped = element("pics/red.tga", 100, 100, 96, 96);
    cropped->cropElement = window;
    ESceneElement* after = element("pics/red.tga", 300, 100);
    const CapturedFrame frame = drawFrame({cropped, after});
    expectColour(frame, 125, 125, 255, 0, 0);
    expectColour(frame, 150, 150, 255, 0, 0);
    expectColour(frame, 110, 110, 0, 0, 0);
    expectColour(frame, 180, 180, 0, 0, 0);
    // The element without a crop draws whole: the test was switched off.
    expectColour(frame, 360, 160, 255, 0, 0);
    EXPECT_FALSE(scene->stencilInUse);
}

TEST_P(MaskedPixelTest, WarpedGridCoversThePictureAndUnsqueezedShadingStaysWhite) {
    ESceneElement* sea = element("pics/grey.tga", 100, 100, 200, 100);
    sea->meshColumns = 8;
    sea->meshRows = 6;
    sea->meshShadingMode = 2;
    sea->meshShadeColour = 0x000000;
    CapturedFrame frame = drawFrame({sea});
    // Unwarped: the halves of every cell drawn white, so the picture shows as it is.
    for (int x : {105, 170, 243, 295})
        for (int y : {105, 150, 195})
            expectColour(frame, x, y, 128, 128, 128);
    expectColour(frame, 305, 150, 0, 0, 0);
    // Warped, the outer edges move by the amplitude x 0.01 of the width (speed 0: cos 0 = 1).
    sea->meshColumnAmplitude = 10;
    sea->meshShadingMode = 0;
    frame = drawFrame({sea});
    expectColour(frame, 105, 150, 0, 0, 0);
    expectColour(frame, 125, 150, 128, 128, 128);
    expectColour(frame, 315, 150, 128, 128, 128);
}

TEST_P(MaskedPixelTest, ShadedElementDrawsThroughItsProgramAndConstants) {
    writeData("data/shaders/sea.shader",
              "pshader=data/shaders/tint.psh\npshader_gl=data/shaders/tint.fsh\nparam float4 tint =0,1,0.5,1\n");
    ESceneElement* sea = element("pics/grey.tga", 100, 100);
    ESceneElement* plain = element("pics/grey.tga", 300, 100);
    auto* shader = new VyShader;
    ASSERT_TRUE(shader->load("data/shaders/sea.shader", sea));
    sea->shader = shader;
    const CapturedFrame frame = drawFrame({sea, plain});
    expectColour(frame, 130, 130, 0, 128, 64);
    // The shader is unbound after its element: the next one draws plainly.
    expectColour(frame, 330, 130, 128, 128, 128);
}

TEST_P(MaskedPixelTest, APaintablePictureIsDrawnThroughItsElementsShader) {
    writeData("data/shaders/fog.shader",
              "pshader=data/shaders/tint.psh\npshader_gl=data/shaders/tint.fsh\nparam float4 tint =0,1,0.5,1\n");
    ESceneElement* fog = element("pics/grey.tga", 100, 100);
    VyDrawableImage* paintable = scene->drawableImagePool.produce();
    fog->previousPicture = fog->picture;
    paintable->init(fog);
    fog->picture = paintable;
    auto* shader = new VyShader;
    ASSERT_TRUE(shader->load("data/shaders/fog.shader", fog));
    fog->shader = shader;
    ESceneElement* plain = element("pics/grey.tga", 300, 100);
    const CapturedFrame frame = drawFrame({fog, plain});
    expectColour(frame, 130, 130, 0, 128, 64);
    expectColour(frame, 330, 130, 128, 128, 128);
}

INSTANTIATE_TEST_SUITE_P(RendererKinds, MaskedPixelTest, ::testing::Values(3, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? std::string("OpenGL") : std::string("Direct3D9");
                         });

TEST_P(MaskedPixelTest, RandomConstantIsDrawnAnewWithinItsRangeAtEveryDraw) {
    writeData("data/shaders/noise.shader",
              "pshader=data/shaders/tint.psh\npshader_gl=data/shaders/tint.fsh\nparam random tint =0.5,1\n");
    ESceneElement* noise = element("pics/grey.tga", 100, 100);
    auto* shader = new VyShader;
    ASSERT_TRUE(shader->load("data/shaders/noise.shader", noise));
    noise->shader = shader;
    // The constant is (value, 0, 0, 0): the grey picture's red scaled by a value in [0.5, 1).
    for (int frame = 0; frame < 3; ++frame) {
        // The draw takes the generator's next number: min + unit x (max - min).
        const std::uint32_t seed = 11u + std::uint32_t(frame);
        seedRandom(seed);
        const float unit = float(double(nextRandom()) / 4294967296.0);
        seedRandom(seed);
        const CapturedFrame drawn = drawFrame({noise});
        ASSERT_FALSE(drawn.empty());
        const std::uint32_t p = drawn.at(130, 130);
        EXPECT_GE(CapturedFrame::channel(p, 0), 63);
        EXPECT_LE(CapturedFrame::channel(p, 0), 128);
        EXPECT_NEAR(CapturedFrame::channel(p, 0), 128.0f * (0.5f + 0.5f * unit), 2.0f) << unit;
        EXPECT_EQ(CapturedFrame::channel(p, 1), 0);
    }
}
