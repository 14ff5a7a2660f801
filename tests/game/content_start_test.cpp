// The content's start on a small data folder: scripts loaded, linked and started, the script
// globals bound to the game and the window, the text globals.
#include <gtest/gtest.h>

#include <string>

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/engine/VyGame.h"
#include "source/core/base/VyStringTable.h"
#include "source/script/ETaskInfo.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/core/engine/EngineFixture.h"
#include "tests/core/engine/game/StandInWindow.h"

namespace {

// A device whose largest texture is wide but not tall.
class WideTextureWindow : public StandInWindow {
public:
    int maxHeight = 2048;
    bool getMaxTextureSize(int* w, int* h) override {
        *w = maxTexture;
        *h = maxHeight;
        return true;
    }
};

class ContentStartTest : public GameEngineTest {
protected:
    void SetUp() override {
        GameEngineTest::SetUp();
        writeData("data/content.cfg", "main=main\n");
        writeData("data/main/scenes.cfg", "hud=data/main/common/hud/hud\nloc1=data/scenes/loc1/loc1\n");
        writeData("data/game.script",
                  "fun on_startup {\n  set ##started 1\n}\n"
                  "fun mute {\n  set ##music_volume 0\n}\n"
                  "fun read_volume {\n  set ##volume_seen ##music_volume\n}\n");
        writeData("data/scenes/loc1/loc1.script", "init {\n  set ##loc1_ready 1\n}\n");
        writeData("Localization.xml",
                  "<LOCALIZATION><TEXT><TEXT_KEY>menu_title</TEXT_KEY><TEXT_VALUE>Main Menu</TEXT_VALUE></TEXT>"
                  "<TEXT><TEXT_KEY>row_03</TEXT_KEY><TEXT_VALUE>Third</TEXT_VALUE></TEXT></LOCALIZATION>");
    }

    // The content of a game engine (with the game's options) drawing into the window.
    std::unique_ptr<VyContent> start(KWindow* window) {
        engine.reset();
        engine = std::make_unique<VyEngine>(getGame());
        engine->init();
        engine->window = window;
        auto content = std::make_unique<VyContent>(engine.get(), "main", "main");
        content->init();
        return content;
    }

    VyScriptVariable* rootVariable(VyContent* content, const char* name) {
        return content->rootScene->scriptContext->findVariable(internString(name));
    }
    float rootNumber(VyContent* content, const char* name) {
        VyScriptVariable* variable = rootVariable(content, name);
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : -1.0f;
    }
    void call(VyContent* content, const char* function) {
        content->rootScene->scriptContext->findOrCreateFunction(internString(function))->call(false, nullptr);
    }
};

}  // namespace

TEST_F(ContentStartTest, TheStartRunsTheScriptsAndBindsTheGlobals) {
    WideTextureWindow window;
    window.maxTexture = 4096;
    auto content = start(&window);
    ASSERT_TRUE(content->initialised);
    EXPECT_FLOAT_EQ(content->loadPercentage, 100.0f);
    EXPECT_EQ(rootNumber(content.get(), "##started"), 1.0f);
    EXPECT_EQ(rootNumber(content.get(), "##loc1_ready"), 1.0f);
    // The system scene was activated at the start, the gameplay scene was not.
    EXPECT_TRUE(content->systemScenesActive);
    EXPECT_TRUE(content->hudScene->active);
    EXPECT_FALSE(content->findScene("loc1")->active);

    // 4096 x 2048 is no HD device.
    EXPECT_EQ(rootNumber(content.get(), "##hd_support"), 0.0f);
    VyScriptVariable* platform = rootVariable(content.get(), "##platform");
    ASSERT_NE(platform, nullptr);
    EXPECT_STREQ(platform->value->payload.text, "WIN");
    EXPECT_EQ(platform->saved, 0);
    VyScriptVariable* name = rootVariable(content.get(), "##content_name");
    EXPECT_STREQ(name->value->payload.text, "main");

    // The option global is the game's option: a script write changes it, a game change shows.
    VyGame* game = engine->game;
    EXPECT_EQ(rootVariable(content.get(), "##music_volume")->value, game->getOption(OPTION_MUSIC));
    EXPECT_EQ(rootVariable(content.get(), "##music_volume")->saved, 0);
    call(content.get(), "mute");
    EXPECT_EQ(game->getOption(OPTION_MUSIC)->payload.number, 0.0f);
    game->getOption(OPTION_MUSIC)->setNumber(0.5f);
    call(content.get(), "read_volume");
    EXPECT_EQ(rootNumber(content.get(), "##volume_seen"), 0.5f);

    // Every localized text is a global, and so is its key; neither is saved.
    VyScriptVariable* title = rootVariable(content.get(), "##menu_title");
    VyScriptVariable* key = rootVariable(content.get(), "##txt_menu_title");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(title->value->payload.text, "Main Menu");
    EXPECT_STREQ(key->value->payload.text, "menu_title");
    EXPECT_EQ(title->saved, 0);
    EXPECT_EQ(key->saved, 0);
    // A key ending in "_NN" also fills entry NN of the array of the shorter name.
    VyScriptVariable* rows = rootVariable(content.get(), "##row");
    ASSERT_NE(rows, nullptr);
    EArray<EValue*>* array = EValue::asArray(rows->value);
    ASSERT_NE(array, nullptr);
    ASSERT_GT(array->count(), 3);
    EXPECT_STREQ((*array)[3]->payload.text, "Third");
}

TEST_F(ContentStartTest, HdSupportNeedsLargeTexturesBothWays) {
    struct Case {
        int width, height;
        float hd;
    };
    for (const Case& c :
         {Case{4096, 4096, 1.0f}, Case{4096, 2048, 0.0f}, Case{4095, 8192, 0.0f}, Case{8192, 8192, 1.0f}}) {
        WideTextureWindow window;
        window.maxTexture = c.width;
        window.maxHeight = c.height;
        auto content = start(&window);
        EXPECT_EQ(rootNumber(content.get(), "##hd_support"), c.hd) << c.width << " x " << c.height;
        content.reset();
    }
}

// "##e_is_survey" tells the menus whether this is the survey build: game.cfg "game.is_survey"
// read as an integer, any non-zero one.
TEST_F(ContentStartTest, TheSurveyGlobalFollowsTheGameConfiguration) {
    struct Case {
        const char* gameCfg;
        float survey;
    };
    const Case cases[] = {
        {"game.is_survey=1\n", 1.0f}, {"game.is_survey=2\n", 1.0f},  {"game.is_survey=-1\n", 1.0f},
        {"game.is_survey=0\n", 0.0f}, {"game.is_survey=no\n", 0.0f}, {"", 0.0f},
    };
    for (const Case& c : cases) {
        writeData("data/game.cfg", c.gameCfg);
        StandInWindow window;
        auto content = start(&window);
        EXPECT_EQ(rootNumber(content.get(), "##e_is_survey"), c.survey) << c.gameCfg;
        VyScriptVariable* survey = rootVariable(content.get(), "##e_is_survey");
        ASSERT_NE(survey, nullptr);
        EXPECT_EQ(survey->saved, 0);
        content.reset();
    }
}

TEST_F(ContentStartTest, InitBlocksSeeTheirSceneAsTheActiveOneAndItsParentsAsMainAndRoot) {
    writeData("data/main/scenes.cfg",
              "loc1=data/scenes/loc1/loc1\n"
              "box=data/scenes/loc1/zz_box/zz_box\n"
              "lid=data/scenes/loc1/zz_box/zz_lid/zz_lid\n");
    writeData("data/scenes/loc1/zz_box/zz_lid/zz_lid.script",
              "init {\n"
              "  set ##seen_active ##active_scene\n"
              "  set ##seen_main ##main_scene\n"
              "  set ##seen_root ##root_scene\n"
              "}\n");
    StandInWindow window;
    auto content = start(&window);
    VyScene* lid = content->findScene("loc1_zz_box_zz_lid");
    ASSERT_NE(lid, nullptr);
    ASSERT_EQ(lid->parentScene, content->findScene("loc1_zz_box"));
    struct Row {
        const char* seen;
        const char* mirror;
        VyScene* scene;
    };
    const Row rows[] = {{"##seen_active", "##active_scene", lid},
                        {"##seen_main", "##main_scene", lid->parentScene},
                        {"##seen_root", "##root_scene", content->findScene("loc1")}};
    for (const Row& row : rows) {
        VyScriptVariable* seen = rootVariable(content.get(), row.seen);
        ASSERT_NE(seen, nullptr) << row.seen;
        EXPECT_EQ(seen->value->type, vtScene) << row.seen;
        EXPECT_EQ(seen->value->payload.pointer, row.scene) << row.seen;
        // Once the scripts are initialised the mirrors hold no scene again.
        VyScriptVariable* mirror = rootVariable(content.get(), row.mirror);
        ASSERT_NE(mirror, nullptr) << row.mirror;
        EXPECT_EQ(mirror->value->type, vtScene) << row.mirror;
        EXPECT_EQ(mirror->value->payload.pointer, nullptr) << row.mirror;
    }
    EXPECT_EQ(content->activeScene, nullptr);
    EXPECT_EQ(content->mainScene, nullptr);
}

TEST_F(ContentStartTest, InXmlSavesGameplayScenesTakeTheirTaskRecordsFromTheShippedDocument) {
    const char* const document =
        "<Content>"
        "<Scene RootSceneName=\"loc1\"><loc1>"
        "<Task Name=\"open_door\" States=\"21\" TaskType=\"1\"/>"
        "</loc1></Scene>"
        "<Scene RootSceneName=\"hud\"><hud><Task Name=\"menu\" States=\"2\"/></hud></Scene>"
        "</Content>";
    struct Case {
        const char* gameCfg;
        const char* document;
        bool records;
    };
    const Case cases[] = {
        {"serialization.xml=1\n", document, true},
        {"serialization.xml=0\n", document, false},
        // A document that does not parse gives no scene any record; the start still completes.
        {"serialization.xml=1\n", "<Content><Scene RootSceneName=\"loc1\"><loc1>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.gameCfg) + c.document);
        writeData("data/game.cfg", c.gameCfg);
        writeData("data/main/tasks_data.xml", c.document);
        StandInWindow window;
        auto content = start(&window);
        EXPECT_TRUE(content->initialised);
        VyScene* loc1 = content->findScene("loc1");
        ASSERT_NE(loc1, nullptr);
        ETaskInfo* record = loc1->taskInfos.find(internString("open_door"));
        EXPECT_EQ(record != nullptr, c.records);
        if (record) {
            EXPECT_EQ(record->states, "21");
        }
        // Only gameplay scenes take records.
        EXPECT_TRUE(content->hudScene->taskInfos.isEmpty());
        content.reset();
    }
}

// The content keeps the pointer's shape elements from the pointers scene for the whole run: a
// lazily loaded pointers scene stays loaded when a single-scene change unloads the other lazy
// scenes, so the pointer never reads elements that went with their scene.
TEST_F(ContentStartTest, ALazyPointersSceneOutlivesSingleSceneChanges) {
    writeData("data/game.cfg", "single_scene=1\n");
    writeData("data/main/scenes.cfg",
              "hud=data/main/common/hud/hud\npointers=data/main/cursor/pointers/pointers\n"
              "loc1=data/scenes/loc1/loc1\nloc2=data/scenes/loc2/loc2\n");
    writeData("data/lazyLoadedScenes.cfg", "pointers=1\n");
    writeData("data/main/cursor/pointers/pointers.scene", "O pointer_00\nW 10\nH 10\n");
    writeData("data/scenes/loc2/loc2.scene", "O box\nW 10\nH 10\n");
    StandInWindow window;
    auto content = start(&window);
    ASSERT_NE(content->pointersScene, nullptr);
    ASSERT_TRUE(content->pointersScene->loaded);
    ASSERT_NE(content->pointerElements[0], nullptr);
    VyScene* loc2 = content->findScene("loc2");
    ASSERT_NE(loc2, nullptr);
    content->settleLazyTrees(loc2);
    EXPECT_TRUE(content->pointersScene->loaded);
    EXPECT_EQ(content->pointerElements[0]->scene, content->pointersScene);
}
