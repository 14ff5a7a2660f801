// The fixture scene "element_yard" of the quiet_harbour game, loaded from its files and run in
// the game's window the way the content runs a scene: each logic tick refreshes the scene and
// ticks it, the pointer pass finds what a click lands on, and every frame draws the scene. Its
// pictures, sprite sheet, ".anim" animation and tracked element move, fade and draw; clicks
// land by rectangle, by triangle and by ".hit" mask, and fall through where the shape is empty.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "compat/d3d9/D3D9.h"
#include "platform/window/KWindowD3D9.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/ESceneElementDraw.h"
#include "source/SceneObjects/elements/VyAnimatedImage.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/base/EMath.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/SceneDrawTest.h"

namespace {

class ElementYard : public SceneDrawTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(useFixtureGame("quiet_harbour"));
        ASSERT_NE(boot(), nullptr);
        buildSinCosTables();
        runFrames(2);
        // Script words are compared as interned names: the built-in names are entered first.
        getStringTable()->addBuiltInNames();
        registerScriptCommands();
        makeDrawingEngine();
        resetElementDrawState();

        content = std::make_unique<VyContent>();
        content->contentReady = true;
        content->lazyLoad = true;
        scene = content->registerScene("element_yard", nullptr, "element_yard", SCENE_FLAG_GAMEPLAY);
        ASSERT_NE(scene, nullptr);
        scene->loadTree();
        // The file's seven elements (the camera adds its own two).
        for (const char* name : {"ground", "crate", "sail", "buoy", "flag", "lamp", "boat"})
            ASSERT_NE(scene->findElementByText(name), nullptr) << name;
        content->activeScene = scene;
        scene->activate();
        // The click marks that "on_click" handlers give come with the input handler commands;
        // until then every element takes clicks the way elements bound to found objects do.
        for (const char* name : {"ground", "crate", "sail", "buoy", "flag", "lamp", "boat"})
            element(name)->alwaysClickable = true;
    }
    void TearDown() override {
        onFrameDrawn(nullptr);
        if (scene)
            scene->deactivate();
        content.reset();
        engine.reset();
        manager.reset();
        resetElementDrawState();
    }

    ESceneElement* element(const char* name) { return scene->findElementByText(name); }

    // Logic ticks as the content runs them: the scene refreshed, then ticked. A last refresh
    // (the next tick's first step) brings the placements up to the clocks before the checks.
    void tick(int count) {
        for (int i = 0; i < count; i++) {
            scene->refreshAll();
            scene->tick();
        }
        scene->refreshAll();
    }
    // Logic ticks with the scene's scripts: refresh, the five script passes (the first tick with
    // the clicked element), then the scene's tick; a last refresh as in tick().
    void play(int count, ESceneElement* clicked = nullptr) {
        VyScriptContext* context = scene->scriptContext;
        for (int i = 0; i < count; i++) {
            scene->refreshAll();
            content->interaction.clickedElement = i == 0 ? clicked : nullptr;
            context->tickDelayedClosures();
            context->tickSignals();
            context->tickWaitingClosures();
            context->run();
            context->clearFiredSignals();
            content->interaction.clickedElement = nullptr;
            scene->tick();
        }
        scene->refreshAll();
    }
    EValue* variable(const char* name) { return scene->scriptContext->findOrCreateVariable(name)->value; }
    // The element a press at the point lands on (the pointer pass of the scene).
    ESceneElement* clickAt(float x, float y) { return SceneDrawTest::clickAt(content.get(), scene, x, y); }
    std::string clickedName(float x, float y) {
        ESceneElement* hit = clickAt(x, y);
        return hit && hit->name ? hit->name : "(nothing)";
    }
    // One frame of the scene drawn over black.
    CapturedFrame drawFrame() {
        CapturedFrame frame;
        onFrameDrawn([&] {
            window()->getDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
            scene->drawDefault(1.0f);
            engine->endBatch();
            frame = captureFrame();
        });
        runFrames(1);
        onFrameDrawn(nullptr);
        return frame;
    }
    static void expectColour(const CapturedFrame& frame, int x, int y, int r, int g, int b, const char* what) {
        ASSERT_FALSE(frame.empty());
        const std::uint32_t p = frame.at(x, y);
        EXPECT_NEAR(CapturedFrame::channel(p, 0), r, 4) << what << ": red at " << x << "," << y;
        EXPECT_NEAR(CapturedFrame::channel(p, 1), g, 4) << what << ": green at " << x << "," << y;
        EXPECT_NEAR(CapturedFrame::channel(p, 2), b, 4) << what << ": blue at " << x << "," << y;
    }
    static float numberOf(const EValue& value) { return value.type == vtNumber ? value.payload.number : -12345.0f; }

    std::unique_ptr<VyContent> content;
    VyScene* scene = nullptr;
};

TEST_F(ElementYard, TheFilesGiveSheetsAnimationsTracksAndShapes) {
    ESceneElement* buoy = element("buoy");
    ESceneElement* flag = element("flag");
    ESceneElement* sail = element("sail");
    ASSERT_TRUE(buoy && flag && sail && element("boat"));
    ASSERT_NE(buoy->picture, nullptr);
    ASSERT_EQ(buoy->picture->kind, RENDERABLE_SCENE_IMAGE);
    auto* sheet = static_cast<VySceneImage*>(buoy->picture);
    EXPECT_EQ(sheet->columns, 2);
    EXPECT_EQ(sheet->frameRate, 10.0f);
    // The mask beside the sheet came with the scene's resources.
    ASSERT_NE(buoy->hitMaskBits, nullptr);
    EXPECT_EQ(buoy->hitMaskWidth, 2);
    ASSERT_NE(flag->picture, nullptr);
    ASSERT_EQ(flag->picture->kind, RENDERABLE_ANIMATED_IMAGE);
    EXPECT_EQ(static_cast<VyAnimatedImage*>(flag->picture)->animations.count(), 1);
    EXPECT_EQ(sail->hotspotCount, 1);
    EXPECT_EQ(scene->tracks.count(), 1);
}

TEST_F(ElementYard, ClicksLandByRectanglePolygonAndMask) {
    tick(1);
    struct Case {
        float x, y;
        const char* expected;
        const char* why;
    };
    const Case cases[] = {
        {200, 200, "crate", "inside the crate's rectangle"},
        {240, 200, "ground", "just right of the crate"},
        {470, 170, "sail", "inside the triangle"},
        {500, 200, "sail", "on the triangle's long edge"},
        {540, 240, "ground", "in the sail's picture but outside its triangle"},
        {785, 200, "buoy", "on the mask's solid left half"},
        {815, 200, "ground", "on the mask's empty right half"},
        {800, 500, "lamp", "the lamp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clickedName(c.x, c.y), c.expected) << c.why;
}

TEST_F(ElementYard, SheetAndAnimationFramesFollowTheClock) {
    ESceneElement* buoy = element("buoy");
    ASSERT_NE(buoy, nullptr);
    // Bring the clock to the start of a 20-tick cycle: both pictures show their first frame.
    const int now = static_cast<int>(buoy->frameTime);
    tick((20 - now % 20) % 20 + 2);
    CapturedFrame first = drawFrame();
    expectColour(first, 800, 200, 255, 255, 0, "the buoy sheet's first cell");
    expectColour(first, 200, 500, 255, 0, 255, "the flag's first frame");
    tick(10);
    CapturedFrame second = drawFrame();
    expectColour(second, 800, 200, 0, 255, 0, "the buoy sheet's second cell");
    expectColour(second, 200, 500, 0, 128, 0, "the flag's second frame");
    tick(10);
    CapturedFrame again = drawFrame();
    expectColour(again, 800, 200, 255, 255, 0, "the buoy sheet back at its first cell");
    expectColour(again, 200, 500, 255, 0, 255, "the flag looping to its first frame");
    // The frame position of the running sheet, in seconds.
    EXPECT_NEAR(numberOf(buoy->currentFrameValue), float(static_cast<int>(buoy->frameTime) % 20) * 0.01f, 1e-4f);
}

TEST_F(ElementYard, TheTrackedBoatMovesAndTakesTheClicksWithIt) {
    ESceneElement* boat = element("boat");
    ASSERT_NE(boat, nullptr);
    const int start = static_cast<int>(boat->frameTime);
    ASSERT_LT(start, 10);
    tick(50 - start);
    // The "x" track runs from 100 at tick 0 to 300 at tick 100.
    const float x = numberOf(boat->xValue);
    EXPECT_NEAR(x, 100.0f + 2.0f * boat->frameTime, 1e-3f);
    EXPECT_NEAR(x, 200.0f, 1e-3f);
    EXPECT_EQ(clickedName(200, 650), "boat");
    EXPECT_EQ(clickedName(110, 650), "ground");
    CapturedFrame frame = drawFrame();
    expectColour(frame, 200, 650, 0, 255, 255, "the boat where its track put it");
    expectColour(frame, 110, 650, 128, 128, 128, "the ground where the boat started");

    // The end of a drag runs the boat's "on_end_move" handler of the scene script.
    boat->runEndMoveHandlers();
    EValue* moves = scene->scriptContext->findOrCreateVariable("#boat_moves")->value;
    EXPECT_EQ(numberOf(*moves), 1.0f);
}

TEST_F(ElementYard, AClickedLampFadesOutThroughItsScriptAndLetsClicksThrough) {
    ESceneElement* lamp = element("lamp");
    ASSERT_NE(lamp, nullptr);
    // The lamp's "on_click" runs "fadeout lamp 0.5 { ... }".
    play(1, clickAt(800, 500));
    EXPECT_EQ(lamp->fadeTotal, 50);
    play(24);
    CapturedFrame half = drawFrame();
    // Half way: white over the grey ground at alpha (cos(pi / 2) + 1) / 2 = 0.5.
    expectColour(half, 800, 500, 191, 191, 191, "the lamp half faded");
    EXPECT_EQ(clickedName(800, 500), "lamp");
    play(25);
    EXPECT_FALSE(lamp->visible);
    EXPECT_EQ(variable("#lamp_out")->type, vtNone);
    // Its end block runs in the tick after the fade ends.
    play(1);
    EXPECT_EQ(numberOf(*variable("#lamp_out")), 1.0f);
    CapturedFrame gone = drawFrame();
    expectColour(gone, 800, 500, 128, 128, 128, "the ground after the lamp faded out");
    EXPECT_EQ(clickedName(800, 500), "ground");
}

TEST_F(ElementYard, AClickedCrateFollowsItsCurvedPath) {
    ESceneElement* crate = element("crate");
    ASSERT_NE(crate, nullptr);
    tick(1);
    CapturedFrame before = drawFrame();
    const std::uint32_t crateColour = before.at(200, 200);
    // The crate's "on_click" plays a 0.5 s path from (200, 200) bent toward (300, 100) to
    // (350, 350).
    play(1, clickAt(200, 200));
    const int trackCount = scene->tracks.count();
    play(24);
    // Half way along the quadratic curve: (287.5, 187.5).
    EXPECT_NEAR(numberOf(crate->xValue), 287.5f, 1e-3f);
    EXPECT_NEAR(numberOf(crate->yValue), 187.5f, 1e-3f);
    play(25);
    EXPECT_NEAR(numberOf(crate->xValue), 350.0f, 1e-3f);
    EXPECT_NEAR(numberOf(crate->yValue), 350.0f, 1e-3f);
    EXPECT_EQ(variable("#crate_stowed")->type, vtNone);
    play(1);
    EXPECT_EQ(numberOf(*variable("#crate_stowed")), 1.0f);
    CapturedFrame after = drawFrame();
    EXPECT_EQ(after.at(350, 350), crateColour);
    expectColour(after, 200, 200, 128, 128, 128, "the ground where the crate stood");
    EXPECT_EQ(clickedName(350, 350), "crate");
    // Clicked again, the new path replaces the old one's tracks.
    play(1, clickAt(350, 350));
    EXPECT_EQ(scene->tracks.count(), trackCount);
}

}  // namespace
