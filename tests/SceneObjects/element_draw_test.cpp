// Element drawing through a recording sprite batch: which quads reach the batch, in which
// runs, for the extra highlight pass, crop ranges, tiles, view culling, held and shared frames
// and resources taken and given back as the element shows and hides.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "source/SceneObjects/effects/VyEffect.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyAnimatedImage.h"
#include "source/SceneObjects/elements/ESceneElementDraw.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/game/VyContent.h"
#include "tests/SceneObjects/PictureFixture.h"

namespace {

using Quad = std::array<float, 16>;

// Draws single elements with no script or scene tick: each draw call goes to the recording batch
// and the tests compare its events and quads. The fixture owns the images and elements, while an
// element holds its picture and scene as plain pointers. Draw state and screen sizes outlive a
// test, so both are put back around each one.
class ElementDrawTest : public PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        resetElementDrawState();
        saved = {screenWidth, screenHeight, wideScreenWidth};
        screenWidth = wideScreenWidth = 1024;
        screenHeight = 768;
        content = std::make_unique<VyContent>();
        scene = std::make_unique<VyScene>(content.get());
    }
    void TearDown() override {
        // Elements go first because they point at the images and the scene, and the scene goes
        // before the content it was built on.
        elements.clear();
        images.clear();
        scene.reset();
        content.reset();
        resetElementDrawState();
        screenWidth = saved[0];
        screenHeight = saved[1];
        wideScreenWidth = saved[2];
        PictureTest::TearDown();
    }
    // A 64 x 32 element showing a 64 x 32 sheet, its top-left corner at (x, y).
    ESceneElement* element(float x, float y, const std::string& file = "sheet.png") {
        auto image = std::make_unique<VySceneImage>();
        image->setTexture(picture(file).c_str());
        auto made = std::make_unique<ESceneElement>();
        ESceneElement* e = made.get();
        e->init(scene.get(), ("e" + std::to_string(elements.size())).c_str());
        e->picture = image.get();
        // The textures are taken on the image itself, so a draw with the acquire flag off still
        // has a picture to show.
        image->acquireTextures();
        e->baseWidth = 64;
        e->baseHeight = 32;
        // The values hold the centre, half the size away from the corner: for x = 100 the value is
        // 132 and the quad spans 100 to 164.
        e->xValue.setNumber(x + 32);
        e->yValue.setNumber(y + 16);
        e->updateTransform();
        images.push_back(std::move(image));
        elements.push_back(std::move(made));
        return e;
    }
    // To be called after a test changes an element's size or position by hand, so that the next
    // draw uses the new place.
    void place(ESceneElement* e) { e->updateTransform(); }
    // The recorded quads from a position on.
    std::vector<Quad> quadsFrom(std::size_t first) const {
        return std::vector<Quad>(batch->quads.begin() + std::ptrdiff_t(first), batch->quads.end());
    }

    // Width, height and wide width, in that order; TearDown reads them back by index.
    std::array<float, 3> saved{};
    std::unique_ptr<VyContent> content;
    std::unique_ptr<VyScene> scene;
    std::vector<std::unique_ptr<VySceneImage>> images;
    std::vector<std::unique_ptr<ESceneElement>> elements;
};

// Source corners then screen corners of a quad of the whole 64 x 32 picture at (x, y).
Quad wholeAt(float x, float y, float w = 64, float h = 32) {
    // Corners run clockwise from the top left, x before y. Entries 0 to 7 are the source and 8 to
    // 15 the screen, so 9 is the top edge's y and 15 the bottom edge's.
    return {0, 0, 64, 0, 64, 32, 0, 32, x, y, x + w, y, x + w, y + h, x, y + h};
}

}  // namespace

TEST_F(ElementDrawTest, AnElementIsOneQuadInARunOfItsOwn) {
    ESceneElement* e = element(100, 50);
    e->draw(1.0f, false, false);
    EXPECT_EQ(batch->events, (std::vector<std::string>{"begin", "quad", "end"}));
    ASSERT_EQ(batch->quads.size(), 1u);
    EXPECT_EQ(batch->quads[0], wholeAt(100, 50));
    // Flips swap the source corners.
    e->flipXValue.setNumber(1);
    e->draw(1.0f, false, false);
    ASSERT_EQ(batch->quads.size(), 2u);
    // Only the source x values change places, 0 with 64; the screen corners stay as they were, so
    // the picture is mirrored where it stands.
    EXPECT_EQ(batch->quads[1], (Quad{64, 0, 0, 0, 0, 32, 64, 32, 100, 50, 164, 50, 164, 82, 100, 82}));
    // Faded out of sight ("alpha" below 0.001): nothing.
    e->alphaValue.setNumber(0.0005f);
    e->draw(1.0f, false, false);
    EXPECT_EQ(batch->quads.size(), 2u);
}

TEST_F(ElementDrawTest, HighlightDrawsASecondAdditiveOrDarkeningPass) {
    ESceneElement* e = element(10, 10);
    auto* graphic = recorded(static_cast<VySceneImage*>(e->picture)->texture);
    // The sign of the highlight picks the pair of blend factors for the second pass.
    struct Case {
        float highlight;
        int source, destination;
    } cases[] = {{0.5f, 4, 1}, {-0.5f, 0, 5}};
    for (const Case& c : cases) {
        e->highlightValue.setNumber(c.highlight);
        batch->events.clear();
        e->draw(1.0f, false, false);
        // Two runs: the second bound in the pass's own blend mode.
        EXPECT_EQ(batch->events, (std::vector<std::string>{"begin", "quad", "end", "begin", "quad", "end"}))
            << c.highlight;
        // The graphic holds the factors it was last given, so after the draw these are the second
        // pass's.
        EXPECT_EQ(graphic->sourceFactor, c.source) << c.highlight;
        EXPECT_EQ(graphic->destinationFactor, c.destination) << c.highlight;
        EXPECT_EQ(e->picture->blendMode, 0);  // restored
    }
    // A highlight that is no number draws once.
    e->highlightValue.setText(internString("0.5"));
    batch->events.clear();
    e->draw(1.0f, false, false);
    // Three events are one run; a second pass would have made six.
    EXPECT_EQ(batch->events.size(), 3u);
}

TEST_F(ElementDrawTest, AHoveredSheetDrawsItsCompanionOverItself) {
    // The companion's file is made before the element, so that it is already there when the image
    // loads "door.png".
    picture("door_h.png");
    ESceneElement* e = element(10, 10, "door.png");
    auto* sheet = static_cast<VySceneImage*>(e->picture);
    ASSERT_NE(sheet->highlightTexture, nullptr);
    ASSERT_NE(sheet->highlightTexture->picture, nullptr);
    fixtures::RecordingGraphic* companion = recorded(sheet->highlightTexture);
    const float source[8] = {0, 0, 64, 0, 64, 32, 0, 32};
    const float screen[8] = {10, 10, 74, 10, 74, 42, 10, 42};
    const Quad upright = {0, 0, 64, 0, 64, 32, 0, 32, 10, 10, 74, 10, 74, 42, 10, 42};
    const Quad upsideDown = {0, 32, 64, 32, 64, 0, 0, 0, 10, 10, 74, 10, 74, 42, 10, 42};
    // A green value other than 1 shows below that the companion takes the element's colour.
    e->gValue.setNumber(0.25f);
    struct Case {
        float hover;
        int flipY;
        std::vector<Quad> quads;  // the sheet's, then the companion's
    } cases[] = {
        {0.0f, 0, {upright}},
        {0.5f, 0, {upright, upright}},
        {0.5f, 1, {upsideDown, upsideDown}},
    };
    for (const Case& c : cases) {
        e->hoverLevel = c.hover;
        e->flipYValue.setNumber(float(c.flipY));
        // The sheet is drawn directly here, not through the element, so any run still open from
        // the case before is ended before the records are cleared.
        sprites.endBatch();
        batch->quads.clear();
        // Values the draw would not give, so that the checks below can pass only through what this
        // case's draw sets.
        companion->blitColor = {-1, -1, -1, -1};
        companion->linearFilter = false;
        sheet->draw(e, 0.8f, source, screen);
        EXPECT_EQ(batch->quads, c.quads) << c.hover << " flip_y " << c.flipY;
        if (c.quads.size() < 2)
            continue;
        // Over the sheet, as bright as the element is hovered, in its colour and filtered.
        EXPECT_EQ(batch->bound, companion);
        // The brightness passed in times the hover level: 0.8 * 0.5 = 0.4.
        EXPECT_FLOAT_EQ(companion->blitColor[3], 0.4f);
        EXPECT_FLOAT_EQ(companion->blitColor[1], 0.25f);
        EXPECT_TRUE(companion->linearFilter);
    }
}

TEST_F(ElementDrawTest, AFrameAnimationFlipsLikeASheetAndHasNoCompanion) {
    picture("door_h.png");
    ESceneElement* e = element(10, 10, "door.png");
    writeText("door.anim", "door.png");
    VyAnimatedImage animation;
    animation.loadAnimFile(folder.c_str(), "door.anim");
    animation.acquireTextures();
    ASSERT_NE(animation.currentTexture(), nullptr);
    // Fully hovered and with the companion's file in the folder, so the single quad below shows
    // that the animation leaves the companion out, not that there was none to find.
    e->hoverLevel = 1.0f;
    e->flipXValue.setNumber(1);
    e->flipYValue.setNumber(1);
    const float source[8] = {0, 0, 64, 0, 64, 32, 0, 32};
    const float screen[8] = {10, 10, 74, 10, 74, 42, 10, 42};
    batch->quads.clear();
    animation.draw(e, 0.8f, source, screen);
    // Both flips together turn the picture half round: the top-left screen corner shows source
    // corner (64, 32).
    EXPECT_EQ(batch->quads, (std::vector<Quad>{{64, 32, 0, 32, 0, 0, 64, 0, 10, 10, 74, 10, 74, 42, 10, 42}}));
    EXPECT_FLOAT_EQ(recorded(animation.currentTexture())->blitColor[3], 0.8f);
    animation.releaseTextures();
}

TEST_F(ElementDrawTest, CropRangesCutPictureAndPlaceAlike) {
    ESceneElement* e = element(100, 100);
    EValue* x = e->cropXRange();
    x[0].setNumber(0.25f);
    x[1].setNumber(0.75f);
    e->draw(1.0f, false, false);
    ASSERT_EQ(batch->quads.size(), 1u);
    // The range is in fractions of the size: 0.25 * 64 = 16 and 0.75 * 64 = 48 in the source, and
    // the same offsets from 100 give 116 and 148 on the screen.
    EXPECT_EQ(batch->quads[0], (Quad{16, 0, 48, 0, 48, 32, 16, 32, 116, 100, 148, 100, 148, 132, 116, 132}));
    EValue* y = e->cropYRange();
    y[0].setNumber(0.5f);
    y[1].setNumber(1.0f);
    e->draw(1.0f, false, false);
    ASSERT_EQ(batch->quads.size(), 2u);
    // The x range still holds, so both cuts apply: 0.5 * 32 = 16 moves the top edge to 116, and
    // the bottom stays at 132.
    EXPECT_EQ(batch->quads[1], (Quad{16, 16, 48, 16, 48, 32, 16, 32, 116, 116, 148, 116, 148, 132, 116, 132}));
    // y1 = y2: a quad of no height.
    y[0].setNumber(0.5f);
    y[1].setNumber(0.5f);
    e->draw(1.0f, false, false);
    ASSERT_EQ(batch->quads.size(), 3u);
    // The quad still reaches the batch, with its top-left and bottom-left corners at the same y.
    EXPECT_EQ(batch->quads[2][9], batch->quads[2][15]);
}

TEST_F(ElementDrawTest, TilesShareOneRunAndEachShowTheWholeFrame) {
    ESceneElement* e = element(0, 0);
    // Three by two tiles of 64 x 32 fill 192 x 64, and the centre (96, 32) puts the corner at (0,
    // 0).
    e->baseWidth = 192;
    e->baseHeight = 64;
    e->xValue.setNumber(96);
    e->yValue.setNumber(32);
    place(e);
    e->tileCountX = 3;
    e->tileCountY = 2;
    e->draw(1.0f, false, false);
    EXPECT_EQ(batch->events.front(), "begin");
    EXPECT_EQ(batch->events.back(), "end");
    // One begin, six quads and one end.
    EXPECT_EQ(batch->events.size(), 8u);
    std::vector<Quad> expected;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            expected.push_back(wholeAt(float(column) * 64, float(row) * 32));
    EXPECT_EQ(batch->quads, expected);
    // A tile count of 0 beside another draws nothing.
    e->tileCountY = 0;
    e->draw(1.0f, false, false);
    EXPECT_EQ(batch->quads.size(), 6u);
}

TEST_F(ElementDrawTest, QuadsOutsideTheViewAreSkipped) {
    scene->camera = new VySceneCamera(scene.get());
    VySceneCamera* camera = scene->camera;
    // The camera's visible rectangle decides.
    camera->visibleMinX = 0;
    camera->visibleMaxX = 1024;
    camera->visibleMinY = 0;
    camera->visibleMaxY = 768;
    // It spans 1000 to 1064 and so crosses the right edge at 1024. Being partly in view is enough,
    // and its quad is not cut.
    ESceneElement* inside = element(1000, 700);
    ESceneElement* outside = element(1100, 100);
    inside->draw(1.0f, false, false);
    outside->draw(1.0f, false, false);
    ASSERT_EQ(batch->quads.size(), 1u);
    EXPECT_EQ(batch->quads[0], wholeAt(1000, 700));
    // The view-based camera: the view and zoom decide, and "ignore_camera" overrides.
    camera->oldLogic = true;
    // At zoom 1 the view now covers x from 200 to 1224, so the element at 1100 comes into sight
    // and one spanning 100 to 164 falls outside.
    camera->viewX = -200;  // the view starts 200 units to the right
    camera->viewY = 0;
    camera->zoom = 1;
    outside->draw(1.0f, false, false);
    EXPECT_EQ(batch->quads.size(), 2u);
    ESceneElement* left = element(100, 100);
    left->draw(1.0f, false, false);
    EXPECT_EQ(batch->quads.size(), 2u);
    left->ignoreCameraValue.setNumber(1);
    left->draw(1.0f, false, false);
    EXPECT_EQ(batch->quads.size(), 3u);
    delete scene->camera;
    // Cleared so that the scene is not left pointing at a deleted camera when TearDown destroys
    // it.
    scene->camera = nullptr;
}

TEST_F(ElementDrawTest, ResourcesFollowVisibility) {
    ESceneElement* e = element(0, 0);
    e->draw(1.0f, true, false);
    EXPECT_TRUE(e->resourcesAcquired);
    EXPECT_EQ(batch->quads.size(), 1u);
    e->visible = false;
    e->draw(1.0f, false, false);  // without the acquire flag nothing is given back
    EXPECT_TRUE(e->resourcesAcquired);
    // The flag works on hidden elements too: this call draws nothing but gives the resources back.
    e->draw(1.0f, true, false);
    EXPECT_FALSE(e->resourcesAcquired);
    EXPECT_EQ(batch->quads.size(), 1u);  // nothing drawn while invisible
    e->visible = true;
    e->draw(1.0f, false, false);
    // Being visible again is not enough; the resources return only with a draw that passes the
    // acquire flag.
    EXPECT_FALSE(e->resourcesAcquired);
    e->draw(1.0f, true, false);
    EXPECT_TRUE(e->resourcesAcquired);
}

TEST_F(ElementDrawTest, AnimateFramesHoldsOrSharesTheFrame) {
    ESceneElement* e = element(0, 0);
    auto* sheet = static_cast<VySceneImage*>(e->picture);
    // Four cells across a 64 wide sheet are 16 each, so a quad's first source x divided by 16 is
    // the frame shown.
    sheet->columns = 4;
    sheet->rows = 1;
    sheet->frameRate = 4;  // one cell per 25 ticks
    e->draw(1.0f, false, false);
    e->frameTime = 30;
    content->tickCounter = 80;
    e->draw(1.0f, false, false);
    // 30 / 25 gives cell 1, which starts at 16; the tick counter's 80 would have given cell 3.
    EXPECT_EQ(batch->quads.back()[0], 16);  // the element's own time: frame 1
    ENamedValue* animateFrames = e->findCustomProperty("animate_frames", true);
    // The draws above ran before the property was made and the element remembers having looked, so
    // the next draw must be made to look again. Later changes of the value need no such reset.
    e->animateFramesLookedUp = false;
    animateFrames->value.setNumber(1);
    e->draw(1.0f, false, false);
    EXPECT_EQ(batch->quads.back()[0], 48);  // the content's tick counter: frame 3
    animateFrames->value.setNumber(-1);
    e->draw(1.0f, false, false);
    // Both clocks are past the first cell, so 0 shows that neither is used.
    EXPECT_EQ(batch->quads.back()[0], 0);  // held on the first frame
}

TEST_F(ElementDrawTest, TextWithoutAFontDrawsNothingButThePictureStillDraws) {
    ESceneElement* e = element(10, 10);
    e->textValue.setText(internString("Harbour"));
    e->scaledText = true;
    e->fontId = 3;  // no such font
    e->draw(1.0f, false, false);
    // The one quad is the picture's: the missing font stops only the text.
    EXPECT_EQ(batch->quads.size(), 1u);
    EXPECT_TRUE(engine->transformCounts().empty());
}

TEST_F(ElementDrawTest, AnInvisibleEffectHidesTheElement) {
    ESceneElement* e = element(10, 10);
    // The effect is not attached but set as the current one by hand, so that the draw meets it
    // without any tick.
    VyEffect hider(e, EFFECT_MOVE);
    hider.visible = false;
    e->currentEffect = &hider;
    e->draw(1.0f, false, false);
    EXPECT_TRUE(batch->quads.empty());
    // A visible effect that does not draw the element leaves the drawing to the element.
    hider.visible = true;
    e->draw(1.0f, false, false);
    EXPECT_EQ(batch->quads.size(), 1u);
}
