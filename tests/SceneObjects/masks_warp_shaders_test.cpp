// Masks, mesh warp and shader descriptions without a device: the convex clipping, the mask
// mapper's texels (turned and atlas-trimmed masks, masks and quads of no size), the warp grid
// and its shade factors, and ".shader" descriptions with their parameters on both renderer
// kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/KGraphicsFactory.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyMaskMapper.h"
#include "source/SceneObjects/elements/VyMeshWarp.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/elements/VyShader.h"
#include "source/game/VyContent.h"
#include "source/core/services/VyTexture.h"
#include "tests/SceneObjects/ElementTestSupport.h"
#include "tests/SceneObjects/PictureFixture.h"
#include "tests/support/LogText.h"
#include "tests/support/RecordingGraphic.h"

namespace {

VyPolygon polygon(std::initializer_list<float> points) {
    VyPolygon p;
    p.points.assign(points);
    return p;
}

// A square of side 2r centred at (cx, cy), turned by 45 degrees when asked.
VyPolygon square(float cx, float cy, float r, bool turned = false) {
    if (turned) {
        const float d = r * std::sqrt(2.0f);
        return polygon({cx, cy - d, cx + d, cy, cx, cy + d, cx - d, cy});
    }
    return polygon({cx - r, cy - r, cx + r, cy - r, cx + r, cy + r, cx - r, cy + r});
}

// A picture of one frame (the whole texture) whose texture may trim a margin off the left and
// top, as an atlas entry does: the rectangle and the quad lose that part.
class TrimmedTexture : public VyTexture {
public:
    float trimLeft = 0, trimTop = 0;
    bool adjustSourceRect(float* x1, float* y1, float*, float*, float* quad) override {
        if (quad) {
            // The quad's top-left corner moves along its edges by the trimmed fraction.
            const float fx = trimLeft / width, fy = trimTop / height;
            const float ex[2] = {(quad[2] - quad[0]) * fx, (quad[3] - quad[1]) * fx};
            const float ey[2] = {(quad[6] - quad[0]) * fy, (quad[7] - quad[1]) * fy};
            quad[0] += ex[0] + ey[0];
            quad[1] += ex[1] + ey[1];
        }
        *x1 += trimLeft;
        *y1 += trimTop;
        return true;
    }
    float width = 64, height = 32;
};

class OneFramePicture : public VyRenderable {
public:
    VyTexture* texture = nullptr;
    KGraphic* graphic = nullptr;
    float w = 64, h = 32;
    VyTexture* currentTexture() override { return texture; }
    KGraphic* currentGraphic() override { return graphic; }
    void frameRect(int, float* x0, float* y0, float* x1, float* y1) override {
        *x0 = 0;
        *y0 = 0;
        *x1 = w;
        *y1 = h;
    }
    bool frameAt(int, int*) override { return false; }
    void acquireTextures() override {}
    void releaseTextures() override {}
    void draw(ESceneElement*, float, const float*, const float*) override {}
    void collectTextures(EArray<const char*>*) override {}
};

// Records the polygons and triangle lists drawn on it.
class PolygonRecorder : public fixtures::RecordingGraphic {
public:
    struct Draw {
        bool masked;
        std::vector<float> source, mask, destination;
    };
    std::vector<Draw> draws;
    void drawPolygon(const float* source, const float* destination, int count) override {
        draws.push_back({false, {source, source + count * 2}, {}, {destination, destination + count * 2}});
    }
    void drawPolygonWithMask(KGraphic*, const float* source, const float* mask, const float* destination,
                             int count) override {
        draws.push_back(
            {true, {source, source + count * 2}, {mask, mask + count * 2}, {destination, destination + count * 2}});
    }
    void drawTrianglesWithMask(KGraphic*, const float* mask, const float* vertices, int count, int) override {
        draws.push_back({true, {vertices, vertices + count * 4}, {mask, mask + count * 2}, {}});
    }
};

class MaskTest : public ElementTest {
protected:
    void SetUp() override { VyMaskMapper::instance().reset(); }
    void TearDown() override {
        VyMaskMapper::instance().reset();
        setRendererKind(savedKind);
    }
    // An element w x h centred at (x, y), turned by the angle, showing a one-frame picture.
    ESceneElement* pictured(const char* name, float x, float y, float w, float h, float angle = 0) {
        ESceneElement* e = harness.addElement(name);
        auto picture = std::make_unique<OneFramePicture>();
        picture->texture = &texture;
        picture->graphic = &maskGraphic;
        e->picture = picture.get();
        pictures.push_back(std::move(picture));
        setPlacement(e, x, y, w, h, angle);
        return e;
    }

    TrimmedTexture texture;
    fixtures::RecordingGraphic maskGraphic;
    PolygonRecorder target;
    std::vector<std::unique_ptr<OneFramePicture>> pictures;
    int savedKind = getRendererKind();
};

}  // namespace

TEST(ConvexClip, PointCountsOfTheClipTable) {
    struct Case {
        const char* name;
        VyPolygon subject, clip;
        int points;
    } cases[] = {
        {"disjoint", square(0, 0, 1), square(10, 10, 1), 0},
        {"inside", square(0, 0, 1), square(0, 0, 5), 4},
        {"one edge, two corners out", square(0, 0, 1), polygon({0, -5, 5, -5, 5, 5, 0, 5}), 4},
        {"one edge, one corner out", square(0, 0, 1), polygon({-10, -10, 11.5f, -10, -10, 11.5f}), 5},
        {"squares at 45 degrees", square(0, 0, 1), square(0, 0, 1.2f, true), 8},
        {"clockwise clip", square(0, 0, 1), polygon({-5, 5, 5, 5, 5, -5, -5, -5}), 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clipPolygonConvex(c.subject, c.clip).count(), c.points) << c.name;
}

TEST(ConvexClip, PointsOnAnEdgeAreKeptAndCrossingsFoundExactly) {
    // The subject's right edge lies on the clip's left edge: the two shared points are kept.
    const VyPolygon touching = clipPolygonConvex(square(0, 0, 1), polygon({1, -1, 3, -1, 3, 1, 1, 1}));
    ASSERT_EQ(touching.count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_FLOAT_EQ(touching.points[i * 2], 1.0f);
    // Crossing one clip edge: the square's part right of x = 0, with the crossings at x = 0.
    const VyPolygon half = clipPolygonConvex(square(0, 0, 1), polygon({0, -5, 5, -5, 5, 5, 0, 5}));
    ASSERT_EQ(half.count(), 4);
    for (int i = 0; i < half.count(); ++i) {
        EXPECT_GE(half.points[i * 2], 0.0f);
        EXPECT_LE(half.points[i * 2], 1.0f);
        EXPECT_EQ(std::fabs(half.points[i * 2 + 1]), 1.0f);
    }
}

TEST_F(MaskTest, TurnedMaskMapsItsCornersToTheFrameCorners) {
    ESceneElement* mask = pictured("mask", 200, 150, 64, 32, 30);
    VyMaskMapper& mapper = VyMaskMapper::instance();
    mapper.setMask(mask);
    ASSERT_TRUE(mapper.mapping);
    float q[8];
    mask->transform.getCorners(q);
    const float expected[4][2] = {{0, 0}, {64, 0}, {64, 32}, {0, 32}};
    for (int i = 0; i < 4; ++i) {
        float u, v;
        mapper.mapPoint(q[i * 2], q[i * 2 + 1], &u, &v);
        EXPECT_NEAR(u, expected[i][0], 0.01f) << "corner " << i;
        EXPECT_NEAR(v, expected[i][1], 0.01f) << "corner " << i;
    }
    // Trimmed as an atlas entry: the trimmed quad's top-left corner maps to the trimmed (x0, y0).
    texture.trimLeft = 8;
    texture.trimTop = 4;
    mapper.setMask(mask);
    float u, v;
    mapper.mapPoint(mapper.maskQuad[0], mapper.maskQuad[1], &u, &v);
    EXPECT_NEAR(u, 8.0f, 0.01f);
    EXPECT_NEAR(v, 4.0f, 0.01f);
}

TEST_F(MaskTest, QuadsAreClippedToTheMaskAndGetBothTexels) {
    // A 64 x 32 mask at (100..164, 100..132); the element 64 x 32 at (132..196, 100..132).
    ESceneElement* mask = pictured("mask", 132, 116, 64, 32);
    VyMaskMapper& mapper = VyMaskMapper::instance();
    mapper.setMask(mask);
    const float q[8] = {132, 100, 196, 100, 196, 132, 132, 132};
    mapper.drawQuad(&target, 0, 0, 64, 32, q);
    ASSERT_EQ(target.draws.size(), 1u);
    const PolygonRecorder::Draw& d = target.draws[0];
    EXPECT_TRUE(d.masked);
    ASSERT_EQ(d.destination.size(), 8u);
    for (std::size_t i = 0; i < 4; ++i) {
        const float x = d.destination[i * 2];
        EXPECT_GE(x, 132.0f);
        EXPECT_LE(x, 164.0f);
        // The element's texels run from its own left edge, the mask's from the mask's.
        EXPECT_NEAR(d.source[i * 2], x - 132.0f, 0.01f);
        EXPECT_NEAR(d.mask[i * 2], x - 100.0f, 0.01f);
    }
    // Without a mask nothing is drawn; without a mask picture the clipped polygon is drawn
    // plainly.
    target.draws.clear();
    mapper.setMask(nullptr);
    mapper.drawQuad(&target, 0, 0, 64, 32, q);
    EXPECT_TRUE(target.draws.empty());
    pictures[0]->graphic = nullptr;
    mapper.setMask(mask);
    mapper.drawQuad(&target, 0, 0, 64, 32, q);
    ASSERT_EQ(target.draws.size(), 1u);
    EXPECT_FALSE(target.draws[0].masked);
}

TEST_F(MaskTest, MasksAndQuadsOfNoSizeDrawNothing) {
    VyMaskMapper& mapper = VyMaskMapper::instance();
    const float q[8] = {100, 100, 164, 100, 164, 132, 100, 132};
    const float vertices[12] = {100, 100, 0, 0, 164, 100, 64, 0, 100, 132, 0, 32};
    ESceneElement* flat = pictured("flat", 132, 116, 64, 0);
    ESceneElement* thin = pictured("thin", 132, 116, 0, 32);
    for (ESceneElement* mask : {flat, thin}) {
        mapper.setMask(mask);
        EXPECT_FALSE(mapper.mapping);
        mapper.drawQuad(&target, 0, 0, 64, 32, q);
        mapper.drawRegion(&target, q, q);
        mapper.drawMesh(&target, vertices, 3, 1);
    }
    // A good mask, but an element quad with an edge of no length.
    mapper.setMask(pictured("mask", 132, 116, 64, 32));
    const float line[8] = {100, 100, 100, 100, 100, 132, 100, 132};
    mapper.drawQuad(&target, 0, 0, 64, 32, line);
    EXPECT_TRUE(target.draws.empty());
    mapper.drawQuad(&target, 0, 0, 64, 32, q);
    ASSERT_EQ(target.draws.size(), 1u);
    for (float value : target.draws[0].source)
        EXPECT_TRUE(std::isfinite(value));
}

TEST_F(MaskTest, SkeletonMeshesUnderAMaskAreLeftOutOnlyByOpenGL) {
    VyMaskMapper& mapper = VyMaskMapper::instance();
    mapper.setMask(pictured("mask", 132, 116, 64, 32));
    const float vertices[12] = {100, 100, 0, 0, 164, 100, 64, 0, 100, 132, 0, 32};
    const float region[8] = {0, 0, 64, 0, 64, 32, 0, 32};
    const float place[8] = {100, 100, 164, 100, 164, 132, 100, 132};
    setRendererKind(3);
    mapper.drawMesh(&target, vertices, 3, 1);
    ASSERT_EQ(target.draws.size(), 1u);
    EXPECT_NEAR(target.draws[0].mask[2], 64.0f, 0.01f);  // (164, 100) is the mask's top-right
    EXPECT_EQ(maskGraphic.sourceFactor, K_BLEND_SOURCE_ALPHA);
    EXPECT_EQ(maskGraphic.destinationFactor, K_BLEND_ONE_MINUS_SOURCE_ALPHA);
    setRendererKind(1);
    mapper.drawMesh(&target, vertices, 3, 1);
    mapper.drawRegion(&target, region, place);
    ASSERT_EQ(target.draws.size(), 2u);  // the region only
    EXPECT_EQ(target.draws[1].destination.size(), 8u);
}

// ---- Mesh warp -------------------------------------------------------------------------------

TEST_F(MaskTest, WarpGridAtSpeedZeroIsOffsetByTheAmplitude) {
    ESceneElement* e = harness.addElement("sea");
    e->meshColumns = 3;
    e->meshColumnSpeed = 0;
    e->meshColumnAmplitude = 5;
    e->meshRows = 1;
    const float q[8] = {100, 100, 400, 100, 400, 200, 100, 200};
    const float rect[4] = {0, 0, 300, 100};
    VyMeshWarpGrid grid;
    for (std::uint32_t tick : {0u, 57u}) {
        ASSERT_TRUE(buildMeshWarpGrid(*e, q, rect, tick, &grid));
        EXPECT_EQ(grid.columnPoints, 4);
        EXPECT_EQ(grid.rowPoints, 2);
        for (int i = 0; i < 4; ++i) {
            // Position fraction i / 3 + 5 x 0.01 (cos 0 = 1); texture fraction i / 3 (sin 0 = 0).
            EXPECT_NEAR(grid.at(i, 0)[2], 100.0f + 300.0f * (float(i) / 3.0f + 0.05f), 0.01f) << i;
            EXPECT_NEAR(grid.at(i, 0)[0], 300.0f * float(i) / 3.0f, 0.01f) << i;
            EXPECT_NEAR(grid.at(i, 1)[3], 200.0f, 0.01f) << i;
        }
    }
}

// Lines wave with the scene tick: positions by amplitude x 0.01 x cos(0.63 f), inner texels by
// amplitude x 0.026 x sin(0.85 f), with the phase f = (tick + 137 i + 1237) x speed in degrees.
TEST_F(MaskTest, WarpLinesWaveWithTheTickAndSpeed) {
    ESceneElement* e = harness.addElement("sea");
    e->meshColumns = 1;
    e->meshRows = 2;
    e->meshRowSpeed = 2;
    e->meshRowAmplitude = 10;
    const float q[8] = {100, 100, 400, 100, 400, 200, 100, 200};
    const float rect[4] = {0, 0, 300, 100};
    VyMeshWarpGrid grid;
    const double degree = 3.14159265358979 / 180.0;
    for (std::uint32_t tick : {0u, 13u, 250u}) {
        SCOPED_TRACE(tick);
        ASSERT_TRUE(buildMeshWarpGrid(*e, q, rect, tick, &grid));
        ASSERT_EQ(grid.columnPoints, 2);
        ASSERT_EQ(grid.rowPoints, 3);
        for (int j = 0; j < 3; ++j) {
            const double f = (double(tick) + 137.0 * j + 1237.0) * 2.0;
            const double position = 10.0 * 0.01 * std::cos(0.63 * f * degree) + j / 2.0;
            const double texture = j == 0   ? 0.0
                                   : j == 2 ? 1.0
                                            : std::clamp(10.0 * 0.026 * std::sin(0.85 * f * degree) + 0.5, 0.0, 1.0);
            EXPECT_NEAR(grid.at(0, j)[3], 100.0 + 100.0 * position, 0.05) << j;
            EXPECT_NEAR(grid.at(0, j)[1], 100.0 * texture, 0.05) << j;
            // The columns stay where they are.
            EXPECT_NEAR(grid.at(1, j)[0], 300.0f, 1e-3f);
        }
    }
}

TEST_F(MaskTest, WarpShadingIsOneWhenUnwarpedAndNeverNaN) {
    ESceneElement* e = harness.addElement("sea");
    e->meshColumns = 4;
    e->meshRows = 4;
    e->meshShadingMode = 2;
    const float q[8] = {100, 100, 400, 100, 400, 200, 100, 200};
    const float rect[4] = {0, 0, 300, 100};
    VyMeshWarpGrid grid;
    ASSERT_TRUE(buildMeshWarpGrid(*e, q, rect, 10, &grid));
    for (int j = 0; j < grid.rowPoints; ++j)
        for (int i = 0; i < grid.columnPoints; ++i) {
            EXPECT_FLOAT_EQ(grid.at(i, j)[4], 1.0f);
            EXPECT_FLOAT_EQ(grid.at(i, j)[5], 1.0f);
        }
    // Amplitudes so large that inner texture fractions clamp to 0 or 1 and neighbouring texels
    // coincide: those count as unshaded, and no factor is infinite or NaN. A quad turned on its
    // side (no width along x) and a frame of no width likewise.
    e->meshColumnAmplitude = e->meshRowAmplitude = 400;
    e->meshColumnSpeed = e->meshRowSpeed = 1;
    const float sideways[8] = {100, 100, 100, 400, 0, 400, 0, 100};
    for (const float* quad : {q, sideways}) {
        for (std::uint32_t tick = 0; tick < 200; tick += 7) {
            ASSERT_TRUE(buildMeshWarpGrid(*e, quad, rect, tick, &grid));
            for (int j = 0; j < grid.rowPoints; ++j)
                for (int i = 0; i < grid.columnPoints; ++i) {
                    for (int k = 0; k < 6; ++k)
                        ASSERT_TRUE(std::isfinite(grid.at(i, j)[k])) << tick << " " << i << "," << j;
                    if (i + 1 < grid.columnPoints && grid.at(i, 0)[0] == grid.at(i + 1, 0)[0]) {
                        EXPECT_FLOAT_EQ(grid.at(i, j)[4], 1.0f);
                    }
                }
        }
    }
    const float noWidth[4] = {10, 0, 10, 100};
    EXPECT_FALSE(buildMeshWarpGrid(*e, q, noWidth, 0, &grid));
}

namespace {

// A warped element drawn into the recording sprite batch.
class WarpDrawTest : public PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        content = std::make_unique<VyContent>();
        scene = std::make_unique<VyScene>(content.get());
        image.setTexture(picture("sea.png").c_str());
        image.acquireTextures();
        sea.init(scene.get(), "sea");
        sea.picture = &image;
    }
    void TearDown() override {
        sea.picture = nullptr;
        scene.reset();
        content.reset();
        PictureTest::TearDown();
    }
    std::unique_ptr<VyContent> content;
    std::unique_ptr<VyScene> scene;
    VySceneImage image;
    ESceneElement sea;
};

}  // namespace

// Shaded cells are drawn in halves: mode 2 splits a cell into left and right with the
// horizontal factors at its outer corners, modes 3 and above into top and bottom with the
// vertical factors. A corner's colour runs from the shade colour (red in the third byte) at
// factor 0 to white at 1; the alpha is the one given.
TEST_F(WarpDrawTest, ShadedCellsAreDrawnInHalvesTintedByTheShadeColour) {
    sea.meshColumns = 2;
    sea.meshRows = 2;
    sea.meshColumnSpeed = sea.meshRowSpeed = 1;
    sea.meshColumnAmplitude = sea.meshRowAmplitude = 30;
    sea.meshShadeColour = 0xFF0000;
    const float q[8] = {0, 0, 64, 0, 64, 32, 0, 32};
    const float rect[4] = {0, 0, 64, 32};
    struct Case {
        int mode;
        int factor;  // 4: horizontal, 5: vertical
        bool leftAndRight;
    };
    for (const Case& c : {Case{2, 4, true}, Case{3, 5, false}, Case{7, 5, false}}) {
        SCOPED_TRACE(c.mode);
        sea.meshShadingMode = std::uint8_t(c.mode);
        // A tick at which the first cell is squeezed to well below its size.
        VyMeshWarpGrid grid;
        std::uint32_t tick = 0;
        while (tick < 5000 && !(buildMeshWarpGrid(sea, q, rect, tick, &grid) && grid.at(0, 0)[c.factor] < 0.5f))
            ++tick;
        ASSERT_LT(tick, 5000u);
        scene->tickCount = tick;
        batch->rectQuads.clear();
        drawMeshWarp(&sea, q, 0.5f, rect);
        ASSERT_EQ(batch->rectQuads.size(), 8u);  // four cells, two halves each
        const auto& half = batch->rectQuads[0];
        const float* tl = grid.at(0, 0);
        const float* tr = grid.at(1, 0);
        // The first half's second corner: the top edge's middle, or the top-right corner.
        EXPECT_NEAR(half[6], c.leftAndRight ? (tl[2] + tr[2]) / 2 : tr[2], 1e-3f);
        EXPECT_NEAR(half[7], c.leftAndRight ? (tl[3] + tr[3]) / 2 : tr[3], 1e-3f);
        const float k = tl[c.factor];
        const float* topLeft = &half[12];
        EXPECT_NEAR(topLeft[0], 1.0f, 1e-5f);
        EXPECT_NEAR(topLeft[1], k, 1e-5f);
        EXPECT_NEAR(topLeft[2], k, 1e-5f);
        EXPECT_NEAR(topLeft[3], 0.5f, 1e-5f);
        // Its neighbour: white at a split, else tinted by its own vertical factor.
        const float* next = &half[16];
        EXPECT_NEAR(next[1], c.leftAndRight ? 1.0f : tr[5], 1e-5f);
    }
}

// ---- Shader descriptions ------------------------------------------------------------------

class ShaderDescriptionTest : public ElementTest, public ::testing::WithParamInterface<int> {
protected:
    ShaderDescriptionTest() { setRendererKind(GetParam()); }
    ~ShaderDescriptionTest() override { setRendererKind(savedKind); }
    int savedKind = getRendererKind();
};

TEST_P(ShaderDescriptionTest, ProgramLinesNeedTheirKeyRightAgainstTheEquals) {
    const bool gl = GetParam() == 1;
    struct Case {
        const char* text;
        bool named;
    } cases[] = {
        {"pshader=a.psh\npshader_gl=a.fsh\n", true},
        {"pshader =a.psh\npshader_gl =a.fsh\n", false},
        {"pshader = a.psh\npshader_gl = a.fsh\n", false},
        {"PSHADER=a.psh\nPSHADER_GL=a.fsh\n", false},
        {gl ? "pshader=a.psh\n" : "pshader_gl=a.fsh\n", false},
        {"vshader=v.vsh\nvshader_gl=v.vsh\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        VyShader shader;
        EXPECT_EQ(shader.parseDescriptionText(c.text), c.named) << c.text;
    }
    VyShader shader;
    ASSERT_TRUE(shader.parseDescriptionText("vshader=v.vsh\npshader=p.psh\npshader_gl=g.fsh\n"));
    EXPECT_EQ(shader.getDescription()->direct3D9.pixel, "p.psh");
    EXPECT_EQ(shader.getDescription()->direct3D9.vertex, "v.vsh");
    EXPECT_EQ(shader.getDescription()->openGL.pixel, "g.fsh");
}

TEST_P(ShaderDescriptionTest, ParameterLinesTakeRegistersInFileOrder) {
    VyShader shader;
    ASSERT_TRUE(
        shader.parseDescriptionText("pshader=p.psh\npshader_gl=g.fsh\n"
                                    "param float4 colour =0.5,1,2,4\n"
                                    "param float4 blank = 0.5,1,2,4\n"
                                    "param float4 two =3,7\n"
                                    "param float4 tight=1,2,3,4\n"
                                    "param matrix ignored =1\n"
                                    "param time clock\n"
                                    "param time fast =3\n"
                                    "param random noise =0.5,1\n"
                                    "param pointer mouse\n"
                                    "param float level =0.25\n"
                                    "param float2 offset =1,2\n"
                                    "paramfloat glued =1\n"));
    const bool gl = GetParam() == 1;
    ASSERT_EQ(shader.parameters.size(), gl ? 11u : 10u);
    const char* names[] = {"colour", "blank", "two",   "tight=1,2,3,4", "clock",
                           "fast",   "noise", "mouse", "level",         "offset"};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(shader.parameters[std::size_t(i)]->registerIndex, i);
        EXPECT_EQ(shader.parameters[std::size_t(i)]->name, names[i]);
    }
    auto float4 = [&](int i) { return dynamic_cast<VyShaderParamFloat4*>(shader.parameters[std::size_t(i)])->values; };
    EXPECT_FLOAT_EQ(float4(0)[0], 0.5f);
    EXPECT_FLOAT_EQ(float4(0)[3], 4.0f);
    EXPECT_FLOAT_EQ(float4(1)[0], 0.0f);  // a blank before the number reads 0
    EXPECT_FLOAT_EQ(float4(1)[1], 1.0f);
    EXPECT_FLOAT_EQ(float4(2)[1], 7.0f);
    EXPECT_FLOAT_EQ(float4(2)[2], -1.0f);  // missing values read -1
    EXPECT_FLOAT_EQ(float4(2)[3], -1.0f);
    EXPECT_FLOAT_EQ(float4(3)[0], 1.0f);  // the name swallowed the values, which still count
    EXPECT_FLOAT_EQ(dynamic_cast<VyShaderParamTime*>(shader.parameters[4])->speed, 1.0f);
    EXPECT_FLOAT_EQ(dynamic_cast<VyShaderParamTime*>(shader.parameters[5])->speed, 3.0f);
    EXPECT_FLOAT_EQ(dynamic_cast<VyShaderParamRandom*>(shader.parameters[6])->x, 0.5f);
    EXPECT_FLOAT_EQ(dynamic_cast<VyShaderParamRandom*>(shader.parameters[6])->y, 1.0f);
    EXPECT_FLOAT_EQ(dynamic_cast<VyShaderParamFloat*>(shader.parameters[8])->value, 0.25f);
    EXPECT_FLOAT_EQ(dynamic_cast<VyShaderParamFloat2*>(shader.parameters[9])->y, 2.0f);
    if (gl) {
        EXPECT_NE(dynamic_cast<VyShaderParamGLTexture*>(shader.parameters[10]), nullptr);
        EXPECT_EQ(shader.parameters[10]->name, "texture");
        EXPECT_EQ(shader.parameters[10]->registerIndex, 0);
    }
}

TEST_P(ShaderDescriptionTest, TimeRunsWithTheActiveElementsTicks) {
    ESceneElement* e = harness.addElement("sea");
    e->activeValue.setNumber(1);
    e->shader = new VyShader;
    ASSERT_TRUE(e->shader->parseDescriptionText("pshader=p.psh\npshader_gl=g.fsh\nparam time clock\n"));
    for (int tick = 0; tick < 100; ++tick)
        e->stepFrames();
    auto* clock = dynamic_cast<VyShaderParamTime*>(e->shader->parameters[0]);
    ASSERT_NE(clock, nullptr);
    EXPECT_FLOAT_EQ(clock->value, 0.9999993f);
    // An inactive element's shader stands still.
    e->activeValue.setNumber(0);
    e->stepFrames();
    EXPECT_FLOAT_EQ(clock->value, 0.9999993f);
}

TEST_P(ShaderDescriptionTest, PointerFollowsTheContentAndUnreadableDescriptionsFailWithTwoLines) {
    ESceneElement* e = harness.addElement("sea");
    VyShader shader;
    ASSERT_TRUE(shader.parseDescriptionText("pshader=p.psh\npshader_gl=g.fsh\nparam pointer mouse\n"));
    shader.element = e;
    harness.content()->interaction.pointerX = 321;
    harness.content()->interaction.pointerY = 123;
    shader.update(0.01f);
    auto* mouse = dynamic_cast<VyShaderParamPointer*>(shader.parameters[0]);
    EXPECT_FLOAT_EQ(mouse->x, 321.0f);
    EXPECT_FLOAT_EQ(mouse->y, 123.0f);

    clearLogBuffer();
    VyShader missing;
    EXPECT_FALSE(missing.load("data/shaders/nowhere.shader", e));
    EXPECT_TRUE(logHas("Cannot parse shader"));
    EXPECT_TRUE(logHas("data/shaders/nowhere.shader"));
    // Exactly that line, and the absolute path as the line after it.
    const std::string log = logText();
    const std::size_t failed = log.find(": Cannot parse shader\n");
    ASSERT_NE(failed, std::string::npos) << log;
    const std::size_t next = log.find('\n', failed) + 1;
    const std::string pathLine = log.substr(next, log.find('\n', next) - next);
    EXPECT_TRUE(pathLine.ends_with("/data/shaders/nowhere.shader")) << pathLine;
    // A renderer kind of neither family fails without a word.
    setRendererKind(2);
    clearLogBuffer();
    EXPECT_FALSE(missing.load("data/shaders/nowhere.shader", e));
    EXPECT_FALSE(logHas("Cannot parse shader"));
}

INSTANTIATE_TEST_SUITE_P(RendererKinds, ShaderDescriptionTest, ::testing::Values(3, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? std::string("OpenGL") : std::string("Direct3D9");
                         });
