// View transforms: world view, projection rectangle, world transform, the transform stack,
// raw transforms and the depth and lighting states.
#include "WindowFixture.h"

#include <limits>

namespace {

struct Point {
    float x, y;
};

D3DXMATRIX get(IDirect3DDevice9* device, D3DTRANSFORMSTATETYPE kind) {
    D3DMATRIX m{};
    device->GetTransform(kind, &m);
    return D3DXMATRIX(m);
}

// A view-space position through the device's view: the position before projection.
Point throughView(IDirect3DDevice9* device, float x, float y) {
    const D3DXMATRIX view = get(device, D3DTS_VIEW);
    const D3DXVECTOR3 in(x, y, 0.0f);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &in, &view);
    return {out.x, out.y};
}

// A game pixel position, placed as pictures place it, to back-buffer pixels through view,
// projection and viewport (Direct3D's pixel centres at integers).
Point gameToScreen(IDirect3DDevice9* device, float gx, float gy) {
    const D3DXMATRIX both = get(device, D3DTS_VIEW) * get(device, D3DTS_PROJECTION);
    const D3DXVECTOR3 in(gx - 0.5f, 0.5f - gy, 0.0f);
    D3DXVECTOR3 ndc;
    D3DXVec3TransformCoord(&ndc, &in, &both);
    D3DVIEWPORT9 v{};
    device->GetViewport(&v);
    return {(ndc.x + 1.0f) * 0.5f * float(v.Width) + float(v.X), (1.0f - ndc.y) * 0.5f * float(v.Height) + float(v.Y)};
}

#define EXPECT_POINT(p, ex, ey)         \
    do {                                \
        const Point q_ = (p);           \
        EXPECT_NEAR(q_.x, (ex), 1e-3f); \
        EXPECT_NEAR(q_.y, (ey), 1e-3f); \
    } while (0)

}  // namespace

TEST_F(WindowTest, WorldViewPlacesGamePixelsOnTheBackBuffer) {
    ASSERT_TRUE(create());
    window->setWorldView(0, 0, 0, 1, false);
    EXPECT_POINT(gameToScreen(device(), 0, 0), -0.5f, -0.5f);
    EXPECT_POINT(gameToScreen(device(), 1024, 768), 1023.5f, 767.5f);
    EXPECT_POINT(gameToScreen(device(), 100, 50), 99.5f, 49.5f);

    // Moved and zoomed: view position = (p + (-512, 384)) * 2 + (100, -50).
    window->setWorldView(100, -50, 0, 2, false);
    EXPECT_POINT(throughView(device(), -0.5f, 0.5f), -925.0f, 719.0f);
    EXPECT_POINT(gameToScreen(device(), 0, 0), -413.0f, -335.0f);

    // Turned a quarter counter-clockwise: (x, y) becomes (-y, x) after the centring.
    window->setWorldView(0, 0, 90, 1, false);
    EXPECT_POINT(throughView(device(), -0.5f, 0.5f), -384.5f, -512.5f);

    // A 256 x 128 drawing surface: the game's top-left lands on the surface's top-left.
    window->setSurfaceSize(256, 128, 256, 128);
    window->setWorldView(0, 0, 0, 1, false);
    EXPECT_POINT(throughView(device(), -0.5f, 0.5f), -128.5f, 64.5f);
    const D3DXMATRIX projection = get(device(), D3DTS_PROJECTION);
    EXPECT_FLOAT_EQ(projection._11, 2.0f / 256.0f);
    EXPECT_FLOAT_EQ(projection._22, 2.0f / 128.0f);
    window->setSurfaceSize(1024, 768, 1024, 768);
}

TEST_F(WindowTest, ProjectionRectangleFillsTheGameAreaWithAPart) {
    ASSERT_TRUE(create());
    window->setWorldView(0, 0, 0, 1, false);
    window->setProjectionRect(true, 0, 0, 512, 384);
    D3DVIEWPORT9 v{};
    device()->GetViewport(&v);
    EXPECT_EQ(v.X, 0u);
    EXPECT_EQ(v.Y, 0u);
    EXPECT_EQ(v.Width, 512u);
    EXPECT_EQ(v.Height, 384u);
    // The game's top-left quarter covers that viewport.
    EXPECT_POINT(gameToScreen(device(), 0, 0), -0.5f, -0.5f);
    EXPECT_POINT(gameToScreen(device(), 512, 384), 511.5f, 383.5f);

    // A rectangle in the lower right, clamped to the surface.
    window->setProjectionRect(true, 512, 384, 2000, 900);
    device()->GetViewport(&v);
    EXPECT_EQ(v.X, 512u);
    EXPECT_EQ(v.Y, 384u);
    EXPECT_EQ(v.Width, 512u);
    EXPECT_EQ(v.Height, 384u);
    EXPECT_POINT(gameToScreen(device(), 512, 384), 511.5f, 383.5f);
    EXPECT_POINT(gameToScreen(device(), 1024, 768), 1023.5f, 767.5f);

    window->setProjectionRect(false, 0, 0, 0, 0);
    device()->GetViewport(&v);
    EXPECT_EQ(v.Width, 1024u);
    EXPECT_EQ(v.Height, 768u);
    EXPECT_POINT(gameToScreen(device(), 100, 50), 99.5f, 49.5f);

    // A presentation switches an active rectangle off.
    window->setProjectionRect(true, 0, 0, 512, 384);
    window->flipBackBuffer(false);
    device()->GetViewport(&v);
    EXPECT_EQ(v.Width, 1024u);
}

TEST_F(WindowTest, WorldTransformReplacesTheMovement) {
    ASSERT_TRUE(create());
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 10.0f, 20.0f, 0.0f);
    window->setWorldTransform(&m.m[0][0]);
    EXPECT_POINT(throughView(device(), -0.5f, 0.5f), -502.5f, 404.5f);
    // The projection rectangle shifts the view by its offset from the centre of the surface.
    window->setProjectionRect(true, 0, 0, 512, 384);
    window->setWorldTransform(&m.m[0][0]);
    EXPECT_POINT(throughView(device(), -0.5f, 0.5f), -502.5f + 256.0f, 404.5f - 192.0f);
}

TEST_F(WindowTest, PushTransformOrdersMatchHandComputedMatrices) {
    ASSERT_TRUE(create());
    window->setWorldView(0, 0, 0, 1, false);
    // The local point (1, 0) with T = (10, -20), S = (2, 3), R = a quarter turn, in each order;
    // then the centring (-512, 384).
    const Point expected[6] = {{10, -18}, {20, 12}, {10, -17}, {20, -57}, {60, 22}, {40, 33}};
    for (int order = 0; order < 6; ++order) {
        SCOPED_TRACE(order);
        window->pushTransform(10, 20, 2, 3, 90, order);
        EXPECT_EQ(Access::transformDepth(*window), 1);
        EXPECT_POINT(throughView(device(), 1.0f, 0.0f), expected[order].x - 512.0f, expected[order].y + 384.0f);
        window->popTransform();
        EXPECT_EQ(Access::transformDepth(*window), 0);
        EXPECT_POINT(throughView(device(), 1.0f, 0.0f), 1.0f - 512.0f, 384.0f);
    }
    window->pushTransform(10, 20, 2, 3, 90, 6);  // no such order
    EXPECT_EQ(Access::transformDepth(*window), 0);

    // Pushes compose: the newest applies first.
    window->pushTranslation(5, 7, 0);
    window->pushScale(2, 2, 1);
    EXPECT_POINT(throughView(device(), 1.0f, 1.0f), 2.0f + 5.0f - 512.0f, 2.0f - 7.0f + 384.0f);
    window->pushRotation(90, 1, 0, 0);  // about x: y turns into z
    {
        const D3DXMATRIX view = get(device(), D3DTS_VIEW);
        const D3DXVECTOR3 in(0.0f, 1.0f, 0.0f);
        D3DXVECTOR3 out;
        D3DXVec3TransformCoord(&out, &in, &view);
        EXPECT_NEAR(out.z, 1.0f, 1e-4f);
        EXPECT_NEAR(out.y, -7.0f + 384.0f, 1e-3f);
    }
    window->popTransform();
    window->popTransform();
    window->popTransform();
    window->popTransform();  // past the base: ignored
    EXPECT_EQ(Access::transformDepth(*window), 0);
    EXPECT_POINT(throughView(device(), 0.0f, 0.0f), -512.0f, 384.0f);
}

TEST_F(WindowTest, TransformStackHoldsThirtyNinePushes) {
    ASSERT_TRUE(create());
    window->setWorldView(0, 0, 0, 1, false);
    for (int i = 0; i < 39; ++i)
        window->pushTranslation(1, 0, 0);
    EXPECT_EQ(Access::transformDepth(*window), 39);
    window->pushTranslation(1000, 0, 0);  // the fortieth push changes nothing
    EXPECT_EQ(Access::transformDepth(*window), 39);
    EXPECT_POINT(throughView(device(), 0.0f, 0.0f), 39.0f - 512.0f, 384.0f);
    window->setWorldView(0, 0, 0, 1, false);
    EXPECT_EQ(Access::transformDepth(*window), 0);
}

TEST_F(WindowTest, RawTransformsAndDepthStates) {
    ASSERT_TRUE(create());
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, 2.0f, 3.0f, 4.0f);
    window->setTransform(0, &m.m[0][0]);
    const D3DXMATRIX projection = get(device(), D3DTS_PROJECTION);
    EXPECT_FLOAT_EQ(projection._11, 2.0f);
    EXPECT_FLOAT_EQ(projection._41, -1.0f);  // the half-pixel offset, scaled
    EXPECT_FLOAT_EQ(projection._42, 1.5f);
    window->setTransform(1, &m.m[0][0]);
    EXPECT_FLOAT_EQ(get(device(), D3DTS_VIEW)._22, 3.0f);
    window->setTransform(2, &m.m[0][0]);
    EXPECT_FLOAT_EQ(get(device(), D3DTS_WORLD)._33, 4.0f);
    D3DXMatrixIdentity(&m);
    window->setTransform(3, &m.m[0][0]);  // no such kind
    EXPECT_FLOAT_EQ(get(device(), D3DTS_WORLD)._33, 4.0f);

    auto state = [&](D3DRENDERSTATETYPE s) {
        DWORD value = 0;
        device()->GetRenderState(s, &value);
        return value;
    };
    window->beginDepthRendering(true, true, 2);
    EXPECT_EQ(state(D3DRS_ZENABLE), DWORD(D3DZB_TRUE));
    EXPECT_EQ(state(D3DRS_ZWRITEENABLE), DWORD(TRUE));
    EXPECT_EQ(state(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    window->enableLighting(1.0f, 0.5f, 0.0f, 1.0f);
    EXPECT_EQ(state(D3DRS_LIGHTING), DWORD(TRUE));
    EXPECT_EQ(state(D3DRS_AMBIENT), 0xFFFF7F00u);
    window->endDepthRendering();
    EXPECT_EQ(state(D3DRS_ZENABLE), DWORD(D3DZB_FALSE));
    EXPECT_EQ(state(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
    EXPECT_EQ(state(D3DRS_LIGHTING), DWORD(FALSE));
    EXPECT_EQ(state(D3DRS_AMBIENT), 0u);
}

TEST_F(WindowTest, DepthTestDrawsTheNearerQuad) {
    ASSERT_TRUE(create());
    window->setWorldView(0, 0, 0, 1, true);
    window->beginDepthRendering(true, true, 0);
    struct Vertex {
        float x, y, z;
        D3DCOLOR colour;
    };
    auto quad = [&](float z, D3DCOLOR colour) {
        const Vertex v[4] = {
            {-0.5f, 0.5f, z, colour}, {9.5f, 0.5f, z, colour}, {-0.5f, -9.5f, z, colour}, {9.5f, -9.5f, z, colour}};
        device()->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        device()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex));
    };
    quad(0.25f, D3DCOLOR_ARGB(255, 0, 255, 0));  // nearer
    quad(0.75f, D3DCOLOR_ARGB(255, 255, 0, 0));  // farther, drawn later
    window->endDepthRendering();
    const auto pixels = capture();
    EXPECT_EQ(pixels[5 * 1024 + 5], 0xFF00FF00u);
}

// The rectangle comes from the corners of an element a script moved: values that are no number
// or far outside the surface, or a rectangle of no size, leave a view the frame can be drawn in.
TEST_F(WindowTest, ProjectionRectangleFromUnusableValues) {
    ASSERT_TRUE(create());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float rects[][4] = {{nan, 0, 512, 384},      {0, nan, nan, 384},   {-inf, -inf, inf, inf},
                              {-1e30f, 0, 1e30f, 768}, {100, 100, 100, 100}, {600, 500, 200, 100}};
    for (const auto& r : rects) {
        window->setWorldView(0, 0, 0, 1, true);
        window->setProjectionRect(true, r[0], r[1], r[2], r[3]);
        D3DVIEWPORT9 v{};
        device()->GetViewport(&v);
        EXPECT_LE(v.X + v.Width, 1024u);
        EXPECT_LE(v.Y + v.Height, 768u);
        struct Vertex {
            float x, y, z;
            D3DCOLOR colour;
        };
        const Vertex quad[4] = {{-0.5f, 0.5f, 0, 0xFFFF0000u},
                                {99.5f, 0.5f, 0, 0xFFFF0000u},
                                {-0.5f, -99.5f, 0, 0xFFFF0000u},
                                {99.5f, -99.5f, 0, 0xFFFF0000u}};
        device()->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        device()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        window->flipBackBuffer(false);
    }
}
