// The quiet_harbour fixture's attic, a hidden-object scene, played through the whole engine:
// the scene's script starts the game, injected clicks find the objects, and the list counts down
// to "ho_finished".
#include <gtest/gtest.h>

#include "compat/win32/Win32Input.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include <string>

#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/game/VyContent.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/ContentTicks.h"
#include "tests/support/EngineHarness.h"

namespace {

class HiddenObjectGame : public FixtureContentTest {
protected:
    // Runs script text in a scene's own context, as a function of its script would.
    void runIn(VyScene* scene, const std::string& text) {
        VyScriptContext* context = scene->scriptContext;
        const std::string name = "ho_game_test_step_" + std::to_string(steps++);
        const std::string definition = "fun " + name + " {\n" + text + "\n}\n";
        context->parseText(definition.c_str(), &context->topLevelBlock, "ho_game_test", false);
        context->link();
        context->findOrCreateFunction(internString(name.c_str()))->call(true, nullptr);
    }
    void findAll() {
        click(200, 300);
        click(500, 300);
        click(800, 300);
        ticks(100);
    }

    int steps = 0;
};

TEST_F(HiddenObjectGame, TheAtticIsPlayedByClicksToItsEnd) {
    auto* attic = dynamic_cast<VySceneHo*>(content->findScene("quay_ho_attic"));
    ASSERT_NE(attic, nullptr);
    EXPECT_TRUE(attic->isHiddenObject);
    settle();
    content->gotoScene(attic, nullptr);
    settle();
    ASSERT_EQ(content->mainScene, attic);
    ASSERT_TRUE(attic->started);
    ASSERT_EQ(attic->objects.count(), 2);
    VySceneHOItem* buoy = attic->findObject("ho_buoy");
    ASSERT_NE(buoy, nullptr);
    EXPECT_EQ(attic->listText(buoy), "buoy (2)");

    click(200, 300);
    EXPECT_EQ(global("##ho_found"), 1.0f);
    click(500, 300);
    click(800, 300);
    EXPECT_EQ(global("##ho_found"), 3.0f);
    // A second click on a found object finds nothing more.
    click(200, 300);
    EXPECT_EQ(global("##ho_found"), 3.0f);
    EXPECT_EQ(global("##ho_finished"), 0.0f);
    // The disappear (70 ticks) and the strikeouts run out, then the game ends once.
    ticks(100);
    EXPECT_EQ(buoy->foundCount, 2);
    EXPECT_EQ(attic->listText(buoy), "buoy");
    EXPECT_EQ(global("##ho_finished"), 1.0f);
    EXPECT_TRUE(attic->finished);
}

// The quay's spot with the file "ho" leads into its hidden-object scene by a click; a restart of
// the finished attic forgets its game, and the attic's script deals a fresh one.
TEST_F(HiddenObjectGame, TheQuayLeadsIntoTheAtticAndARestartForgetsItsGame) {
    VyScene* quay = content->findScene("quay");
    auto* attic = dynamic_cast<VySceneHo*>(content->findScene("quay_ho_attic"));
    ASSERT_TRUE(quay && attic);
    ESceneElement* spot = quay->findElementByText("ho_attic");
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->hoScene, attic);
    settle();
    ASSERT_EQ(content->mainScene, quay);
    click(650, 520);
    settle();
    ASSERT_EQ(content->mainScene, attic);
    ASSERT_TRUE(attic->started);
    findAll();
    ASSERT_TRUE(attic->finished);
    EXPECT_EQ(global("##ho_finished"), 1.0f);
    ESceneElement* boat = attic->findElementByText("ho_boat");
    EXPECT_TRUE(boat->hoInfo->found);

    runIn(quay, "goto_clean quay_ho_attic");
    settle();
    EXPECT_EQ(content->mainScene, attic);
    EXPECT_TRUE(attic->started);
    EXPECT_FALSE(attic->finished);
    ASSERT_EQ(attic->objects.count(), 2);
    for (VySceneHOItem* object : attic->objects) {
        EXPECT_EQ(object->foundCount, 0) << object->name;
        EXPECT_EQ(object->lastFoundIndex, 0) << object->name;
    }
    boat = attic->findElementByText("ho_boat");
    EXPECT_TRUE(boat->visible);
    EXPECT_FALSE(boat->hoInfo->found);
    // The attic's script started over: its counters are back at 0.
    EXPECT_EQ(global("##ho_found"), 0.0f);
    EXPECT_EQ(global("##ho_finished"), 0.0f);
    // The fresh game is played again to its end.
    findAll();
    EXPECT_TRUE(attic->finished);
    EXPECT_EQ(global("##ho_found"), 3.0f);
    EXPECT_EQ(global("##ho_finished"), 1.0f);
}

// The hints and the way into a hidden-object scene: the quay's spot, whose task looks, is the
// work while the attic's game is still to play, also after the player looked in and came back
// out; once the attic is played it completes the spot's task and the way in is no work any more.
TEST_F(HiddenObjectGame, TheWayIntoTheAtticIsHintedUntilTheAtticIsPlayed) {
    VyScene* quay = content->findScene("quay");
    auto* attic = dynamic_cast<VySceneHo*>(content->findScene("quay_ho_attic"));
    ASSERT_TRUE(quay && attic);
    ESceneElement* spot = quay->findElementByText("ho_attic");
    ASSERT_NE(spot, nullptr);
    VyScriptTask* wayIn = quay->scriptContext->findOrCreateTask(internString("ho_attic"));
    settle();
    // The quay's own work is put aside: the way in is what is left.
    for (const char* task : {"cover_bollard", "hook_net"})
        quay->scriptContext->findOrCreateTask(internString(task))->setState(TASK_DISABLED);
    auto hinted = [&]() -> ESceneElement* {
        content->collectHintCandidates();
        return content->hintCandidates.isEmpty() ? nullptr : content->hintCandidates[0];
    };
    EXPECT_EQ(hinted(), spot);

    click(650, 520);
    settle();
    ASSERT_EQ(content->mainScene, attic);
    EXPECT_EQ(wayIn->state, TASK_ENABLED);
    content->gotoScene(quay, nullptr);
    settle();
    ASSERT_EQ(content->mainScene, quay);
    EXPECT_EQ(hinted(), spot);

    click(650, 520);
    settle();
    ASSERT_EQ(content->mainScene, attic);
    findAll();
    ASSERT_TRUE(attic->finished);
    EXPECT_GE(wayIn->state, TASK_COMPLETED);
    content->gotoScene(quay, nullptr);
    settle();
    EXPECT_EQ(hinted(), nullptr);
    EXPECT_FALSE(content->scriptError);
}

}  // namespace
