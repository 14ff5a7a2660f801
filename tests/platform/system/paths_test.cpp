#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/KSystem.h"
#include "tests/support/LogText.h"
#include "tests/support/ScratchFolder.h"

namespace {

class DataPaths : public ::testing::Test {
protected:
    void SetUp() override {
        initSystemServices();
        data = getDataFolder();
        ASSERT_FALSE(data.empty());
        ASSERT_EQ(data[0], '/');
    }
    void TearDown() override { setStateFolder(""); }
    std::string data;
};

}  // namespace

TEST_F(DataPaths, MakeDataPathTable) {
    const std::string state = "/home/player/.local/share/Maker/Game";
    setStateFolder((state + "/").c_str());
    const std::string longName(300, 'n');
    const std::pair<std::string, std::string> cases[] = {
        {"data/a.png", data + "/data/a.png"},
        {"/data/a.png", data + "/data/a.png"},
        {"\\data\\a.png", data + "/data/a.png"},
        {":data/a.png", data + "/data/a.png"},
        {"//data/a.png", data + "//data/a.png"},  // only one leading separator is dropped
        {"", data + "/"},
        {data + "/data/a.png", data + "/data/a.png"},                 // already under the data folder
        {data, data},                                                 // the data folder itself
        {data + "x/a.png", data + "/" + data.substr(1) + "x/a.png"},  // a sibling is not under it
        {state + "/profile_1.sav", state + "/profile_1.sav"},         // under the state folder
        {state + "\\saves\\s.xml", state + "/saves/s.xml"},
        {"C:/a.png", data + "/C:/a.png"},  // no drive letters here
        {longName, (data + "/" + longName).substr(0, 259)},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(makeDataPath(path.c_str()), expected) << path;

    char buffer[260];
    const char* result = makeDataPath("data/b.png", buffer);
    EXPECT_EQ(result, buffer);
    EXPECT_EQ(std::string(buffer), data + "/data/b.png");
    EXPECT_EQ(std::string(makeDataPath(nullptr)), data + "/");
}

TEST_F(DataPaths, StateFolderPathsKeptOnlyOnceSet) {
    const std::string save = "/var/tmp/state/profile_1.sav";
    EXPECT_EQ(makeDataPath(save.c_str()), data + save);
    setStateFolder("/var/tmp/state");
    EXPECT_EQ(makeDataPath(save.c_str()), save);
    EXPECT_EQ(makeDataPath("/var/tmp/stateless/a"), data + "/var/tmp/stateless/a");
}

TEST(RelativePaths, CombineTable) {
    struct Case {
        const char* relative;
        const char* folder;
        const char* expected;
    };
    const Case cases[] = {
        {"../../b.png", "data/scenes/s1", "data/b.png"},
        {"../a.png", "scenes", "scenes/a.png"},  // no '/' to cut: the folder stays whole
        {"b.png", "data/scenes", "data/scenes/b.png"},
        {"a/../b.png", "data/scenes", "data/scenes/a/../b.png"},  // only leading "../" climb
        {"../x/../y.png", "data/scenes/s1", "data/scenes/x/../y.png"},
        {"..\\b.png", "data/scenes", "data/scenes/..\\b.png"},
        {"", "data", "data/"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(combineRelativePath(c.relative, c.folder), c.expected) << c.relative << " in " << c.folder;

    std::string deep(400, 'd');
    std::string result = combineRelativePath("x.png", deep.c_str());
    EXPECT_EQ(result, deep.substr(0, 259));
}

TEST(SystemFiles, OpenAndExistIgnoreLetterCaseOfLooseFiles) {
    ScratchFolder scratch;
    scratch.makeFolder("Data/Fonts");
    scratch.writeFile("Data/Fonts/Title.KTEXT", "font");
    FILE* file = openFileUtf8(scratch.at("data\\fonts\\title.ktext").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof(text), file), 4u);
    EXPECT_STREQ(text, "font");
    std::fclose(file);

    EXPECT_TRUE(fileExists(scratch.at("DATA/fonts/TITLE.ktext").c_str()));
    EXPECT_TRUE(fileExists(scratch.at("data/FONTS").c_str()));
    EXPECT_FALSE(fileExists(scratch.at("data/fonts/body.ktext").c_str()));
    EXPECT_FALSE(fileExists(nullptr));
    EXPECT_EQ(openFileUtf8(scratch.at("data/fonts/body.ktext").c_str(), "rb"), nullptr);

    // A file the program wrote by a path past the old 259-character limit is found there.
    const std::string deep = std::string(200, 'd') + "/" + std::string(100, 'e');
    scratch.makeFolder(deep);
    scratch.writeFile(deep + "/Save.sav", "save");
    EXPECT_TRUE(fileExists(scratch.at(deep + "/Save.sav").c_str()));
    EXPECT_TRUE(fileExists(scratch.at(deep + "/save.SAV").c_str()));
    EXPECT_TRUE(fileExists(scratch.at(deep).c_str()));
    EXPECT_FALSE(fileExists(scratch.at(deep + "/other.sav").c_str()));
}

TEST(SystemFiles, NameTooLongToConvertIsNotCut) {
    ScratchFolder scratch;
    // Cut at 258 characters the name would be another (valid) file, which must not be made.
    std::string longName = scratch.at(std::string(280, 'f'));
    clearLogBuffer();
    EXPECT_EQ(openFileUtf8(longName.c_str(), "wb"), nullptr);
    EXPECT_TRUE(logHas("System: path too long to open: "));
    std::vector<std::string> entries;
    enumerateFolder(
        scratch.path().c_str(),
        [](const char* entry, bool, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(entry);
            return true;
        },
        &entries);
    EXPECT_EQ(entries, (std::vector<std::string>{".", ".."}));
}

TEST(SystemFiles, EnumerateFolderListsDotEntriesAndStopsWhenAsked) {
    ScratchFolder scratch;
    scratch.makeFolder("Saves/profile_0");
    scratch.writeFile("Saves/profile_1.sav", "");
    scratch.writeFile("Saves/options.cfg", "");
    using Listing = std::vector<std::pair<std::string, bool>>;
    Listing seen;
    auto record = [](const char* name, bool isFolder, void* user) {
        static_cast<Listing*>(user)->emplace_back(name, isFolder);
        return true;
    };
    enumerateFolder(scratch.at("saves").c_str(), record, &seen);
    EXPECT_EQ(
        seen,
        (Listing{{".", true}, {"..", true}, {"options.cfg", false}, {"profile_0", true}, {"profile_1.sav", false}}));

    int calls = 0;
    enumerateFolder(
        scratch.at("Saves").c_str(), [](const char*, bool, void* user) { return ++*static_cast<int*>(user) < 2; },
        &calls);
    EXPECT_EQ(calls, 2);

    seen.clear();
    enumerateFolder(scratch.at("missing").c_str(), record, &seen);
    enumerateFolder(nullptr, record, &seen);
    enumerateFolder(scratch.at("Saves").c_str(), nullptr, &seen);
    EXPECT_TRUE(seen.empty());
}

TEST(SystemFiles, AppDataFolderFromXdgDataHome) {
    ScratchFolder scratch;
    {
        ScopedEnv dataHome("XDG_DATA_HOME", scratch.at("share").c_str());
        EXPECT_EQ(std::string(getAppDataFolder()), scratch.at("share"));
        EXPECT_TRUE(fileExists(scratch.at("share").c_str()));  // made when missing
    }
    {
        // No folder for the user's data at all: the data folder followed by a separator.
        initSystemServices();
        ScopedEnv dataHome("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", "/proc/none");
        EXPECT_EQ(std::string(getAppDataFolder()), std::string(getDataFolder()) + "/");
    }
}
