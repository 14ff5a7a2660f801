// Profiles in the running game: a save of a second content of the quiet harbour made for a
// profile, damaged, and loaded through the engine, which starts the content again from its
// files and reads the backup that took the damaged save's place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/game/VyContent.h"
#include "source/save/profiles/VyProfileList.h"
#include "source/save/profiles/VySaveFiles.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/EngineHarness.h"

namespace {

class ContentProfiles : public EngineTest {
protected:
    VyContent* start() {
        // A second content of the same scenes, whose games are saved (the "main" content's
        // never are).
        if (!useFixtureGame("quiet_harbour"))
            return nullptr;
        writeData("data/content.cfg", "main=main\nchapter=main\n");
        if (!boot())
            return nullptr;
        runUntil([this] { return game()->engine() && game()->engine()->currentContent; }, 600);
        VyContent* content = game()->engine() ? game()->engine()->currentContent : nullptr;
        if (content)
            runTicks(20);
        return content;
    }
    static EValue* global(VyContent* content, const char* name) {
        VyScriptVariable* variable = content->rootScene->scriptContext->findOrCreateVariable(name);
        return variable ? variable->value : nullptr;
    }
    // The chapter built as the next content, ready to save its quay.
    VyContent* buildChapter(VyEngine* engine) {
        if (engine->loadContent("chapter") != 0)
            return nullptr;
        VyContent* chapter = engine->nextContent();
        if (!chapter)
            return nullptr;
        VyScene* quay = chapter->findScene("quay");
        chapter->mainScene = quay;
        chapter->activeScene = quay;
        return chapter;
    }
};

TEST_F(ContentProfiles, ADamagedSaveIsReadFromItsBackupInAContentStartedAgain) {
    VyContent* menu = start();
    ASSERT_NE(menu, nullptr);
    VyEngine* engine = game()->engine();
    menu->profiles->slot(1)->setName(internString("Ann"));
    ASSERT_TRUE(menu->selectProfile(1));
    ASSERT_TRUE(menu->saveProfileList());

    VyContent* chapter = buildChapter(engine);
    ASSERT_NE(chapter, nullptr);
    // The chapter read the list at its start: the same profile is selected there.
    ASSERT_EQ(chapter->profiles->currentSlot(), 1);
    ASSERT_STREQ(chapter->profiles->current()->nameText(), "Ann");
    // Each save is written before the next is queued: a save still waiting is replaced by a
    // newer one, and then no backup would be kept.
    global(chapter, "##progress")->setNumber(1.0f);
    ASSERT_TRUE(chapter->saveGame(true));
    ASSERT_TRUE(chapter->waitForQueuedSaves());
    global(chapter, "##progress")->setNumber(2.0f);
    ASSERT_TRUE(chapter->saveGame(true));
    ASSERT_TRUE(chapter->waitForQueuedSaves());
    const std::string path = chapter->gameStatePath("Ann", "chapter");
    ASSERT_TRUE(VySaveFiles::exists(path));
    {
        std::ofstream damage(path, std::ios::binary | std::ios::trunc);
        damage << "damaged";
    }

    engine->loadProfile();
    VyContent* again = engine->nextContent();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(global(again, "##progress")->payload.number, 1.0f);
    EXPECT_TRUE(VySaveFiles::exists(path + ".bad"));
    EXPECT_TRUE(VySaveFiles::exists(path));
    // The running content heard that the profile loaded.
    ASSERT_NE(menu->activeScene, nullptr);
    {
        VyScriptSignal* loaded = menu->activeScene->scriptContext->findOrCreateSignal(internString("profile_loaded"));
        EXPECT_TRUE(loaded && loaded->firePending);
    }
}

TEST_F(ContentProfiles, NoReadableCopyTellsTheRunningContent) {
    VyContent* menu = start();
    ASSERT_NE(menu, nullptr);
    VyEngine* engine = game()->engine();
    menu->profiles->slot(1)->setName(internString("Bo"));
    ASSERT_TRUE(menu->selectProfile(1));
    ASSERT_TRUE(menu->saveProfileList());
    VyContent* chapter = buildChapter(engine);
    ASSERT_NE(chapter, nullptr);
    const std::string path = chapter->gameStatePath("Bo", "chapter");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        std::ofstream damage(path, std::ios::binary | std::ios::trunc);
        damage << "damaged";
    }
    engine->loadProfile();
    EXPECT_EQ(engine->nextContent(), nullptr);
    EXPECT_TRUE(VySaveFiles::exists(path + ".bad"));
    ASSERT_NE(menu->activeScene, nullptr);
    {
        VyScriptSignal* corrupted =
            menu->activeScene->scriptContext->findOrCreateSignal(internString("corrupted_profile"));
        EXPECT_TRUE(corrupted && corrupted->firePending);
    }
}

// "load_profile" acts only while "##profile_index" names a slot from 1 to 10: then it first
// waits for the content still being built on the loader thread and lets it go, so that the
// profile's game is read into that content, not missed because it was not built yet.
TEST_F(ContentProfiles, LoadProfileWaitsForTheLoaderOnlyForASelectedSlot) {
    VyContent* menu = start();
    ASSERT_NE(menu, nullptr);
    VyEngine* engine = game()->engine();
    menu->profiles->slot(1)->setName(internString("Cy"));
    ASSERT_TRUE(menu->saveProfileList());
    ASSERT_NE(menu->activeScene, nullptr);
    VyScriptSignal* loaded = menu->activeScene->scriptContext->findOrCreateSignal(internString("profile_loaded"));
    VyScriptFunction* loadProfile = menu->rootScene->scriptContext->findOrCreateFunction(internString("load_profile"));
    auto callLoadProfile = [&] {
        EValue slots[1];
        VyScriptCommand command;
        command.parameters = slots;
        command.slotCount = 1;
        loadProfile->call(true, &command);
    };
    ASSERT_TRUE(engine->startContentLoader("chapter"));
    for (float index : {0.0f, 11.0f, -1.0f, 10.6f}) {
        SCOPED_TRACE(index);
        global(menu, "##profile_index")->setNumber(index);
        callLoadProfile();
        EXPECT_TRUE(engine->hasContentLoaderThread());
        EXPECT_FALSE(loaded->firePending);
    }
    global(menu, "##profile_index")->setNumber(1.0f);
    callLoadProfile();
    EXPECT_FALSE(engine->hasContentLoaderThread());
    ASSERT_NE(engine->nextContent(), nullptr);
    EXPECT_EQ(engine->nextContent()->contentName, internString("chapter"));
    EXPECT_TRUE(loaded->firePending);  // no save yet: a fresh start, read as loaded
}

}  // namespace
