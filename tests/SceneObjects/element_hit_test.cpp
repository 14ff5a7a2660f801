#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "source/SceneObjects/elements/VyHitMask.h"
#include "source/core/engine/VyEngine.h"
#include "tests/SceneObjects/ElementTestSupport.h"
#include "tests/support/LogText.h"
#include "tests/support/VectorInsertWarning.h"

namespace {

// An element 100 x 50 placed with its centre at (300, 200).
class ElementHit : public ElementTest {
protected:
    ElementHit() {
        element.init(harness.scene(), "plank.png");
        element.baseWidth = 100;
        element.baseHeight = 50;
        element.xValue.setNumber(300);
        element.yValue.setNumber(200);
        element.updateTransform();
    }
    ~ElementHit() override { harness.scene()->elements.removeAll(); }
    ESceneElement element;
};

TEST_F(ElementHit, RectangleTurnedAndFlipped) {
    struct Case {
        float x, y;
        bool hit;
    };
    const Case plain[] = {
        {300, 200, true},       {250, 175, true},   // top-left corner is inside
        {349.9f, 224.9f, true}, {350, 200, false},  // the right edge is outside
        {300, 225, false},      {249, 200, false},
    };
    for (const Case& c : plain)
        EXPECT_EQ(element.containsPoint(c.x, c.y), c.hit) << c.x << "," << c.y;
    float u = 0;
    float v = 0;
    EXPECT_TRUE(element.containsPoint(260, 180, &u, &v));
    EXPECT_FLOAT_EQ(u, 10);
    EXPECT_FLOAT_EQ(v, 5);

    // Turned 90 degrees the plank stands upright.
    element.angleValue.setNumber(90);
    element.updateTransform();
    EXPECT_TRUE(element.containsPoint(300, 160));
    EXPECT_FALSE(element.containsPoint(340, 200));

    // A negative scale mirrors it; the size counts as its absolute value.
    element.angleValue.setNumber(0);
    element.sxValue.setNumber(-1);
    element.updateTransform();
    EXPECT_TRUE(element.containsPoint(340, 200));
    EXPECT_FALSE(element.containsPoint(360, 200));
}

TEST_F(ElementHit, PolygonsDecideOverTheRectangle) {
    // A triangle wound the way set-up orders polygons (counter-clockwise on screen).
    float triangle[2 * 4] = {-40, 20, 40, 20, 0, -20};
    float line[2 * 3] = {-50, -25, 50, 25};
    ESceneElementHotspot polygons[2] = {{line, 2}, {triangle, 3}};
    element.hotspots = polygons;
    element.hotspotCount = 2;
    element.setUpAfterLoad();
    struct Case {
        const char* what;
        float x, y;
        bool hit;
    };
    const Case cases[] = {
        {"centre", 300, 200, true},
        {"on the bottom edge", 300, 220, true},
        {"on a slanted edge", 320, 200, true},
        {"a vertex", 340, 220, true},
        {"just outside the slanted edge", 321, 199, false},
        {"inside the rectangle, outside the triangle", 260, 180, false},
        {"below the triangle", 300, 221, false},
        // A camera scaled to nothing maps the pointer to no number: it lands on no polygon.
        {"no number", std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(element.containsPoint(c.x, c.y), c.hit) << c.what;

    // Only the two-point polygon: it counts for nothing, so the rectangle decides.
    element.hotspotCount = 1;
    EXPECT_TRUE(element.containsPoint(260, 180));
    EXPECT_FALSE(element.containsPoint(200, 180));
    element.hotspotCount = 0;
}

// Builds a ".hit" file: width, height, then the bytes.
std::vector<unsigned char> hitFile(std::int32_t width, std::int32_t height, const std::vector<unsigned char>& bits) {
    std::vector<unsigned char> data(8);
    std::memcpy(data.data(), &width, 4);
    std::memcpy(data.data() + 4, &height, 4);
    VY_VECTOR_INSERT_WARNING_OFF
    data.insert(data.end(), bits.begin(), bits.end());
    VY_VECTOR_INSERT_WARNING_ON
    return data;
}

TEST_F(ElementHit, MaskBitOrderFromAHandMadeFile) {
    // 16 x 2: top row 0x80 0x01 (first and last pixel), bottom row 0x0F 0xF0 (the middle
    // eight), and the spare byte.
    std::vector<unsigned char> data = hitFile(16, 2, {0x80, 0x01, 0x0F, 0xF0, 0x00});
    VyHitMask mask;
    ASSERT_TRUE(readHitMask(data.data(), data.size(), &mask, nullptr));
    element.hitMaskBits = mask.bits;
    element.hitMaskWidth = mask.width;
    element.hitMaskHeight = mask.height;
    // The 100 x 50 element maps 16 x 2 mask pixels of 6.25 x 25.
    struct Case {
        int column, row;
        bool hit;
    };
    const Case cases[] = {
        {0, 0, true}, {1, 0, false}, {7, 0, false}, {8, 0, false}, {15, 0, true},  {3, 1, false},
        {4, 1, true}, {7, 1, true},  {8, 1, true},  {11, 1, true}, {12, 1, false}, {0, 1, false},
    };
    for (const Case& c : cases) {
        float x = 250 + (static_cast<float>(c.column) + 0.5f) * 6.25f;
        float y = 175 + (static_cast<float>(c.row) + 0.5f) * 25.0f;
        EXPECT_EQ(element.containsPoint(x, y), c.hit) << c.column << "," << c.row;
    }
    // Outside the rectangle the mask is not read.
    EXPECT_FALSE(element.containsPoint(249, 176));
}

TEST_F(ElementHit, AnEmptyMaskAnswersFalseWithAnInternalError) {
    // 0 x 0, and a mask of no rows as wide as a ".hit" file can say: at the last point inside
    // the element's right edge its column is beyond what an int holds.
    struct Case {
        std::int32_t width;
        float elementWidth;
    };
    const Case cases[] = {{0, 100.0f}, {0x7FFFFFFF, 7.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        std::vector<unsigned char> data = hitFile(c.width, 0, {0x00});
        VyHitMask mask;
        ASSERT_TRUE(readHitMask(data.data(), data.size(), &mask, nullptr));
        std::free(element.hitMaskBits);
        element.hitMaskBits = mask.bits;
        element.hitMaskWidth = mask.width;
        element.hitMaskHeight = mask.height;
        element.baseWidth = c.elementWidth;
        element.xValue.setNumber(c.elementWidth / 2);
        element.updateTransform();
        const float x = std::nextafter(c.elementWidth, 0.0f);
        float u = 0.0f;
        harness.clearMessages();
        EXPECT_FALSE(element.containsPoint(x, 200, &u));
        EXPECT_LT(u, c.elementWidth);
        ASSERT_EQ(harness.messages().size(), 1u);
        EXPECT_NE(harness.messages()[0].find("plank"), std::string::npos);
        EXPECT_NE(harness.messages()[0].find("test_scene"), std::string::npos);
    }
}

TEST(HitMaskFile, DamagedFilesGiveNoMask) {
    struct Case {
        const char* what;
        std::vector<unsigned char> data;
        bool ok;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"half a header", {16, 0, 0, 0}, false},
        {"negative width", hitFile(-8, 2, {0, 0, 0}), false},
        {"bits missing", hitFile(16, 16, std::vector<unsigned char>(31)), false},
        {"huge size", hitFile(0x7FFFFFFF, 0x7FFFFFFF, {1, 2, 3}), false},
        // The spare byte may be missing: the bits that exist are all there.
        {"no spare byte", hitFile(16, 16, std::vector<unsigned char>(32, 0xFF)), true},
        {"partial last byte", hitFile(3, 3, {0xFF, 0x80}), true},
    };
    for (const Case& c : cases) {
        VyHitMask mask;
        const char* error = nullptr;
        bool ok = readHitMask(c.data.data(), c.data.size(), &mask, &error);
        EXPECT_EQ(ok, c.ok) << c.what;
        EXPECT_EQ(mask.bits != nullptr, c.ok) << c.what;
        EXPECT_EQ(error == nullptr, c.ok) << c.what;
        std::free(mask.bits);
    }
    // The spare byte reads as zero when the file lacks it.
    std::vector<unsigned char> exact = hitFile(8, 1, {0xAA});
    VyHitMask mask;
    ASSERT_TRUE(readHitMask(exact.data(), exact.size(), &mask, nullptr));
    EXPECT_EQ(mask.bits[0], 0xAA);
    EXPECT_EQ(mask.bits[1], 0x00);
    std::free(mask.bits);
}

TEST_F(ElementHit, CameraMappingOfTheScreenPoint) {
    // A camera panned by (100, 0) and zoomed 2x: the screen centre stays the scene centre.
    VyHitView view;
    view.panX = 100;
    view.zoomX = 2;
    view.zoomY = 2;
    element.xValue.setNumber(512);
    element.yValue.setNumber(384);
    element.updateTransform();
    // The element covers scene x 462 .. 562; scene x = (screen x - 512 - 100) / 2 + 512.
    EXPECT_TRUE(element.hitTest(612, 384, nullptr, nullptr, &view));
    EXPECT_TRUE(element.hitTest(520, 384, nullptr, nullptr, &view));
    EXPECT_FALSE(element.hitTest(500, 384, nullptr, nullptr, &view));
    EXPECT_FALSE(element.hitTest(612, 384, nullptr, nullptr, nullptr));

    // With the view flag: the view position and zoom; camera-free elements take the point.
    VyHitView moved;
    moved.viewFlag = true;
    moved.viewX = 612;
    moved.viewY = 384;
    moved.zoom = 1;
    EXPECT_TRUE(element.hitTest(362, 384, nullptr, nullptr, &moved));
    EXPECT_FALSE(element.hitTest(462, 384, nullptr, nullptr, &moved));
    element.ignoreCameraValue.setNumber(1);
    EXPECT_TRUE(element.hitTest(462, 384, nullptr, nullptr, &moved));
    element.ignoreCameraValue.setNumber(0);

    // A visible "CAMERA" element at the screen centre, scaled 2 across and 1 down: both screen
    // offsets from the centre grow by its x scale (its y scale only moves the screen offset).
    ESceneElement camera;
    camera.init(harness.scene(), "CAMERA");
    camera.xValue.setNumber(512);
    camera.yValue.setNumber(384);
    camera.sxValue.setNumber(2);
    camera.syValue.setNumber(1);
    camera.updateTransform();
    moved.cameraElement = &camera;
    element.xValue.setNumber(300);
    element.yValue.setNumber(200);
    element.updateTransform();
    // Scene (300, 200) = (512 + (406 - 512) x 2, 384 + (292 - 384) x 2).
    EXPECT_TRUE(element.hitTest(406, 292, nullptr, nullptr, &moved));
    EXPECT_FALSE(element.hitTest(406, 200, nullptr, nullptr, &moved));
}

TEST_F(ElementHit, PanningZoomZonesNeedTheCentreOverTheBackground) {
    ESceneElement background;
    background.init(harness.scene(), "BACKGROUND");
    background.baseWidth = 200;
    background.baseHeight = 200;
    background.xValue.setNumber(500);
    background.yValue.setNumber(500);
    background.updateTransform();
    harness.scene()->elements.append(&background);
    harness.scene()->elements.append(&element);
    harness.scene()->isZoomZone = true;
    harness.scene()->panning = true;
    // The plank's centre (300, 200) lies outside the background.
    EXPECT_FALSE(element.hitTest(300, 200));
    element.findCustomProperty("force_click", true)->value.setNumber(1);
    EXPECT_TRUE(element.hitTest(300, 200));
    // Over the background it can be clicked without forcing.
    element.findCustomProperty("force_click", true)->value.setNumber(0);
    element.xValue.setNumber(450);
    element.yValue.setNumber(450);
    element.updateTransform();
    EXPECT_TRUE(element.hitTest(450, 450));
    harness.scene()->panning = false;
    harness.scene()->isZoomZone = false;
}

}  // namespace
