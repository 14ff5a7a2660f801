// The quiet_harbour fixture game run as a whole: the engine makes its main content from
// content.cfg, the content goes to its start scene, and injected input reaches the handlers of
// the scenes' scripts. Each step runs one frame with exactly one logic tick, so the scene
// change and the mini-scene transitions are checked tick by tick.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compat/win32/Win32Input.h"
#include "platform/sound/KSound.h"
#include "platform/sound/KSoundSystem.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySound.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/WaveFile.h"

namespace {

class QuietHarbourContent : public EngineTest {
protected:
    // Lines added to the fixture's game.cfg before the game starts.
    virtual std::string extraSettings() const { return ""; }
    // Files added to the fixture's data before the game starts.
    virtual void addData() {}

    void SetUp() override {
        ASSERT_TRUE(useFixtureGame("quiet_harbour"));
        addData();
        if (!extraSettings().empty()) {
            std::ifstream shipped(dataFolder() + "/data/game.cfg");
            const std::string settings{std::istreambuf_iterator<char>(shipped), std::istreambuf_iterator<char>()};
            writeData("data/game.cfg", settings + extraSettings());
        }
        ASSERT_NE(boot(), nullptr);
        // The splash runs its four seconds of frames, then the engine is made.
        runUntil([this] { return game()->engine() && game()->engine()->currentContent; }, 600);
        ASSERT_NE(game()->engine(), nullptr);
        content = game()->engine()->currentContent;
        ASSERT_NE(content, nullptr);
        ASSERT_TRUE(content->initialised);
    }

    // One frame that runs exactly one logic tick.
    void tick() {
        const int before = content->tickCounter;
        content->forcedTickCount = 1;
        ASSERT_EQ(runFrames(1), 1);
        ASSERT_EQ(content->tickCounter, before + 1);
    }
    void ticks(int count) {
        for (int i = 0; i < count; i++)
            tick();
    }
    // A root ("##") number; 0 when unset.
    float global(const char* name) const {
        EInternedString interned = findInternedString(name);
        VyScriptVariable* variable = interned ? content->rootScene->scriptContext->findVariable(interned) : nullptr;
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : 0.0f;
    }
    // A root ("##") text; "(none)" when it holds none.
    std::string globalText(const char* name) const {
        EInternedString interned = findInternedString(name);
        VyScriptVariable* variable = interned ? content->rootScene->scriptContext->findVariable(interned) : nullptr;
        return variable && variable->value && variable->value->type == vtText && variable->value->payload.text
                   ? variable->value->payload.text
                   : "(none)";
    }
    VyScene* scene(const char* name) const { return content->findScene(name); }
    // A game.cfg value changed while the game runs (read again where the engine reads it).
    void setting(const char* key, const char* text) const {
        VyConfiguration* game = content->engine->gameConfiguration;
        VyConfigurationValue* value = game->findValue(key);
        (value ? value : game->addValue(key))->setText(text);
    }

    // The left button, in the window's client pixels (the game area is the whole window).
    static void press(int x, int y) {
        compat::win32::pushMouseMove(x, y);
        compat::win32::pushMouseButton(1, true, x, y);
    }
    static void release(int x, int y) { compat::win32::pushMouseButton(1, false, x, y); }
    static void move(int x, int y) { compat::win32::pushMouseMove(x, y); }

    // Ticks until the scene change has ended, the fade value of each.
    std::vector<float> fadesUntilSettled(int limit = 200) {
        std::vector<float> fades;
        while (content->transitionState != 0 && int(fades.size()) < limit) {
            tick();
            fades.push_back(content->transitionFade);
        }
        return fades;
    }

    VyContent* content = nullptr;
};

}  // namespace

// Fade values k/n for k = from..to.
std::vector<float> steps(int from, int to, int n, bool down = false) {
    std::vector<float> out;
    for (int k = from; k <= to; k++)
        out.push_back(down ? 1.0f - float(k) / float(n) : float(k) / float(n));
    return out;
}

void expectFades(const std::vector<float>& actual, const std::vector<float>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); i++)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "tick " << i + 1;
}

TEST_F(QuietHarbourContent, StartsAtItsStartSceneAndChangesScenesWithFades) {
    ASSERT_NE(scene("quay"), nullptr);
    ASSERT_NE(scene("lighthouse"), nullptr);
    ASSERT_NE(scene("quay_zz_chest"), nullptr);
    EXPECT_TRUE(scene("quay_zz_chest")->isZoomZone);
    EXPECT_TRUE(scene("quay")->isLocation);
    EXPECT_TRUE(scene("lighthouse")->isLocation);

    // The start: the engine asked for the start scene and ran the first frame's single tick,
    // which switched to game.cfg's "startup" scene and took the first of the 20 steps of its
    // fade-in ("#open_time" 0.2 s). The start's own activity holds the next tick; then the
    // fade goes on to 1 and the scene hears "entered".
    EXPECT_EQ(content->tickCounter, 1);
    EXPECT_EQ(content->mainScene, scene("quay"));
    EXPECT_EQ(content->transitionState, 3);
    EXPECT_FLOAT_EQ(content->transitionFade, 0.05f);
    std::vector<float> fades = fadesUntilSettled();
    expectFades(fades, steps(1, 20, 20));
    tick();
    EXPECT_EQ(global("##quay_entered"), 1.0f);
    EXPECT_EQ(content->activeScene, scene("quay"));

    // A click on the door reaches its "on_click"; the scene change it asks for (the "goto"
    // command comes with the scene commands) fades the quay out over its "#close_time" (0.3 s).
    move(900, 400);
    tick();
    press(900, 400);
    release(900, 400);
    tick();
    EXPECT_EQ(global("##door_clicks"), 1.0f);
    EXPECT_EQ(global("##crate_clicks"), 0.0f);
    ESceneElement* door = scene("quay")->findElementByText("door");
    content->gotoScene(scene("lighthouse"), door);
    EXPECT_EQ(content->transitionState, 1);
    EXPECT_EQ(content->sceneChangeSource, door);
    fades = fadesUntilSettled();
    // Fade-out: the first step at once, then one tick held (the change's own activity makes
    // that tick blocked), then down to black and the switch; the lighthouse fades in over 20.
    std::vector<float> expected = steps(1, 1, 30, true);
    expected.push_back(expected.back());
    for (float f : steps(2, 29, 30, true))
        expected.push_back(f);
    expected.push_back(0.0f);
    for (float f : steps(1, 20, 20))
        expected.push_back(f);
    expectFades(fades, expected);
    EXPECT_EQ(content->mainScene, scene("lighthouse"));
    EXPECT_EQ(global("##quay_leaving"), 1.0f);
    tick();
    EXPECT_EQ(global("##lighthouse_entered"), 1.0f);
    // The quay is left: its elements take no more clicks, the lighthouse's do.
    press(512, 300);
    release(512, 300);
    tick();
    EXPECT_EQ(global("##lens_clicks"), 1.0f);
    press(900, 400);
    release(900, 400);
    tick();
    EXPECT_EQ(global("##door_clicks"), 1.0f);
}

TEST_F(QuietHarbourContent, TheChestOpensOverTheQuayAndClosesAgain) {
    fadesUntilSettled();
    tick();
    VyScene* quay = scene("quay");
    VyScene* chest = scene("quay_zz_chest");
    press(200, 300);
    release(200, 300);
    tick();
    ASSERT_EQ(global("##crate_clicks"), 1.0f);

    // Opening over the chest's "#open_time" (0.1 s: 10 ticks); it is the active scene at once
    // and hears "opened" on the tick it is fully open.
    content->openMiniScene(chest, quay->findElementByText("crate"), false);
    ASSERT_EQ(content->bottomLayer.count(), 1);
    EMiniSceneInfo* record = content->bottomLayer[0];
    std::vector<float> progress;
    for (int i = 0; i < 10; i++) {
        tick();
        progress.push_back(record->progress);
        EXPECT_EQ(content->activeScene, chest);
        EXPECT_EQ(global("##chest_opened"), i == 9 ? 1.0f : 0.0f) << "tick " << i + 1;
    }
    expectFades(progress, steps(1, 10, 10));
    EXPECT_EQ(record->state, EMiniSceneInfo::OPEN);

    // Fully open, it blocks the quay: the quay stops ticking and its elements take no clicks;
    // the chest's lid does.
    const std::uint32_t quayTicks = quay->tickCount;
    const std::uint32_t chestTicks = chest->tickCount;
    press(200, 300);
    release(200, 300);
    tick();
    press(512, 300);
    release(512, 300);
    tick();
    EXPECT_EQ(global("##crate_clicks"), 1.0f);
    EXPECT_EQ(global("##lid_clicks"), 1.0f);
    EXPECT_EQ(quay->tickCount, quayTicks);
    EXPECT_EQ(chest->tickCount, chestTicks + 2);

    // Closing over its "#close_time" (10 ticks): "closed" on the tick it reaches 0, the record
    // goes at the next one, and the quay is the active scene again.
    content->closeMiniScene(nullptr, -1);
    progress.clear();
    for (int i = 0; i < 10; i++) {
        tick();
        progress.push_back(record->progress);
        EXPECT_EQ(global("##chest_closed"), i == 9 ? 1.0f : 0.0f) << "tick " << i + 1;
    }
    expectFades(progress, steps(1, 10, 10, true));
    EXPECT_EQ(content->bottomLayer.count(), 1);
    tick();
    EXPECT_EQ(content->bottomLayer.count(), 0);
    tick();
    EXPECT_EQ(content->activeScene, quay);
    press(200, 300);
    release(200, 300);
    tick();
    EXPECT_EQ(global("##crate_clicks"), 2.0f);
    EXPECT_EQ(global("##lid_clicks"), 1.0f);
}

// A zoom zone a save remembers opens again at the end of the next fade-in, only over its own
// parent and unless game.cfg turns reopening off; either way it is then forgotten.
TEST_F(QuietHarbourContent, ARememberedZoomZoneReopensOverItsParentAtTheEndOfTheFadeIn) {
    fadesUntilSettled();
    VyScene* quay = scene("quay");
    VyScene* chest = scene("quay_zz_chest");
    ESceneElement* crate = quay->findElementByText("crate");
    struct Case {
        const char* target;
        const char* reopen;  // null: the key absent
        bool opens;
    };
    const Case cases[] = {{"lighthouse", nullptr, false}, {"quay", "0", false}, {"quay", nullptr, true}};
    for (const Case& c : cases) {
        if (c.reopen)
            setting("scenes.zoom_zones.reopen", c.reopen);
        else if (VyConfigurationValue* value =
                     content->engine->gameConfiguration->findValue("scenes.zoom_zones.reopen"))
            value->setText("1");
        content->zoomZoneToReopen = chest;
        content->zoomZoneElement = crate;
        content->gotoScene(scene(c.target), nullptr);
        fadesUntilSettled();
        ASSERT_EQ(content->mainScene, scene(c.target)) << c.target;
        EXPECT_EQ(content->zoomZoneToReopen, nullptr) << c.target;
        ASSERT_EQ(content->bottomLayer.count(), c.opens ? 1 : 0) << c.target;
        if (c.opens) {
            EXPECT_EQ(content->bottomLayer[0]->scene, chest);
            EXPECT_EQ(content->bottomLayer[0]->sourceElement, crate);
            EXPECT_EQ(content->bottomLayer[0]->state, EMiniSceneInfo::OPENING);
        }
    }
}

TEST_F(QuietHarbourContent, HandlersSeeHoversPressesTurnsAndDrags) {
    fadesUntilSettled();
    tick();
    VyScene* quay = scene("quay");
    ESceneElement* crate = quay->findElementByText("crate");
    ESceneElement* lamp = quay->findElementByText("lamp");

    // Hover: "on_hover" once on entering, "on_hovering" every tick over it, "on_mouse_out" once
    // on leaving (the water behind takes no input).
    move(200, 300);
    tick();
    EXPECT_EQ(content->interaction.hoveredElement, crate);
    EXPECT_EQ(global("##crate_hover"), 1.0f);
    EXPECT_EQ(global("##crate_hovering"), 1.0f);
    ticks(3);
    EXPECT_EQ(global("##crate_hover"), 1.0f);
    EXPECT_EQ(global("##crate_hovering"), 4.0f);
    EXPECT_EQ(global("##crate_out"), 0.0f);
    move(400, 600);
    tick();
    EXPECT_EQ(content->interaction.hoveredElement, nullptr);
    EXPECT_EQ(global("##crate_out"), 1.0f);
    ticks(2);
    EXPECT_EQ(global("##crate_hovering"), 4.0f);
    EXPECT_EQ(global("##crate_out"), 1.0f);

    // A quick click on the lamp: pressed on the press tick, then at the next tick the release
    // without moving turns it and ends the press.
    press(600, 300);
    release(600, 300);
    tick();
    EXPECT_EQ(global("##lamp_pressed"), 1.0f);
    EXPECT_EQ(global("##lamp_released"), 0.0f);
    EXPECT_EQ(content->interaction.pressedMove, lamp);
    tick();
    EXPECT_EQ(content->interaction.rotatedElement, lamp);
    EXPECT_EQ(content->interaction.dragEndedElement, nullptr);
    EXPECT_EQ(global("##lamp_turned"), 1.0f);
    EXPECT_EQ(global("##lamp_released"), 1.0f);
    EXPECT_EQ(content->interaction.pressedMove, nullptr);

    // A drag: pressed and held; moving 40 pixels starts it on the tick the move is seen, every
    // tick of it records the lamp as the moved element, and the release after the hold time
    // ends it without a turn.
    press(600, 300);
    tick();
    EXPECT_EQ(global("##lamp_pressed"), 2.0f);
    tick();
    EXPECT_EQ(content->interaction.dragStartedElement, nullptr);
    move(640, 300);
    tick();
    EXPECT_EQ(content->interaction.dragStartedElement, lamp);
    EXPECT_EQ(content->interaction.moveTarget, lamp);
    for (int i = 0; i < 25; i++) {
        tick();
        EXPECT_EQ(content->interaction.dragStartedElement, nullptr);
        EXPECT_EQ(content->interaction.moveTarget, lamp);
    }
    release(640, 300);
    tick();
    EXPECT_EQ(content->interaction.dragEndedElement, lamp);
    EXPECT_EQ(content->interaction.rotatedElement, nullptr);
    EXPECT_EQ(global("##lamp_turned"), 1.0f);
    EXPECT_EQ(global("##lamp_released"), 2.0f);
    tick();
    EXPECT_EQ(content->interaction.dragEndedElement, nullptr);
    EXPECT_EQ(content->interaction.pressedMove, nullptr);
    EXPECT_EQ(global("##lamp_pressed"), 2.0f);
}

TEST_F(QuietHarbourContent, SlidesCompleteOnlyInsideTheirDirectionWindow) {
    fadesUntilSettled();
    tick();
    VyScene* quay = scene("quay");
    // The rope slides rightwards within 30 degrees; the chain asks for a 120-degree window,
    // which is cut to 90. Both need a drag of 100 pixels from a press on them.
    struct Drag {
        const char* what;
        int x, y;    // the element's centre
        int dx, dy;  // screen pixels, y downwards
        const char* counter;
        bool completes;
    };
    const Drag drags[] = {
        {"rope: straight right", 100, 650, 120, 0, "##rope_slid", true},
        {"rope: 24 degrees up", 100, 650, 110, -50, "##rope_slid", true},
        {"rope: 24 degrees down", 100, 650, 110, 50, "##rope_slid", true},
        {"rope: 35 degrees up", 100, 650, 100, -70, "##rope_slid", false},
        {"rope: left", 100, 650, -120, 0, "##rope_slid", false},
        {"rope: right but short", 100, 650, 90, 0, "##rope_slid", false},
        {"chain: straight up (90, inside the cut window)", 100, 450, 0, -120, "##chain_slid", true},
        {"chain: 95 degrees", 100, 450, -10, -120, "##chain_slid", false},
    };
    for (const Drag& drag : drags) {
        SCOPED_TRACE(drag.what);
        const float before = global(drag.counter);
        press(drag.x, drag.y);
        tick();
        move(drag.x + drag.dx, drag.y + drag.dy);
        tick();
        EXPECT_EQ(global(drag.counter), before + (drag.completes ? 1.0f : 0.0f));
        // Held longer: a completed slide does not run again.
        tick();
        EXPECT_EQ(global(drag.counter), before + (drag.completes ? 1.0f : 0.0f));
        release(drag.x + drag.dx, drag.y + drag.dy);
        ticks(2);
    }

    // The arrows: copies of the scene's own, placed on their element, the cursor and angle of
    // the handler; the full arrow's visible part is the share of the distance dragged.
    ASSERT_GE(quay->clonedElements.count(), 4);
    ESceneElement* ropeEmpty = quay->clonedElements[0];
    ESceneElement* ropeFull = quay->clonedElements[1];
    ESceneElement* chainEmpty = quay->clonedElements[2];
    EXPECT_STREQ(ropeEmpty->name, "e__arrow_empty_");
    EXPECT_STREQ(ropeFull->name, "e__arrow_full_");
    EXPECT_EQ(ropeFull->parent, ropeEmpty);
    EXPECT_FLOAT_EQ(ropeEmpty->xValue.payload.number, 100.0f);
    EXPECT_FLOAT_EQ(ropeEmpty->yValue.payload.number, 650.0f);
    EXPECT_EQ(ropeEmpty->cursorChoice, 3);
    EXPECT_EQ(chainEmpty->cursorChoice, 4);
    EXPECT_FLOAT_EQ(ropeEmpty->angleValue.payload.number, -360.0f);
    press(100, 650);
    tick();
    move(160, 650);
    tick();
    EXPECT_NEAR(ropeFull->cropXRange()[1].payload.number, 0.6f, 1e-4f);
    // Turning out of the window drains the fill by 0.01 a tick.
    move(100, 550);
    tick();
    EXPECT_NEAR(ropeFull->cropXRange()[1].payload.number, 0.59f, 1e-4f);
    release(100, 550);
    tick();
    EXPECT_FLOAT_EQ(ropeFull->cropXRange()[1].payload.number, 0.0f);
}

namespace {

// An input handler that notes its calls and lets the input through or not.
struct GateHandler : VyInputHandler {
    const char* name = "";
    bool open = true;
    std::string* calls = nullptr;
    bool handleInput(VyContent*) override {
        *calls += name;
        return open;
    }
};

}  // namespace

TEST_F(QuietHarbourContent, AnInputHandlerThatSaysNoSwallowsTheTicksInput) {
    fadesUntilSettled();
    tick();
    std::string calls;
    GateHandler first;
    first.name = "a";
    first.calls = &calls;
    GateHandler second;
    second.name = "b";
    second.calls = &calls;
    content->addInputHandler(&first);
    content->addInputHandler(&second);
    content->addInputHandler(&first);  // once only
    tick();
    EXPECT_EQ(calls, "ab");

    // The first says no: the second is not asked, the click reaches no scene, and the pointer
    // globals stay where they were.
    const float pointerX = global("##pointer_x");
    first.open = false;
    calls.clear();
    press(200, 300);
    release(200, 300);
    tick();
    EXPECT_EQ(calls, "a");
    EXPECT_EQ(global("##crate_clicks"), 0.0f);
    EXPECT_EQ(content->interaction.hoveredElement, nullptr);
    EXPECT_EQ(global("##pointer_x"), pointerX);

    content->removeInputHandler(&first);
    tick();
    calls.clear();
    // (Away from the last click, which a second click there would make a double click.)
    press(220, 320);
    release(220, 320);
    tick();
    EXPECT_EQ(calls, "b");
    EXPECT_EQ(global("##crate_clicks"), 1.0f);
    EXPECT_EQ(global("##pointer_x"), 220.0f);
    content->removeInputHandler(&second);
    EXPECT_EQ(content->inputHandlers, nullptr);
}

// With a text for the quay's use of nothing on the bollard.
class QuietHarbourTexts : public QuietHarbourContent {
protected:
    void addData() override {
        writeData("data/texts/Localization.xml",
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<LOCALIZATION>\n"
                  "<TEXT><TEXT_KEY>quay_dummy_use_cover_bollard</TEXT_KEY>"
                  "<TEXT_VALUE>The bollard wants something over it.</TEXT_VALUE></TEXT>\n"
                  "</LOCALIZATION>\n");
    }
};

// The net is carried by the pointer onto the bollard and used there; the hook, which belongs on
// the net, taken to the bollard is a use of nothing there, named by the scene's and the task's
// key.
TEST_F(QuietHarbourTexts, AnElementCarriedOntoItsTargetIsUsedThereAndAnotherIsADummyUse) {
    fadesUntilSettled();
    tick();
    VyScene* quay = scene("quay");
    ESceneElement* net = quay->findElementByText("net");
    ESceneElement* hook = quay->findElementByText("hook");
    ESceneElement* bollard = quay->findElementByText("bollard");
    ASSERT_TRUE(net && hook && bollard);
    // A press takes an element onto the pointer; the next press drops it where the pointer is.
    auto carry = [&](int fromX, int toX) {
        move(fromX, 650);
        tick();
        press(fromX, 650);
        tick();
        release(fromX, 650);
        tick();
        for (int x = fromX; x != toX; x += (toX > fromX ? 50 : -50)) {
            move(x, 650);
            tick();
        }
        move(toX, 650);
        tick();
        press(toX, 650);
        tick();
        release(toX, 650);
        tick();
    };

    carry(450, 750);
    EXPECT_EQ(global("##hook_clicks"), 1.0f);
    EXPECT_EQ(global("##dummy_uses"), 1.0f);
    EXPECT_EQ(globalText("##dummy_key"), "quay_dummy_use_cover_bollard");
    EXPECT_EQ(global("##netted"), 0.0f);
    EXPECT_EQ(global("##hooked"), 0.0f);
    EXPECT_EQ(hook->useLink, net);
    // Put back by a press on the water.
    press(600, 100);
    tick();
    release(600, 100);
    tick();
    EXPECT_EQ(content->interaction.carriedElement, nullptr);
    // (The hook's fade back in keeps the content busy, and input waits.)
    for (int i = 0; i < 200 && content->busy; i++)
        tick();

    carry(300, 750);
    EXPECT_EQ(net->useLink, bollard);
    EXPECT_EQ(global("##net_clicks"), 1.0f);
    EXPECT_EQ(global("##netted"), 1.0f);
    EXPECT_EQ(global("##dummy_uses"), 1.0f) << "the use was taken for a use of nothing";
    EXPECT_EQ(content->interaction.carriedElement, nullptr);
    ticks(10);
    EXPECT_FALSE(net->visible);
}

TEST_F(QuietHarbourContent, EscapePutsTheCarriedElementBackAndCallsTheRootsOnEscape) {
    fadesUntilSettled();
    tick();
    ESceneElement* crate = scene("quay")->findElementByText("crate");
    crate->visible = false;
    content->interaction.carriedElement = crate;
    // Held through the tick's poll.
    compat::win32::pushKey(0x1B, true);
    tick();
    compat::win32::pushKey(0x1B, false);
    EXPECT_EQ(content->interaction.carriedElement, nullptr);
    EXPECT_TRUE(crate->visible);
    EXPECT_EQ(global("##escapes"), 1.0f);
    // Nothing carried: only the root's "on_escape" (once the crate's fade-in, which keeps the
    // content busy, is over).
    for (int i = 0; i < 200 && (content->busy || crate->fadeTotal > 0); i++)
        tick();
    ASSERT_FALSE(content->busy);
    compat::win32::pushKey(0x1B, true);
    tick();
    compat::win32::pushKey(0x1B, false);
    EXPECT_EQ(global("##escapes"), 2.0f);
}

TEST_F(QuietHarbourContent, AKeyTappedBetweenTwoPollsIsHeardOnce) {
    fadesUntilSettled();
    for (int i = 0; i < 200 && content->busy; i++)
        tick();
    ASSERT_FALSE(content->busy);
    // Down and up again before the frame's poll, as a quick tap (or a slow frame) has it.
    const float before = global("##escapes");
    compat::win32::pushKey(0x1B, true);
    compat::win32::pushKey(0x1B, false);
    tick();
    EXPECT_EQ(global("##escapes"), before + 1.0f);
    ticks(3);
    EXPECT_EQ(global("##escapes"), before + 1.0f);
}

// ---- The scene change's camera ------------------------------------------------------------------

// A frame pixel of the door (reddish) rather than the water (bluish), dimmed or not.
bool isDoorColour(const CapturedFrame& frame, int x, int y) {
    const std::uint32_t p = frame.at(x, y);
    return CapturedFrame::channel(p, 0) > CapturedFrame::channel(p, 2);
}

TEST_F(QuietHarbourContent, TheFadeOutZoomsTowardTheClickedElement) {
    fadesUntilSettled();
    tick();
    VyScene* quay = scene("quay");
    ESceneElement* door = quay->findElementByText("door");
    ASSERT_TRUE(door && quay->camera);
    VySceneCamera* camera = quay->camera;
    ASSERT_FLOAT_EQ(door->cxValue.payload.number, 900.0f);
    ASSERT_FLOAT_EQ(door->cyValue.payload.number, 400.0f);

    // Without a setting the zoom goes from 1 at full brightness to 2 at black, and the centre
    // from the screen's (512, 384) to the door's; the door nears the screen centre and grows.
    keepFrames(true);
    content->gotoScene(scene("lighthouse"), door);
    float shownFade = 1.0f;
    bool sawHalfway = false;
    for (int i = 0; i < 100 && content->transitionState == 1; i++) {
        tick();
        // The frame drawn at the start of this tick shows the previous tick's state.
        if (std::fabs(shownFade - 0.5f) < 1e-5f) {
            const CapturedFrame& frame = lastFrame();
            ASSERT_FALSE(frame.empty());
            EXPECT_TRUE(isDoorColour(frame, 960, 450)) << "right of the door's own place";
            EXPECT_TRUE(isDoorColour(frame, 870, 280)) << "above the door's own place";
            EXPECT_FALSE(isDoorColour(frame, 700, 600));
            sawHalfway = true;
        }
        const float p = content->transitionFade;
        shownFade = p;
        EXPECT_NEAR(camera->zoom, 2.0f - p, 1e-4f) << "fade " << p;
        EXPECT_NEAR(camera->centreX, 900.0f - 388.0f * p, 1e-3f) << "fade " << p;
        EXPECT_NEAR(camera->centreY, 400.0f - 16.0f * p, 1e-3f) << "fade " << p;
        EXPECT_EQ(camera->shakenX, 0.0f);
        EXPECT_EQ(camera->shakenY, 0.0f);
    }
    EXPECT_TRUE(sawHalfway);
    EXPECT_FLOAT_EQ(camera->zoom, 2.0f);
    EXPECT_FLOAT_EQ(camera->centreX, 900.0f);
    // The lighthouse comes in with its own camera, unzoomed.
    fadesUntilSettled();
    EXPECT_EQ(content->mainScene, scene("lighthouse"));
    EXPECT_FLOAT_EQ(scene("lighthouse")->camera->zoom, 1.0f);
}

TEST_F(QuietHarbourContent, TheZoomFollowsItsSettingsStaysOnScreenAndBounces) {
    fadesUntilSettled();
    tick();
    VyScene* quay = scene("quay");
    VyScene* lighthouse = scene("lighthouse");
    VyScene* lensGame = scene("lighthouse_mg_lens");
    ASSERT_TRUE(lensGame && lensGame->isMiniGame);

    // Zoom 1.5 toward the rope near the lower left corner: the centre is held where the zoomed
    // quay still covers the screen (x at least 1024 - 512 m, y at most 384 m). The bounce
    // shakes the camera unless the element blocks it: blocked for the first half.
    setting("scenes.transition.camera_zoom", "1.5");
    setting("scenes.transition_mg.camera_zoom", "3");
    content->cameraBounceOn = true;
    content->cameraBounce = {4.0f, 0.0f, 0.5f, 10.0f, 2.0f, 1.0f};
    ESceneElement* rope = quay->findElementByText("rope");
    ASSERT_FLOAT_EQ(rope->cxValue.payload.number, 100.0f);
    ASSERT_FLOAT_EQ(rope->cyValue.payload.number, 650.0f);
    EValue& block = rope->findCustomProperty("block_bounce", true)->value;
    block.setNumber(1.0f);
    content->gotoScene(lighthouse, rope);
    VySceneCamera* camera = quay->camera;
    bool bounced = false;
    for (int i = 0; i < 100 && content->transitionState == 1; i++) {
        const bool blocked = block.payload.number != 0.0f;
        tick();
        const float p = content->transitionFade;
        EXPECT_NEAR(camera->zoom, 1.5f - 0.5f * p, 1e-4f) << "fade " << p;
        EXPECT_NEAR(camera->centreX, 256.0f * (1.0f + p), 1e-3f) << "fade " << p;
        EXPECT_NEAR(camera->centreY, 576.0f - 192.0f * p, 1e-3f) << "fade " << p;
        if (blocked) {
            EXPECT_EQ(camera->shakenX, 0.0f) << "fade " << p;
            EXPECT_EQ(camera->shakenY, 0.0f) << "fade " << p;
        } else {
            const float pi = 3.1415927f;
            EXPECT_NEAR(camera->shakenY, -std::fabs(std::sin(2.0f * pi * p)) * std::exp(-2.0f * p) * 10.0f, 1e-3f)
                << "fade " << p;
            EXPECT_NEAR(camera->shakenX, -4.0f * std::cos(pi * p), 1e-3f) << "fade " << p;
            bounced = bounced || camera->shakenY < -1.0f;
        }
        if (p <= 0.5f)
            block.setNumber(0.0f);
    }
    EXPECT_TRUE(bounced);
    fadesUntilSettled();
    ASSERT_EQ(content->mainScene, lighthouse);

    // A minigame target takes its own zoom (3) toward the lens at the middle; no bounce.
    content->cameraBounceOn = false;
    ESceneElement* lens = lighthouse->findElementByText("lens");
    content->gotoScene(lensGame, lens);
    camera = lighthouse->camera;
    for (int i = 0; i < 100 && content->transitionState == 1; i++) {
        tick();
        const float p = content->transitionFade;
        EXPECT_NEAR(camera->zoom, 3.0f - 2.0f * p, 1e-4f) << "fade " << p;
        EXPECT_NEAR(camera->centreX, 512.0f, 1e-3f) << "fade " << p;
        EXPECT_NEAR(camera->centreY, 300.0f + 84.0f * p, 1e-3f) << "fade " << p;
        EXPECT_EQ(camera->shakenY, 0.0f);
    }
    EXPECT_FLOAT_EQ(camera->zoom, 3.0f);
    fadesUntilSettled();
    tick();
    ASSERT_EQ(global("##lens_game_entered"), 1.0f);

    // A zoom of 0 leaves the camera as it is.
    setting("scenes.transition.camera_zoom", "0");
    content->gotoScene(lighthouse, lensGame->findElementByText("glass"));
    camera = lensGame->camera;
    int fadeTicks = 0;
    for (; fadeTicks < 100 && content->transitionState == 1; fadeTicks++) {
        tick();
        EXPECT_FLOAT_EQ(camera->zoom, 1.0f);
        EXPECT_FLOAT_EQ(camera->centreX, 512.0f);
        EXPECT_FLOAT_EQ(camera->centreY, 384.0f);
    }
    EXPECT_GT(fadeTicks, 10);
}

// ---- The switch -----------------------------------------------------------------------------------

TEST_F(QuietHarbourContent, TheSwitchStopsLoopingSoundsAndWaitsForTheContentLoader) {
    writeData("data/sounds/hum.wav", fixtures::makeWave(40000));
    fadesUntilSettled();
    tick();
    VyEngine* engine = game()->engine();
    ASSERT_EQ(content->engine, engine);
    VyResourceManager* manager = engine->resourceManager;
    if (!isSoundDeviceAvailable())
        startSoundSystem();
    // A looping sound that plays (when there is a sound device).
    VySound* hum = manager->getSound("data/sounds/hum.wav@", true);
    ASSERT_TRUE(hum && hum->looping);
    const bool audible = isSoundDeviceAvailable() && hum->soundObject;
    if (audible)
        hum->play(manager, false, false, 0.0f, 1.0f, 1.0f);
    manager->loopingSounds().append(hum);
    // A content load on the loader thread (the running content again: nothing to build).
    ASSERT_TRUE(engine->startContentLoader("main"));
    ASSERT_TRUE(engine->hasContentLoaderThread());

    content->gotoScene(scene("lighthouse"), nullptr);
    while (content->transitionState == 1)
        tick();
    // Faded out: the sound still plays and the loader's holder is still kept.
    EXPECT_EQ(manager->loopingSounds().count(), 1);
    if (audible) {
        EXPECT_TRUE(hum->soundObject->isPlaying());
    }
    EXPECT_TRUE(engine->hasContentLoaderThread());
    tick();
    ASSERT_EQ(content->mainScene, scene("lighthouse"));
    EXPECT_EQ(manager->loopingSounds().count(), 0);
    if (audible) {
        EXPECT_FALSE(hum->soundObject->isPlaying());
    }
    EXPECT_FALSE(engine->hasContentLoaderThread());
    manager->release(hum);
}

// ---- Lazy trees -------------------------------------------------------------------------------------

namespace {

// The fixture with every gameplay scene loaded lazily; the parameter turns single-scene on.
class LazyHarbour : public QuietHarbourContent, public ::testing::WithParamInterface<bool> {
protected:
    std::string extraSettings() const override {
        return std::string("lazy_load=1\nsingle_scene=") + (GetParam() ? "1" : "0") + "\n";
    }
    bool singleScene() const { return GetParam(); }
};

}  // namespace

TEST_P(LazyHarbour, EnteringATreeSettlesTheOtherLazyTrees) {
    ASSERT_TRUE(content->lazyLoad);
    ASSERT_EQ(content->singleScene, singleScene());
    fadesUntilSettled();
    tick();
    VyScene* quay = scene("quay");
    VyScene* lighthouse = scene("lighthouse");
    VyScene* cove = scene("cove");
    VyScene* slipway = scene("slipway");
    // The quay's tree came in with the quay; the tree its portal leads to was loaded ahead,
    // except under single-scene.
    EXPECT_TRUE(quay->loaded && scene("quay_zz_chest")->loaded);
    EXPECT_EQ(lighthouse->loaded, !singleScene());
    EXPECT_FALSE(cove->loaded || slipway->loaded);
    // The cove is asked for (its tree loads); a save asks for the slipway.
    ASSERT_NE(cove->findElementByText("CAMERA"), nullptr);
    ASSERT_TRUE(cove->loaded && scene("cove_nook")->loaded);
    slipway->markedForLoad = true;

    // The crate is on the pointer and the pointer rests on the door, which then starts the
    // change.
    ESceneElement* crate = quay->findElementByText("crate");
    crate->visible = false;
    content->interaction.carriedElement = crate;
    ESceneElement* door = quay->findElementByText("door");
    move(900, 400);
    tick();
    ASSERT_EQ(content->interaction.hoveredElement, door);
    content->gotoScene(lighthouse, door);
    fadesUntilSettled();
    ASSERT_EQ(content->mainScene, lighthouse);
    EXPECT_TRUE(lighthouse->loaded && lighthouse->active);
    if (singleScene()) {
        // Only the lighthouse's tree stays: the unload helper is not read.
        EXPECT_FALSE(quay->loaded || scene("quay_zz_chest")->loaded);
        EXPECT_FALSE(cove->loaded || scene("cove_nook")->loaded || scene("cove_nook_shelf")->loaded);
        EXPECT_FALSE(slipway->loaded);
        EXPECT_FALSE(cove->markedForUnload);
        // The crate went with its scene: nothing is carried any more.
        EXPECT_EQ(content->interaction.carriedElement, nullptr);
        EXPECT_EQ(content->sceneChangeSource, nullptr);
    } else {
        // The unload helper drops the cove once the lighthouse is reached; the quay stays; the
        // slipway comes in for the save.
        EXPECT_TRUE(cove->markedForUnload);
        EXPECT_FALSE(cove->loaded || scene("cove_nook")->loaded);
        EXPECT_TRUE(quay->loaded);
        EXPECT_FALSE(quay->markedForUnload);
        EXPECT_TRUE(slipway->loaded);
        // The crate is still carried; Escape puts it back.
        EXPECT_EQ(content->interaction.carriedElement, crate);
        compat::win32::pushKey(0x1B, true);
        tick();
        compat::win32::pushKey(0x1B, false);
        EXPECT_EQ(content->interaction.carriedElement, nullptr);
        EXPECT_TRUE(crate->visible);
    }
    // Play goes on: the pointer moves over the lighthouse, and the lens takes a click.
    move(512, 300);
    tick();
    press(512, 300);
    release(512, 300);
    tick();
    EXPECT_EQ(global("##lens_clicks"), 1.0f);
}

TEST_P(LazyHarbour, AFadeToChangeLoadsThePortalTreesOfItsTarget) {
    fadesUntilSettled();
    tick();
    VyScene* quay = scene("quay");
    VyScene* slipway = scene("slipway");
    VyScene* cove = scene("cove");
    VyScene* harbour = scene("harbour");
    // The slipway is the quay's fade-to scene (active with it); the harbour is marked for
    // unloading.
    slipway->activate();
    quay->fadeToScene = slipway;
    harbour->markedForUnload = true;
    ASSERT_FALSE(cove->loaded || harbour->loaded);

    content->gotoScene(slipway, nullptr);
    tick();
    EXPECT_EQ(content->transitionState, 1);
    EXPECT_EQ(cove->loaded, !singleScene());
    EXPECT_FALSE(harbour->loaded);
    tick();
    EXPECT_EQ(global("##slipway_faded_to"), 1.0f);
    fadesUntilSettled();
    EXPECT_EQ(content->mainScene, slipway);
    EXPECT_EQ(global("##slipway_faded_to"), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(SingleScene, LazyHarbour, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

// Tick by tick: a click on the chest's spot opens its close-up, which grows out of the spot while
// the quay's camera leans toward it; a click on its corner closes it; then the root restarts the
// quay and its close-up from their files and goes there, and the new quay answers clicks.
TEST_F(QuietHarbourContent, TheChestGrowsOutOfItsSpotAndTheQuayRestartsFromItsFiles) {
    fadesUntilSettled();
    tick();
    VyScene* quay = scene("quay");
    VyScene* chest = scene("quay_zz_chest");
    ASSERT_TRUE(quay && chest && quay->camera);
    ESceneElement* spot = quay->findElementByText("zz_chest");
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->zoomScene, chest);
    press(400, 500);
    release(400, 500);
    tick();
    EXPECT_EQ(global("##peeks"), 1.0f);
    ASSERT_EQ(content->bottomLayer.count(), 1);
    EMiniSceneInfo* record = content->bottomLayer[0];
    EXPECT_EQ(record->sourceElement, spot);
    // Ten ticks of "#open_time": the close-up's zoom grows from 0.75 and the quay's camera
    // moves from the screen's centre toward the spot and back as the progress goes.
    const float cx = spot->cxValue.payload.number;
    for (int i = 1; i <= 10; i++) {
        tick();
        const float p = record->progress;
        ASSERT_FLOAT_EQ(p, float(i) / 10.0f) << "tick " << i;
        if (i < 10) {
            EXPECT_NEAR(chest->camera->zoom, 0.75f + 0.25f * p, 1e-5f) << "tick " << i;
        }
        EXPECT_NEAR(quay->camera->centreX, (cx - 512.0f) * p + 512.0f, 1e-3f) << "tick " << i;
        EXPECT_FLOAT_EQ(record->alpha, p);
    }
    EXPECT_EQ(record->state, EMiniSceneInfo::OPEN);
    EXPECT_EQ(content->activeScene, chest);
    press(100, 100);
    release(100, 100);
    ticks(13);
    EXPECT_TRUE(content->bottomLayer.isEmpty());
    EXPECT_EQ(content->activeScene, quay);
    EXPECT_NEAR(quay->camera->centreX, 512.0f, 1e-3f);

    // The restart: fresh scripts with "#singleplay" 1, then the change to the quay.
    VyScriptContext* oldQuay = quay->scriptContext;
    VyScriptContext* oldChest = chest->scriptContext;
    content->rootScene->scriptContext->findOrCreateFunction(internString("clean_quay"))->call(true, nullptr);
    EXPECT_NE(quay->scriptContext, oldQuay);
    EXPECT_NE(chest->scriptContext, oldChest);
    VyScriptVariable* seen = chest->scriptContext->findVariable(internString("#restarts_seen"));
    ASSERT_TRUE(seen && seen->value && seen->value->type == vtNumber);
    EXPECT_EQ(seen->value->payload.number, 1.0f);
    EXPECT_EQ(content->gotoTarget, quay);
    fadesUntilSettled(400);
    tick();
    EXPECT_EQ(content->mainScene, quay);
    EXPECT_TRUE(quay->active);
    press(200, 300);
    release(200, 300);
    tick();
    EXPECT_EQ(global("##crate_clicks"), 1.0f);
    ticks(60);
    press(400, 500);
    release(400, 500);
    tick();
    EXPECT_EQ(global("##peeks"), 2.0f);
    EXPECT_EQ(content->bottomLayer.count(), 1);
    // Restarted while the close-up opens: the close-up no longer grows out of the spot that
    // went with the old quay, and closes with the change.
    tick();
    content->rootScene->scriptContext->findOrCreateFunction(internString("clean_quay"))->call(true, nullptr);
    ASSERT_EQ(content->bottomLayer.count(), 1);
    EXPECT_EQ(content->bottomLayer[0]->sourceElement, nullptr);
    fadesUntilSettled(400);
    ticks(2);
    EXPECT_TRUE(content->bottomLayer.isEmpty());
    EXPECT_EQ(content->mainScene, quay);
    EXPECT_FALSE(content->scriptError);
}
