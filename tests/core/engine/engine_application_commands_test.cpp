// The application and content commands run by a content of a real engine: content changes,
// pushes and generated contents, links, and the extras copied into the player's documents.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compat/win32/Win32Shell.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "tests/core/engine/EngineFixture.h"

namespace {

// Reads in binary so that the bytes compare exactly. A file that can't be opened gives an empty
// string, so a match with non-empty bytes also proves that the copy exists.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A test starts one engine with its script, runs the script's functions by name, then reads back
// variables, engine state, files and the log. No test here calls update(), so a content built by
// the loader does not take over and "main" stays the running one.
class ApplicationCommandsTest : public GameEngineTest {
protected:
    void TearDown() override {
        // The links test's hook refers to a vector local to the test body, which is gone by now,
        // so the hook is dropped before the engine is taken down.
        compat::setSpawnHook(nullptr);
        GameEngineTest::TearDown();
    }
    // An engine on a content list of two whose root script holds the test's functions.
    VyEngine& startEngine(const std::string& script, const std::string& links = "") {
        writeData("data/content.cfg", "main=main\nbonus=bonus\n");
        writeData("links.cfg", links);
        // The command words are the built-in names of the table the scripts are read with.
        table.addBuiltInNames();
        registerScriptCommands();
        VyEngine& made = makeEngine();
        made.init();
        VyContent* main = made.currentContent;
        if (main && main->rootScene && main->rootScene->scriptContext) {
            // The "content_loaded" mark goes to the active scene's context; with the root scene
            // active it lands where root() looks.
            main->activeScene = main->rootScene;
            VyScriptContext* context = main->rootScene->scriptContext;
            // Parsed into the existing top-level block, so the functions join the root script.
            // Linking and the init blocks follow so that they take in the added text.
            context->parseText(script.c_str(), &context->topLevelBlock, "test", false);
            context->link();
            context->runInitBlocks();
        }
        return made;
    }
    // Needs a running content with a root scene and a context; none of the three is checked here.
    VyScriptContext* root() { return engine->currentContent->rootScene->scriptContext; }
    void call(const char* name) {
        // A name that no script defines can still give a record, so the definition is what tells a
        // parsed function from a misspelt one. A failed assertion leaves only this helper, and the
        // test body carries on.
        VyScriptFunction* function = root()->findOrCreateFunction(internString(name));
        ASSERT_TRUE(function && function->definition) << name << getLogBuffer();
        function->call(true, nullptr);
    }
    // A missing, unset or non-text variable reads as "", which the tests use as the sign that a
    // callback has not run.
    std::string text(const char* name) {
        VyScriptVariable* variable = root()->findVariable(internString(name));
        return variable && variable->value && variable->value->type == vtText ? variable->value->payload.text : "";
    }
    // -1 stands for a variable that is missing or holds no number.
    float number(const char* name) {
        VyScriptVariable* variable = root()->findVariable(internString(name));
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : -1.0f;
    }
};

}  // namespace

TEST_F(ApplicationCommandsTest, ChangingToTheRunningContentFiresContentLoadedAndUnknownNamesAreReported) {
    startEngine("fun same {\n change_content main\n}\nfun unknown {\n change_content nowhere\n}\n");
    ASSERT_NE(engine->currentContent, nullptr);
    call("same");
    VyScriptSignal* loaded = root()->signals.find(internString("content_loaded"));
    ASSERT_NE(loaded, nullptr);
    // No update runs between the call and this check, so the command itself has set the mark.
    EXPECT_TRUE(loaded->firePending);
    EXPECT_FALSE(engine->isContentLoadPending());
    EXPECT_TRUE(logHas("Warning: You are changing to content you already are in."));
    call("unknown");
    // Either spelling passes: quotes logged with a backslash before them, or plain.
    EXPECT_TRUE(logHas("The requested content \\\"nowhere\\\" does not exist!") ||
                logHas("The requested content \"nowhere\" does not exist!"));
    // The refused name is still kept on the running content, though no load is pending.
    EXPECT_STREQ(engine->currentContent->requestedContentName, "nowhere");
    EXPECT_FALSE(engine->isContentLoadPending());
}

TEST_F(ApplicationCommandsTest, PushesAreCheckedBeforeAnythingChanges) {
    startEngine(
        "fun push_unknown {\n push_content nowhere\n}\nfun push_empty {\n push_content \"\"\n}\n"
        "fun push_bonus {\n push_content bonus\n}\nfun pop {\n pop_content\n}\n");
    call("pop");
    EXPECT_TRUE(logHas("Pushed content is not exist!"));
    call("push_unknown");
    EXPECT_EQ(engine->pushedContent, nullptr);
    EXPECT_TRUE(logHas("ERROR: The requested content \"nowhere\" does not exist!"));
    call("push_empty");
    EXPECT_EQ(engine->pushedContent, nullptr);
    call("push_bonus");
    // Read after the push and still the old content, because the hand-over needs an update. The
    // content kept aside and the running one are therefore the same object here.
    VyContent* main = engine->currentContent;
    EXPECT_EQ(engine->pushedContent, main);
    // The loader thread must be done before the log is cleared, or its messages could land among
    // those checked next.
    engine->waitForContentLoader();
    clearLogBuffer();
    call("push_bonus");
    EXPECT_TRUE(logHas("Pushed content exist!"));
    EXPECT_EQ(engine->pushedContent, main);
}

TEST_F(ApplicationCommandsTest, GeneratedContentsNeedOneSceneAndAKnownSource) {
    startEngine(
        "fun none {\n set #list[0] 1\n set #list[1] 2\n generate_content extra main #list\n}\n"
        "fun some {\n set #names[0] quay\n set #names[1] 5\n set #names[2] pier\n generate_content extra main "
        "#names\n}\n"
        "fun stray {\n generate_content extra nowhere #names\n}\n"
        "fun blank {\n string_split #blanks ,quay ,\n generate_content extra main #blanks\n}\n");
    call("none");
    EXPECT_TRUE(logHas("Minimum one scene must exist!"));
    EXPECT_EQ(engine->generatedContentList.find(internString("extra")), nullptr);
    call("stray");
    // #names is not set until "some" runs, yet the report is about the unknown source.
    EXPECT_TRUE(logHas("The requested original content \"nowhere\" does not exist!"));
    call("some");
    VyEngine::EContentInfo* extra = engine->generatedContentList.find(internString("extra"));
    ASSERT_NE(extra, nullptr);
    EXPECT_STREQ(extra->sourceName, "main");
    EXPECT_STREQ(extra->type, "main");
    // Of the three entries quay, 5 and pier, the number is skipped and the two texts keep their
    // order.
    ASSERT_EQ(extra->sceneNames.size(), 2u);
    EXPECT_STREQ(extra->sceneNames[0], "quay");
    EXPECT_STREQ(extra->sceneNames[1], "pier");
    EXPECT_TRUE(engine->contentExists("extra"));
    // Generated again without scenes, the listed content stays, its scene list emptied.
    clearLogBuffer();
    call("none");
    EXPECT_TRUE(logHas("Minimum one scene must exist!"));
    // The same record is refilled in place, so the pointer taken earlier may still be read below.
    EXPECT_EQ(engine->generatedContentList.find(internString("extra")), extra);
    EXPECT_TRUE(extra->sceneNames.empty());
    // A name without text is no scene.
    call("blank");
    // Splitting ",quay" at the comma gives an empty piece and "quay"; only the second is counted.
    ASSERT_EQ(extra->sceneNames.size(), 1u);
    EXPECT_STREQ(extra->sceneNames[0], "quay");
}

TEST_F(ApplicationCommandsTest, WallpapersAndTheSoundtrackAreCopiedIntoTheDocumentsFolder) {
    writeData("CE/wallpapers/lk_wallpaper01_1024x768.jpg", "jpeg-bytes");
    // This file exists so that "lk 0 2" is refused for its number and not for want of a picture.
    writeData("CE/wallpapers/lk_wallpaper00_1024x768.jpg", "number-nought");
    writeData("CE/wallpapers/_wallpaper01_800x600.jpg", "no-prefix");
    writeData("CE/soundtrack/theme.ogg", "ogg-bytes");
    writeData("CE/soundtrack/night.ogg", "more-ogg");
    // Every file of the folder is copied, one whose name begins with a dot too.
    writeData("CE/soundtrack/.bonus.ogg", "hidden-ogg");
    startEngine(
        "fun on_wallpaper_saved %path {\n set #saved %path\n add #count 1\n}\n"
        "fun on_soundtrack_saved %path {\n set #music %path\n}\n"
        "fun zero {\n save_wallpapers lk 1 0\n}\nfun nought {\n save_wallpapers lk 0 2\n}\nfun seven {\n "
        "save_wallpapers lk 1 7\n}\n"
        "fun negative {\n save_wallpapers lk 1 -1\n}\nfun two {\n save_wallpapers lk 1 2\n}\n"
        "fun unprefixed {\n save_wallpapers #nothing 1 1\n}\nfun music {\n save_soundtrack\n}\n");
    const std::string extras = documentsFolder() + "/CE";
    // These run before any successful save, since #saved keeps its value once the callback has set
    // it.
    for (const char* refused : {"zero", "nought", "seven", "negative"}) {
        call(refused);
        EXPECT_EQ(text("#saved"), "") << refused;
    }
    // Number 1 becomes "01" in the file name and size 2 picks 1024x768; size 1, used further down,
    // picks 800x600.
    call("two");
    EXPECT_EQ(text("#saved"), extras + "/lk_wallpaper01_1024x768.jpg");
    EXPECT_EQ(contents(extras + "/lk_wallpaper01_1024x768.jpg"), "jpeg-bytes");
    // #nothing is never set, so the prefix is empty and the name starts at the underscore.
    call("unprefixed");
    EXPECT_EQ(contents(extras + "/_wallpaper01_800x600.jpg"), "no-prefix");
    call("music");
    // The soundtrack callback gets the folder, where the wallpaper one gets the path of the file.
    EXPECT_EQ(text("#music"), extras + "/soundtrack");
    EXPECT_EQ(contents(extras + "/soundtrack/theme.ogg"), "ogg-bytes");
    EXPECT_EQ(contents(extras + "/soundtrack/night.ogg"), "more-ogg");
    EXPECT_EQ(contents(extras + "/soundtrack/.bonus.ogg"), "hidden-ogg");
}

TEST_F(ApplicationCommandsTest, LinksOpenOnlyFromLinksCfg) {
    std::vector<std::string> opened;
    compat::setSpawnHook([&](const std::vector<std::string>& arguments) {
        opened.push_back(arguments.back());
        return true;
    });
    startEngine(
        "fun page {\n open_link home\n}\nfun missing {\n open_link shop\n}\nfun bad {\n open_link local\n}\n"
        "fun ask {\n survey\n}\nfun stores {\n qvd_rate\n qvd_tell_friend\n ios_network_state #net\n}\n",
        "home=https://example.org/lantern\nlocal=file:///etc/passwd\nsurvey_link=https://example.org/survey\n");
    call("page");
    call("missing");
    call("bad");
    // Three calls, one opening: "shop" is not listed, and "local" is listed but its file: address
    // is not opened.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://example.org/lantern");
    EXPECT_TRUE(logHas("There are no link  with \"shop\""));
    call("ask");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], "https://example.org/survey");
    // The store's rating and sharing only say so; the network is always there.
    call("stores");
    EXPECT_TRUE(logHas("QVD rate game"));
    EXPECT_TRUE(logHas("QVD Tell a friend"));
    // An unset variable would read as -1, so 1 shows that the command wrote it.
    EXPECT_EQ(number("#net"), 1.0f);
}
