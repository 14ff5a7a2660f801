// A scene tree from the quiet_harbour fixture game, end to end on the offscreen window: the
// lazy child "pier" (record form only) is asked for an element and loads the whole tree, with
// "harbour" from its text form; ticks move the boat along its track; the harbour is drawn
// through a camera panned by "#CAMERA_X" and zoomed by "#CAMERA_SCALE", its elements in depth
// order, and the pointer hits the element drawn under it.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "compat/d3d9/D3D9.h"
#include "platform/window/KWindowD3D9.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/ESceneElementDraw.h"
#include "source/SceneObjects/loading/ESceneLoader.h"
#include "source/SceneObjects/effects/VyEffectKinds.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/core/base/EMath.h"
#include "source/core/engine/VyGame.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/SceneDrawTest.h"

namespace {

// The text the fixture's "scenes/pier.sceneb" was compiled from (the fixture has no text form
// of the pier, so only the record file can give its gull).
const char* const PIER_TEXT = "O gull\nI scenes/pics/gull.png\nW 32\nH 32\nX 1\nK 700\nY 1\nK 300\n";

class ScenePixelTest : public SceneDrawTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(useFixtureGame("quiet_harbour"));
        ASSERT_NE(boot(), nullptr);
        getStringTable()->addBuiltInNames();
        registerScriptCommands();
        buildSinCosTables();
        runFrames(2);
        makeDrawingEngine();
        content = std::make_unique<VyContent>();
        content->lazyLoad = true;
        content->contentReady = true;
        resetElementDrawState();
    }
    void TearDown() override {
        onFrameDrawn(nullptr);
        content.reset();
        engine.reset();
        manager.reset();
        resetElementDrawState();
    }
    // One frame: black, then each scene's default draw.
    CapturedFrame drawFrame(const std::vector<VyScene*>& scenes) {
        CapturedFrame frame;
        onFrameDrawn([&] {
            window()->getDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
            for (VyScene* scene : scenes)
                scene->drawDefault(1.0f);
            frame = captureFrame();
        });
        runFrames(1);
        onFrameDrawn(nullptr);
        return frame;
    }
    static std::string colourAt(const CapturedFrame& frame, int x, int y) {
        if (frame.empty())
            return "no frame";
        const std::uint32_t p = frame.at(x, y);
        auto level = [&](int channel) {
            int v = CapturedFrame::channel(p, channel);
            return v > 200 ? '1' : v < 55 ? '0' : '?';
        };
        return std::string{level(0), level(1), level(2)};
    }
    static void setNumber(VyScene* scene, const char* name, float number) {
        scene->scriptContext->findOrCreateVariable(name)->value->setNumber(number);
    }
    // The element the hit walk makes the clicked one for a press at the screen point.
    ESceneElement* clickAt(VyScene* scene, float x, float y) {
        return SceneDrawTest::clickAt(content.get(), scene, x, y);
    }

    std::unique_ptr<VyContent> content;
};

}  // namespace

TEST_F(ScenePixelTest, TreeLoadsTicksHitsAndDrawsThroughThePannedZoomedCamera) {
    // The fixture's record file is what the compiler makes of the pier's text.
    std::ifstream recordFile(dataFolder() + "/scenes/pier.sceneb", std::ios::binary);
    const std::string recorded{std::istreambuf_iterator<char>(recordFile), std::istreambuf_iterator<char>()};
    std::vector<unsigned char> compiled;
    ESceneLoader::compileText(reinterpret_cast<const unsigned char*>(PIER_TEXT),
                              static_cast<std::int32_t>(std::string(PIER_TEXT).size()), &compiled);
    ASSERT_EQ(recorded, std::string(compiled.begin(), compiled.end()));

    VyScene* harbour = content->registerScene("scenes", nullptr, "harbour", 0);
    VyScene* pier = content->registerScene("scenes", harbour, "pier", 0);
    ASSERT_TRUE(harbour && pier && harbour->lazy && pier->lazy);
    content->rootScene = harbour;

    // Asking the lazy child for an element loads the tree from its top.
    ESceneElement* gull = pier->findElementByText("gull");
    ASSERT_NE(gull, nullptr);
    EXPECT_TRUE(harbour->loaded && pier->loaded);
    EXPECT_EQ(pier->elementList().count(), 3);  // the gull, CAMERA and CAMERA_IGNORE
    ESceneElement* boat = harbour->findElementByText("boat");
    ESceneElement* crate = harbour->findElementByText("crate");
    ASSERT_TRUE(boat && crate);
    // The set-up's tick applied the boat's track at frame 1 (400 -> 528 over two frames).
    EXPECT_FLOAT_EQ(boat->xValue.payload.number, 464.0f);
    EXPECT_FLOAT_EQ(gull->xValue.payload.number, 700.0f);

    // Activation takes the pictures' textures (the pier, no gameplay scene, comes along).
    harbour->activate();
    EXPECT_TRUE(pier->active);
    ASSERT_NE(harbour->findElementTexture(crate->name), nullptr);
    EXPECT_EQ(harbour->findElementTexture(internString("CAMERA")), nullptr);

    // Panned 100 to the right and zoomed twice: the scene's x 306..818, y 192..576 fill the
    // screen, a scene point p shows at (p - (306, 192)) * 2. A tick, then the full refresh the
    // content makes before it draws (camera and tracks): the boat reaches frame 2.
    setNumber(harbour, "#CAMERA_X", 100.0f);
    setNumber(harbour, "#CAMERA_SCALE", 2.0f);
    harbour->tick();
    pier->tick();
    harbour->refreshAll();
    EXPECT_FLOAT_EQ(boat->xValue.payload.number, 528.0f);
    // Nearer (smaller depth) first: the crate (2) before the boat (5).
    EXPECT_LT(harbour->elementList().indexOf(crate), harbour->elementList().indexOf(boat));

    CapturedFrame frame = drawFrame({harbour, pier});
    ASSERT_FALSE(frame.empty());
    // Boat (scene 496..560 x 368..432) at screen 380..508 x 352..480; crate (468..532) at
    // 324..452; the crate is nearer and covers the boat where they overlap.
    EXPECT_EQ(colourAt(frame, 480, 416), "100") << "boat alone";
    EXPECT_EQ(colourAt(frame, 420, 416), "010") << "crate over the boat";
    EXPECT_EQ(colourAt(frame, 350, 416), "010") << "crate alone";
    EXPECT_EQ(colourAt(frame, 310, 416), "000") << "left of the crate";
    EXPECT_EQ(colourAt(frame, 520, 416), "000") << "right of the boat";
    EXPECT_EQ(colourAt(frame, 480, 340), "000") << "above the boat";
    // Where the boat was at frame 1, and where it would be without the camera.
    EXPECT_EQ(colourAt(frame, 300, 416), "000");
    EXPECT_EQ(colourAt(frame, 528, 400), "000");
    // The pier has its own camera (unmoved): the gull at (700, 300).
    EXPECT_EQ(colourAt(frame, 700, 300), "110") << "gull";
    EXPECT_EQ(colourAt(frame, 720, 300), "000");

    // The scene's sprites are on the frame before its post-draw hooks run.
    struct CaptureHook : VyScene::DrawHook {
        bool run(VyScene*, int) override {
            captured = capture();
            return true;
        }
        std::function<CapturedFrame()> capture;
        CapturedFrame captured;
    };
    auto* hook = new CaptureHook;
    hook->capture = [this] { return captureFrame(); };
    harbour->postDrawHooks = hook;  // the scene deletes its hooks
    drawFrame({harbour});
    EXPECT_EQ(colourAt(hook->captured, 480, 416), "100") << "boat, seen by the post-draw hook";
    EXPECT_EQ(colourAt(hook->captured, 350, 416), "010") << "crate, seen by the post-draw hook";

    // The pointer hits what is drawn under it, through the same camera.
    boat->alwaysClickable = true;
    crate->alwaysClickable = true;
    EXPECT_EQ(clickAt(harbour, 480, 416), boat);
    EXPECT_EQ(clickAt(harbour, 420, 416), crate);
    EXPECT_EQ(clickAt(harbour, 350, 416), crate);
    EXPECT_EQ(clickAt(harbour, 310, 416), nullptr);
    EXPECT_EQ(clickAt(harbour, 528, 400), nullptr);
    EXPECT_EQ(clickAt(pier, 700, 300), nullptr) << "an element without a mark is passed over";
    gull->alwaysClickable = true;
    EXPECT_EQ(clickAt(pier, 700, 300), gull);

    // The camera's own mapping agrees: the screen point (420, 416) is the scene point (516, 400).
    EVector2 mapped = harbour->camera->mapPointToScene({420.0f, 416.0f});
    EXPECT_NEAR(mapped.x, 516.0f, 0.01f);
    EXPECT_NEAR(mapped.y, 400.0f, 0.01f);

    harbour->unloadTree();
    EXPECT_FALSE(harbour->loaded || pier->loaded);
}

// Effects change what the scene draws: a move carries the crate across the screen over the
// ticks, a gradient draws its quad in two colours instead of its picture, and an invisible
// drawer hides it.
TEST_F(ScenePixelTest, EffectsMoveRecolourAndHideTheDrawnElement) {
    VyScene* harbour = content->registerScene("scenes", nullptr, "harbour", 0);
    content->rootScene = harbour;
    ESceneElement* crate = harbour->findElementByText("crate");
    ASSERT_NE(crate, nullptr);
    harbour->activate();
    auto frameAfter = [&](int ticks) {
        for (int i = 0; i < ticks; i++)
            harbour->tick();
        harbour->refreshAll();
        return drawFrame({harbour});
    };
    CapturedFrame frame = frameAfter(1);
    EXPECT_EQ(colourAt(frame, 470, 400), "010") << "the crate at (500, 400)";

    // From (500, 400) to (200, 200) in ten ticks: halfway after five.
    (new VyEffectMove(crate, 200.0f, 200.0f, 0.0f, 0.1f))->attach(nullptr);
    frame = frameAfter(5);
    EXPECT_EQ(colourAt(frame, 350, 300), "010") << "halfway";
    EXPECT_NE(colourAt(frame, 470, 400), "010") << "left its place (the boat may pass there)";
    frame = frameAfter(6);
    EXPECT_EQ(colourAt(frame, 200, 200), "010") << "arrived";
    EXPECT_EQ(colourAt(frame, 350, 300), "000");

    // A gradient from red at the top to blue at the bottom over the crate's quad.
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    auto* gradient = new VyEffectGradient(crate, red, blue);
    gradient->attach(nullptr);
    frame = frameAfter(1);
    EXPECT_EQ(colourAt(frame, 200, 171), "100") << "top of the gradient";
    EXPECT_EQ(colourAt(frame, 200, 229), "001") << "bottom of the gradient";
    EXPECT_EQ(colourAt(frame, 200, 150), "000") << "outside the quad";
    gradient->visible = false;
    frame = frameAfter(1);
    EXPECT_EQ(colourAt(frame, 200, 200), "000") << "an invisible drawer hides the element";
    gradient->remove();
    frame = frameAfter(1);
    EXPECT_EQ(colourAt(frame, 200, 200), "010") << "its own picture again";

    // Stretched between two hidden anchors at (100, 600) and (900, 600): pieces of the crate,
    // a quarter wide, along the line (62 long each, 16 across it).
    ESceneElement* anchors[2] = {harbour->cloneElement(crate, internString("left_anchor")),
                                 harbour->cloneElement(crate, internString("right_anchor"))};
    for (int i = 0; i < 2; i++) {
        anchors[i]->forcedPosition = false;
        anchors[i]->xValue.setNumber(i == 0 ? 100.0f : 900.0f);
        anchors[i]->yValue.setNumber(600.0f);
        anchors[i]->visible = false;
        anchors[i]->markChanged();
    }
    crate->sxValue.setNumber(0.25f);
    crate->markChanged();
    (new VyEffectStretch(crate, anchors[0], anchors[1]))->attach(nullptr);
    frame = frameAfter(1);
    for (int x = 110; x <= 890; x += 26)
        EXPECT_EQ(colourAt(frame, x, 600), "010") << "along the rope at " << x;
    EXPECT_EQ(colourAt(frame, 500, 614), "000") << "below the rope";
    EXPECT_EQ(colourAt(frame, 500, 586), "000") << "above the rope";
    EXPECT_EQ(colourAt(frame, 930, 600), "000") << "past its end";
    EXPECT_EQ(colourAt(frame, 200, 200), "000") << "not at its own place";
    harbour->unloadTree();
}

// An effect that draws its element through the clip of another element's quad: only the part
// of the picture inside that quad's screen box shows, and the clip is put back after.
TEST_F(ScenePixelTest, AnEffectClipsItsDrawingToAnElementsBox) {
    struct ClippedDraw : VyEffect {
        ClippedDraw(ESceneElement* element, ESceneElement* box) : VyEffect(element, 1001), clip(box) {
            duration = EFFECT_ENDLESS;
            drawsElement = true;
        }
        void draw(float alpha) override {
            clipped = beginClip(clip);
            element->drawPicture(alpha);
            endClip();
        }
        ESceneElement* clip;
        bool clipped = false;
    };
    VyScene* harbour = content->registerScene("scenes", nullptr, "harbour", 0);
    content->rootScene = harbour;
    ESceneElement* crate = harbour->findElementByText("crate");
    ASSERT_NE(crate, nullptr);
    harbour->activate();
    // The crate grows to 256 x 256 about (500, 400); the box is 64 x 64 about (560, 420).
    crate->sxValue.setNumber(4.0f);
    crate->syValue.setNumber(4.0f);
    crate->markChanged();
    ESceneElement* box = harbour->cloneElement(crate, internString("clip_box"));
    box->sxValue.setNumber(1.0f);
    box->syValue.setNumber(1.0f);
    box->xValue.setNumber(560.0f);
    box->yValue.setNumber(420.0f);
    box->visible = false;
    box->markChanged();
    auto* effect = new ClippedDraw(crate, box);
    effect->attach(nullptr);
    harbour->tick();
    harbour->refreshAll();
    CapturedFrame frame = drawFrame({harbour});
    EXPECT_TRUE(effect->clipped);
    EXPECT_EQ(colourAt(frame, 560, 420), "010") << "inside the box";
    EXPECT_EQ(colourAt(frame, 540, 395), "010") << "inside, near its top left";
    EXPECT_EQ(colourAt(frame, 500, 300), "000") << "the crate above the box";
    EXPECT_EQ(colourAt(frame, 650, 500), "000") << "the crate right of and below the box";
    EXPECT_EQ(colourAt(frame, 600, 420), "000") << "right of the box";
    EXPECT_EQ(colourAt(frame, 560, 460), "000") << "below the box";
    VyGame* game = findGame();
    ASSERT_NE(game, nullptr);
    EXPECT_FALSE(game->clipEnabled) << "the clip is put back";
    harbour->unloadTree();
}

// A "mask_" group's element lends its picture to the group's members as their mask: it is
// never drawn itself, while the scene's other elements are.
TEST_F(ScenePixelTest, AMaskGroupsElementIsNotDrawn) {
    writeData("scenes/veil.scene",
              "O boat\nI scenes/pics/boat.png\nW 64\nH 64\nX 1\nK 200\nY 1\nK 200\n"
              "O mask_veil\nI scenes/pics/gull.png\nW 64\nH 64\nX 1\nK 600\nY 1\nK 200\n"
              "O crate\nI scenes/pics/crate.png\nW 64\nH 64\nX 1\nK 400\nY 1\nK 400\n"
              "C mask_veil\nc boat\n");
    VyScene* veil = content->registerScene("scenes", nullptr, "veil", 0);
    content->rootScene = veil;
    ESceneElement* mask = veil->findElementByText("mask_veil");
    ESceneElement* boat = veil->findElementByText("boat");
    ASSERT_TRUE(mask && boat);
    ASSERT_TRUE(mask->maskSource);
    ASSERT_EQ(boat->maskElement, mask);
    veil->activate();
    veil->tick();
    veil->refreshAll();
    CapturedFrame frame = drawFrame({veil});
    EXPECT_EQ(colourAt(frame, 600, 200), "000") << "the mask's own picture";
    EXPECT_EQ(colourAt(frame, 400, 400), "010") << "an element outside the group";
    veil->unloadTree();
}
