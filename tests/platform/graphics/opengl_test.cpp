// The OpenGL renderer twin, drawn on the same offscreen window and OpenGL context as the
// Direct3D 9 pictures: where both renderers are meant to agree the same drawing gives the same
// pixels; where they differ (rectangle textures, the y flip without a half-pixel shift,
// readTargetPixels) each shows its own result.
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "GraphicsFixture.h"
#include "compat/gl/WGL.h"
#include "platform/graphics/KGraphicsFactory.h"
#include "platform/graphics/opengl/KBatchGL.h"
#include "platform/graphics/opengl/KGLWindow.h"
#include "platform/graphics/opengl/KGraphicGL.h"
#include "platform/graphics/opengl/KPixelShaderGL.h"
#include "platform/resources/KResource.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Allocations made by the OpenGL driver inside the scope are not reported as leaks.
struct MesaLeakScope {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer counts disable and enable calls per thread, so scopes may nest as long as both
    // run on the same thread. The destructor gives that pairing even when a test returns early.
    MesaLeakScope() {
        __lsan_disable();
    }
    ~MesaLeakScope() {
        __lsan_enable();
    }
#endif
};

// Where two captures differ by more than the tolerance in some channel.
int differingPixels(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int tolerance,
                    std::string* first) {
    // Counts pixels, not channels: the first channel beyond the tolerance ends the look at that
    // pixel. Alpha is left out, as the shifts 16, 8 and 0 reach just the three colour channels.
    int count = 0;
    // Captures of unequal length are compared over their shared part, so an empty capture gives 0
    // differences.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        for (int shift : {16, 8, 0}) {
            if (std::abs(channel(a[i], shift) - channel(b[i], shift)) > tolerance) {
                // The text is written for the first difference and otherwise left as it was, so a
                // string passed in again keeps its older text when nothing differs. The position
                // assumes rows of 256 pixels: index 5130 is (10, 20).
                if (count == 0 && first) {
                    char text[96];
                    std::snprintf(text, sizeof text, "(%d, %d): 0x%08X vs 0x%08X", int(i % 256), int(i / 256),
                                  unsigned(a[i]), unsigned(b[i]));
                    *first = text;
                }
                ++count;
                break;
            }
        }
    }
    return count;
}

}  // namespace

// Fixture holding both renderers on one window. Pictures made through keep() live until TearDown,
// and drawBoth() runs the two renderers one after the other, since they share the same back
// buffer.
class OpenGLTest : public GraphicsTest {
protected:
    void TearDown() override {
        // The order matters: the kept objects own textures and pixel buffers, so they go while the
        // renderer is still attached, and the base class takes its window down last.
        glObjects.clear();
        KGLWindow::get().detach();
        GraphicsTest::TearDown();
    }
    // The window, and the OpenGL renderer attached to its context.
    bool createBoth(bool squareOnly = false) {
        // The window and its context have to exist before the renderer can attach to them, so a
        // failed create() ends here with false.
        if (!create(squareOnly))
            return false;
        return KGLWindow::get().attach(kWidth, kHeight);
    }
    // Black back buffer, and the OpenGL renderer's state put back after the Direct3D 9 stand-in
    // drew on the same context.
    void clearForGL() {
        // The screen is cleared first through the Direct3D 9 side, which changes state on the
        // shared context. The window's drawing state, the cached state and the world view are then
        // put back, in that order, before OpenGL draws.
        clearScreen();
        KGLWindow& w = KGLWindow::get();
        w.restoreWindowDrawing();
        // The other renderer changed the context behind this cache. Without forgetting it, a state
        // believed to be set already could be skipped.
        KGraphicGL::forgetStateCache();
        w.resetWorldView(false);
    }
    // Takes ownership and hands the same pointer back, so a test can create an object and use it
    // in one expression. The pointer stays valid until TearDown; the caller must not delete it.
    template <typename T>
    T* keep(T* object) {
        glObjects.emplace_back(object);
        return object;
    }
    KGraphicGL* glPicture() { return keep(new KGraphicGL); }
    KGraphicGL* glPictureOf(const std::vector<std::uint32_t>& pixels, int w, int h, bool alpha = true) {
        KGraphicGL* p = glPicture();
        // EXPECT rather than ASSERT, as a fatal assertion cannot be used in a function that
        // returns a value. After a failure the test goes on with a picture that holds no content.
        EXPECT_TRUE(p->makePictureFromArray(pixels.data(), w, h, true, alpha));
        return p;
    }
    // Draws with both renderers on a cleared screen; the two captures. The OpenGL renderer's
    // state (a rectangle texture enabled, say) is put back to its start first, as the
    // Direct3D 9 stand-in sets only the state it knows of.
    std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> drawBoth(const std::function<void()>& direct3D,
                                                                               const std::function<void()>& openGL) {
        KGraphicGL::forgetStateCache();
        clearScreen();
        direct3D();
        // The capture has to be taken before clearForGL(), which wipes the back buffer both
        // renderers draw on.
        auto first = screen();
        clearForGL();
        openGL();
        auto second = screen();
        return {first, second};
    }

    // Pictures, batches and shaders are held together through their common base. Elements are
    // added by keep() and released together in TearDown.
    std::vector<std::unique_ptr<KObjectListable>> glObjects;
};

// One table of drawing calls runs through the common KGraphic interface on both renderers, and the
// captures are compared. The plain and the turned blit are then checked against the source pixels
// too, which would catch an error both renderers share.
TEST_F(OpenGLTest, BlitCoversExactlyItsRectangleFlippedAndTurnedLikeDirect3D) {
    ASSERT_TRUE(createBoth());
    // Not square, so the OpenGL picture becomes a rectangle texture, and a swap of width and
    // height would show.
    const auto pixels = gradient(64, 32);
    KGraphicD3D9* d = pictureOf(pixels, 64, 32);
    KGraphicGL* g = glPictureOf(pixels, 64, 32);
    // Square pictures for the settings a rectangle texture cannot take (it only clamps).
    KGraphicD3D9* dSquare = pictureOf(gradient(32, 32), 32, 32);
    KGraphicGL* gSquare = glPictureOf(gradient(32, 32), 32, 32);
    struct Case {
        const char* name;
        std::function<void(KGraphic*)> draw;
        // At most this many pixels may differ by more than one step in a channel; 70 is roughly
        // one long edge of the 64 x 32 picture.
        int allowed = 0;  // pixels that may differ: turned quads may round the odd edge pixel
        bool square = false;
    } cases[] = {
        {"plain", [](KGraphic* p) { p->blitRect(0, 0, 64, 32, 10, 20); }},
        {"flipX", [](KGraphic* p) { p->blitRect(0, 0, 64, 32, 10, 20, true, false); }},
        {"flipY", [](KGraphic* p) { p->blitRect(0, 0, 64, 32, 10, 20, false, true); }},
        {"alpha", [](KGraphic* p) { p->blitAlphaRect(8, 4, 40, 20, 100, 50); }},
        {"float", [](KGraphic* p) { p->blitRectF(0, 0, 64, 32, 30.0f, 60.0f); }},
        {"turned 90", [](KGraphic* p) { p->blitAlphaRectFx(0, 0, 64, 32, 50, 50, 90, 1, 1); }, 70},
        {"zoom 2", [](KGraphic* p) { p->blitRectFx(0, 0, 32, 16, 60, 60, 0, 2); }},
        // Centre offsets move the pivot: here to the destination's top-left corner.
        {"zoom 2 about a corner",
         [](KGraphic* p) { p->blitRectFxF(0, 0, 32, 16, 60, 60, 0, 2, false, false, -16, -8); }},
        {"turned about a corner",
         [](KGraphic* p) { p->blitAlphaRectFx(0, 0, 64, 32, 50, 90, 90, 1, 1, false, false, -32, -16); }, 70},
        {"stretch", [](KGraphic* p) { p->stretchAlphaRect(0, 0, 64, 32, 20, 100, 148, 164); }},
        {"stretch turned about a corner",
         [](KGraphic* p) { p->stretchAlphaRect(0, 0, 64, 32, 100, 100, 164, 132, 1, 90, true, false, -32, -16); }, 70},
        {"quad", [](KGraphic* p) { p->blitArbitraryQuad(0, 0, 64, 0, 64, 32, 0, 32, 10, 10, 74, 10, 74, 42, 10, 42); }},
        {"repeat",
         [](KGraphic* p) {
             // Reading 80 x 48 texels from a 32 x 32 picture runs over its edge: 2.5 repeats
             // across and 1.5 down. The wrap is put back to 0 afterwards because the following
             // cases use the same picture.
             p->setTextureWrap(1);
             p->blitRect(0, 0, 80, 48, 10, 10);
             p->setTextureWrap(0);
         },
         0, true},
        {"mirror",
         [](KGraphic* p) {
             // Same oversized source as the repeat case, so that a difference between the two wrap
             // settings lies in the texels beyond 32.
             p->setTextureWrap(2);
             p->blitRect(0, 0, 80, 48, 10, 10);
             p->setTextureWrap(0);
         },
         0, true},
        {"linear zoom 3",
         [](KGraphic* p) {
             // Smoothing is switched on for this draw and off again, as the setting stays with the
             // picture.
             p->setTextureQuality(true);
             p->blitRectFx(0, 0, 32, 32, 100, 60, 0, 3);
             p->setTextureQuality(false);
         },
         0, true},
    };
    // The cases run in order on shared pictures, so a case that changes a picture's setting has to
    // restore it itself.
    for (const Case& c : cases) {
        auto [direct3D, openGL] = drawBoth([&] { c.draw(c.square ? static_cast<KGraphic*>(dSquare) : d); },
                                           [&] { c.draw(c.square ? static_cast<KGraphic*>(gSquare) : g); });
        std::string first;
        EXPECT_LE(differingPixels(direct3D, openGL, 1, &first), c.allowed) << c.name << ": first at " << first;
        // Every case shows something.
        EXPECT_GT(differingPixels(openGL, std::vector<std::uint32_t>(openGL.size(), argb(255, 0, 0, 0)), 0, nullptr),
                  500)
            << c.name;
    }
    // The plain blit: exactly 10..73 x 20..51, the picture's own pixels, no half-pixel blur.
    clearForGL();
    // Width 64 from x = 10 ends at 10 + 64 - 1 = 73, and height 32 from y = 20 ends at 20 + 32 - 1
    // = 51.
    g->blitRect(0, 0, 64, 32, 10, 20);
    const auto s = screen();
    EXPECT_COLOUR_NEAR(at(s, 10, 20), pixels[0], 0);
    EXPECT_COLOUR_NEAR(at(s, 73, 51), pixels[31 * 64 + 63], 0);
    // One point just outside each side, and (73, 52) below the last column: a quad one pixel too
    // large or shifted by one would colour one of them.
    for (auto [x, y] : {std::pair{9, 20}, {74, 20}, {10, 19}, {10, 52}, {73, 52}}) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        EXPECT_COLOUR_NEAR(at(s, x, y), argb(255, 0, 0, 0), 0);
    }
    // Turned 90 degrees counter-clockwise about the centre (82, 66): the picture's top-right
    // corner comes to the top-left.
    clearForGL();
    // The centre is (50 + 32, 50 + 16) = (82, 66). Turned, the picture is 32 wide and 64 high, so
    // it covers x 66 to 97 and y 34 to 97.
    g->blitAlphaRectFx(0, 0, 64, 32, 50, 50, 90, 1, 1);
    const auto t = screen();
    EXPECT_COLOUR_NEAR(at(t, 66, 34), pixels[0 * 64 + 63], 0);
    // The picture's top-left corner comes to the bottom-left of the turned rectangle, which tells
    // a counter-clockwise turn from a clockwise one.
    EXPECT_COLOUR_NEAR(at(t, 66, 97), pixels[0 * 64 + 0], 0);
}

// Each refused call must leave the screen black on both renderers. The closing four-point polygon
// uses the same arrays and must draw, so the black screens cannot come from unusable input.
TEST_F(OpenGLTest, NoZoomNoAlphaNoMaskOrTooFewPointsDrawNothingOnEitherRenderer) {
    ASSERT_TRUE(createBoth());
    const auto pixels = gradient(64, 32);
    KGraphicD3D9* d = pictureOf(pixels, 64, 32);
    KGraphicGL* g = glPictureOf(pixels, 64, 32);
    // Room for nine points of two floats, so the nine-point call has real memory behind its count.
    // The first four points form the whole picture; the rest are filler.
    const float source[18] = {0, 0, 64, 0, 64, 32, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The first four points span an 80 x 50 rectangle, about 4000 pixels, well above the 1000
    // asked for at the end.
    const float destination[18] = {10, 10, 90, 10, 90, 60, 10, 60, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
    struct Case {
        const char* name;
        std::function<void(KGraphic*)> draw;
    } cases[] = {
        {"zoom 0", [](KGraphic* p) { p->blitRectFx(0, 0, 64, 32, 10, 10, 0, 0); }},
        {"zoom -1", [](KGraphic* p) { p->blitRectFxF(0, 0, 64, 32, 10, 10, 30, -1); }},
        {"alpha zoom 0", [](KGraphic* p) { p->blitAlphaRectFx(0, 0, 64, 32, 10, 10, 0, 0, 1); }},
        {"alpha 0", [](KGraphic* p) { p->blitAlphaRectFxF(0, 0, 64, 32, 10, 10, 0, 1, 0); }},
        {"alpha -0.5", [](KGraphic* p) { p->blitAlphaRectFx(0, 0, 64, 32, 10, 10, 45, 2, -0.5f); }},
        {"no mask", [](KGraphic* p) { p->blitAlphaRectWithMask(0, 0, 64, 32, nullptr, 0, 0, 64, 32, 10, 10, 74, 42); }},
        {"2 points", [&](KGraphic* p) { p->drawPolygon(source, destination, 2); }},
        {"9 points", [&](KGraphic* p) { p->drawPolygon(source, destination, 9); }},
        {"no points", [&](KGraphic* p) { p->drawPolygon(nullptr, destination, 4); }},
        {"polygon without mask", [&](KGraphic* p) { p->drawPolygonWithMask(nullptr, source, source, destination, 4); }},
    };
    // Has to be as large as a capture, because differingPixels() stops at the end of the shorter
    // one.
    const std::vector<std::uint32_t> black(std::size_t(kWidth) * kHeight, argb(255, 0, 0, 0));
    for (const Case& c : cases) {
        auto [direct3D, openGL] = drawBoth([&] { c.draw(d); }, [&] { c.draw(g); });
        std::string first;
        // Checked against black separately for each renderer: comparing the two captures with each
        // other would pass if both drew the same unwanted thing.
        EXPECT_EQ(differingPixels(direct3D, black, 0, &first), 0) << c.name << ", Direct3D 9: first at " << first;
        EXPECT_EQ(differingPixels(openGL, black, 0, &first), 0) << c.name << ", OpenGL: first at " << first;
    }
    // The same picture draws with four points on either renderer.
    auto [direct3D, openGL] =
        drawBoth([&] { d->drawPolygon(source, destination, 4); }, [&] { g->drawPolygon(source, destination, 4); });
    EXPECT_GT(differingPixels(direct3D, black, 0, nullptr), 1000);
    EXPECT_GT(differingPixels(openGL, black, 0, nullptr), 1000);
}

// Draws one half-transparent pixel over a known colour for each blend setting. The expected value
// is what Direct3D 9 shows, so the test needs no blend formula of its own.
TEST_F(OpenGLTest, AlphaModesAndBlendCodesBlendLikeDirect3D) {
    ASSERT_TRUE(createBoth());
    // A single texel with alpha 128 makes source and destination both matter in a blend; with
    // alpha 255 or 0 many settings would look alike.
    KGraphicD3D9* d = pictureOf({argb(128, 200, 100, 50)}, 1, 1);
    KGraphicGL* g = glPictureOf({argb(128, 200, 100, 50)}, 1, 1);
    KGraphicD3D9* dShape = picture();
    KGraphicGL* gShape = glPicture();
    // A (40, 80, 160) square, the picture blended over it at (2, 2): both renderers agree.
    auto compare = [&](const std::string& label) {
        SCOPED_TRACE(label);
        auto [direct3D, openGL] = drawBoth(
            [&] {
                // The ground is painted inside each renderer's own turn, since drawBoth() clears
                // the screen between them.
                dShape->fillRect(0, 0, 8, 8, 40 / 255.0f, 80 / 255.0f, 160 / 255.0f, 1.0f);
                d->blitAlphaRect(0, 0, 1, 1, 2, 2);
            },
            [&] {
                gShape->fillRect(0, 0, 8, 8, 40 / 255.0f, 80 / 255.0f, 160 / 255.0f, 1.0f);
                g->blitAlphaRect(0, 0, 1, 1, 2, 2);
            });
        // A tolerance of 2 leaves room for rounding in the blend. The ground colour below is not
        // blended and gets 1.
        EXPECT_COLOUR_NEAR(at(openGL, 2, 2), at(direct3D, 2, 2), 2);
        // (5, 5) lies within the 8 x 8 ground but outside the one-pixel blit, so it shows that the
        // blend setting of the picture did not reach the shape.
        EXPECT_COLOUR_NEAR(at(openGL, 5, 5), argb(255, 40, 80, 160), 1);
    };
    // The mode is a setting of the picture and stays until it is changed, so both pictures are set
    // before each comparison.
    for (int mode = 0; mode <= 7; ++mode) {
        d->setAlphaMode(mode);
        g->setAlphaMode(mode);
        compare("mode " + std::to_string(mode));
    }
    // Replaces the factors left by the last mode of the loop above; the pairs are passed as codes
    // to both renderers.
    for (auto [source, destination] : {std::pair{9, 0}, {2, 0}, {1, 1}, {11, -3}}) {
        d->setBlendFactors(source, destination);
        g->setBlendFactors(source, destination);
        compare("codes " + std::to_string(source) + ", " + std::to_string(destination));
    }
    // A tint multiplies every blit; the blit colour is clamped and an untinted picture draws white.
    g->setAlphaMode(1);
    // The components are clamped to 0..1, so this becomes (1, 0, 0.5, 1), which still differs from
    // white and counts as a tint.
    g->setBlitColor(1.5f, -1.0f, 0.5f, 2.0f);
    EXPECT_TRUE(g->isTinted());
    KGraphicGL* grey = glPictureOf(std::vector<std::uint32_t>(4, argb(255, 200, 200, 200)), 2, 2);
    grey->setBlitColor(1.5f, -1.0f, 0.5f, 2.0f);
    clearForGL();
    // Clamped, the tint gives 200 x 1 = 200, 200 x 0 = 0 and 200 x 0.5 = 100. Unclamped, red would
    // come out at 255.
    grey->blitRect(0, 0, 2, 2, 5, 5);
    EXPECT_COLOUR_NEAR(at(screen(), 5, 5), argb(255, 200, 0, 100), 1);
    // All four components at 1 is the untinted state, so isTinted() turns false again without a
    // separate reset call.
    grey->setBlitColor(1, 1, 1, 1);
    EXPECT_FALSE(grey->isTinted());
}

// Follows one 300 x 200 picture through both texture kinds. Rectangle textures take coordinates in
// texels, 2D textures in fractions of the side, so the divisor reported by getTextureCoordWidth()
// is 1 for the former and the side for the latter.
TEST_F(OpenGLTest, NonSquarePicturesUseRectangleTexturesAddressedInTexels) {
    ASSERT_TRUE(createBoth());
    const auto pixels = gradient(300, 200);
    KGraphicGL* rectangle = glPictureOf(pixels, 300, 200);
    EXPECT_EQ(rectangle->getTextureTarget(), GLenum(GL_TEXTURE_RECTANGLE));
    EXPECT_EQ(rectangle->getWidth(), 300.0f);
    // The sides are rounded up to powers of two one by one, 300 to 512 and 200 to 256, while
    // getWidth() keeps the picture's own size.
    EXPECT_EQ(rectangle->getTextureWidth(), 512.0f);
    EXPECT_EQ(rectangle->getTextureHeight(), 256.0f);
    EXPECT_EQ(rectangle->getTextureCoordWidth(), 1.0f);
    EXPECT_EQ(rectangle->getTextureCoordHeight(), 1.0f);
    EXPECT_NE(rectangle->getNativeTexture(), 0u);
    clearForGL();
    rectangle->blitRect(0, 0, 300, 200, 0, 0);
    // A texel far from the origin is read on purpose: a wrong coordinate scale can leave (0, 0)
    // right and grows with the distance.
    EXPECT_COLOUR_NEAR(at(screen(), 255, 191), pixels[191 * 300 + 255], 0);

    KGraphicGL* square = glPictureOf(gradient(64, 64), 64, 64);
    // Equal sides give an ordinary 2D texture, so texel positions are divided by 64.
    EXPECT_EQ(square->getTextureTarget(), GLenum(GL_TEXTURE_2D));
    EXPECT_EQ(square->getTextureCoordWidth(), 64.0f);

    // Without non-square support both sides take the larger power of two, in a 2D texture.
    KGLWindow::get().nonSquareTextures = false;
    KGraphicGL* squared = glPictureOf(pixels, 300, 200);
    EXPECT_EQ(squared->getTextureTarget(), GLenum(GL_TEXTURE_2D));
    EXPECT_EQ(squared->getTextureWidth(), 512.0f);
    // The height 200 would fit in 256, but it takes the larger side, 512, to make the texture
    // square.
    EXPECT_EQ(squared->getTextureHeight(), 512.0f);
    EXPECT_EQ(squared->getTextureCoordWidth(), 512.0f);
    clearForGL();
    squared->blitRect(0, 0, 300, 200, 0, 0);
    EXPECT_COLOUR_NEAR(at(screen(), 255, 191), pixels[191 * 300 + 255], 0);

    // The whole texture reads back as RGBA bytes, the padding zero.
    std::unique_ptr<std::uint32_t[]> read(rectangle->readPicturePixels());
    ASSERT_TRUE(read);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(read.get());
    const std::uint32_t p = pixels[7 * 300 + 9];
    // Rows are as long as the texture, 512, not the picture, 300. Texel (9, 7) therefore starts at
    // byte (7 x 512 + 9) x 4 = 14372.
    const std::size_t at79 = (std::size_t(7) * 512 + 9) * 4;
    // The source packs its colour as 0xAARRGGBB, while the bytes read back run red, green, blue,
    // alpha; hence the shifts 16, 8 and 0 for the first three.
    EXPECT_EQ(bytes[at79], channel(p, 16));
    EXPECT_EQ(bytes[at79 + 1], channel(p, 8));
    EXPECT_EQ(bytes[at79 + 2], channel(p, 0));
    EXPECT_EQ(bytes[at79 + 3], 255);
    // Column 400 lies past the picture's 300 columns, in the padding, where even alpha is zero.
    EXPECT_EQ(read[std::size_t(7) * 512 + 400], 0u);
}

// One picture object goes through three loads: compressed data uploaded at once, then decoded and
// kept, then uploaded from what was kept. A second picture covers refilling with plain pixels.
TEST_F(OpenGLTest, CompressedPicturesKeepTheirSizeAndTexturesAreReused) {
    ASSERT_TRUE(createBoth());
    // 0xF800 is pure red in the 5-6-5 colour format DXT1 uses; 0x07E0 further down is pure green.
    const auto red = dxt1File(256, 128, 0xF800);
    KGraphicGL* p = glPicture();
    ASSERT_TRUE(p->loadPictureFromMemory("red.dds", red.data(), red.size(), K_PICTURE_LOAD_UPLOAD));
    // Twice as wide as high and still a 2D texture: compressed pictures do not take the rectangle
    // kind that plain non-square pictures get.
    EXPECT_EQ(p->getTextureTarget(), GLenum(GL_TEXTURE_2D));
    EXPECT_EQ(p->getTextureWidth(), 256.0f);
    EXPECT_EQ(p->getTextureHeight(), 128.0f);
    // After a direct upload no copy of the pixels stays in main memory.
    EXPECT_EQ(p->getImage()->pixels, nullptr);
    clearForGL();
    p->blitRect(0, 0, 256, 128, 0, 0);
    EXPECT_COLOUR_NEAR(at(screen(), 100, 100), argb(255, 255, 0, 0), 0);
    // A decode-only load keeps the pixels; the upload of the kept pixels replaces the content.
    const auto green = dxt1File(256, 128, 0x07E0);
    ASSERT_TRUE(p->loadPictureFromMemory("green.dds", green.data(), green.size(), K_PICTURE_LOAD_DECODE_ONLY));
    // The green data was given in memory by the call above, and this test writes no such file, so
    // the upload has to use the pixels that the decode-only load kept. The two calls must come in
    // this order.
    ASSERT_TRUE(p->loadPicture("green.dds", K_PICTURE_LOAD_UPLOAD_KEPT));
    clearForGL();
    p->blitRect(0, 0, 256, 128, 0, 0);
    EXPECT_COLOUR_NEAR(at(screen(), 100, 100), argb(255, 0, 255, 0), 0);
    // New pixels of the same size go into the texture the picture has.
    KGraphicGL* q = glPictureOf(gradient(32, 16), 32, 16);
    const auto second = gradient(32, 16, 255);
    std::vector<std::uint32_t> inverted(second.size());
    // The exclusive-or flips red, green and blue and leaves alpha alone: 0xFF102030 becomes
    // 0xFFEFDFCF. The new content thus clearly differs from the old.
    for (std::size_t i = 0; i < second.size(); ++i)
        inverted[i] = second[i] ^ 0x00FFFFFFu;
    // Second fill of the same picture object with equal size and format; the check below shows
    // that the new pixels replaced the old ones.
    ASSERT_TRUE(q->makePictureFromArray(inverted.data(), 32, 16, true, true));
    clearForGL();
    q->blitRect(0, 0, 32, 16, 0, 0);
    EXPECT_COLOUR_NEAR(at(screen(), 5, 5), inverted[5 * 32 + 5], 0);
}

// A tinted picture drawn with an alpha takes both: the tint's alpha times the one given. A
// picture larger than OpenGL takes is no picture, and keeps no texture.
TEST_F(OpenGLTest, TintAndAlphaMultiplyAndARefusedTextureIsNoPicture) {
    ASSERT_TRUE(createBoth());
    KGraphicGL* white = glPictureOf(std::vector<std::uint32_t>(16, argb(255, 255, 255, 255)), 4, 4);
    white->setBlitColor(1.0f, 0.5f, 0.5f, 1.0f);
    clearForGL();
    // White over black at alpha 0.5 gives red 255 x 1 x 0.5 = 128, and green and blue 255 x 0.5 x
    // 0.5 = 64. Losing either factor would show 255 or 128 in place of these.
    white->blitAlphaRectFx(0, 0, 4, 4, 10, 10, 0, 1, 0.5f);
    EXPECT_COLOUR_NEAR(at(screen(), 11, 11), argb(255, 128, 64, 64), 2);

    GLint largest = 0;
    // The limit is asked of the driver, so the size below is one too many on whichever driver runs
    // the test.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    const int wide = largest + 1;
    KGraphicGL* huge = glPicture();
    // A single row keeps the memory small, yet the array really holds all the pixels the call is
    // told about.
    const std::vector<std::uint32_t> row(std::size_t(wide), argb(255, 1, 2, 3));
    EXPECT_FALSE(huge->makePictureFromArray(row.data(), wide, 1, true, true));
    EXPECT_EQ(huge->getNativeTexture(), 0u);
    // glGetError() returns errors recorded earlier, so a refusal that left one behind would
    // surface in some unrelated later check.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OpenGLTest, PolygonsAndShapesUseThePositionsAsGiven) {
    ASSERT_TRUE(createBoth());
    const auto pixels = gradient(64, 32);
    KGraphicD3D9* d = pictureOf(pixels, 64, 32);
    KGraphicGL* g = glPictureOf(pixels, 64, 32);
    // Points are x, y pairs, here in texels, going round the rectangle from its top-left corner.
    // The destination array has the same order in screen pixels.
    const float source[8] = {0, 0, 64, 0, 64, 32, 0, 32};
    const float destination[8] = {10, 20, 74, 20, 74, 52, 10, 52};
    auto [direct3D, openGL] =
        drawBoth([&] { d->drawPolygon(source, destination, 4); }, [&] { g->drawPolygon(source, destination, 4); });
    // OpenGL draws the fan where its points say; the Direct3D 9 fan lies one pixel to the right.
    EXPECT_COLOUR_NEAR(at(openGL, 10, 20), pixels[0], 0);
    // The right edge at x = 74 is exclusive: the last column drawn is 73.
    EXPECT_COLOUR_NEAR(at(openGL, 74, 20), argb(255, 0, 0, 0), 0);
    EXPECT_COLOUR_NEAR(at(direct3D, 10, 20), argb(255, 0, 0, 0), 0);
    // The same first texel that OpenGL shows at x = 10. Both renderers are pinned to their own
    // position here instead of being compared.
    EXPECT_COLOUR_NEAR(at(direct3D, 11, 20), pixels[0], 0);
    // Two points or nine draw nothing.
    clearForGL();
    g->drawPolygon(source, destination, 2);
    // (20, 30) lies well inside the destination rectangle, so a drawn polygon would show here.
    EXPECT_COLOUR_NEAR(at(screen(), 20, 30), argb(255, 0, 0, 0), 0);
    // Shapes: untextured, in their own colour.
    clearForGL();
    // Takes corners, not a size, with the lower right one exclusive: it fills 100 to 119 by 100 to
    // 109. The green component 0.5 shows as 127.
    g->fillRect(100, 100, 120, 110, 1, 0.5f, 0, 1);
    // Drawn right after the shape without clearing, because shapes are drawn without a texture and
    // the blit has to bring it back itself.
    g->blitRect(0, 0, 8, 8, 0, 0);  // the texture comes back for blits
    const auto s = screen();
    EXPECT_COLOUR_NEAR(at(s, 100, 100), argb(255, 255, 127, 0), 1);
    EXPECT_COLOUR_NEAR(at(s, 119, 109), argb(255, 255, 127, 0), 1);
    EXPECT_COLOUR_NEAR(at(s, 120, 110), argb(255, 0, 0, 0), 0);
    EXPECT_COLOUR_NEAR(at(s, 3, 3), pixels[3 * 64 + 3], 0);
}

// The mask's left half is opaque and its right half clear, so one blit shows both that alpha is
// multiplied and that colour is not.
TEST_F(OpenGLTest, MaskedBlitKeepsColourAndMultipliesAlphaLikeDirect3D) {
    ASSERT_TRUE(createBoth());
    std::vector<std::uint32_t> mask(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            mask[std::size_t(y) * 16 + x] = argb(x < 8 ? 255 : 0, 9, 9, 9);
    const auto pixels = gradient(16, 16);
    KGraphicD3D9* d = pictureOf(pixels, 16, 16);
    KGraphicD3D9* dMask = pictureOf(mask, 16, 16);
    KGraphicGL* g = glPictureOf(pixels, 16, 16);
    KGraphicGL* gMask = glPictureOf(mask, 16, 16);
    auto [direct3D, openGL] =
        drawBoth([&] { d->blitAlphaRectWithMask(0, 0, 16, 16, dMask, 0, 0, 16, 16, 40, 40, 56, 56); },
                 [&] { g->blitAlphaRectWithMask(0, 0, 16, 16, gMask, 0, 0, 16, 16, 40, 40, 56, 56); });
    std::string first;
    EXPECT_EQ(differingPixels(direct3D, openGL, 1, &first), 0) << first;
    // Screen (41, 41) is texel (1, 1), where the mask's alpha is 255; the picture's own colour
    // must come through exactly.
    EXPECT_COLOUR_NEAR(at(openGL, 41, 41), pixels[1 * 16 + 1], 0);
    // Screen x = 52 is mask column 52 - 40 = 12, in the clear half, so the black ground stays.
    EXPECT_COLOUR_NEAR(at(openGL, 52, 41), argb(255, 0, 0, 0), 0);
    // Without multitexture nothing is drawn.
    KGLWindow::get().multitexture = false;
    clearForGL();
    g->blitAlphaRectWithMask(0, 0, 16, 16, gMask, 0, 0, 16, 16, 40, 40, 56, 56);
    EXPECT_COLOUR_NEAR(at(screen(), 41, 41), argb(255, 0, 0, 0), 0);
}

TEST_F(OpenGLTest, TriangleListsPlainAndMaskedDrawTheirTexelsOnBothRenderers) {
    ASSERT_TRUE(createBoth());
    std::vector<std::uint32_t> mask(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            mask[std::size_t(y) * 16 + x] = argb(x < 8 ? 255 : 0, 9, 9, 9);
    const auto pixels = gradient(16, 16);
    KGraphicD3D9* d = pictureOf(pixels, 16, 16);
    KGraphicD3D9* dMask = pictureOf(mask, 16, 16);
    KGraphicGL* g = glPictureOf(pixels, 16, 16);
    KGraphicGL* gMask = glPictureOf(mask, 16, 16);
    // The picture 1:1 at (40, 40) as two triangles, the mask over the same square.
    const float v[] = {40, 40, 0, 0, 56, 40, 16, 0, 40, 56, 0, 16, 56, 40, 16, 0, 56, 56, 16, 16, 40, 56, 0, 16};
    // The mask's texel positions, two floats a vertex, in the same order as the vertices in v.
    const float m[] = {0, 0, 16, 0, 0, 16, 16, 0, 16, 16, 0, 16};
    for (bool masked : {false, true}) {
        auto [direct3D, openGL] =
            drawBoth([&] { masked ? d->drawTrianglesWithMask(dMask, m, v, 6, 2) : d->drawTriangles(v, 6, 2); },
                     [&] { masked ? g->drawTrianglesWithMask(gMask, m, v, 6, 2) : g->drawTriangles(v, 6, 2); });
        for (const auto& s : {direct3D, openGL}) {
            SCOPED_TRACE(masked ? "masked" : "plain");
            // (42, 42) is in the first triangle and (53, 50) in the second, so losing either
            // triangle fails. The second point reads mask column 13, which is clear, hence black
            // when masked.
            EXPECT_COLOUR_NEAR(at(s, 42, 42), pixels[2 * 16 + 2], 1);
            EXPECT_COLOUR_NEAR(at(s, 53, 50), masked ? argb(255, 0, 0, 0) : pixels[10 * 16 + 13], 1);
        }
    }
    // More triangles than the vertices hold, or a masked list without a mask: nothing.
    clearForGL();
    // Three triangles need nine vertices and v has six; the call must refuse the whole list, not
    // draw the two that fit.
    g->drawTriangles(v, 6, 3);
    g->drawTrianglesWithMask(nullptr, m, v, 6, 2);
    EXPECT_COLOUR_NEAR(at(screen(), 42, 42), argb(255, 0, 0, 0), 0);
}

// Runs the clip through its three steps on each renderer: mark a diamond in the stencil, draw a
// larger red square through it, end the test and draw a green rectangle outside.
TEST_F(OpenGLTest, StencilClipKeepsDrawingInsideTheQuadLikeDirect3D) {
    ASSERT_TRUE(createBoth());
    KGraphicD3D9* dShape = picture();
    KGraphicGL* gShape = glPicture();
    // The renderer kind picks whose stencil the clip uses.
    auto clip = [](int kind, KGraphic* shape) {
        // The stencil functions are free functions that act on the kind set here, so it must match
        // the renderer of the shape passed in.
        setRendererKind(kind);
        // A fatal assertion works here because the lambda returns nothing; it leaves the lambda,
        // not the test.
        ASSERT_TRUE(beginStencilWrite());
        // With corners 40 pixels from the centre, a point is inside when |x - 60| + |y - 60| is
        // below 40.
        shape->fillQuad(60, 20, 100, 60, 60, 100, 20, 60, 1, 1, 1, 1);  // a diamond about (60, 60)
        beginStencilTest();
        shape->fillRect(0, 0, 120, 120, 1, 0, 0, 1);
        endStencilTest();
        // Far from the diamond: if the stencil test were still on, this rectangle would be
        // missing.
        shape->fillRect(150, 100, 160, 110, 0, 1, 0, 1);
    };
    auto [direct3D, openGL] = drawBoth([&] { clip(3, dShape); }, [&] { clip(1, gShape); });
    // The kind is shared by the whole program and outlives the test, so it goes back to 0.
    setRendererKind(0);
    std::string first;
    // The diamond's slanted edges may round differently: at most its outline, some 230 pixels.
    EXPECT_LE(differingPixels(direct3D, openGL, 1, &first), 230) << first;
    for (const auto* s : {&direct3D, &openGL}) {
        EXPECT_COLOUR_NEAR(at(*s, 60, 60), argb(255, 255, 0, 0), 0);  // inside the diamond
        // 5 + 30 = 35, inside the diamond but near its edge; (25, 25) below gives 35 + 35 = 70,
        // outside.
        EXPECT_COLOUR_NEAR(at(*s, 65, 30), argb(255, 255, 0, 0), 0);
        EXPECT_COLOUR_NEAR(at(*s, 25, 25), argb(255, 0, 0, 0), 0);  // clipped, and the mark unseen
        // Within the red square but outside the diamond: black here shows that the square was cut,
        // not merely drawn small.
        EXPECT_COLOUR_NEAR(at(*s, 110, 110), argb(255, 0, 0, 0), 0);
        EXPECT_COLOUR_NEAR(at(*s, 155, 105), argb(255, 0, 255, 0), 0);  // the test is off again
    }
    // Without a renderer kind that draws, the clip does not begin.
    setRendererKind(2);
    EXPECT_FALSE(beginStencilWrite());
    setRendererKind(0);
}

// The scene opens target B while A is still open, then goes on drawing in A. Targets behave as a
// stack: the one begun last has to end first, and ending it brings the outer one back.
TEST_F(OpenGLTest, NestedRenderTargetsResumeTheOuterOneLikeDirect3D) {
    ASSERT_TRUE(createBoth());
    const auto pixels = gradient(20, 10);
    KGraphicD3D9* dSource = pictureOf(pixels, 20, 10);
    KGraphicGL* gSource = glPictureOf(pixels, 20, 10);
    KGraphicD3D9* dA = picture();
    KGraphicD3D9* dB = picture();
    KGraphicGL* gA = glPicture();
    KGraphicGL* gB = glPicture();
    ASSERT_TRUE(dA->makeRenderTarget(100, 30, true, true, false));
    ASSERT_TRUE(dB->makeRenderTarget(40, 40, true, true, false));
    ASSERT_TRUE(gA->makeRenderTarget(100, 30, true, true, false));
    ASSERT_TRUE(gB->makeRenderTarget(40, 40, true, true, false));
    EXPECT_EQ(gA->getWidth(), 100.0f);
    EXPECT_EQ(gA->getHeight(), 30.0f);
    // The size asked for stays in getWidth() and getHeight(); the texture is padded. It is 128 x
    // 64, not square, so it takes the rectangle kind.
    EXPECT_EQ(gA->getTextureWidth(), 128.0f);
    EXPECT_EQ(gA->getTextureHeight(), 64.0f);
    EXPECT_EQ(gA->getTextureTarget(), GLenum(GL_TEXTURE_RECTANGLE));
    EXPECT_EQ(gB->getTextureTarget(), GLenum(GL_TEXTURE_2D));  // 64 x 64: square
    auto scene = [](KGraphic* source, KGraphic* a, KGraphic* b) {
        a->beginRenderToTarget();
        // Blue marks what belongs to A, so parts that B or the source picture did not cover can be
        // told apart from the black screen.
        a->fillRect(0, 0, 100, 30, 0, 0, 1, 1);
        b->beginRenderToTarget();
        source->blitRect(0, 0, 20, 10, 5, 5);
        b->endRenderToTarget();  // drawing resumes in A
        // B is used as a picture here, which requires that its own rendering has ended.
        b->blitAlphaRect(0, 0, 40, 40, 50, 0);
        // Lands in A because A has not ended. If ending B had returned to the back buffer, this
        // blit would show at the screen's corner instead.
        source->blitRect(0, 0, 20, 10, 0, 0);
        a->endRenderToTarget();
        a->blitAlphaRect(0, 0, 100, 30, 60, 70);
    };
    auto [direct3D, openGL] = drawBoth([&] { scene(dSource, dA, dB); }, [&] { scene(gSource, gA, gB); });
    std::string first;
    EXPECT_EQ(differingPixels(direct3D, openGL, 1, &first), 0) << first;
    // The target's first row shows at the top: the picture drawn at (0, 0) in A is upright.
    EXPECT_COLOUR_NEAR(at(openGL, 60, 70), pixels[0], 0);
    // The source's opposite corner. Together with the first texel above, it rules out a target
    // shown upside down or mirrored.
    EXPECT_COLOUR_NEAR(at(openGL, 60 + 19, 70 + 9), pixels[9 * 20 + 19], 0);
    // Offsets add up: A at (60, 70), B at (50, 0) in A and the source at (5, 5) in B give screen
    // (115, 75).
    EXPECT_COLOUR_NEAR(at(openGL, 60 + 50 + 5, 70 + 5), pixels[0], 0);  // B inside A
    // (30, 20) in A is below the 20 x 10 source and left of B, which starts at 50, so the blue
    // fill remains.
    EXPECT_COLOUR_NEAR(at(openGL, 60 + 30, 70 + 20), argb(255, 0, 0, 255), 0);
    EXPECT_COLOUR_NEAR(at(openGL, 59, 70), argb(255, 0, 0, 0), 0);
    // An empty first slot means that both targets were taken off the stack.
    EXPECT_EQ(glDrawingState().renderTargetStack[0], nullptr);
    // The back buffer takes drawing again, at the game's height.
    clearForGL();
    gSource->blitRect(0, 0, 20, 10, 0, 0);
    EXPECT_COLOUR_NEAR(at(screen(), 0, 0), pixels[0], 0);
}

TEST_F(OpenGLTest, RenderTargetFailuresLossAndReadingPixels) {
    ASSERT_TRUE(createBoth());
    KGraphicGL* target = glPicture();
    ASSERT_TRUE(target->makeRenderTarget(16, 16, true, true, true));
    EXPECT_FALSE(target->isRenderTargetLost());
    // Makes the existing pixel buffers count as lost, the event a target has to notice through
    // isRenderTargetLost().
    compat::gl::losePixelBuffers();
    EXPECT_TRUE(target->isRenderTargetLost());

    // readTargetPixels is never offered by OpenGL pictures (Direct3D 9 reads its back buffer).
    std::vector<std::uint32_t> out(4, 0x12345678u);
    EXPECT_FALSE(target->readTargetPixels(0, 0, 2, 2, out.data()));
    EXPECT_FALSE(glPictureOf(gradient(4, 4), 4, 4)->readTargetPixels(0, 0, 2, 2, out.data()));
    EXPECT_EQ(out[0], 0x12345678u);
    EXPECT_TRUE(picture()->readTargetPixels(0, 0, 2, 2, out.data()));

    // A pixel buffer larger than OpenGL can make is reported and leaves no target.
    const int before = compat::gl::livePixelBuffers();
    KGraphicGL* huge = glPicture();
    EXPECT_FALSE(huge->makeRenderTarget(100000, 10, true, true, false));
    EXPECT_NE(logText().find("OpenGL: wglCreatePbufferARB ERROR"), std::string::npos) << logText();
    EXPECT_FALSE(huge->isRenderTarget());
    // The failed attempt must not leave a buffer behind.
    EXPECT_EQ(compat::gl::livePixelBuffers(), before);
    // Without pixel-buffer support there are no render targets.
    KGLWindow::get().pixelBuffers = false;
    EXPECT_FALSE(glPicture()->makeRenderTarget(16, 16, true, true, false));
    // Switched on again because the steps below still draw into the first target.
    KGLWindow::get().pixelBuffers = true;

    // A target's content reads back as RGBA bytes; a deleted target frees its buffer.
    target->beginRenderToTarget();
    target->fillRect(0, 0, 16, 16, 1, 0, 0, 1);
    // Rendering has to end before the content is read back below.
    target->endRenderToTarget();
    std::unique_ptr<std::uint32_t[]> read(target->readPicturePixels());
    ASSERT_TRUE(read);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(read.get());
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[3], 255);
    target->freePicture();
    // One less than before, as the count had included this target's buffer. The picture object
    // itself stays in the fixture's list until TearDown.
    EXPECT_EQ(compat::gl::livePixelBuffers(), before - 1);
}

namespace {

// Handed to grabBackBuffer(), which lets it change the channels in place through the pointers.
// Changing red alone shows whether the channels arrive in the right order.
void invertRed(int, int, unsigned char* red, unsigned char*, unsigned char*) {
    *red = static_cast<unsigned char>(255 - *red);
}

}  // namespace

TEST_F(OpenGLTest, GrabbedBackBufferGoesThroughTheCallback) {
    ASSERT_TRUE(createBoth());
    clearForGL();
    KGraphicGL* shape = glPicture();
    // Over 255 these components are 51, 102 and 153, three different values, so swapped channels
    // would be noticed.
    shape->fillRect(0, 0, 10, 10, 0.2f, 0.4f, 0.6f, 1);
    KGraphicGL* grab = glPicture();
    ASSERT_TRUE(grab->grabBackBuffer(invertRed));
    EXPECT_EQ(grab->getWidth(), float(kWidth));
    EXPECT_EQ(grab->getHeight(), float(kHeight));
    // Wipes the rectangle just grabbed, so what the checks find comes from the grabbed picture.
    clearForGL();
    grab->blitRect(0, 0, 20, 20, 100, 100);
    const auto s = screen();
    // Red is 255 - 51 = 204; green and blue pass through the callback unchanged.
    EXPECT_COLOUR_NEAR(at(s, 100, 100), argb(255, 255 - 51, 102, 153), 1);
    // (115, 115) shows the grab's pixel (15, 15), outside the 10 x 10 shape, where black has
    // become full red.
    EXPECT_COLOUR_NEAR(at(s, 115, 115), argb(255, 255, 0, 0), 0);  // black, red inverted
}

TEST_F(OpenGLTest, ScaledGameIsGrabbedAtTheGameSize) {
    ASSERT_TRUE(createBoth());
    clearForGL();
    // The game shown at half size in the window's lower-left quarter.
    KGLWindow::get().setViewport(0, 0, kWidth / 2, kHeight / 2, true);
    KGLWindow::get().resetWorldView(false);
    KGraphicGL* shape = glPicture();
    // Filled in game coordinates: the full game size must come out as just the quarter the
    // viewport shows.
    shape->fillRect(0, 0, float(kWidth), float(kHeight), 0, 1, 0, 1);
    KGraphicGL* grab = glPicture();
    // The shown area is half the size each way, so the grab has to bring it back up to the full
    // game size.
    ASSERT_TRUE(grab->grabBackBuffer());
    EXPECT_EQ(grab->getWidth(), float(kWidth));
    EXPECT_EQ(grab->getHeight(), float(kHeight));
    const auto s = screen();
    EXPECT_COLOUR_NEAR(at(s, 10, kHeight - 10), argb(255, 0, 255, 0), 0);
    EXPECT_COLOUR_NEAR(at(s, kWidth / 2 + 10, 10), argb(255, 0, 0, 0), 0);  // outside the view
    // No alpha: the texture reads back as RGB bytes.
    std::unique_ptr<std::uint32_t[]> read(grab->readPicturePixels());
    ASSERT_TRUE(read);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(read.get());
    // Three bytes a texel with no padding between them, in rows of 256 texels. The array's 32-bit
    // elements do not line up with pixels, so the bytes are read directly.
    const std::size_t last = (std::size_t(kHeight - 1) * 256 + kWidth - 1) * 3;
    EXPECT_EQ(bytes[last], 0);
    EXPECT_EQ(bytes[last + 1], 255);
    EXPECT_EQ(bytes[last + 2], 0);
}

// Three parts: the same mixed batch on both renderers, then the switch between quads and triangles
// watched through the vertex counts, then a batch so small that it fills up.
TEST_F(OpenGLTest, BatchDrawsQuadsAndTrianglesInRunsOfOneSort) {
    ASSERT_TRUE(createBoth());
    const auto pixels = gradient(64, 32);
    KGraphicD3D9* d = pictureOf(pixels, 64, 32);
    KGraphicGL* g = glPictureOf(pixels, 64, 32);
    KBatchD3D9 dBatch;
    ASSERT_TRUE(dBatch.allocate(16));
    KBatchGL* gBatch = keep(new KBatchGL);
    ASSERT_TRUE(gBatch->allocate(16));
    // Written against the common KBatch interface, so both renderers receive identical calls in
    // identical order.
    auto run = [](KBatch* batch, KGraphic* picture) {
        batch->beginBatch(picture);
        batch->blitRect(0, 0, 64, 32, 10, 20);
        batch->blitRect(0, 0, 16, 16, 100, 20, true, true);
        batch->blitAlphaRect(0, 0, 32, 16, 10, 100, 2, 1);
        batch->blitRectFx(0, 0, 32, 16, 150, 100, 0, 1, 1);
        // Triangle and rectangle take no source position, yet are drawn with the batch's picture
        // still bound.
        batch->addTriangle(200, 10, 240, 10, 200, 50, 1, 1, 1, 1);
        batch->addRect(10, 160, 30, 170, 1, 1, 1, 1);
        batch->endBatch();
    };
    auto [direct3D, openGL] = drawBoth([&] { run(&dBatch, d); }, [&] { run(gBatch, g); });
    std::string first;
    // The triangle's slanted edge may round differently.
    EXPECT_LE(differingPixels(direct3D, openGL, 1, &first), 50) << first;
    EXPECT_COLOUR_NEAR(at(openGL, 10, 20), pixels[0], 0);
    EXPECT_COLOUR_NEAR(at(openGL, 73, 51), pixels[31 * 64 + 63], 0);
    EXPECT_COLOUR_NEAR(at(openGL, 74, 51), argb(255, 0, 0, 0), 0);
    // Shapes show the texel at 0, 0 times their colour.
    EXPECT_COLOUR_NEAR(at(openGL, 205, 15), pixels[0], 0);

    // Adding a triangle to a run of quads draws the quads first; a quad after it, the triangle.
    clearForGL();
    gBatch->beginBatch(g);
    gBatch->blitRect(0, 0, 8, 8, 0, 0);
    // A quad is kept as four vertices and waits for endBatch(), a full run or a change of sort.
    EXPECT_EQ(gBatch->getQuadVertexCount(), 4);
    // Quads and triangles are separate runs, so this call first draws the waiting quad. That keeps
    // the drawing order equal to the order of the calls.
    gBatch->addTriangle(50, 50, 60, 50, 50, 60, 1, 1, 1, 1);
    EXPECT_EQ(gBatch->getQuadVertexCount(), 0);
    EXPECT_EQ(gBatch->getTriangleVertexCount(), 3);
    // The capture is taken before endBatch(), which is what proves the early draw.
    EXPECT_COLOUR_NEAR(at(screen(), 3, 3), pixels[3 * 64 + 3], 0);  // already drawn
    gBatch->blitRect(0, 0, 8, 8, 20, 0);
    EXPECT_EQ(gBatch->getTriangleVertexCount(), 0);
    EXPECT_EQ(gBatch->getQuadVertexCount(), 4);
    gBatch->endBatch();
    const auto s = screen();
    EXPECT_COLOUR_NEAR(at(s, 51, 51), pixels[0], 0);
    EXPECT_COLOUR_NEAR(at(s, 23, 3), pixels[3 * 64 + 3], 0);

    // A full run draws and starts again: room for six vertices holds one quad.
    KBatchGL* small = keep(new KBatchGL);
    // One quad takes four of the six vertices, leaving two, too few for a second one.
    ASSERT_TRUE(small->allocate(1));
    clearForGL();
    small->beginBatch(g);
    small->blitRect(0, 0, 4, 4, 0, 0);
    small->blitRect(0, 0, 4, 4, 10, 0);
    // Four, not eight: the second quad drew the first and then started a new run.
    EXPECT_EQ(small->getQuadVertexCount(), 4);
    small->endBatch();
    const auto t = screen();
    EXPECT_COLOUR_NEAR(at(t, 1, 1), pixels[1 * 64 + 1], 0);
    // Both quads are on the screen, one drawn by the overflow and one by endBatch().
    EXPECT_COLOUR_NEAR(at(t, 11, 1), pixels[1 * 64 + 1], 0);
}

// The refusal is checked on the vertex counts, before endBatch() empties them, so a quad that was
// added but happened to be invisible would still be caught.
TEST_F(OpenGLTest, BatchAddsNothingWithoutAlphaOrZoomOnEitherRenderer) {
    ASSERT_TRUE(createBoth());
    const auto pixels = gradient(64, 32);
    KGraphicD3D9* d = pictureOf(pixels, 64, 32);
    KGraphicGL* g = glPictureOf(pixels, 64, 32);
    KBatchD3D9 dBatch;
    ASSERT_TRUE(dBatch.allocate(16));
    KBatchGL* gBatch = keep(new KBatchGL);
    ASSERT_TRUE(gBatch->allocate(16));
    const float source[4] = {0, 0, 8, 8};
    struct Case {
        const char* name;
        std::function<void(KBatch*)> add;
    } cases[] = {
        {"scaled, zoom 0", [](KBatch* b) { b->blitAlphaRect(0, 0, 64, 32, 10, 10, 0, 1); }},
        {"scaled, alpha -0.5", [](KBatch* b) { b->blitAlphaRect(0, 0, 64, 32, 10, 10, 1, -0.5f); }},
        {"turned, zoom -1", [](KBatch* b) { b->blitRectFx(0, 0, 64, 32, 10, 10, 30, -1, 1); }},
        {"turned, alpha 0", [](KBatch* b) { b->blitRectFx(0, 0, 64, 32, 10, 10, 0, 1, 0); }},
        {"triangle, alpha 0", [](KBatch* b) { b->addTriangle(10, 10, 50, 10, 10, 50, 1, 1, 1, 0); }},
        {"rectangle, alpha -1", [](KBatch* b) { b->addRect(10, 10, 50, 50, 1, 1, 1, -1); }},
        {"quad, no corners", [&](KBatch* b) { b->blitRectToQuad(source, nullptr); }},
        {"perspective, no corners", [](KBatch* b) { b->addTexturedTriangle(nullptr, nullptr); }},
    };
    for (const Case& c : cases) {
        dBatch.beginBatch(d);
        gBatch->beginBatch(g);
        c.add(&dBatch);
        // Both batches are open at the same time here; just their counts are compared, not pixels.
        c.add(gBatch);
        EXPECT_EQ(dBatch.getPendingCount(), 0) << c.name;
        EXPECT_EQ(gBatch->getQuadVertexCount() + gBatch->getTriangleVertexCount(), 0) << c.name;
        dBatch.endBatch();
        gBatch->endBatch();
    }
    // The same adds with alpha and zoom go in.
    dBatch.beginBatch(d);
    gBatch->beginBatch(g);
    for (KBatch* b : {static_cast<KBatch*>(&dBatch), static_cast<KBatch*>(gBatch)}) {
        b->blitAlphaRect(0, 0, 64, 32, 10, 10, 1, 1);
        b->blitRectFx(0, 0, 64, 32, 10, 10, 30, 1, 1);
    }
    // Two rectangles on each side: Direct3D 9 keeps six vertices a rectangle, as two triangles,
    // which makes 12. OpenGL keeps four, which makes 8.
    EXPECT_EQ(dBatch.getPendingCount(), 12);
    EXPECT_EQ(gBatch->getQuadVertexCount(), 8);
    dBatch.endBatch();
    gBatch->endBatch();
}

TEST_F(OpenGLTest, BatchPerspectiveTrianglesAndStaticMeshes) {
    ASSERT_TRUE(createBoth());
    KGraphicGL* white = glPictureOf(std::vector<std::uint32_t>(16, argb(255, 255, 255, 255)), 4, 4);
    KBatchGL* batch = keep(new KBatchGL);
    ASSERT_TRUE(batch->allocate(8));  // kind 1: perspective triangles are accepted too
    clearForGL();
    batch->beginBatch(white);
    // Texel positions, two a corner, running to 4, the picture's side.
    const float uv[6] = {0, 0, 4, 0, 0, 4};
    // Five floats a corner: x, y, z, w and a shade. The corners have different w on purpose, so
    // the triangle really is in perspective.
    const float corners[15] = {20, 20, 0.25f, 2, 0.5f, 60, 20, 0.5f, 2, 0.5f, 20, 60, 0.5f, 2, 0.5f};
    batch->addShadedTriangle(uv, corners);
    EXPECT_EQ(batch->getTriangleVertexCount(), 3);
    // Homogeneous corners: x * |w|, (H - y) * |w|, (1 - z) * |w|, |w|.
    EXPECT_FLOAT_EQ(batch->getPositions()[0], 40.0f);
    EXPECT_FLOAT_EQ(batch->getPositions()[1], (kHeight - 20) * 2.0f);
    EXPECT_FLOAT_EQ(batch->getPositions()[2], 1.5f);
    EXPECT_FLOAT_EQ(batch->getPositions()[3], 2.0f);
    batch->endBatch();
    // The shade 0.5 darkens white to 127 over the whole triangle.
    EXPECT_COLOUR_NEAR(at(screen(), 25, 25), argb(255, 127, 127, 127), 1);

    // A static mesh keeps each vertex at its own index and draws from its buffer object.
    KBatchGL* mesh = keep(new KBatchGL);
    ASSERT_TRUE(mesh->allocateBuffer(3, 2));
    EXPECT_TRUE(mesh->hasBufferObject());
    mesh->setVertex(0, 0, 0, 0, 0, 0, 1, 0, 0);  // not being edited: ignored
    // setVertex() takes effect just between beginVertexEdit() and endVertexEdit(); the editing has
    // to end before the mesh is drawn.
    mesh->beginVertexEdit();
    // Mesh positions count y from the bottom, so kHeight - 100 shows 100 pixels below the top of
    // the screen.
    mesh->setVertex(0, 100, float(kHeight - 100), 0, 0, 0, 1, 0, 0);
    mesh->setVertex(1, 140, float(kHeight - 100), 0, 0, 0, 1, 0, 0);
    mesh->setVertex(2, 100, float(kHeight - 140), 0, 0, 0, 1, 0, 0);
    mesh->endVertexEdit();
    clearForGL();
    mesh->draw3DBuffer(0, 3, white);
    EXPECT_COLOUR_NEAR(at(screen(), 105, 105), argb(255, 255, 255, 255), 0);
    EXPECT_FALSE(mesh->wasBufferLost());
}

// Adds a scratch folder for shader sources. It is a member, so it outlives TearDown and the files
// stay until the shaders have been released.
class OpenGLShaderTest : public OpenGLTest {
protected:
    void SetUp() override {
        OpenGLTest::SetUp();
        createFallbackArchive();                // shader files are read through the resource layer
        setStateFolder(folder.path().c_str());  // paths under it are taken whole
    }
    void TearDown() override {
        // The base class releases the shaders and the window first; the state folder, which is
        // shared by the whole program, is then reset for later tests.
        OpenGLTest::TearDown();
        setStateFolder("");
    }
    // Returns the full path, the form in which the shader loaders are given their files.
    std::string write(const std::string& name, const std::string& text) {
        folder.writeFile(name, text);
        return folder.at(name);
    }
    ScratchFolder folder;
};

namespace {

// Uses the built-in inputs, so the ordinary blits can feed it unchanged. It hands on the texture
// position and colour that the fragment source reads.
const char* const kVertexSource = R"(// passes the fixed-function inputs on
void main()
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}
)";

// The swap makes the result differ from the fixed stages even with a tint of all ones, so a shader
// that is not in use cannot pass.
const char* const kFragmentSource = R"(// picture x tint, blue and red swapped
uniform sampler2D picture;
uniform vec4 tint;
void main()
{
    vec4 texel = texture2D(picture, gl_TexCoord[0].xy) * gl_Color;
    gl_FragColor = vec4(texel.b * tint.r, texel.g * tint.g, texel.r * tint.b, texel.a);
}
)";

}  // namespace

TEST_F(OpenGLShaderTest, GlslProgramChangesPixelsByItsFormula) {
    ASSERT_TRUE(createBoth());
    ASSERT_TRUE(KGLWindow::get().shaders);
    // compileFromFile() is given the fragment path alone and looks for this fixed name in the same
    // folder, so both files have to be there.
    write("default_vertex.vsh", kVertexSource);
    const std::string fragment = write("swap.fsh", kFragmentSource);
    KPixelShaderGL* shader = keep(new KPixelShaderGL);
    ASSERT_TRUE(shader->compileFromFile(fragment.c_str()));
    EXPECT_GE(shader->getUniformLocation("tint"), 0);
    // An unknown name gives -1, the value OpenGL itself uses for a uniform that is not active.
    EXPECT_EQ(shader->getUniformLocation("missing"), -1);
    KGraphicGL* p = glPictureOf(std::vector<std::uint32_t>(16, argb(255, 200, 100, 40)), 4, 4);
    struct Case {
        float tint[3];
    } cases[] = {{{1, 1, 1}}, {{0.5f, 1, 0.25f}}, {{0, 0.5f, 1}}};
    for (const Case& c : cases) {
        // Values are set before the shader is selected, so setting them must not depend on it
        // being the current one.
        shader->setUniform4("tint", c.tint[0], c.tint[1], c.tint[2], 1);
        // A sampler uniform takes the number of a texture unit, not a texture; blits bind their
        // picture on unit 0.
        shader->setUniformInt("picture", 0);
        clearForGL();
        KGLWindow::get().setPixelShader(shader);
        p->blitRect(0, 0, 4, 4, 10, 10);
        KGLWindow::get().setPixelShader(nullptr);
        p->blitRect(0, 0, 4, 4, 20, 10);  // the fixed stages again
        const auto s = screen();
        // With the tint (0.5, 1, 0.25), the picture's (200, 100, 40) gives 40 x 0.5 = 20, 100 x 1
        // = 100 and 200 x 0.25 = 50.
        EXPECT_COLOUR_NEAR(at(s, 11, 11),
                           argb(255, unsigned(40 * c.tint[0]), unsigned(100 * c.tint[1]), unsigned(200 * c.tint[2])),
                           1);
        EXPECT_COLOUR_NEAR(at(s, 21, 11), argb(255, 200, 100, 40), 0);
    }
}

// Goes through the ways a build can fail: vertex file absent, fragment error, vertex error, link
// error. The message names the fragment file in all four, as that is the path the caller gave.
TEST_F(OpenGLShaderTest, BrokenSourcesArePrintedAndRefused) {
    ASSERT_TRUE(createBoth());
    const std::string fragment = write("alone.fsh", kFragmentSource);
    KPixelShaderGL* shader = keep(new KPixelShaderGL);
    // No "default_vertex.vsh" beside it.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shader->compileFromFile(fragment.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              fragment + ": GLSL error\nCannot load vertex and fragment shaders\n");
    EXPECT_EQ(shader->getProgram(), -1);

    write("default_vertex.vsh", kVertexSource);
    const std::string broken = write("broken.fsh", "void main() { gl_FragColor = vec4(1.0) + ; }\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shader->compileFromFile(broken.c_str()));
    const std::string printed = testing::internal::GetCapturedStderr();
    // rfind() with position 0 tests that the text starts with the header. The rest is the driver's
    // own wording and is not compared.
    EXPECT_EQ(printed.rfind(broken + ": GLSL fragment error\n", 0), 0u) << printed;
    // The header after the path is 22 characters long, so a size beyond 23 means that log text was
    // printed as well.
    EXPECT_GT(printed.size(), broken.size() + 23);  // the compiler's log follows

    folder.makeFolder("sub");
    // This folder gets its own broken vertex source, which is used instead of the good one beside
    // the earlier files.
    write("sub/default_vertex.vsh", "void main() { gl_Position = ; }\n");
    const std::string other = write("sub/ok.fsh", kFragmentSource);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shader->compileFromFile(other.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind(other + ": GLSL vertex error\n", 0), 0u);

    // Sources that compile but do not link together: refused the same way.
    folder.makeFolder("unlinked");
    write("unlinked/default_vertex.vsh", kVertexSource);
    // The fragment source reads a varying that the vertex source does not declare. Each compiles
    // alone; the mismatch comes out at linking.
    const std::string lonely =
        write("unlinked/lonely.fsh", "varying vec4 fromVertex;\nvoid main() { gl_FragColor = fromVertex; }\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shader->compileFromFile(lonely.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind(lonely + ": GLSL error\n", 0), 0u);

    char path[64];
    // The part after the last slash is replaced by the vertex file's name; a path without a slash
    // gives the bare name.
    shader->vertexShaderPathFor(path, sizeof path, "shaders/fx/glow.fsh");
    EXPECT_STREQ(path, "shaders/fx/default_vertex.vsh");
    shader->vertexShaderPathFor(path, sizeof path, "glow.fsh");
    EXPECT_STREQ(path, "default_vertex.vsh");

    // Without shader support nothing is compiled.
    KGLWindow::get().shaders = false;
    EXPECT_FALSE(shader->compileFromFile(other.c_str()));
}

TEST_F(OpenGLShaderTest, FragmentProgramTakesItsLocalParameters) {
    ASSERT_TRUE(createBoth());
    // An ARB assembly program that writes local parameter 0 as the colour and ignores the picture,
    // so the result depends on the parameter alone.
    const std::string file = write("flat.fp", "!!ARBfp1.0\nPARAM c = program.local[0];\nMOV result.color, c;\nEND\n");
    KPixelShaderGL* shader = keep(new KPixelShaderGL);
    ASSERT_TRUE(shader->loadCompiled(file.c_str()));
    EXPECT_TRUE(shader->isFragmentProgram());
    shader->setLocalParameter(0, 0.25f, 0.5f, 1.0f, 1.0f);
    KGraphicGL* p = glPictureOf(std::vector<std::uint32_t>(16, argb(255, 200, 100, 40)), 4, 4);
    clearForGL();
    KGLWindow::get().setPixelShader(shader);
    p->blitRect(0, 0, 4, 4, 10, 10);
    KGLWindow::get().setPixelShader(nullptr);
    // 0.25 gives 64, 0.5 gives 127 and 1 gives 255, none of them the picture's own colours.
    EXPECT_COLOUR_NEAR(at(screen(), 11, 11), argb(255, 64, 127, 255), 1);
    const std::string bad = write("bad.fp", "!!ARBfp1.0\nNOT AN INSTRUCTION;\nEND\n");
    {
        // Mesa's software driver keeps a copy of the parser's message past the context's end.
        [[maybe_unused]] MesaLeakScope ignored;  // does nothing without the leak checker
        // A program is already loaded in this object, and the refused one must not replace it.
        EXPECT_FALSE(shader->loadCompiled(bad.c_str()));
    }
    EXPECT_TRUE(shader->isFragmentProgram());  // the loaded program stays
    shader->free();
    EXPECT_EQ(shader->getProgram(), -1);
}

// Needs no window: the factories are asked for objects, and just their classes are looked at.
TEST(OpenGLFactoryTest, RendererKindChoosesTheClasses) {
    struct Case {
        int kind;
        bool direct3D, openGL;
    } cases[] = {{0, true, false}, {3, true, false}, {1, false, true}, {2, false, false}};
    for (const Case& c : cases) {
        setRendererKind(c.kind);
        // The factories hand over ownership, so the objects are deleted at the end of each round.
        std::unique_ptr<KGraphic> picture(createGraphic());
        std::unique_ptr<KBatch> batch(createBatch());
        std::unique_ptr<KPixelShader> shader(createPixelShader());
        // dynamic_cast of a null pointer is null, so for kind 2 these checks hold without an
        // object too; neither renderer's class may appear.
        EXPECT_EQ(dynamic_cast<KGraphicD3D9*>(picture.get()) != nullptr, c.direct3D) << c.kind;
        EXPECT_EQ(dynamic_cast<KGraphicGL*>(picture.get()) != nullptr, c.openGL) << c.kind;
        EXPECT_EQ(dynamic_cast<KBatchGL*>(batch.get()) != nullptr, c.openGL) << c.kind;
        EXPECT_EQ(dynamic_cast<KPixelShaderGL*>(shader.get()) != nullptr, c.openGL) << c.kind;
        EXPECT_EQ(dynamic_cast<KBatchD3D9*>(batch.get()) != nullptr, c.direct3D) << c.kind;
    }
    // Puts the shared kind back to 0 for the tests that follow.
    setRendererKind(0);
}
