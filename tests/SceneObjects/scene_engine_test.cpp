// The quiet_harbour scene tree run by the real engine: the engine starts its main content at
// the harbour, the content loads the tree (the harbour from its text form, its child pier from
// its record form), ticks it, hit-tests injected clicks through the harbour's camera and draws
// its elements in depth order through that camera, checked on the drawn frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "compat/win32/Win32Input.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/ContentTicks.h"
#include "tests/support/EngineHarness.h"

namespace {

class SceneEngineTest : public EngineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(useFixtureGame("quiet_harbour"));
        setRestartTarget("harbour");
        ASSERT_NE(boot(), nullptr);
        // The splash runs its four seconds of frames, then the engine is made.
        runUntil([this] { return game()->engine() && game()->engine()->currentContent; }, 600);
        ASSERT_NE(game()->engine(), nullptr);
        content = game()->engine()->currentContent;
        ASSERT_NE(content, nullptr);
    }
    void TearDown() override { setRestartTarget(""); }

    void tick() { runOneContentTick(*this, content); }
    // A press and release of the left button at a point of the window, taken by the next tick.
    void click(int x, int y) {
        compat::win32::pushMouseMove(x, y);
        tick();
        compat::win32::pushMouseButton(1, true, x, y);
        compat::win32::pushMouseButton(1, false, x, y);
        tick();
    }
    // The last drawn frame's colour at a point: each channel 1 (bright), 0 (dark) or ?.
    std::string colourAt(int x, int y) const {
        const CapturedFrame& frame = lastFrame();
        if (frame.empty())
            return "no frame";
        const std::uint32_t p = frame.at(x, y);
        auto level = [&](int channel) {
            const int v = CapturedFrame::channel(p, channel);
            return v > 200 ? '1' : v < 55 ? '0' : '?';
        };
        return std::string{level(0), level(1), level(2)};
    }
    float variable(VyScene* scene, const char* name) const {
        EInternedString interned = findInternedString(name);
        VyScriptVariable* found = interned ? scene->scriptContext->findVariable(interned) : nullptr;
        return found && found->value && found->value->type == vtNumber ? found->value->payload.number : -1.0f;
    }

    VyContent* content = nullptr;
};

}  // namespace

TEST_F(SceneEngineTest, HarbourTreeLoadsTicksTakesClicksAndDrawsThroughItsCamera) {
    VyScene* harbour = content->findScene("harbour");
    VyScene* pier = content->findScene("harbour_pier");
    ASSERT_TRUE(harbour && pier);
    EXPECT_EQ(pier->parentScene, harbour);
    for (int i = 0; i < 200 && !(content->transitionState == 0 && content->activeScene == harbour); i++)
        tick();
    ASSERT_EQ(content->mainScene, harbour);
    ASSERT_EQ(content->activeScene, harbour);
    // The whole tree is loaded: the harbour from text, the pier from its record file alone.
    EXPECT_TRUE(harbour->contentLoaded && pier->contentLoaded);
    ESceneElement* boat = harbour->findElementByText("boat");
    ESceneElement* crate = harbour->findElementByText("crate");
    ESceneElement* gull = pier->findElementByText("gull");
    ASSERT_TRUE(boat && crate && gull);
    EXPECT_FLOAT_EQ(gull->xValue.payload.number, 700.0f);
    EXPECT_EQ(variable(harbour, "#crate_clicks"), 0.0f);

    // The ticks move the boat along its track, 400 and 464 in turn; each frame shows it where
    // the ticks before the frame left it (the frame is drawn before its own tick).
    keepFrames(true);
    float seen[2] = {};
    for (float& x : seen) {
        x = boat->transform.absX.payload.number;
        tick();
        // The unmoved camera: scene points are screen points. The boat (64 wide) is alone
        // left of the crate (468..532 x 368..432), which is nearer and covers it.
        const int left = int(x) - 32;
        EXPECT_EQ(colourAt(left + 4, 400), "100") << "boat at " << x;
        EXPECT_EQ(colourAt(left - 4, 400), "000") << "left of the boat at " << x;
        EXPECT_EQ(colourAt(500, 400), "010") << "crate";
        EXPECT_EQ(colourAt(536, 400), "000") << "right of the crate";
    }
    EXPECT_NE(seen[0], seen[1]) << "the boat moves";

    // A click beside the crate reaches nothing; on it, its "on_click": the camera pans 100
    // to the right and zooms twice, so the scene's 306..818 x 192..576 fill the screen and a
    // scene point p shows at (p - (306, 192)) x 2.
    click(100, 100);
    EXPECT_EQ(variable(harbour, "#crate_clicks"), 0.0f);
    click(500, 400);
    EXPECT_EQ(variable(harbour, "#crate_clicks"), 1.0f);
    tick();
    for (int i = 0; i < 2; i++) {
        const float x = boat->transform.absX.payload.number;
        tick();
        const int left = int((x - 32.0f - 306.0f) * 2.0f);
        EXPECT_EQ(colourAt(left + 8, 416), "100") << "boat at " << x;
        EXPECT_EQ(colourAt(left - 8, 416), "000") << "left of the boat at " << x;
        // The crate at 324..452 x 352..480.
        EXPECT_EQ(colourAt(400, 416), "010") << "crate";
        EXPECT_EQ(colourAt(460, 416), "000") << "right of the crate";
        EXPECT_EQ(colourAt(400, 340), "000") << "above the crate";
    }
    // The hit test follows the camera: the crate is now under (440, 470); its old place
    // (500, 400) shows the water beside the boat.
    click(500, 400);
    EXPECT_EQ(variable(harbour, "#crate_clicks"), 1.0f);
    click(440, 470);
    EXPECT_EQ(variable(harbour, "#crate_clicks"), 2.0f);
}

// The cove is a lazy tree of three scenes (cove, its child nook and the nook's child shelf,
// named in data/lazyLoadedScenes.cfg). The running content leaves it unloaded until the first
// lookup, which loads the whole tree from the top, phase by phase; the main and active scenes
// stay as they were. Shown afterwards, the cove draws its elements.
TEST_F(SceneEngineTest, LazyTreeLoadsWholeOnItsFirstLookupInTheRunningContent) {
    VyScene* harbour = content->findScene("harbour");
    VyScene* cove = content->findScene("cove");
    VyScene* nook = content->findScene("cove_nook");
    VyScene* shelf = content->findScene("cove_nook_shelf");
    ASSERT_TRUE(harbour && cove && nook && shelf);
    EXPECT_EQ(nook->parentScene, cove);
    EXPECT_EQ(shelf->parentScene, nook);
    for (int i = 0; i < 200 && !(content->transitionState == 0 && content->activeScene == harbour); i++)
        tick();
    ASSERT_EQ(content->activeScene, harbour);
    EXPECT_TRUE(content->contentReady);
    for (VyScene* scene : {cove, nook, shelf}) {
        EXPECT_TRUE(scene->lazy) << scene->fullName;
        EXPECT_FALSE(scene->loaded || scene->contentLoaded) << scene->fullName << " loaded before it was asked for";
        EXPECT_EQ(scene->elementList().count(), 0) << scene->fullName;
    }

    // The first lookup, in the grandchild, loads the tree from the cove down.
    ESceneElement* book = shelf->findElementByText("book");
    ASSERT_NE(book, nullptr);
    struct Expected {
        VyScene* scene;
        const char* element;
        const char* initVariable;
    };
    for (const Expected& row : {Expected{cove, "rock", "#cove_init"}, Expected{nook, "lantern", "#nook_init"},
                                Expected{shelf, "book", "#shelf_init"}}) {
        SCOPED_TRACE(row.scene->fullName);
        EXPECT_TRUE(row.scene->loaded && row.scene->contentLoaded && row.scene->setUpDone);
        EXPECT_NE(row.scene->findElementByText(row.element), nullptr);
        EXPECT_NE(row.scene->camera, nullptr);
        // Scripts were read, linked and their init blocks run.
        EXPECT_EQ(variable(row.scene, row.initVariable), 1.0f);
    }
    // The cove's script names the nook's lantern: linked after every scene file of the tree.
    VyScriptVariable* kept = cove->scriptContext->findVariable(findInternedString("#nook_lantern"));
    ASSERT_TRUE(kept && kept->value);
    EXPECT_EQ(kept->value->type, vtElement);
    EXPECT_EQ(kept->value->payload.pointer, nook->findElementByText("lantern"));
    EXPECT_EQ(content->mainScene, harbour);
    EXPECT_EQ(content->activeScene, harbour);
    // Later lookups find the same elements; nothing loads twice.
    ESceneElement* rock = cove->findElementByText("rock");
    tick();
    EXPECT_EQ(cove->findElementByText("rock"), rock);
    EXPECT_EQ(shelf->findElementByText("book"), book);
    EXPECT_EQ(cove->elementList().count(), 4);  // sand, rock, CAMERA and CAMERA_IGNORE

    // Shown, the cove is drawn: the rock (green, 250..350 x 150..250) on the black sand.
    content->gotoScene(cove, nullptr);
    for (int i = 0; i < 300 && !(content->transitionState == 0 && content->activeScene == cove); i++)
        tick();
    ASSERT_EQ(content->activeScene, cove);
    keepFrames(true);
    tick();
    tick();
    EXPECT_EQ(colourAt(300, 200), "010") << "rock";
    EXPECT_EQ(colourAt(240, 200), "000") << "left of the rock";
    EXPECT_EQ(colourAt(600, 500), "000") << "the nook's lantern is not part of the cove's draw";
}
