// Element drawing checked by the pixels of the offscreen window: the picture at its place,
// faded, the extra highlight pass brightening and darkening, crop ranges, tiles and the crop
// stencil of another element's quad.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compat/d3d9/D3D9.h"
#include "platform/window/KWindowD3D9.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/ESceneElementDraw.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/base/EMath.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/game/VyContent.h"
#include "tests/support/SceneDrawTest.h"
#include "tests/support/TgaPicture.h"

namespace {

// Keeps what a drawing test needs alive until its pixels are read. element() or addLabel() builds
// an element, the test changes its values, drawFrame() renders the list once and returns the
// captured window, and expectColour() or litPixels() reads it. Elements refer to the scene and to
// their pictures by plain pointers, so the fixture owns both and drops them after the elements.
class ElementPixelTest : public SceneDrawTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(useFixtureGame("quiet_harbour"));
        writeData("pics/red.tga", solidTgaPicture(64, 32, 0xFFFF0000u));
        writeData("pics/grey.tga", solidTgaPicture(64, 32, 0xFF808080u));
        writeData("pics/halves.tga", halvesTgaPicture(64, 32));
        writeData("pics/square.tga", solidTgaPicture(64, 64, 0xFFFF0000u));
        ASSERT_NE(boot(), nullptr);
        buildSinCosTables();
        runFrames(2);
        makeDrawingEngine();
        content = std::make_unique<VyContent>();
        scene = std::make_unique<VyScene>(content.get());
        resetElementDrawState();
    }
    // Release runs against the direction of the pointers: the callback, the elements, then the
    // pictures and the scene they point to, then the content. The engine goes before the
    // configuration because loadFont() gave it a plain pointer to that object.
    void TearDown() override {
        onFrameDrawn(nullptr);
        elements.clear();
        images.clear();
        scene.reset();
        content.reset();
        // GoogleTest runs TearDown even when an assertion in SetUp has failed, and then the engine
        // may not exist. Where loadFont() took font 1 with retainFont(1, true), it is given back
        // here while the engine still lives.
        if (engine && engine->getTextFace(1))
            engine->retainFont(1, false);
        engine.reset();
        gameConfiguration.reset();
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
        e->baseWidth = w;
        e->baseHeight = h;
        // The position values hold the centre, not the corner. A 64 x 32 element at (100, 100)
        // gets (132, 116) and covers columns 100 to 163 and rows 100 to 131.
        e->xValue.setNumber(x + w / 2);
        e->yValue.setNumber(y + h / 2);
        e->updateTransform();
        images.push_back(std::move(image));
        elements.push_back(std::move(made));
        return e;
    }
    // One frame: black, then the elements drawn in order (resources taken as they draw).
    CapturedFrame drawFrame(const std::vector<ESceneElement*>& drawn) {
        CapturedFrame frame;
        // The callback takes the local frame and the argument by reference, so it must be removed
        // again before this function returns.
        onFrameDrawn([&] {
            window()->getDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
            for (ESceneElement* e : drawn)
                e->draw(1.0f, false, false);
            // Ends the batch before the stencil is switched off and before the capture, so quads
            // still waiting are drawn under the right state and reach the picture.
            engine->endBatch();
            // When the last element drawn had a crop element, no later one turns the stencil test
            // off. The device state and the scene's flag are cleared together so that they agree
            // when the next frame starts.
            if (scene->stencilInUse) {
                window()->getDevice()->SetRenderState(D3DRS_STENCILENABLE, 0);
                scene->stencilInUse = false;
            }
            frame = captureFrame();
        });
        runFrames(1);
        onFrameDrawn(nullptr);
        return frame;
    }
    // Each channel may be off by up to 3, which leaves room for rounding in blending: half of 255
    // is 127.5, and the tests ask for 128.
    static void expectColour(const CapturedFrame& frame, int x, int y, int r, int g, int b) {
        ASSERT_FALSE(frame.empty());
        const std::uint32_t p = frame.at(x, y);
        EXPECT_NEAR(CapturedFrame::channel(p, 0), r, 3) << "red at " << x << "," << y;
        EXPECT_NEAR(CapturedFrame::channel(p, 1), g, 3) << "green at " << x << "," << y;
        EXPECT_NEAR(CapturedFrame::channel(p, 2), b, 3) << "blue at " << x << "," << y;
    }

    // Font 1 from DejaVu Sans at 24 pixels, made by the font tool into the data folder's
    // "texts" folder and listed there; the engine's table is built and the font taken.
    bool loadFont() {
        const std::string texts = dataFolder() + "/texts";
        std::filesystem::create_directories(texts);
        const std::string command = std::string(VY_TOOLS_BIN_DIR) +
                                    "/fontgen/fontgen /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 24 " + texts +
                                    "/font_1_0 >/dev/null";
        if (std::system(command.c_str()) != 0)
            return false;
        std::filesystem::rename(texts + "/font_1_0.ktext", texts + "/font_1.ktext");
        writeData("texts/fonts.cfg", "Sans=24");
        gameConfiguration = std::make_unique<VyConfiguration>(nullptr);
        gameConfiguration->addValue("localization.language.default.path")->setText(texts.c_str());
        gameConfiguration->addValue("textures.atlas_format")->setText("png");
        engine->gameConfiguration = gameConfiguration.get();
        engine->buildFonts();
        engine->retainFont(1, true);
        return engine->getTextFace(1) != nullptr;
    }
    // "HARBOUR" in font 1, in a 200 x 40 text box at (100, 100) without a picture.
    ESceneElement* addLabel() {
        auto made = std::make_unique<ESceneElement>();
        ESceneElement* e = made.get();
        e->init(scene.get(), "label");
        e->baseWidth = 200;
        e->baseHeight = 40;
        e->xValue.setNumber(200);
        e->yValue.setNumber(120);
        e->fontId = 1;
        e->updateTransform();
        e->textValue.setText(internString("HARBOUR"));
        elements.push_back(std::move(made));
        return e;
    }
    // How many pixels of the rectangle are not black.
    static int litPixels(const CapturedFrame& frame, int x1, int y1, int x2, int y2) {
        // The right and lower bounds are not counted. The mask drops the alpha byte, because the
        // background is cleared to 0xFF000000 and could count as lit with it.
        int count = 0;
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x)
                if ((frame.at(x, y) & 0xFFFFFFu) != 0)
                    ++count;
        return count;
    }

    std::unique_ptr<VyConfiguration> gameConfiguration;
    std::unique_ptr<VyContent> content;
    std::unique_ptr<VyScene> scene;
    std::vector<std::unique_ptr<VySceneImage>> images;
    std::vector<std::unique_ptr<ESceneElement>> elements;
};

}  // namespace

// Checks both sides of the edges: (100, 100) and (163, 131) are the first and last pixels inside,
// while columns 99 and 164 and row 132 must stay black. The faded copy is read at its centre
// column, 300 + 32 = 332, where red over black at alpha 0.5 gives about 128.
TEST_F(ElementPixelTest, PictureAtItsPlaceAndFaded) {
    ESceneElement* e = element("pics/red.tga", 100, 100);
    ESceneElement* faded = element("pics/red.tga", 300, 100);
    faded->alphaValue.setNumber(0.5f);
    CapturedFrame frame = drawFrame({e, faded});
    expectColour(frame, 100, 100, 255, 0, 0);
    expectColour(frame, 163, 131, 255, 0, 0);
    expectColour(frame, 99, 116, 0, 0, 0);
    expectColour(frame, 164, 116, 0, 0, 0);
    expectColour(frame, 132, 132, 0, 0, 0);
    expectColour(frame, 332, 116, 128, 0, 0);
}

// Mid grey leaves room in both directions. With a full red of 255, a brightening of 0.5 would be
// cut off at 255 and could not be seen.
TEST_F(ElementPixelTest, HighlightBrightensOrDarkens) {
    ESceneElement* brighter = element("pics/grey.tga", 100, 100);
    ESceneElement* darker = element("pics/grey.tga", 300, 100);
    brighter->highlightValue.setNumber(0.5f);
    darker->highlightValue.setNumber(-0.5f);
    CapturedFrame frame = drawFrame({brighter, darker});
    expectColour(frame, 132, 116, 192, 192, 192);  // 128 + 128 x 0.5
    expectColour(frame, 332, 116, 64, 64, 64);     // 128 x (1 - 0.5)
}

// The range 0.25 to 0.75 of 64 pixels keeps columns 16 to 47, so the window shows 116 to 147: the
// part stays at its place and is not stretched over the element. Green meets blue at column 132.
// The samples lie close to either side of these three borders.
TEST_F(ElementPixelTest, CropRangesShowTheMiddle) {
    ESceneElement* e = element("pics/halves.tga", 100, 100);
    EValue* x = e->cropXRange();
    x[0].setNumber(0.25f);
    x[1].setNumber(0.75f);
    CapturedFrame frame = drawFrame({e});
    expectColour(frame, 114, 116, 0, 0, 0);
    expectColour(frame, 117, 116, 0, 255, 0);
    expectColour(frame, 130, 116, 0, 255, 0);
    expectColour(frame, 133, 116, 0, 0, 255);
    expectColour(frame, 146, 116, 0, 0, 255);
    expectColour(frame, 149, 116, 0, 0, 0);
}

// Two by two tiles in 128 x 64 make each tile 64 x 32. Green fills columns 100 to 131 and 164 to
// 195, blue the 32 columns after each. Rows 116 and 148 are the middles of the upper and lower
// tiles, and column 230 lies just past the element.
TEST_F(ElementPixelTest, TilesRepeatTheWholeFrame) {
    ESceneElement* e = element("pics/halves.tga", 100, 100, 128, 64);
    e->tileCountX = 2;
    e->tileCountY = 2;
    CapturedFrame frame = drawFrame({e});
    for (int row : {116, 148}) {
        expectColour(frame, 110, row, 0, 255, 0);
        expectColour(frame, 150, row, 0, 0, 255);
        expectColour(frame, 174, row, 0, 255, 0);
        expectColour(frame, 214, row, 0, 0, 255);
    }
    expectColour(frame, 230, 116, 0, 0, 0);
}

TEST_F(ElementPixelTest, CropElementClipsThroughTheStencil) {
    ESceneElement* clip = element("pics/red.tga", 100, 100, 32, 32);
    ESceneElement* cropped = element("pics/square.tga", 100, 100, 64, 64);
    cropped->cropElement = clip;
    ESceneElement* after = element("pics/square.tga", 300, 100, 64, 64);
    // The clip element is left out of the drawn list; its 32 x 32 quad counts only as the stencil.
    // So (131, 131) is the last pixel shown, while (140, 110) and (110, 140) lie inside the 64 x
    // 64 picture but outside the clip.
    CapturedFrame frame = drawFrame({cropped, after});
    expectColour(frame, 110, 110, 255, 0, 0);
    expectColour(frame, 131, 131, 255, 0, 0);
    expectColour(frame, 140, 110, 0, 0, 0);
    expectColour(frame, 110, 140, 0, 0, 0);
    // The next element without a crop draws whole: the test was switched off.
    expectColour(frame, 360, 160, 255, 0, 0);
}

TEST_F(ElementPixelTest, TextDrawsInItsBoxAndTypesOut) {
    ASSERT_TRUE(loadFont());
    ESceneElement* e = addLabel();

    CapturedFrame frame = drawFrame({e});
    EXPECT_GT(litPixels(frame, 100, 100, 300, 140), 100);
    EXPECT_EQ(litPixels(frame, 0, 0, 1024, 98), 0);
    EXPECT_EQ(litPixels(frame, 0, 150, 1024, 768), 0);
    EXPECT_EQ(litPixels(frame, 0, 0, 98, 768), 0);
    EXPECT_TRUE(engine->transformCounts().empty());

    // Typed out: none of the characters yet, then the first two only.
    e->charsCountValue.setNumber(0);
    frame = drawFrame({e});
    EXPECT_EQ(litPixels(frame, 100, 100, 300, 140), 0);
    e->charsCountValue.setNumber(2);
    frame = drawFrame({e});
    const int firstTwo = litPixels(frame, 100, 100, 300, 140);
    EXPECT_GT(firstTwo, 20);
    EXPECT_EQ(litPixels(frame, 150, 100, 300, 140), 0);

    // Faded out of sight: nothing.
    e->charsCountValue.setNumber(-1);
    // The count is back at -1, which shows the whole text, so only the fading can hide it. The
    // alpha is above zero, but 255 x 0.00005 is far below one colour step.
    e->alphaValue.setNumber(0.00005f);
    frame = drawFrame({e});
    EXPECT_EQ(litPixels(frame, 100, 100, 300, 140), 0);
}

TEST_F(ElementPixelTest, HoverOutlineAndTextAlongAFourPointPolygon) {
    ASSERT_TRUE(loadFont());
    ESceneElement* e = addLabel();
    CapturedFrame frame = drawFrame({e});
    const int plain = litPixels(frame, 80, 80, 320, 160);
    ASSERT_GT(plain, 100);

    // Hovered (forced), a two-pixel outline in half the text colour widens what is lit, even
    // without the always-outline flag.
    e->outlineThickness = 2;
    e->textHoverForceValue.setNumber(1);
    frame = drawFrame({e});
    EXPECT_GT(litPixels(frame, 80, 80, 320, 160), plain + 50);
    e->outlineThickness = 0;
    e->textHoverForceValue.setNumber(0);

    // Along the first hit polygon: only one of exactly four points carries the text.
    float three[6] = {-100, -20, 100, -20, 100, 20};
    // The points are relative to the element's centre at (200, 120), so these four trace the text
    // box itself, (100, 100) to (300, 140).
    float four[8] = {-100, -20, 100, -20, 100, 20, -100, 20};
    ESceneElementHotspot polygon{three, 3};
    e->hotspots = &polygon;
    e->hotspotCount = 1;
    e->textAlongQuad = 1;
    frame = drawFrame({e});
    EXPECT_EQ(litPixels(frame, 0, 0, 1024, 768), 0);
    polygon = {four, 4};
    frame = drawFrame({e});
    EXPECT_GT(litPixels(frame, 100, 100, 300, 140), 100);
    EXPECT_EQ(litPixels(frame, 0, 150, 1024, 768), 0);
    // The polygon is a local of this test while the element lives until TearDown, so the link is
    // taken away first.
    e->hotspots = nullptr;
    e->hotspotCount = 0;
}
