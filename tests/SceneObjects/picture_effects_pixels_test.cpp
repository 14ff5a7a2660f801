// Pictures that change, checked by the pixels of the offscreen window: a paintable picture
// erased and restored with exact totals, a canvas showing a rendered group (also after the
// device lost the target's content), the brush cutting its shape and leaving the element whole
// once moved off, a page turn and its mirror, and the rope's clip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compat/d3d9/D3D9.h"
#include "platform/window/KWindowD3D9.h"
#include "source/SceneObjects/effects/VyEffectPictures.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/ESceneElementDraw.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/pictures/VyCustomImage.h"
#include "source/SceneObjects/pictures/VyDrawableImage.h"
#include "source/SceneObjects/pictures/VyPicturePixels.h"
#include "source/core/services/VyResource.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/services/VyGameServices.h"
#include "source/game/VyContent.h"
#include "tests/support/SceneDrawTest.h"
#include "tests/support/TgaPicture.h"

namespace {

class PictureEffectPixels : public SceneDrawTest {
protected:
    void SetUp() override {
        compat::d3d9::setDeviceCondition(compat::d3d9::DeviceCondition::Fine);
        ASSERT_TRUE(useFixtureGame("quiet_harbour"));
        writeData("pics/red.tga", solidTgaPicture(64, 32, 0xFFFF0000u));
        writeData("pics/grey.tga", solidTgaPicture(64, 32, 0xFF808080u));
        writeData("pics/brush.tga", solidTgaPicture(16, 16, 0xFFFFFFFFu));
        writeData("pics/halves.tga", halvesTgaPicture(64, 32));
        ASSERT_NE(boot(), nullptr);
        buildSinCosTables();
        runFrames(2);
        makeDrawingEngine();
        content = std::make_unique<VyContent>();
        scene = std::make_unique<VyScene>(content.get());
        resetElementDrawState();
    }
    void TearDown() override {
        compat::d3d9::setDeviceCondition(compat::d3d9::DeviceCondition::Fine);
        onFrameDrawn(nullptr);
        for (auto& e : elements)
            e->deleteEffects();
        elements.clear();
        images.clear();
        scene.reset();
        content.reset();
        engine.reset();
        manager.reset();
        resetElementDrawState();
    }
    // A w x h element showing the picture with its top-left corner at (x, y).
    ESceneElement* element(const char* file, float x, float y, float w = 64, float h = 32) {
        auto image = std::make_unique<VySceneImage>();
        image->setTexture(file);
        auto made = std::make_unique<ESceneElement>();
        ESceneElement* e = made.get();
        e->init(scene.get(), ("e" + std::to_string(elements.size())).c_str());
        e->picture = image.get();
        image->acquireTextures();
        place(e, x, y, w, h);
        images.push_back(std::move(image));
        elements.push_back(std::move(made));
        return e;
    }
    static void place(ESceneElement* e, float x, float y, float w, float h) {
        e->baseWidth = w;
        e->baseHeight = h;
        e->xValue.setNumber(x + w / 2);
        e->yValue.setNumber(y + h / 2);
        e->updateTransform();
        e->firstTickX = x + w / 2;
        e->firstTickY = y + h / 2;
    }
    // One frame: black, then whatever draw does.
    CapturedFrame drawFrame(const std::function<void()>& draw) {
        CapturedFrame frame;
        onFrameDrawn([&] {
            window()->getDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
            draw();
            engine->endBatch();
            frame = captureFrame();
        });
        runFrames(1);
        onFrameDrawn(nullptr);
        return frame;
    }
    CapturedFrame drawFrame(const std::vector<ESceneElement*>& drawn) {
        return drawFrame([&] {
            for (ESceneElement* e : drawn)
                e->draw(1.0f, false, false);
        });
    }
    static void expectColour(const CapturedFrame& frame, int x, int y, int r, int g, int b) {
        ASSERT_FALSE(frame.empty());
        const std::uint32_t p = frame.at(x, y);
        EXPECT_NEAR(CapturedFrame::channel(p, 0), r, 3) << "red at " << x << "," << y;
        EXPECT_NEAR(CapturedFrame::channel(p, 1), g, 3) << "green at " << x << "," << y;
        EXPECT_NEAR(CapturedFrame::channel(p, 2), b, 3) << "blue at " << x << "," << y;
    }

    std::unique_ptr<VyContent> content;
    std::unique_ptr<VyScene> scene;
    std::vector<std::unique_ptr<VySceneImage>> images;
    std::vector<std::unique_ptr<ESceneElement>> elements;
};

}  // namespace

TEST_F(PictureEffectPixels, APaintablePictureErasesAndRestoresWithExactTotals) {
    ESceneElement* card = element("pics/red.tga", 100, 100);
    VyDrawableImage* paintable = scene->drawableImagePool.produce();
    card->previousPicture = card->picture;
    paintable->init(card);
    card->picture = paintable;
    ASSERT_EQ(paintable->width, 64u);
    ASSERT_EQ(paintable->height, 32u);
    EXPECT_EQ(paintable->alphaTotal, 255u * 64u * 32u);
    EXPECT_EQ(paintable->redTotal, 255u * 64u * 32u);
    EXPECT_EQ(paintable->blueTotal, 0u);

    // A hole of radius 8 around (20, 16) of the element: black there, red elsewhere.
    paintable->erase(20, 16, 8, 255, 1.0f);
    std::uint32_t left = 0;
    for (std::uint32_t p : paintable->pixels)
        left += p >> 24;
    EXPECT_EQ(paintable->alphaTotal, left);
    EXPECT_LT(left, 255u * 64u * 32u);
    CapturedFrame erased = drawFrame({card});
    expectColour(erased, 120, 116, 0, 0, 0);
    expectColour(erased, 150, 116, 255, 0, 0);
    expectColour(erased, 103, 103, 255, 0, 0);

    paintable->restore();
    EXPECT_EQ(paintable->alphaTotal, 255u * 64u * 32u);
    CapturedFrame restored = drawFrame({card});
    expectColour(restored, 120, 116, 255, 0, 0);

    // Prepared again from its source after its resources went: erasing is lost.
    paintable->erase(20, 16, 8, 255, 1.0f);
    paintable->releaseTextures();
    EXPECT_EQ(paintable->graphic, nullptr);
    paintable->acquireTextures();
    EXPECT_EQ(paintable->alphaTotal, 255u * 64u * 32u);
}

TEST_F(PictureEffectPixels, ACanvasShowsTheRenderedGroupAlsoAfterItsTargetWasLost) {
    ESceneElement* boat = element("pics/red.tga", 200, 300);
    ESceneElement* canvasElement = element("pics/red.tga", 200, 300);
    canvasElement->picture = nullptr;
    ESceneGroup group(scene.get(), nullptr);
    group.members.append(boat);
    VyCustomImage* canvas = scene->customImagePool.produce();
    canvasElement->picture = canvas;

    bool rendered = false;
    drawFrame([&] { rendered = canvas->renderGroup(scene.get(), &group, canvasElement); });
    ASSERT_TRUE(rendered);
    EXPECT_EQ(canvas->width, 64);
    EXPECT_EQ(canvas->height, 32);
    EXPECT_EQ(canvas->sourceX, 200.0f);
    EXPECT_EQ(canvas->sourceY, 300.0f);

    // The boat itself is not drawn: what shows is the canvas.
    CapturedFrame shown = drawFrame({canvasElement});
    expectColour(shown, 210, 310, 255, 0, 0);
    expectColour(shown, 270, 310, 0, 0, 0);

    // The device resets: the target's content is gone and comes back from the kept pixels.
    compat::d3d9::setDeviceCondition(compat::d3d9::DeviceCondition::NotReset);
    runFrames(2);
    ASSERT_FALSE(window()->isDeviceLost());
    CapturedFrame afterReset = drawFrame({canvasElement});
    expectColour(afterReset, 210, 310, 255, 0, 0);
    expectColour(afterReset, 250, 325, 255, 0, 0);

    // On a wide screen the target is the screen with its margins, and the canvas takes its
    // piece from further right by the screen's x offset.
    const float savedOffset = screenOffsetX;
    drawFrame([&] {
        screenOffsetX = 16.0f;
        rendered = canvas->renderGroup(scene.get(), &group, canvasElement);
        screenOffsetX = savedOffset;
    });
    ASSERT_TRUE(rendered);
    EXPECT_EQ(canvas->sourceX, 184.0f);
    EXPECT_EQ(canvas->sourceY, 300.0f);
    // Both margins are part of the target: a piece at the right edge of a wide screen is there.
    EXPECT_EQ(canvas->pixelsWidth, int(std::round(screenWidth + 2.0f * 16.0f)));
    EXPECT_EQ(canvas->pixelsHeight, int(std::round(screenHeight + 2.0f * screenOffsetY)));
}

TEST_F(PictureEffectPixels, TheBrushCutsItsShapeAndLeavesTheElementWholeOnceMovedOff) {
    ESceneElement* fog = element("pics/grey.tga", 100, 100);
    ESceneElement* beam = element("pics/brush.tga", 108, 108, 16, 16);
    VyEffectBrushCpu* brush = VyEffectBrushCpu::create(fog, beam);
    ASSERT_NE(brush, nullptr);
    ASSERT_NE(brush->attach(nullptr), nullptr);
    EXPECT_EQ(fog->currentEffect, brush);

    CapturedFrame cut = drawFrame({fog});
    expectColour(cut, 115, 115, 0, 0, 0);
    expectColour(cut, 104, 104, 128, 128, 128);
    expectColour(cut, 130, 115, 128, 128, 128);

    // Half over the left edge: only the part over the element is cut.
    place(beam, 92, 120, 16, 16);
    VyEffect::walk(fog);
    CapturedFrame edge = drawFrame({fog});
    expectColour(edge, 103, 125, 0, 0, 0);
    expectColour(edge, 110, 125, 128, 128, 128);

    // Off the element: the next changed step leaves it whole.
    place(beam, 400, 400, 16, 16);
    VyEffect::walk(fog);
    CapturedFrame whole = drawFrame({fog});
    expectColour(whole, 103, 125, 128, 128, 128);
    expectColour(whole, 115, 115, 128, 128, 128);
}

TEST_F(PictureEffectPixels, ABrushWithAnUnreadablePictureIsNotMade) {
    ESceneElement* fog = element("pics/grey.tga", 100, 100);
    ESceneElement* beam = element("pics/missing.tga", 108, 108, 16, 16);
    EXPECT_EQ(VyEffectBrushCpu::create(fog, beam), nullptr);
    EXPECT_EQ(fog->currentEffect, nullptr);
}

TEST_F(PictureEffectPixels, APageTurnWithTheFlagClearIsTheMirrorOfOneWithItSet) {
    // A double spread 128 wide centred at x 364: a page is half of it, 64 units.
    ESceneElement* book = element("pics/grey.tga", 300, 200, 128, 32);
    ESceneElement* first = element("pics/halves.tga", 0, 0);
    ESceneElement* second = element("pics/red.tga", 0, 0);
    for (bool direction : {true, false}) {
        VyEffectChangePage turn(book, first->picture, second->picture, direction);
        // The strips are unshaded (black) until the first step lifts the page's edge a little.
        turn.step();
        CapturedFrame flat = drawFrame([&] { turn.draw(1.0f); });
        // Lying flat: the first page from the spine outwards, green near the spine (its
        // left half) when set; mirrored, the picture's right half (blue) near the spine.
        const int nearSpine = direction ? 368 : 360;
        const int farOut = direction ? 424 : 304;
        if (direction) {
            expectColour(flat, nearSpine, 216, 0, 255, 0);
            expectColour(flat, farOut, 216, 0, 0, 255);
        } else {
            expectColour(flat, nearSpine, 216, 0, 0, 255);
            expectColour(flat, farOut, 216, 0, 255, 0);
        }
        // The edge lifts by 3 degrees a tick and each strip follows the one before it 0.67
        // degrees behind.
        EXPECT_FLOAT_EQ(turn.strips[0].angle, 0.05235988f);
        EXPECT_FLOAT_EQ(turn.strips[1].angle, 0.05235988f - 0.011635529f);
        // The page turns: after its 270 ticks every strip is over and it ends. Once the edge is
        // over, seven more strips a tick are laid over with it.
        auto over = [&turn] {
            int count = 0;
            while (count < PAGE_STRIP_COUNT && turn.strips[count].angle >= 3.14159265f)
                ++count;
            return count;
        };
        int ticks = 1;
        int edgeOver = 0;
        while (!turn.finished && ticks < 400) {
            turn.step();
            ++ticks;
            if (!edgeOver && over() > 0)
                edgeOver = ticks;
            if (edgeOver && ticks > edgeOver && ticks <= edgeOver + 3 && !turn.finished) {
                EXPECT_EQ(over(), 1 + 7 * (ticks - edgeOver)) << ticks;
            }
        }
        // Sixty steps of 3 degrees fall a hair short of a half turn in single precision.
        EXPECT_EQ(edgeOver, 61);
        EXPECT_TRUE(turn.finished);
        EXPECT_LE(ticks, 270);
    }
}

TEST_F(PictureEffectPixels, TheEffectClipSetsTheGamesClipFlagAndPutsItBack) {
    ESceneElement* rope = element("pics/red.tga", 100, 100);
    ESceneElement* frame = element("pics/red.tga", 90, 90, 100, 60);
    rope->cropElement = frame;
    VyGameServices* game = findGameServices();
    ASSERT_NE(game, nullptr);
    game->clipEnabled = false;
    VyEffectRope effect(rope, 40.0f, 3, true);
    ASSERT_TRUE(effect.beginClip(nullptr));
    EXPECT_TRUE(game->clipEnabled);
    EXPECT_FLOAT_EQ(game->clipX1, 90.0f);
    EXPECT_FLOAT_EQ(game->clipY2, 150.0f);
    effect.endClip();
    EXPECT_FALSE(game->clipEnabled);
    // The box is on the screen: a wide screen's offset moves it, and the saved rectangle comes
    // back whole.
    game->clipX1 = 1.0f;
    const float savedOffset = screenOffsetX;
    screenOffsetX = 128.0f;
    ASSERT_TRUE(effect.beginClip(nullptr));
    EXPECT_FLOAT_EQ(game->clipX1, 218.0f);
    EXPECT_FLOAT_EQ(game->clipX2, 318.0f);
    EXPECT_FLOAT_EQ(game->clipY1, 90.0f);
    effect.endClip();
    screenOffsetX = savedOffset;
    EXPECT_FALSE(game->clipEnabled);
    EXPECT_FLOAT_EQ(game->clipX1, 1.0f);
}

TEST_F(PictureEffectPixels, ABrushOverAnElementShownLargerThanItsPictureStaysInsideTheBrush) {
    // A 16 x 16 brush that cuts only in its columns 8 to 11 of its rows 0 to 7.
    writeData("pics/band_brush.tga",
              tgaPictureOf(16, 16, [](int x, int y) { return x >= 8 && x < 12 && y < 8 ? 0xFFFFFFFFu : 0x00FFFFFFu; }));
    // The 64 x 32 picture over 128 x 64 units (half a pixel a unit); the brush over 32 x 32
    // units, its left half past the element's left edge: the element's first brush column is
    // the brush's column 8, and its band cuts (100..108, 116..132).
    ESceneElement* fog = element("pics/grey.tga", 100, 100, 128, 64);
    ESceneElement* beam = element("pics/band_brush.tga", 84, 116, 32, 32);
    VyEffectBrushCpu* brush = VyEffectBrushCpu::create(fog, beam);
    ASSERT_NE(brush, nullptr);
    ASSERT_NE(brush->attach(nullptr), nullptr);
    CapturedFrame cut = drawFrame({fog});
    expectColour(cut, 103, 124, 0, 0, 0);
    // The brush's clear parts: right of the band, below it; then outside the brush.
    expectColour(cut, 112, 124, 128, 128, 128);
    expectColour(cut, 103, 140, 128, 128, 128);
    expectColour(cut, 124, 124, 128, 128, 128);
    expectColour(cut, 106, 104, 128, 128, 128);
}

TEST_F(PictureEffectPixels, APlainDdsPictureIsReadAsItsDecompressedPixels) {
    // An 8 x 4 DXT1 picture of two blocks: pure red (5:6:5 0xF800), then pure blue (0x001F).
    std::string dds(128, '\0');
    dds.replace(0, 4, "DDS ");
    dds[12] = 4;  // height
    dds[16] = 8;  // width
    dds[80] = 4;  // the pixel format record's flags: compressed
    dds.replace(84, 4, "DXT1");
    const char blocks[16] = {0, char(0xF8), 0, 0, 0, 0, 0, 0, 0x1F, 0, 0, 0, 0, 0, 0, 0};
    dds.append(blocks, sizeof blocks);
    writeData("pics/card.dds", dds);
    VyPixelPicture read;
    ASSERT_TRUE(readPicturePixels("pics/card.dds", RESOURCE_KIND_TEXTURE, nullptr, &read));
    ASSERT_EQ(read.width, 8);
    ASSERT_EQ(read.height, 4);
    ASSERT_EQ(read.pixels.size(), 32u);
    EXPECT_EQ(read.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(read.pixels[4], 0xFF0000FFu);
    EXPECT_EQ(read.pixels[31], 0xFF0000FFu);
}
