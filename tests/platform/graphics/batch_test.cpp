// Quad batches: runs through the ring buffer, overflow, the lock flags, coverage of the quads,
// perspective triangles, static meshes and buffer loss.
#include "GraphicsFixture.h"

#include <algorithm>
#include <limits>
#include <string>

TEST_F(GraphicsTest, BatchOf1024QuadsOverflowsIntoANewRun) {
    ASSERT_TRUE(create());
    KGraphicD3D9* p = pictureOf(std::vector<std::uint32_t>(4, argb(255, 255, 255, 255)), 2, 2);
    KBatchD3D9 batch;
    ASSERT_TRUE(batch.allocate(1024));
    EXPECT_EQ(batch.getCapacity(), 6144);
    batch.beginBatch(p);
    compat::d3d9::resetStateCounters();
    for (int i = 0; i < 1024; ++i)
        batch.blitRect(0, 0, 2, 2, float(i % 128) * 2, float(i / 128) * 2);
    EXPECT_EQ(batch.getPendingCount(), 6144);
    EXPECT_EQ(compat::d3d9::getStateCounters().draws, 0);
    batch.blitRect(0, 0, 2, 2, 0, 100);  // the 1025th: flush, then a new run at 0
    EXPECT_EQ(compat::d3d9::getStateCounters().draws, 1);
    EXPECT_EQ(batch.getFirstVertex(), 0);
    EXPECT_EQ(batch.getPendingCount(), 6);
    batch.endBatch();
    EXPECT_EQ(compat::d3d9::getStateCounters().draws, 2);
    EXPECT_EQ(batch.getFirstVertex(), 6);
    const auto s = screen();
    EXPECT_EQ(at(s, 0, 0), argb(255, 255, 255, 255));
    EXPECT_EQ(at(s, 255, 15), argb(255, 255, 255, 255));  // quad 1023 at (254, 14)
    EXPECT_EQ(at(s, 1, 101), argb(255, 255, 255, 255));
    EXPECT_EQ(at(s, 1, 99), argb(255, 0, 0, 0));
}

TEST_F(GraphicsTest, RunsFollowEachOtherWithTheRightLocks) {
    ASSERT_TRUE(create());
    KGraphicD3D9* p = pictureOf(std::vector<std::uint32_t>(4, argb(255, 255, 0, 0)), 2, 2);
    KBatchD3D9 batch;
    ASSERT_TRUE(batch.allocate(64));
    compat::d3d9::resetStateCounters();
    batch.beginBatch(p);
    for (int i = 0; i < 10; ++i)
        batch.blitRect(0, 0, 2, 2, float(i) * 4, 0);
    batch.endBatch();
    EXPECT_EQ(batch.getFirstVertex(), 60);
    EXPECT_EQ(compat::d3d9::getStateCounters().discardLocks, 1);
    batch.beginBatch(p);
    batch.blitRect(0, 0, 2, 2, 0, 10);
    batch.endBatch();
    EXPECT_EQ(compat::d3d9::getStateCounters().noOverwriteLocks, 1);
    EXPECT_EQ(batch.getFirstVertex(), 66);
    const auto s = screen();
    EXPECT_EQ(at(s, 37, 1), argb(255, 255, 0, 0));
    EXPECT_EQ(at(s, 1, 11), argb(255, 255, 0, 0));
    // The frame's end sends the next run to the start of the buffer.
    window->flipBackBuffer(false);
    EXPECT_EQ(batch.getFirstVertex(), 0);
}

TEST_F(GraphicsTest, BatchQuadsCoverTheirRectangles) {
    ASSERT_TRUE(create());
    std::vector<std::uint32_t> pixels(16 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            pixels[std::size_t(y) * 16 + x] = argb(255, unsigned(x * 16), unsigned(y * 32), 7);
    KGraphicD3D9* p = pictureOf(pixels, 16, 8);
    KBatchD3D9 batch;
    ASSERT_TRUE(batch.allocate(16));
    batch.beginBatch(p);
    batch.addRect(0, 0, 4, 4, 1, 1, 1, 0);              // alpha 0: nothing
    batch.blitRect(0, 0, 16, 8, 10, 20);                // 10..25 x 20..27
    batch.blitRect(0, 0, 16, 8, 40, 20, true, false);   // mirrored
    batch.blitAlphaRect(0, 0, 16, 8, 70, 20, 2, 1);     // zoom 2 about its centre: 62..93 x 16..31
    batch.blitRectFx(0, 0, 16, 8, 10, 60, 0, 1, 0);     // alpha 0: nothing
    batch.blitRectFx(0, 0, 16, 8, 100, 100, 90, 1, 1);  // turned about (108, 104): 104..111 x 96..111
    p->setBlitColor(1, 1, 1, 0);
    batch.blitRect(0, 0, 1, 1, 200, 0);  // added even with a transparent colour
    p->setBlitColor(1, 1, 1, 1);
    EXPECT_EQ(batch.getPendingCount(), 30);
    batch.endBatch();
    const auto s = screen();
    EXPECT_EQ(at(s, 10, 20), pixels[0]);
    EXPECT_EQ(at(s, 25, 27), pixels[7 * 16 + 15]);
    EXPECT_EQ(at(s, 26, 27), argb(255, 0, 0, 0));
    EXPECT_EQ(at(s, 40, 20), pixels[15]);
    EXPECT_EQ(at(s, 62, 16), pixels[0]);
    EXPECT_EQ(at(s, 93, 31), pixels[7 * 16 + 15]);
    EXPECT_EQ(at(s, 61, 16), argb(255, 0, 0, 0));
    // Counter-clockwise: the source's right edge at the top, its top edge on the left.
    EXPECT_EQ(at(s, 104, 96), pixels[0 * 16 + 15]);
    EXPECT_EQ(at(s, 111, 96), pixels[7 * 16 + 15]);
    EXPECT_EQ(at(s, 104, 111), pixels[0]);
    EXPECT_EQ(at(s, 103, 100), argb(255, 0, 0, 0));
    EXPECT_EQ(at(s, 112, 100), argb(255, 0, 0, 0));

    // Centre offsets move the point the zoom keeps (here the top-left corner), but a turn is
    // always about the centre of the zoomed quad. Quads given by their corners map the source
    // rectangle's corners onto them in order, each corner in its own colour when given one.
    clearScreen();
    batch.beginBatch(p);
    batch.blitAlphaRect(0, 0, 16, 8, 180, 20, 2, 1, -8, -4);                  // 180..211 x 20..35
    batch.blitRectFx(0, 0, 16, 8, 140, 100, 90, 1, 1, false, false, -8, -4);  // as about (148, 104)
    const float source[4] = {0, 0, 16, 8};
    const float quad[8] = {10, 130, 26, 130, 26, 138, 10, 138};
    batch.blitRectToQuad(source, quad);
    batch.blitArbitraryQuad(0, 0, 16, 0, 16, 8, 0, 8, 40, 130, 56, 130, 56, 138, 40, 138);
    batch.blitRectFx(0, 0, 16, 8, 70, 60, 0, 1, 1, true, true);  // both flips: 70..85 x 60..67
    batch.endBatch();
    KGraphicD3D9* white = pictureOf(std::vector<std::uint32_t>(16, argb(255, 255, 255, 255)), 4, 4);
    batch.beginBatch(white);
    const float square[8] = {200, 120, 232, 120, 232, 152, 200, 152};
    const float colours[16] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1};
    batch.blitRectToQuad(source, square, colours);
    batch.endBatch();
    const auto t = screen();
    EXPECT_EQ(at(t, 180, 20), pixels[0]);
    EXPECT_EQ(at(t, 211, 35), pixels[7 * 16 + 15]);
    EXPECT_EQ(at(t, 179, 20), argb(255, 0, 0, 0));
    EXPECT_EQ(at(t, 212, 35), argb(255, 0, 0, 0));
    EXPECT_EQ(at(t, 180, 36), argb(255, 0, 0, 0));
    EXPECT_EQ(at(t, 144, 96), pixels[0 * 16 + 15]);
    EXPECT_EQ(at(t, 151, 96), pixels[7 * 16 + 15]);
    EXPECT_EQ(at(t, 144, 111), pixels[0]);
    EXPECT_EQ(at(t, 143, 100), argb(255, 0, 0, 0));
    EXPECT_EQ(at(t, 70, 60), pixels[7 * 16 + 15]);
    EXPECT_EQ(at(t, 85, 67), pixels[0]);
    EXPECT_EQ(at(t, 152, 100), argb(255, 0, 0, 0));
    for (int x0 : {10, 40}) {
        SCOPED_TRACE(x0);
        EXPECT_EQ(at(t, x0, 130), pixels[0]);
        EXPECT_EQ(at(t, x0 + 15, 130), pixels[15]);
        EXPECT_EQ(at(t, x0 + 15, 137), pixels[7 * 16 + 15]);
        EXPECT_EQ(at(t, x0, 137), pixels[7 * 16]);
        EXPECT_EQ(at(t, x0 + 16, 133), argb(255, 0, 0, 0));
    }
    EXPECT_COLOUR_NEAR(at(t, 201, 121), argb(255, 255, 0, 0), 30);
    EXPECT_COLOUR_NEAR(at(t, 230, 121), argb(255, 0, 255, 0), 30);
    EXPECT_COLOUR_NEAR(at(t, 230, 150), argb(255, 0, 0, 255), 30);
    EXPECT_COLOUR_NEAR(at(t, 201, 150), argb(255, 255, 255, 255), 30);
}

TEST_F(GraphicsTest, ScreenSpaceBatchAndPerspectiveTriangles) {
    ASSERT_TRUE(create());
    KGraphicD3D9* p = pictureOf(std::vector<std::uint32_t>(4, argb(255, 200, 200, 200)), 2, 2);
    KBatchD3D9 screenBatch, viewBatch;
    ASSERT_TRUE(screenBatch.allocateBuffer(60, 0));
    ASSERT_TRUE(viewBatch.allocateBuffer(60, 1));
    const float uv[6] = {0, 0, 2, 0, 0, 2};
    const float corners[15] = {10, 10, 0, 1, 0.5f, 50, 10, 0, 1, 0.5f, 10, 50, 0, 1, 0.5f};
    viewBatch.beginBatch(p);
    viewBatch.addShadedTriangle(uv, corners);  // kind 1: nothing
    EXPECT_EQ(viewBatch.getPendingCount(), 0);
    screenBatch.beginBatch(p);
    screenBatch.addShadedTriangle(uv, corners);
    EXPECT_EQ(screenBatch.getPendingCount(), 3);
    EXPECT_EQ(screenBatch.getScreenVertices()[0].x, 9.5f);
    EXPECT_EQ(screenBatch.getScreenVertices()[0].rhw, 1.0f);
    screenBatch.blitRect(0, 0, 2, 2, 100, 100);
    // Red, green and blue take a factor each; rhw is the size of 1 / w, whatever its sign.
    const float tinted[21] = {60, 10, 0, -2, 1, 0.5f, 0, 100, 10, 0, -2, 1, 0.5f, 0, 60, 50, 0, -2, 1, 0.5f, 0};
    screenBatch.addTintedTriangle(uv, tinted);
    EXPECT_EQ(screenBatch.getScreenVertices()[9].rhw, 0.5f);
    screenBatch.endBatch();
    const auto s = screen();
    EXPECT_COLOUR_NEAR(at(s, 65, 15), argb(255, 200, 100, 0), 1);
    EXPECT_COLOUR_NEAR(at(s, 15, 15), argb(255, 100, 100, 100), 1);
    EXPECT_EQ(at(s, 100, 100), argb(255, 200, 200, 200));
    EXPECT_EQ(at(s, 102, 100), argb(255, 0, 0, 0));
}

// The alpha argument of the blits multiplies the picture's own alpha: a fading text or picture
// drawn through a batch fades; blitRect has no alpha argument and keeps the picture's.
TEST_F(GraphicsTest, BatchAlphaArgumentsMultiplyThePictureAlpha) {
    ASSERT_TRUE(create());
    KGraphicD3D9* p = pictureOf(std::vector<std::uint32_t>(4, argb(255, 255, 255, 255)), 2, 2);
    KBatchD3D9 batch;
    ASSERT_TRUE(batch.allocateBuffer(60, 0));
    struct Case {
        const char* name;
        float pictureAlpha;
        void (*add)(KBatchD3D9&);
        std::uint32_t alphaByte;
    } cases[] = {
        {"blitRect", 0.5f, [](KBatchD3D9& b) { b.blitRect(0, 0, 2, 2, 10, 10); }, 127},
        {"blitAlphaRect", 1.0f, [](KBatchD3D9& b) { b.blitAlphaRect(0, 0, 2, 2, 10, 10, 1, 0.5f); }, 127},
        {"blitAlphaRect", 0.5f, [](KBatchD3D9& b) { b.blitAlphaRect(0, 0, 2, 2, 10, 10, 1, 0.5f); }, 63},
        {"blitRectFx", 1.0f, [](KBatchD3D9& b) { b.blitRectFx(0, 0, 2, 2, 10, 10, 30, 1, 0.25f); }, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at picture alpha " + std::to_string(c.pictureAlpha));
        p->setBlitColor(1, 1, 1, c.pictureAlpha);
        batch.beginBatch(p);
        const int first = batch.getFirstVertex();
        c.add(batch);
        ASSERT_EQ(batch.getPendingCount(), 6);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(batch.getScreenVertices()[first + i].colour, (c.alphaByte << 24) | 0xFFFFFFu);
        batch.endBatch();
    }
    // On the screen: white at half alpha over black is half grey.
    p->setBlitColor(1, 1, 1, 1);
    clearScreen();
    KBatchD3D9 view;
    ASSERT_TRUE(view.allocate(4));
    view.beginBatch(p);
    view.blitAlphaRect(0, 0, 2, 2, 40, 40, 1, 0.5f);
    view.endBatch();
    EXPECT_COLOUR_NEAR(at(screen(), 40, 40), argb(255, 127, 127, 127), 2);
}

// A picture's own turned or zoomed blit leaves its matrix on the device; the next run of a
// view-space batch puts the identity back, so the batch's quads land where they were asked.
TEST_F(GraphicsTest, BatchRunAfterATurnedPictureBlitIsNotTurned) {
    ASSERT_TRUE(create());
    KGraphicD3D9* red = pictureOf(std::vector<std::uint32_t>(4, argb(255, 255, 0, 0)), 2, 2);
    KGraphicD3D9* green = pictureOf(std::vector<std::uint32_t>(16, argb(255, 0, 255, 0)), 4, 4);
    red->blitRectFxF(0, 0, 2, 2, 200, 150, 45, 3);
    KBatchD3D9 batch;
    ASSERT_TRUE(batch.allocate(4));
    batch.beginBatch(green);
    batch.blitRect(0, 0, 4, 4, 10, 20);
    batch.endBatch();
    const auto s = screen();
    EXPECT_EQ(at(s, 10, 20), argb(255, 0, 255, 0));
    EXPECT_EQ(at(s, 13, 23), argb(255, 0, 255, 0));
    EXPECT_EQ(at(s, 14, 20), argb(255, 0, 0, 0));
    EXPECT_EQ(at(s, 201, 151), argb(255, 255, 0, 0));
}

// Colours that are not numbers (a script's 0 / 0 in a gradient, an intensity from a broken
// mesh) or an endless alpha over a transparent picture become a defined vertex colour: the
// component is 0.
TEST_F(GraphicsTest, BatchColoursThatAreNotNumbersPackAsZero) {
    ASSERT_TRUE(create());
    KGraphicD3D9* p = pictureOf(std::vector<std::uint32_t>(4, argb(255, 255, 255, 255)), 2, 2);
    KBatchD3D9 batch;
    ASSERT_TRUE(batch.allocateBuffer(60, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    batch.beginBatch(p);
    batch.addRect(0, 0, 4, 4, nan, 1, 1, 1);
    EXPECT_EQ(batch.getScreenVertices()[0].colour, 0xFF00FFFFu);
    batch.addTriangle(0, 0, 4, 0, 0, 4, 1, nan, 1, 1);
    EXPECT_EQ(batch.getScreenVertices()[6].colour, 0xFFFF00FFu);
    const float source[4] = {0, 0, 2, 2};
    const float quad[8] = {0, 0, 4, 0, 4, 4, 0, 4};
    float colours[16];
    std::fill(colours, colours + 16, nan);
    batch.blitRectToQuad(source, quad, colours);
    EXPECT_EQ(batch.getScreenVertices()[9].colour, 0u);
    const float uv[6] = {0, 0, 2, 0, 0, 2};
    const float shaded[15] = {0, 0, 0, 1, nan, 4, 0, 0, 1, nan, 0, 4, 0, 1, nan};
    batch.addShadedTriangle(uv, shaded);
    EXPECT_EQ(batch.getScreenVertices()[15].colour, 0xFF000000u);
    p->setBlitColor(1, 1, 1, 0);
    batch.blitAlphaRect(0, 0, 2, 2, 0, 0, 1, inf);  // 0 x endless
    EXPECT_EQ(batch.getScreenVertices()[18].colour, 0x00FFFFFFu);
    EXPECT_EQ(batch.getPendingCount(), 24);
    batch.endBatch();
}

TEST_F(GraphicsTest, StaticMeshStoresTrianglesReversedAndRefusesBeyondItsEnd) {
    ASSERT_TRUE(create());
    KBatchD3D9 mesh;
    ASSERT_TRUE(mesh.allocateBuffer(4, 2));
    mesh.beginVertexEdit();
    ASSERT_NE(mesh.getLockedVertices(), nullptr);
    for (int i = 0; i < 3; ++i)
        mesh.setVertex(i, float(i), 0, 0, 0, 0, 1, 0, 0);
    const KMeshVertex* v = mesh.getLockedVertices();
    EXPECT_EQ(v[2].x, 0.0f);
    EXPECT_EQ(v[1].x, 1.0f);
    EXPECT_EQ(v[0].x, 2.0f);
    // Index 3 belongs at position 5, past the 4 vertices: refused. Negative and too large too.
    mesh.setVertex(3, 9, 9, 9, 0, 0, 1, 0, 0);
    mesh.setVertex(-1, 9, 9, 9, 0, 0, 1, 0, 0);
    mesh.setVertex(4, 9, 9, 9, 0, 0, 1, 0, 0);
    EXPECT_EQ(v[3].x, 0.0f);
    mesh.endVertexEdit();

    KBatchD3D9 six;
    ASSERT_TRUE(six.allocateBuffer(6, 2));
    six.beginVertexEdit();
    six.setVertex(3, 7, 0, 0, 0, 0, 1, 0, 0);
    EXPECT_EQ(six.getLockedVertices()[5].x, 7.0f);
    // Two triangles in view space (x, -y), drawn with the window's own transforms: the first
    // over game pixels 20..60, the second over 100..140.
    for (int t = 0; t < 2; ++t) {
        const float left = t == 0 ? 20.0f : 100.0f;
        six.setVertex(t * 3, left, -20, 0, 0, 0, 1, 0, 0);
        six.setVertex(t * 3 + 1, left + 40, -20, 0, 0, 0, 1, 0, 0);
        six.setVertex(t * 3 + 2, left, -60, 0, 0, 0, 1, 0, 0);
    }
    KGraphicD3D9* white = pictureOf(std::vector<std::uint32_t>(16, argb(255, 255, 255, 255)), 4, 4);
    compat::d3d9::resetStateCounters();
    six.draw3DBuffer(0, 6, white);  // still being edited: nothing
    EXPECT_EQ(compat::d3d9::getStateCounters().draws, 0);
    six.endVertexEdit();
    // A negative first vertex starts at 0, a count past the end is cut at it; nothing is
    // drawn from the end on, nor for fewer than three vertices.
    struct Case {
        int first, count;
        bool firstShown, secondShown;
    } cases[] = {
        {-3, 100, true, true}, {3, 100, false, true}, {0, 3, true, false}, {6, 3, false, false}, {0, 2, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ", " + std::to_string(c.count));
        clearScreen();
        six.draw3DBuffer(c.first, c.count, white);
        const auto s = screen();
        EXPECT_EQ(at(s, 25, 25), c.firstShown ? argb(255, 255, 255, 255) : argb(255, 0, 0, 0));
        EXPECT_EQ(at(s, 105, 25), c.secondShown ? argb(255, 255, 255, 255) : argb(255, 0, 0, 0));
    }
}

TEST_F(GraphicsTest, ResetLosesBatchBuffersOnce) {
    ASSERT_TRUE(create());
    KGraphicD3D9* p = pictureOf(std::vector<std::uint32_t>(4, argb(255, 0, 255, 0)), 2, 2);
    KBatchD3D9 batch;
    ASSERT_TRUE(batch.allocate(8));
    batch.beginBatch(p);
    batch.blitRect(0, 0, 2, 2, 0, 0);
    batch.endBatch();
    compat::d3d9::setDeviceCondition(compat::d3d9::DeviceCondition::NotReset);
    window->flipBackBuffer(false);
    ASSERT_FALSE(window->isDeviceLost());
    EXPECT_TRUE(batch.wasBufferLost());
    EXPECT_FALSE(batch.wasBufferLost());
    clearScreen();
    batch.beginBatch(p);
    batch.blitRect(0, 0, 2, 2, 30, 30);
    batch.endBatch();
    EXPECT_EQ(at(screen(), 31, 31), argb(255, 0, 255, 0));
}

TEST_F(GraphicsTest, RunEndedWhileTheDeviceIsLostDrawsNothingAndIsDropped) {
    ASSERT_TRUE(create());
    KGraphicD3D9* p = pictureOf(std::vector<std::uint32_t>(4, argb(255, 255, 255, 255)), 2, 2);
    KBatchD3D9 batch;
    ASSERT_TRUE(batch.allocate(8));
    batch.beginBatch(p);
    batch.blitRect(0, 0, 2, 2, 0, 0);
    window->setDeviceLost(true);
    compat::d3d9::resetStateCounters();
    batch.endBatch();
    EXPECT_EQ(compat::d3d9::getStateCounters().draws, 0);
    EXPECT_FALSE(batch.isBegun());
    window->setDeviceLost(false);
    batch.beginBatch(p);
    EXPECT_EQ(batch.getPendingCount(), 0);
    batch.endBatch();
    EXPECT_EQ(compat::d3d9::getStateCounters().draws, 0);
    EXPECT_EQ(at(screen(), 0, 0), argb(255, 0, 0, 0));
    // A batch with no vertex buffer never begins and takes nothing; sizes below 0 or past
    // the limit are refused.
    KBatchD3D9 empty;
    EXPECT_FALSE(empty.allocate(-1));
    EXPECT_FALSE(empty.allocate(1 << 25));
    EXPECT_FALSE(empty.allocateBuffer(6, 3));
    EXPECT_TRUE(empty.allocate(0));
    empty.beginBatch(p);
    EXPECT_FALSE(empty.isBegun());
    empty.blitRect(0, 0, 2, 2, 0, 0);
    empty.endBatch();
    EXPECT_EQ(empty.getPendingCount(), 0);
    EXPECT_EQ(compat::d3d9::getStateCounters().draws, 0);
}
