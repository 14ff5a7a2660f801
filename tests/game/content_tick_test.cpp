// The content's tick: which scenes tick and which scripts run (paused, blocking and
// non-blocking mini-scenes, "#no_hud"), and the activity flags.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "source/SceneObjects/VyScene.h"
#include "source/core/VyGame.h"
#include "source/core/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/core/engine/EngineFixture.h"

namespace {

const char* const SCENES[] = {"hud", "loc1", "m1", "m2", "m3", "over_hud"};

class ContentTickTest : public GameEngineTest {
protected:
    void SetUp() override {
        GameEngineTest::SetUp();
        writeData("data/content.cfg", "main=main\n");
        writeData("data/main/scenes.cfg",
                  "hud=data/main/common/hud/hud\nover_hud=data/main/common/over_hud/over_hud\n"
                  "loc1=data/scenes/loc1/loc1\nm1=data/scenes/m1/m1\nm2=data/scenes/m2/m2\nm3=data/scenes/m3/m3\n");
        // Each scene's top-level list counts its runs in a root global.
        for (const char* scene : SCENES) {
            const std::string folder = std::string(scene == std::string("hud") || scene == std::string("over_hud")
                                                       ? "data/main/common/"
                                                       : "data/scenes/") +
                                       scene + "/" + scene + ".script";
            writeData(folder, std::string("add ##runs_") + scene + " 1\n");
        }
        writeData("data/game.script",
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
        (top ? content->topLayer : content->bottomLayer).append(record);
    }
    void setSceneVariable(const char* scene, const char* name, float value) {
        VyScriptVariable* variable = content->findScene(scene)->scriptContext->findOrCreateVariable(name);
        variable->value->setNumber(value);
    }
    float root(const char* name) {
        VyScriptVariable* variable = content->rootScene->scriptContext->findVariable(internString(name));
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number : 0.0f;
    }
    // "name:ticks/runs" for every scene over the given number of ticks.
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
    EXPECT_EQ(record(2), "hud:2/2 loc1:2/2 over_hud:2/2 ");

    // Three mini-scenes: all tick, only the newest runs its script, the main scene stops
    // ticking under a blocking one but is still there.
    open("m1");
    open("m2");
    open("m3", true);
    EXPECT_EQ(content->activeScene, content->findScene("loc1"));
    EXPECT_EQ(record(2), "hud:2/2 m1:2/0 m2:2/0 m3:2/2 over_hud:2/2 ");
    EXPECT_EQ(content->activeScene, content->findScene("m3"));
    VyScriptVariable* active = content->rootScene->scriptContext->findVariable(internString("##active_scene"));
    EXPECT_EQ(active->value->payload.pointer, content->findScene("m3"));

    // Paused: the root, the newest mini-scene and the over-HUD scene tick; the scripts run as
    // usual.
    setSceneVariable("game", "##paused", 1.0f);
    EXPECT_EQ(record(1), "hud:0/1 m3:1/1 over_hud:1/1 ");
    setSceneVariable("game", "##paused", 0.0f);
}

TEST_F(ContentTickTest, NonBlockingMiniScenesAndTheHudSwitch) {
    start("init {\n set #no_hud 1\n}\n");
    // "#no_hud" 1: no HUD tick, no HUD script.
    EXPECT_EQ(record(1), "loc1:1/1 over_hud:1/1 ");
    // A non-blocking mini-scene lets the main scene tick and run its script.
    open("m1");
    setSceneVariable("m1", "#non_blocking", 1.0f);
    EXPECT_EQ(record(2), "loc1:2/2 m1:2/2 over_hud:2/2 ");
    // Still opening (progress below 1) blocks nothing either.
    setSceneVariable("m1", "#non_blocking", 0.0f);
    content->bottomLayer[0]->progress = 0.5f;
    EXPECT_EQ(record(1), "loc1:1/0 m1:1/1 over_hud:1/1 ");
    content->bottomLayer[0]->progress = 1.0f;
    EXPECT_EQ(record(1), "m1:1/1 over_hud:1/1 ");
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
    EXPECT_EQ(record(40), "hud:1/1 loc1:1/1 over_hud:1/1 ");
    EXPECT_EQ(content->forcedTickCount, 0);
    content->skipTickCount = 2;
    EXPECT_EQ(record(3), "hud:1/1 loc1:1/1 over_hud:1/1 ");
    EXPECT_EQ(content->skipTickCount, 0);
    EXPECT_DOUBLE_EQ(content->contentClock, 0.43);
}
