// The content's tick: which scenes tick and which scripts run (paused, blocking and
// non-blocking mini-scenes, "#no_hud"), and the activity flags.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/engine/VyGame.h"
#include "source/core/base/VyScreenGlobals.h"
#include "platform/system/KSystem.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VySound.h"
#include "source/game/VyContent.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/core/engine/EngineFixture.h"
#include "tests/support/GraphicPicture.h"
#include "tests/support/LogText.h"
#include "tests/support/RecordedPicture.h"
#include "tests/support/RecordingGraphic.h"

namespace {

const char* const SCENES[] = {"hud", "loc1", "m1", "m2", "m3", "over_hud"};

class ContentTickTest : public GameEngineTest {
protected:
    void SetUp() override {
        GameEngineTest::SetUp();
        writeData("data/content.cfg", "main=main\n");
        writeData("data/main/scenes.cfg",
                  "hud=data/main/common/hud/hud\nover_hud=data/main/common/over_hud/over_hud\n"
                  "loc1=data/scenes/loc1/loc1\nm1=data/scenes/m1/m1\nm2=data/scenes/m2/m2\nm3=data/scenes/m3/m3\n"
                  "loc2=data/scenes/loc2/loc2\nkey=data/inventory/key/key\n");
        // Each scene's top-level list counts its runs in a root global.
        for (const char* scene : SCENES) {
            const std::string folder =
                std::string(scene == std::string("hud") || scene == std::string("over_hud") ? "data/main/common/"
                                                                                            : "data/scenes/") +
                scene + "/" + scene + ".script";
            writeData(folder, std::string("add ##runs_") + scene + " 1\n");
        }
        writeData(
            "data/game.script",
            "on !waiting {\n add ##waiting 1\n}\non !idle {\n add ##idle 1\n}\non !always {\n add ##always 1\n}\n");
    }

    void start(const char* extraLoc1Script = "") {
        engine = std::make_unique<VyEngine>(getGame());
        engine->init();
        if (*extraLoc1Script)
            writeData("data/scenes/loc1/loc1.script", std::string("add ##runs_loc1 1\n") + extraLoc1Script);
        content = std::make_unique<VyContent>(engine.get(), "main", "main");
        content->init();
        ASSERT_TRUE(content->initialised);
        content->setMainScene(content->findScene("loc1"));
    }
    void TearDown() override {
        content.reset();
        GameEngineTest::TearDown();
    }

    void open(const char* name, bool top = false, float progress = 1.0f) {
        auto* record = new EMiniSceneInfo;
        record->scene = content->findScene(name);
        record->state = progress >= 1.0f ? EMiniSceneInfo::OPEN : EMiniSceneInfo::OPENING;
        record->progress = progress;
        record->length = 1000;
        record->elapsed = int(progress * 1000.0f);
        (top ? content->topLayer : content->bottomLayer).append(record);
    }
    void setSceneVariable(const char* scene, const char* name, float value) {
        VyScriptVariable* variable = content->findScene(scene)->scriptContext->findOrCreateVariable(name);
        variable->value->setNumber(value);
    }
    float root(const char* name) {
        VyScriptVariable* variable = content->rootScene->scriptContext->findVariable(internString(name));
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : 0.0f;
    }
    // "name:ticks/runs" for every scene over the given number of ticks. The lists of the active
    // scene and, while the HUD shows, of the over-HUD and HUD scenes run twice a tick while the
    // content is not busy: in the input step's marking passes and in the script passes.
    std::string record(int ticks) {
        std::map<std::string, std::uint32_t> before;
        std::map<std::string, float> runsBefore;
        for (const char* scene : SCENES) {
            before[scene] = content->findScene(scene)->tickCount;
            runsBefore[scene] = root((std::string("##runs_") + scene).c_str());
        }
        content->runFrameTicks(ticks, 0.01 * ticks);
        std::string out;
        for (const char* scene : SCENES) {
            const int ticked = int(content->findScene(scene)->tickCount - before[scene]);
            const int ran = int(root((std::string("##runs_") + scene).c_str()) - runsBefore[scene]);
            if (ticked || ran)
                out += std::string(scene) + ":" + std::to_string(ticked) + "/" + std::to_string(ran) + " ";
        }
        return out;
    }

    std::unique_ptr<VyContent> content;
};

}  // namespace

TEST_F(ContentTickTest, TheScenesAndScriptsOfATick) {
    start();
    // Main scene, HUD (its "#no_hud" is bound by the set-up and 0) and the over-HUD scene.
    EXPECT_EQ(record(2), "hud:2/4 loc1:2/4 over_hud:2/4 ");

    // Three mini-scenes: all tick, only the newest runs its script, the main scene stops
    // ticking under a blocking one but is still there.
    open("m1");
    open("m2");
    open("m3", true);
    EXPECT_EQ(content->activeScene, content->findScene("loc1"));
    EXPECT_EQ(record(2), "hud:2/4 m1:2/0 m2:2/0 m3:2/4 over_hud:2/4 ");
    EXPECT_EQ(content->activeScene, content->findScene("m3"));
    VyScriptVariable* active = content->rootScene->scriptContext->findVariable(internString("##active_scene"));
    EXPECT_EQ(active->value->payload.pointer, content->findScene("m3"));

    // Paused: the root, the newest mini-scene and the over-HUD scene tick; the scripts and the
    // input step run as usual.
    setSceneVariable("game", "##paused", 1.0f);
    EXPECT_EQ(record(1), "hud:0/2 m3:1/2 over_hud:1/2 ");
    setSceneVariable("game", "##paused", 0.0f);
}

TEST_F(ContentTickTest, NonBlockingMiniScenesAndTheHudSwitch) {
    start("init {\n set #no_hud 1\n}\n");
    // "#no_hud" 1: no HUD tick, no HUD script.
    EXPECT_EQ(record(1), "loc1:1/2 over_hud:1/1 ");
    // A non-blocking mini-scene lets the main scene tick and run its script.
    open("m1");
    setSceneVariable("m1", "#non_blocking", 1.0f);
    EXPECT_EQ(record(2), "loc1:2/2 m1:2/4 over_hud:2/2 ");
    // Still opening (progress below 1) blocks nothing either.
    setSceneVariable("m1", "#non_blocking", 0.0f);
    content->bottomLayer[0]->state = EMiniSceneInfo::OPENING;
    content->bottomLayer[0]->elapsed = 500;
    content->bottomLayer[0]->progress = 0.5f;
    EXPECT_EQ(record(1), "loc1:1/0 m1:1/2 over_hud:1/1 ");
    content->bottomLayer[0]->state = EMiniSceneInfo::OPEN;
    content->bottomLayer[0]->progress = 1.0f;
    // Fully open it blocks the main scene; the opening counted as activity, so this tick is
    // busy and the top-level lists wait.
    EXPECT_EQ(record(1), "m1:1/0 over_hud:1/0 ");
    EXPECT_TRUE(content->busy);
}

TEST_F(ContentTickTest, ActivityFlagsFollowTheLastTicksCounters) {
    start();
    content->runFrameTicks(1, 0.01);
    EXPECT_FALSE(content->busy);
    EXPECT_FALSE(content->blocked);
    const float idleBefore = root("##idle");
    const float waitingBefore = root("##waiting");

    // A running scene change: busy every tick, but not blocked by itself; "waiting" fires
    // every tick and "idle" never.
    content->transitionState = 1;
    content->runFrameTicks(3, 0.03);
    EXPECT_TRUE(content->busy);
    EXPECT_FALSE(content->blocked);
    EXPECT_EQ(root("##idle") - idleBefore, 1.0f);  // the first tick still saw the idle counters
    EXPECT_EQ(root("##waiting") - waitingBefore, 2.0f);
    content->transitionState = 0;

    struct Case {
        const char* name;
        int activity, flights, tasks;
        bool busy, blocked, tasksRunning;
    };
    const Case cases[] = {
        {"nothing", 0, 0, 0, false, false, false},
        {"activity", 2, 0, 0, true, true, false},
        {"flight", 0, 1, 0, false, true, false},
        {"task", 0, 0, 1, false, true, true},
    };
    for (const Case& c : cases) {
        content->activityCount = c.activity;
        content->flightCount = c.flights;
        content->completedTaskCount = c.tasks;
        content->updateActiveScene();
        EXPECT_EQ(content->busy, c.busy) << c.name;
        EXPECT_EQ(content->blocked, c.blocked) << c.name;
        EXPECT_EQ(content->tasksRunning, c.tasksRunning) << c.name;
        EXPECT_EQ(content->activityCount + content->flightCount + content->completedTaskCount, 0) << c.name;
    }
    // A mini-scene in transition counts as activity for the next tick.
    open("m1", false, 0.5f);
    content->updateActiveScene();
    EXPECT_EQ(content->activityCount, 1);
    // "always" fired and was handled in every one of the four ticks.
    EXPECT_EQ(root("##always"), 4.0f);
}

TEST_F(ContentTickTest, AForcedTickCountOverridesTheFramesCountAndSkippedTicksDoNothing) {
    start();
    content->forcedTickCount = 1;
    EXPECT_EQ(record(40), "hud:1/2 loc1:1/2 over_hud:1/2 ");
    EXPECT_EQ(content->forcedTickCount, 0);
    content->skipTickCount = 2;
    EXPECT_EQ(record(3), "hud:1/2 loc1:1/2 over_hud:1/2 ");
    EXPECT_EQ(content->skipTickCount, 0);
    EXPECT_DOUBLE_EQ(content->contentClock, 0.43);
}

namespace {

// Ticks until the scene change leaves the state (at most a limit).
int ticksInState(VyContent* content, int state, int limit = 500) {
    int n = 0;
    while (content->transitionState == state && n < limit) {
        content->runFrameTicks(1, 0.01);
        n++;
    }
    return n;
}

bool pending(VyScene* scene, const char* signal) {
    return scene->scriptContext->findOrCreateSignal(internString(signal))->firePending;
}

}  // namespace

TEST_F(ContentTickTest, TheFadeOutLastsTheOldScenesCloseTime) {
    struct Case {
        const char* name;
        float closeTime;  // negative: not a number
        int ticks;
    };
    const Case cases[] = {{"0 s", 0.0f, 1}, {"0.2 s", 0.2f, 20}, {"missing", -1.0f, 50}, {"0.004 s", 0.004f, 1}};
    for (const Case& c : cases) {
        start();
        VyScene* loc1 = content->findScene("loc1");
        VyScene* loc2 = content->findScene("loc2");
        content->transitionFade = 1.0f;
        if (c.closeTime < 0.0f)
            loc1->closeTime->setText(internString("soon"));
        else
            loc1->closeTime->setNumber(c.closeTime);
        content->gotoScene(loc2, nullptr);
        EXPECT_EQ(content->transitionState, 1) << c.name;
        EXPECT_TRUE(pending(loc1, "leaving")) << c.name;
        EXPECT_EQ(content->transitionLength, c.ticks) << c.name;
        // The goto's own activity blocks the change for one tick after its first step, so the
        // fade-out spans its length plus that tick (a one-tick fade ends before it).
        EXPECT_EQ(ticksInState(content.get(), 1), c.ticks > 1 ? c.ticks + 1 : 1) << c.name;
        // Black, then the switch: the new scene is main, active and entered.
        EXPECT_EQ(content->transitionFade, 0.0f) << c.name;
        EXPECT_EQ(content->transitionState, 2) << c.name;
        EXPECT_LE(ticksInState(content.get(), 2), 2) << c.name;
        EXPECT_EQ(content->mainScene, loc2) << c.name;
        EXPECT_TRUE(loc2->active) << c.name;
        EXPECT_FALSE(loc1->active) << c.name;
        EXPECT_EQ(content->transitionState, 3) << c.name;
        EXPECT_EQ(content->forcedTickCount, 1) << c.name;
        content.reset();
    }
}

TEST_F(ContentTickTest, ASceneChangeFromNothingFadesInAndAGotoDuringTheFadeInGoesBlackAtOnce) {
    start();
    content->mainScene = nullptr;
    VyScene* loc1 = content->findScene("loc1");
    VyScene* loc2 = content->findScene("loc2");
    loc2->openTime->setNumber(0.1f);
    content->gotoScene(loc2, nullptr);
    EXPECT_EQ(content->transitionState, 2);
    content->runFrameTicks(1, 0.01);
    EXPECT_EQ(content->mainScene, loc2);
    EXPECT_EQ(content->transitionState, 3);
    EXPECT_FLOAT_EQ(content->transitionFade, 0.1f);
    for (int n = 0; n < 20 && content->transitionElapsed < 5; n++)
        content->runFrameTicks(1, 0.01);
    EXPECT_FLOAT_EQ(content->transitionFade, 0.5f);

    // Half-way through the fade-in, a goto: the fade-out is one tick from its end.
    content->gotoScene(loc1, nullptr);
    EXPECT_EQ(content->transitionState, 1);
    content->runFrameTicks(1, 0.01);
    EXPECT_EQ(content->transitionState, 2);
    EXPECT_EQ(content->transitionFade, 0.0f);
    // A second goto to the same target changes nothing.
    content->gotoScene(loc1, nullptr);
    EXPECT_EQ(content->transitionState, 2);
    EXPECT_LE(ticksInState(content.get(), 2), 2);
    EXPECT_EQ(content->mainScene, loc1);
    // Fade-in over loc1's own "#open_time" (0.5 s by default), then "entered".
    EXPECT_EQ(ticksInState(content.get(), 3), 49);
    EXPECT_EQ(content->transitionFade, 1.0f);
    EXPECT_TRUE(pending(loc1, "entered") || content->transitionState == 0);
    EXPECT_EQ(content->transitionState, 0);
}

// A change without a target (the first start, a restart) learns its scene only at the switch:
// the switch gives it that scene's music and forgets the time the frames owe the ticks. During
// the fade-in the change holds no target any more, so a goto without one is a new change.
TEST_F(ContentTickTest, TheSwitchTakesTheNewScenesMusicAndAGotoWithoutTargetDuringTheFadeInCounts) {
    start();
    content->mainScene = nullptr;
    VyScene* loc1 = content->findScene("loc1");
    VyScene* loc2 = content->findScene("loc2");
    VySound* tide = engine->resourceManager->getSound("data/music/tide@", false);
    ASSERT_TRUE(tide->music);
    loc2->backgroundMusic->setPointer(vtSound, tide);
    content->startScene = loc2;
    content->gotoScene(nullptr, nullptr);
    EXPECT_EQ(content->pendingMusic, nullptr);
    getGame()->accumulateFrameTime(5.0);
    ASSERT_NE(getGame()->getLag(), 0.0);
    content->runFrameTicks(1, 0.01);
    ASSERT_EQ(content->mainScene, loc2);
    EXPECT_TRUE(content->pendingMusic == tide || content->currentMusic == tide);
    EXPECT_EQ(getGame()->getLag(), 0.0);

    // Half-way into the fade-in, a goto without a target: the fade-out starts, toward the
    // start scene, and the item tooltip ends at once.
    ASSERT_EQ(content->transitionState, 3);
    content->runFrameTicks(5, 0.05);
    ASSERT_EQ(content->transitionState, 3);
    content->startScene = loc1;
    content->inventoryBar->tooltipCountdown = 80.0f;
    content->gotoScene(nullptr, nullptr);
    EXPECT_EQ(content->transitionState, 1);
    EXPECT_EQ(content->inventoryBar->tooltipCountdown, 0.0f);
    EXPECT_LE(ticksInState(content.get(), 1), 2);
    EXPECT_LE(ticksInState(content.get(), 2), 2);
    EXPECT_EQ(content->mainScene, loc1);
    // loc1 has no music: the change goes to silence.
    EXPECT_EQ(content->pendingMusic, nullptr);
}

// A transition scene ("##transition_scene") holds the switch for its "#transition_scene_time"
// (a change to the fade-to scene never waits), and fades a content change out over that time;
// without one, a content change's fade waits.
TEST_F(ContentTickTest, ATransitionSceneHoldsTheSwitchAndFadesAContentChange) {
    start();
    VyScene* loc1 = content->findScene("loc1");
    VyScene* loc2 = content->findScene("loc2");
    VyScene* m1 = content->findScene("m1");
    content->transitionFade = 1.0f;
    loc1->closeTime->setNumber(0.0f);
    loc2->closeTime->setNumber(0.0f);
    content->gotoScene(loc2, nullptr);
    ASSERT_EQ(ticksInState(content.get(), 1), 1);
    const int plain = ticksInState(content.get(), 2);
    ASSERT_EQ(content->mainScene, loc2);
    ticksInState(content.get(), 3);

    setSceneVariable("m1", "#transition_scene_time", 0.05f);
    content->transitionSceneValue->setPointer(vtScene, m1);
    content->gotoScene(loc1, nullptr);
    ASSERT_EQ(ticksInState(content.get(), 1), 1);
    EXPECT_EQ(ticksInState(content.get(), 2), plain + 6);
    EXPECT_EQ(content->mainScene, loc1);
    ticksInState(content.get(), 3);

    // A content change: the fade falls over the scene's 4 ticks, then the change is idle.
    setSceneVariable("m1", "#transition_scene_time", 0.04f);
    content->transitionState = 4;
    content->transitionFade = 1.0f;
    std::vector<float> fades;
    for (int n = 0; n < 10 && content->transitionState == 4; n++) {
        content->runFrameTicks(1, 0.01);
        fades.push_back(content->transitionFade);
    }
    EXPECT_EQ(fades, (std::vector<float>{1.0f, 0.75f, 0.5f, 0.25f}));
    EXPECT_EQ(content->transitionState, 0);
    // Without a transition scene it waits.
    content->transitionSceneValue->clear();
    content->transitionState = 4;
    content->transitionFade = 1.0f;
    content->runFrameTicks(3, 0.03);
    EXPECT_EQ(content->transitionState, 4);
    EXPECT_EQ(content->transitionFade, 1.0f);
    content->transitionState = 0;
}

// A transition scene's negative time holds the switch for no tick: the change goes on instead of
// waiting at black for ever.
TEST_F(ContentTickTest, ANegativeTransitionSceneTimeDoesNotHoldTheSwitch) {
    for (float time : {-0.015f, -3.0f}) {
        start();
        VyScene* loc1 = content->findScene("loc1");
        VyScene* loc2 = content->findScene("loc2");
        content->transitionFade = 1.0f;
        loc1->closeTime->setNumber(0.0f);
        setSceneVariable("m1", "#transition_scene_time", time);
        content->transitionSceneValue->setPointer(vtScene, content->findScene("m1"));
        content->gotoScene(loc2, nullptr);
        ASSERT_EQ(ticksInState(content.get(), 1), 1) << time;
        EXPECT_LE(ticksInState(content.get(), 2, 100), 4) << time;
        EXPECT_EQ(content->mainScene, loc2) << time;
        content->transitionSceneValue->clear();
        content.reset();
    }
}

// Scene times a script sets are held to what a change can use: a fade out or in of at most 10 s,
// a transition scene's hold of at most 60 s, each said once in the log. A time of 1e30 s held the
// change at its fade (and every click with it) for about 2^31 ticks.
TEST_F(ContentTickTest, ASceneChangeEndsWhateverTimesItsScenesGive) {
    struct Case {
        const char* variable;
        const char* scene;
        float seconds;
        int state;  // the part of the change the time lasts
        int ticks;  // its ticks as the change counts them (see TheFadeOutLastsTheOldScenesCloseTime)
        bool said;
    };
    const Case cases[] = {
        {"#close_time", "loc1", 1e30f, 1, 1001, true},
        {"#close_time", "loc1", 3.0f, 1, 301, false},
        {"#open_time", "loc2", 1e30f, 3, 999, true},
        {"#open_time", "loc2", 3.0f, 3, 299, false},
        {"#transition_scene_time", "m1", 1e30f, 2, 6003, true},
        {"#transition_scene_time", "m1", 2.0f, 2, 203, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " " + std::to_string(c.seconds));
        start();
        VyScene* loc1 = content->findScene("loc1");
        VyScene* loc2 = content->findScene("loc2");
        content->transitionFade = 1.0f;
        loc1->closeTime->setNumber(0.0f);
        loc2->openTime->setNumber(0.0f);
        setSceneVariable(c.scene, c.variable, c.seconds);
        if (c.state == 2)
            content->transitionSceneValue->setPointer(vtScene, content->findScene("m1"));
        clearLogBuffer();
        content->gotoScene(loc2, nullptr);
        int counted = 0;
        for (int state = 1; state <= 3; state++) {
            const int n = ticksInState(content.get(), state, 100000);
            if (state == c.state)
                counted = n;
        }
        EXPECT_EQ(counted, c.ticks);
        EXPECT_EQ(content->mainScene, loc2);
        const std::string log = logText();
        const std::string name = std::string("\"") + c.variable + "\"";
        const size_t first = log.find(name);
        EXPECT_EQ(first != std::string::npos, c.said) << log;
        if (first != std::string::npos) {
            EXPECT_EQ(log.find(name, first + 1), std::string::npos) << log;
        }
        content->transitionSceneValue->clear();
        content.reset();
    }
}

// A change to the main scene's fade-to scene never goes black: the old scene fades over the new
// one, whose fade-in takes no time.
TEST_F(ContentTickTest, AChangeToTheFadeToSceneNeverGoesBlack) {
    start();
    VyScene* loc1 = content->findScene("loc1");
    VyScene* loc2 = content->findScene("loc2");
    content->transitionFade = 1.0f;
    loc1->closeTime->setNumber(0.04f);
    loc1->fadeToScene = loc2;
    content->gotoScene(loc2, nullptr);
    ASSERT_EQ(content->transitionState, 1);
    std::vector<float> fades;
    while (content->transitionState != 0 && fades.size() < 20) {
        content->runFrameTicks(1, 0.01);
        fades.push_back(content->transitionFade);
    }
    EXPECT_EQ(content->mainScene, loc2);
    for (float fade : fades)
        EXPECT_GT(fade, 0.0f);
    EXPECT_EQ(content->transitionLength, 0);
    EXPECT_EQ(fades.back(), 1.0f);
    loc1->fadeToScene = nullptr;
}

TEST_F(ContentTickTest, MiniScenesOpenReopenAndClose) {
    start();
    content->transitionFade = 1.0f;
    VyScene* m1 = content->findScene("m1");
    VyScene* m2 = content->findScene("m2");
    m1->openTime->setNumber(0.03f);
    content->openMiniScene(m1, nullptr, false);
    ASSERT_EQ(content->bottomLayer.count(), 1);
    EXPECT_TRUE(pending(m1, "open"));
    content->runFrameTicks(1, 0.01);
    EXPECT_NEAR(content->bottomLayer[0]->progress, 1.0f / 3.0f, 1e-6);
    content->runFrameTicks(2, 0.02);
    EXPECT_EQ(content->bottomLayer[0]->state, EMiniSceneInfo::OPEN);
    EXPECT_EQ(content->bottomLayer[0]->progress, 1.0f);

    // The only open one again: nothing; the older of two: it becomes the newest.
    content->openMiniScene(m1, nullptr, false);
    EXPECT_EQ(content->bottomLayer.count(), 1);
    content->openMiniScene(m2, nullptr, true);
    content->openMiniScene(m1, nullptr, false);
    ASSERT_EQ(content->bottomLayer.count(), 2);
    EXPECT_EQ(content->bottomLayer[1]->scene, m1);
    EXPECT_TRUE(content->bottomLayer[0]->transparent);
    // "#layer" above 1 opens in the top layer.
    VyScene* m3 = content->findScene("m3");
    m3->layer->setNumber(2.0f);
    content->openMiniScene(m3, nullptr, false);
    ASSERT_EQ(content->topLayer.count(), 1);

    // Closing with length 0: "close" and "closed" at once, the record goes at the next tick.
    content->closeMiniScene(m1, 0);
    EXPECT_TRUE(pending(m1, "close"));
    EXPECT_TRUE(pending(m1, "closed"));
    EXPECT_EQ(content->bottomLayer.count(), 2);
    content->runFrameTicks(1, 0.01);
    ASSERT_EQ(content->bottomLayer.count(), 1);
    EXPECT_EQ(content->bottomLayer[0]->scene, m2);
    // Null closes the newest of the top layer first.
    content->closeMiniScene(nullptr, 2);
    EXPECT_EQ(content->topLayer[0]->state, EMiniSceneInfo::CLOSING);
    content->runFrameTicks(3, 0.03);
    EXPECT_EQ(content->topLayer.count(), 0);

    // A plus scene that is open closes when opened again.
    VyScene* key = content->findScene("key");
    content->openMiniScene(key, nullptr, false);
    const int count = content->bottomLayer.count();
    content->openMiniScene(key, nullptr, false);
    EXPECT_EQ(content->bottomLayer.count(), count);
    EXPECT_EQ(content->bottomLayer[count - 1]->state, EMiniSceneInfo::CLOSING);

    // "#layer" 1 is the bottom layer; an open plus scene opened again under a newer scene
    // closes where it lies, the newer scene staying the newest.
    content->runFrameTicks(60, 0.6);
    ASSERT_EQ(content->bottomLayer.count(), 1);
    content->openMiniScene(key, nullptr, false);
    m3->layer->setNumber(1.0f);
    content->openMiniScene(m3, nullptr, false);
    EXPECT_EQ(content->topLayer.count(), 0);
    ASSERT_EQ(content->bottomLayer.count(), 3);
    content->openMiniScene(key, nullptr, false);
    EXPECT_EQ(content->bottomLayer[1]->scene, key);
    EXPECT_EQ(content->bottomLayer[1]->state, EMiniSceneInfo::CLOSING);
    EXPECT_EQ(content->bottomLayer[2]->scene, m3);
}

TEST_F(ContentTickTest, ASceneChangeClosesMiniScenesUnlessTheyBlockAutoClose) {
    // m1's script answers its closing with a goto of its own, which comes while the change
    // runs and is ignored.
    writeData("data/scenes/m1/m1.script", "on !close {\n goto loc1\n add ##m1_goto 1\n}\n");
    start();
    content->transitionFade = 1.0f;
    VyScene* m1 = content->findScene("m1");
    VyScene* m2 = content->findScene("m2");
    content->openMiniScene(m1, nullptr, false);
    content->openMiniScene(m2, nullptr, false);
    setSceneVariable("m2", "#e_block_autoclose", 1.0f);
    content->runFrameTicks(60, 0.6);
    content->gotoScene(content->findScene("loc2"), nullptr);
    EXPECT_EQ(root("##m1_goto"), 1.0f);
    EXPECT_EQ(content->gotoTarget, content->findScene("loc2"));
    EXPECT_EQ(content->bottomLayer[0]->state, EMiniSceneInfo::CLOSING);
    EXPECT_EQ(content->bottomLayer[1]->state, EMiniSceneInfo::OPEN);
    // During the fade-out a mini-scene cannot open.
    content->openMiniScene(content->findScene("m3"), nullptr, false);
    EXPECT_EQ(content->bottomLayer.count() + content->topLayer.count(), 2);
}

TEST_F(ContentTickTest, MiniScenesCloseNewestFirstAndTheirCloseSignalsAnswerOnce) {
    // Each closing handler writes its digit after those written before it.
    writeData("data/scenes/m1/m1.script", "on !close {\n mul ##order 10\n add ##order 1\n add ##m1_closes 1\n}\n");
    writeData("data/scenes/m3/m3.script", "on !close {\n mul ##order 10\n add ##order 3\n}\n");
    start();
    content->openMiniScene(content->findScene("m1"), nullptr, false);
    content->openMiniScene(content->findScene("m3"), nullptr, false);
    content->runFrameTicks(60, 0.6);
    content->closeMiniScenes();
    EXPECT_EQ(root("##order"), 31.0f);
    EXPECT_EQ(root("##m1_closes"), 1.0f);
    // The signals answered during the close are spent: opened again later, the scene does not
    // answer its old close a second time.
    content->runFrameTicks(60, 0.6);
    content->openMiniScene(content->findScene("m1"), nullptr, false);
    content->runFrameTicks(60, 0.6);
    EXPECT_EQ(content->activeScene, content->findScene("m1"));
    EXPECT_EQ(root("##m1_closes"), 1.0f);
}

// A mini-scene whose effect, finishing in that scene's tick, opens another one while ten are
// listed: the layer grows (and moves) under the walk that ticks its scenes. The walk goes on
// over the scenes it started with; the new one ticks from the next tick on.
TEST_F(ContentTickTest, AMiniSceneOpenedWhileTheLayersTickLeavesThatTickWhole) {
    writeData("data/scenes/m1/m1.scene", "O spot\n");
    writeData("data/scenes/m1/m1.script", "fun go {\n effect_move $spot 10 0 0 0.02 {\n  open m2\n }\n}\n");
    start();
    content->transitionFade = 1.0f;
    open("m1");
    for (int i = 0; i < 9; i++)
        open("m3");
    ASSERT_EQ(content->bottomLayer.count(), content->bottomLayer.capacity());
    VyScene* m1 = content->findScene("m1");
    m1->scriptContext->findOrCreateFunction(internString("go"))->call(true, nullptr);
    const std::uint32_t m3Before = content->findScene("m3")->tickCount;
    content->runFrameTicks(4, 0.04);
    ASSERT_FALSE(content->bottomLayer.isEmpty());
    EXPECT_EQ(content->bottomLayer[content->bottomLayer.count() - 1]->scene, content->findScene("m2"));
    // Every listed m3 record ticked its scene in each of the four ticks.
    EXPECT_EQ(content->findScene("m3")->tickCount - m3Before, 36u);
    EXPECT_GT(content->findScene("m2")->tickCount, 0u);
}

namespace {

// Notes each tick in a shared log.
struct NotingTickable : ETickable {
    char mark = 'a';
    std::string* log = nullptr;
    void tick() override { *log += mark; }
};

// Raises an element's sound target during the input step, as the scripts' passes do.
struct SoundRaiser : VyInputHandler {
    ESceneElement* element = nullptr;
    float target = 0.0f;
    bool handleInput(VyContent*) override {
        element->hoverTargetLevel = target;
        return true;
    }
};

}  // namespace

TEST_F(ContentTickTest, TickablesRunEveryTickAndElementSoundLevelsFollowTheirTargets) {
    start();
    ESceneElement seed;
    ESceneElement* bell = content->findScene("loc1")->cloneElement(&seed, internString("bell"));
    // A scene that takes no part (a mini-scene not open) keeps its levels.
    ESceneElement* chime = content->findScene("m1")->cloneElement(&seed, internString("chime"));
    bell->hoverSoundLevel = 0.5f;
    chime->hoverSoundLevel = 0.5f;
    std::string log;
    NotingTickable first, second;
    first.log = second.log = &log;
    second.mark = 'b';
    content->tickables.append(&first);
    content->tickables.append(&second);

    // Nothing raises the target: every tick it is 0 again and the level falls by 0.005.
    content->runFrameTicks(10, 0.1);
    EXPECT_EQ(log, "abababababababababab");
    EXPECT_NEAR(bell->hoverSoundLevel, 0.45f, 1e-5f);
    EXPECT_FLOAT_EQ(chime->hoverSoundLevel, 0.5f);

    // Raised during the tick: the level climbs by 0.01 and stops at the target.
    SoundRaiser raiser;
    raiser.element = bell;
    raiser.target = 0.48f;
    content->addInputHandler(&raiser);
    content->runFrameTicks(2, 0.02);
    EXPECT_NEAR(bell->hoverSoundLevel, 0.47f, 1e-5f);
    content->runFrameTicks(3, 0.03);
    EXPECT_NEAR(bell->hoverSoundLevel, 0.48f, 1e-5f);
    content->removeInputHandler(&raiser);
    content->tickables.removeAll();
}

namespace {

// A scene that records each draw and its alpha.
class DrawnScene : public VyScene {
public:
    DrawnScene(VyContent* content, const char* name, std::string* log) : VyScene(content), m_name(name), m_log(log) {}
    void drawDefault(float alpha) override {
        char text[64];
        std::snprintf(text, sizeof(text), "%s@%.2f ", m_name, alpha);
        *m_log += text;
    }

private:
    const char* m_name;
    std::string* m_log;
};

// The "white" picture of backdrops and fades: its graphic logs every filled rectangle.
class FillLog : public fixtures::RecordingGraphic {
public:
    explicit FillLog(std::string* log) : m_log(log) {}
    void fillRect(float x1, float y1, float x2, float y2, float r, float g, float b, float a) override {
        char text[96];
        std::snprintf(text, sizeof(text), "fill(%.0f,%.0f,%.0f,%.0f %.2f,%.2f,%.2f@%.3f) ", x1, y1, x2, y2, r, g, b, a);
        *m_log += text;
    }

private:
    std::string* m_log;
};

struct ExtraDrawing : ERenderable {
    std::string* log = nullptr;
    void draw(float alpha) override {
        char text[32];
        std::snprintf(text, sizeof(text), "extra@%.2f ", alpha);
        *log += text;
    }
};

}  // namespace

TEST(ContentDraw, TheFrameDrawsTheLayersInOrderWithTheirAlphas) {
    VyContent content;
    std::string log;
    DrawnScene main(&content, "main", &log), fadeTo(&content, "fadeTo", &log), hud(&content, "hud", &log),
        bottom(&content, "bottom", &log), top(&content, "top", &log), over(&content, "over", &log),
        messages(&content, "messages", &log), closed(&content, "closed", &log);
    EValue noHud;
    noHud.setNumber(0.0f);
    main.noHud = &noHud;
    content.mainScene = &main;
    content.hudScene = &hud;
    content.overHudScene = &over;
    content.systemMessagesScene = &messages;
    content.transitionFade = 1.0f;
    EMiniSceneInfo bottomRecord, closedRecord, topRecord;
    bottomRecord.scene = &bottom;
    bottomRecord.progress = 0.5f;
    bottomRecord.alpha = 0.5f;
    closedRecord.scene = &closed;
    closedRecord.progress = 0.0f;
    topRecord.scene = &top;
    topRecord.progress = 1.0f;
    topRecord.alpha = 1.0f;
    content.bottomLayer.append(&bottomRecord);
    content.bottomLayer.append(&closedRecord);
    content.topLayer.append(&topRecord);

    ExtraDrawing extra;
    extra.log = &log;
    content.extraRenderables.append(&extra);
    content.draw();
    EXPECT_EQ(log, "main@1.00 bottom@0.50 hud@1.00 top@1.00 over@1.00 messages@1.00 extra@1.00 ");
    content.draw();
    EXPECT_EQ(content.mainSceneDrawnFrames, 2u);
    content.setMainScene(&main);
    EXPECT_EQ(content.mainSceneDrawnFrames, 2u);
    content.setMainScene(&fadeTo);
    EXPECT_EQ(content.mainSceneDrawnFrames, 0u);
    content.setMainScene(&main);
    content.extraRenderables.removeAll();

    // "#no_hud" set hides the HUD; a change to the fade-to scene draws it under the main scene
    // at the transition progress.
    log.clear();
    noHud.setNumber(1.0f);
    main.fadeToScene = &fadeTo;
    content.gotoTarget = &fadeTo;
    content.transitionState = 1;
    content.transitionFade = 0.25f;
    content.bottomLayer.removeAll();
    content.topLayer.removeAll();
    content.draw();
    EXPECT_EQ(log, "fadeTo@1.00 main@0.25 over@1.00 messages@1.00 ");

    // A transition scene covers a fade at 1 - progress.
    log.clear();
    DrawnScene transition(&content, "transition", &log);
    EValue transitionValue;
    transitionValue.setPointer(vtScene, &transition);
    content.transitionSceneValue = &transitionValue;
    content.gotoTarget = nullptr;
    content.draw();
    EXPECT_EQ(log, "main@1.00 over@1.00 messages@1.00 transition@0.75 ");
}

// The penalty particles of the over-click penalty: started at the content's start from the
// particles scene's "ho_punishment", kept off the running list, placed at the pointer and
// emitting only while the penalty runs. A pause freezes them and the running free-standing
// instances alike.
TEST_F(ContentTickTest, PenaltyParticlesFollowThePointerWhileThePenaltyRunsAndPausesFreezeParticles) {
    writeData("data/main/scenes.cfg",
              "hud=data/main/common/hud/hud\nover_hud=data/main/common/over_hud/over_hud\n"
              "particles=data/main/common/particles/particles\nloc1=data/scenes/loc1/loc1\n"
              "m1=data/scenes/m1/m1\nm2=data/scenes/m2/m2\nm3=data/scenes/m3/m3\n");
    writeData("data/main/common/particles/particles.scene", "O ho_punishment:sparks.particles\nZ 1\nK 24\n");
    writeData("data/particles/sparks.particles", "Q 0 0 0.2\nE 0\nC 3\nL 0.5\nV 50 100\nX 6\nY 6\n");
    start();
    VyParticleSystemInstance* penalty = content->penaltyParticle;
    ASSERT_NE(penalty, nullptr);
    VyScene* particles = content->findScene("particles");
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(penalty->owner, particles->findElementByText("ho_punishment"));
    EXPECT_EQ(penalty->scene, content->hudScene);
    EXPECT_TRUE(penalty->loop);
    EXPECT_LT(content->particles.running.indexOf(penalty), 0);
    // A free-standing instance of the same description, listed.
    VyParticleSystemInstance* listed =
        content->startParticleInstance(penalty->owner, content->findScene("loc1"), true, nullptr, 10.0f, 10.0f, true);
    ASSERT_NE(listed, nullptr);

    content->pointerReader = [](float* x, float* y) {
        *x = 300.0f;
        *y = 200.0f;
    };
    content->runFrameTicks(5, 0.05);
    EXPECT_EQ(penalty->liveParticleCount(), 0);  // no penalty: held
    EXPECT_FLOAT_EQ(penalty->emitterX, 300.0f);
    EXPECT_FLOAT_EQ(penalty->emitterY, 200.0f);
    const int listedLive = listed->liveParticleCount();
    EXPECT_GT(listedLive, 0);

    content->interaction.overClickPenalty = 50;
    content->runFrameTicks(3, 0.03);
    const int penaltyLive = penalty->liveParticleCount();
    EXPECT_GT(penaltyLive, 0);

    // Paused: neither moves on.
    VyScriptVariable* paused = content->rootScene->scriptContext->findOrCreateVariable(internString("##paused"));
    paused->value->setNumber(1.0f);
    const int penaltyClock = penalty->clock, listedClock = listed->clock;
    content->runFrameTicks(4, 0.04);
    EXPECT_EQ(penalty->clock, penaltyClock);
    EXPECT_EQ(listed->clock, listedClock);
    EXPECT_EQ(penalty->liveParticleCount(), penaltyLive);
    paused->value->setNumber(0.0f);
    content->runFrameTicks(1, 0.01);
    EXPECT_NE(listed->clock, listedClock);
    content->pointerReader = nullptr;

    // Drawn with the pointer, at alpha 1, through the picture of the element it belongs to.
    fixtures::RecordedPicture recorded(8);
    VySpriteBatch* kept = engine->spriteBatch;
    engine->spriteBatch = &recorded.sprites;
    ESceneElement* punishment = penalty->owner;
    VyRenderable* ownPicture = punishment->picture;
    punishment->picture = &recorded.picture;
    content->drawPointer();
    endSpriteBatch();
    const std::size_t drawn = recorded.batch->quads.size();
    const std::vector<float> alphas = recorded.graphic.alphas;
    // The same as the instance drawn on its own at alpha 1.
    recorded.graphic.alphas.clear();
    penalty->draw(1.0f, false);
    endSpriteBatch();
    punishment->picture = ownPicture;
    engine->spriteBatch = kept;
    EXPECT_GT(drawn, 0u);
    EXPECT_EQ(drawn, std::size_t(penalty->liveParticleCount()));
    ASSERT_FALSE(alphas.empty());
    EXPECT_EQ(alphas, recorded.graphic.alphas);
}

// The backdrops: a bottom mini-scene over its own colour at its "#e_background_a" x progress x
// "#background_fade", a top one over black at progress x 0.75 x "#background_fade", none under
// a scene opened transparent; a scene change's black cover at 1 - progress over the game width.
TEST(ContentDraw, MiniScenesGetTheirBackdropsAndTheChangeItsBlackCover) {
    VyContent content;
    std::string log;
    FillLog graphic(&log);
    fixtures::GraphicPicture white(&graphic);
    content.whitePicture = &white;
    DrawnScene main(&content, "main", &log), bottom(&content, "bottom", &log), glass(&content, "glass", &log),
        top(&content, "top", &log);
    content.mainScene = &main;
    content.transitionFade = 1.0f;
    EValue red, green, blue, alpha, fade, halfFade;
    red.setNumber(0.2f);
    green.setNumber(0.4f);
    blue.setNumber(0.6f);
    alpha.setNumber(0.8f);
    fade.setNumber(1.0f);
    halfFade.setNumber(0.5f);
    for (VyScene* scene :
         {static_cast<VyScene*>(&bottom), static_cast<VyScene*>(&glass), static_cast<VyScene*>(&top)}) {
        scene->backgroundRed = &red;
        scene->backgroundGreen = &green;
        scene->backgroundBlue = &blue;
        scene->backgroundAlpha = &alpha;
        scene->backgroundFade = &fade;
    }
    top.backgroundFade = &halfFade;
    EMiniSceneInfo bottomRecord, glassRecord, topRecord;
    bottomRecord.scene = &bottom;
    bottomRecord.progress = 0.5f;
    bottomRecord.alpha = 0.5f;
    glassRecord.scene = &glass;
    glassRecord.progress = 1.0f;
    glassRecord.alpha = 1.0f;
    glassRecord.transparent = true;
    topRecord.scene = &top;
    topRecord.progress = 1.0f;
    topRecord.alpha = 1.0f;
    content.bottomLayer.append(&bottomRecord);
    content.bottomLayer.append(&glassRecord);
    content.topLayer.append(&topRecord);
    const float savedWide = wideScreenWidth, savedWidth = screenWidth, savedHeight = screenHeight;
    wideScreenWidth = 1280.0f;
    screenWidth = 1024.0f;
    screenHeight = 768.0f;
    content.draw();
    EXPECT_EQ(log,
              "main@1.00 fill(0,0,1280,768 0.20,0.40,0.60@0.400) bottom@0.50 glass@1.00 "
              "fill(0,0,1280,768 0.00,0.00,0.00@0.375) top@1.00 ");
    log.clear();
    content.bottomLayer.removeAll();
    content.topLayer.removeAll();
    content.transitionFade = 0.25f;
    content.draw();
    EXPECT_EQ(log, "main@1.00 fill(0,0,1024,768 0.00,0.00,0.00@0.750) ");
    wideScreenWidth = savedWide;
    screenWidth = savedWidth;
    screenHeight = savedHeight;
    content.whitePicture = nullptr;
}

// The wheel turned since the last tick reaches the active scene as one signal, before the input
// rolls over, and the tooltip clocks keep running while the game is paused.
TEST_F(ContentTickTest, TheWheelSignalsTheActiveSceneOnceAndTooltipsCountWhilePaused) {
    start("on !mouse_wheel_up {\n add ##up 1\n}\non !mouse_wheel_down {\n add ##down 1\n}\n");
    content->runFrameTicks(1, 0.01);
    auto* engine = static_cast<VyEngine*>(content->engine);
    engine->input.wheelDelta = 1;
    content->runFrameTicks(3, 0.03);
    EXPECT_EQ(root("##up"), 1.0f);
    EXPECT_EQ(root("##down"), 0.0f);
    engine->input.wheelDelta = -2;
    content->runFrameTicks(3, 0.03);
    EXPECT_EQ(root("##up"), 1.0f);
    EXPECT_EQ(root("##down"), 1.0f);

    VyScriptVariable* paused = content->rootScene->scriptContext->findOrCreateVariable(internString("##paused"));
    paused->value->setNumber(1.0f);
    const auto progress = content->pointer.tooltipProgress;
    content->runFrameTicks(4, 0.04);
    EXPECT_EQ(content->pointer.tooltipProgress, progress + 4);
    paused->value->setNumber(0.0f);
}

// Once the next content is ready while the old scene has faded out, the frame's other ticks are
// dropped: the old content does not run on under the new one.
TEST_F(ContentTickTest, AReadyNextContentDropsTheRestOfTheFramesTicks) {
    writeData("data/content.cfg", "main=main\nchapter=main\n");
    start();
    VyScene* m1 = content->findScene("m1");
    setSceneVariable("m1", "#transition_scene_time", 1.0f);
    content->transitionSceneValue->setPointer(vtScene, m1);
    content->transitionState = 2;
    content->gotoTarget = content->findScene("loc2");
    content->runFrameTicks(1, 0.01);  // the transition scene holds the switch
    ASSERT_EQ(content->transitionState, 2);
    const auto ticks = content->tickCounter;
    content->runFrameTicks(5, 0.05);
    EXPECT_EQ(content->tickCounter, ticks + 5);  // no next content: every tick runs

    engine->currentContent = content.get();
    ASSERT_EQ(engine->loadContent("chapter"), 0);
    ASSERT_NE(engine->nextContent(), nullptr);
    content->runFrameTicks(5, 0.05);
    EXPECT_EQ(content->tickCounter, ticks + 6);
    engine->currentContent = nullptr;
    content->transitionSceneValue->clear();
}
