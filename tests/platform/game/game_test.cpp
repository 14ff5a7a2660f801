#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/game/KGame.h"
#include "platform/system/KSystem.h"
#include "tests/support/LogText.h"
#include "tests/support/ScratchFolder.h"

namespace {

class TestGame : public KGame {
public:
    const char* getWindowTitle() override { return "Lantern Test"; }
    const char* getStateFolderName() override { return "Lantern Keeper"; }
    const char* getStateRootFolderName() override { return "Harbour Works"; }
    const char* getSettingString() override { return ""; }
    void main() override {}
};

std::vector<int> ticksFor(const std::vector<double>& frames, TestGame& game) {
    std::vector<int> ticks;
    for (double t : frames) {
        game.accumulateFrameTime(t);
        ticks.push_back(game.getTicks());
    }
    return ticks;
}

}  // namespace

TEST(KGame, ConstructionSetsTheGameBaseAndDestructionClearsIt) {
    EXPECT_EQ(KGame::getGameBase(), nullptr);
    {
        TestGame game;
        EXPECT_EQ(KGame::getGameBase(), &game);
        EXPECT_EQ(game.getWindow(), nullptr);
        EXPECT_STREQ(game.getStatePath(), "");
        EXPECT_EQ(game.getLag(), 0.0);
        EXPECT_EQ(game.getLastFrameTime(), 0.0);
    }
    EXPECT_EQ(KGame::getGameBase(), nullptr);
}

TEST(KGame, SixtyFramesOfSixtyHertzRunExactlyHundredTicks) {
    TestGame game;
    std::vector<double> frames(60, 16.667);
    std::vector<int> ticks = ticksFor(frames, game);
    EXPECT_EQ(std::vector<int>(ticks.begin(), ticks.begin() + 6), (std::vector<int>{1, 2, 2, 1, 2, 2}));
    int total = 0;
    for (int n : ticks)
        total += n;
    EXPECT_EQ(total, 100);
    EXPECT_LE(game.getLag(), 0.0);
    EXPECT_GT(game.getLag(), -10.0);
    EXPECT_EQ(game.getLastFrameTime(), 16.667);
}

TEST(KGame, TickAccumulatorTable) {
    struct Case {
        std::vector<double> frames;
        std::vector<int> ticks;
        double lag;
    };
    const Case cases[] = {
        {{5.0, 5.0}, {0, 1}, 0.0},      // the remainder is carried into the next frame
        {{1000.0}, {20}, 0.0},          // a stall runs at most 200 ms of logic
        {{250.0, 10.0}, {20, 1}, 0.0},  // time beyond the cap is dropped
        {{0.0}, {0}, 0.0},
        {{10.0, 0.0}, {1, 0}, 0.0},  // a frame that took no time runs no logic, whatever the last one ran
        {{9.999}, {0}, -9.999},
        {{30.0}, {3}, 0.0},
    };
    for (const Case& c : cases) {
        TestGame game;
        EXPECT_EQ(ticksFor(c.frames, game), c.ticks) << c.frames[0];
        EXPECT_NEAR(game.getLag(), c.lag, 1e-9) << c.frames[0];
    }
}

TEST(KGame, WithoutAWindowTheTickCountIsKept) {
    TestGame game;
    game.accumulateFrameTime(30.0);
    ASSERT_EQ(game.getTicks(), 3);
    game.updateLogicTicks();
    EXPECT_EQ(game.getTicks(), 3);
    EXPECT_EQ(game.getLastFrameTime(), 30.0);
}

TEST(KGame, BuiltinStrings) {
    TestGame game;
    clearLogBuffer();
    EXPECT_STREQ(game.getBuiltinString("BUILTIN_REPORT_QUIT"), "Quit");
    EXPECT_STREQ(game.getBuiltinString("BUILTIN_ERR_FILE"), "Error opening file: %s");
    EXPECT_STREQ(game.getBuiltinString("BUILTIN_REPORT_EMAIL_SUBJECT"), "%s crash report");
    EXPECT_STREQ(game.getBuiltinString("BUILTIN_REPORT_BODY"), "OS: %s\nRenderer: %s\n\nStack trace:");
    EXPECT_EQ(std::string(getLogBuffer()).find("unknown"), std::string::npos);
    EXPECT_EQ(game.getBuiltinString("builtin_report_quit"), nullptr);
    EXPECT_NE(std::string(getLogBuffer()).find("Game: unknown built-in string ID 'builtin_report_quit'"),
              std::string::npos);
    EXPECT_EQ(game.getBuiltinString(nullptr), nullptr);
}

namespace {

// A fresh per-user data folder for one test.
struct TempDataHome {
    ScratchFolder folder;
    ScopedEnv home{"XDG_DATA_HOME", folder.path().c_str()};
    const std::string& path = folder.path();
};

class LongNameGame : public TestGame {
public:
    const char* getStateFolderName() override { return name.c_str(); }
    std::string name = std::string(300, 'n');
};

}  // namespace

TEST(KGame, StatePathCreatesTheMakerThenTheGameFolder) {
    TempDataHome home;
    ASSERT_FALSE(home.path.empty());
    TestGame game;
    clearLogBuffer();
    game.createStatePath();
    std::string appData = getAppDataFolder();
    std::string expected = appData + "/Harbour Works/Lantern Keeper";
    EXPECT_EQ(std::string(game.getStatePath()), expected);
    EXPECT_EQ(appData.rfind(home.path, 0), 0u) << appData;
    EXPECT_TRUE(std::filesystem::is_directory(appData + "/Harbour Works"));
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    EXPECT_NE(std::string(getLogBuffer()).find("Game: state path is " + expected), std::string::npos);
    // The system services now know the state folder: paths under it are kept whole.
    std::string saved = expected + "/options.xml";
    EXPECT_EQ(std::string(makeDataPath(saved.c_str())), saved);
    // Making it again over the existing folders is fine.
    game.createStatePath();
    EXPECT_EQ(std::string(game.getStatePath()), expected);
}

// A process killed in the middle of a safe write leaves its temporary: the next start removes
// it from the state folder and its profile folders, and nothing else.
TEST(KGame, StartSweepsUnfinishedTemporariesFromTheStatePath) {
    TempDataHome home;
    TestGame game;
    game.createStatePath();
    const std::string state = game.getStatePath();
    std::filesystem::create_directories(state + "/profiles/Ann");
    for (const char* name : {"/.vy-k1ll3dwr1t.tmp", "/profiles/Ann/.vy-abcdefghij.tmp", "/options.xml", "/notes.tmp"})
        std::ofstream(state + name) << "x";
    clearLogBuffer();
    game.createStatePath();
    EXPECT_FALSE(std::filesystem::exists(state + "/.vy-k1ll3dwr1t.tmp"));
    EXPECT_FALSE(std::filesystem::exists(state + "/profiles/Ann/.vy-abcdefghij.tmp"));
    EXPECT_TRUE(std::filesystem::exists(state + "/options.xml"));
    EXPECT_TRUE(std::filesystem::exists(state + "/notes.tmp"));
    EXPECT_NE(std::string(getLogBuffer()).find("removed 2 unfinished temporary file(s)"), std::string::npos);
}

// A state folder that cannot be written is found when it is made: the log says so, and the game
// is told once, to tell the player. A usable folder keeps nothing of the check.
TEST(KGame, AStatePathThatCannotBeWrittenIsLoggedAndToldOnce) {
    struct Case {
        const char* inTheWay;  // a file where a folder should be (none: nothing in the way)
        bool writable;
    };
    const Case cases[] = {{"/Harbour Works/Lantern Keeper", false}, {"/Harbour Works", false}, {nullptr, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inTheWay ? c.inTheWay : "nothing in the way");
        TempDataHome home;
        const std::string appData = getAppDataFolder();
        if (c.inTheWay) {
            std::filesystem::create_directories(std::filesystem::path(appData + c.inTheWay).parent_path());
            std::ofstream(appData + c.inTheWay) << "not a folder";
        }
        TestGame game;
        clearLogBuffer();
        // Made twice, as the game's start does: the failure is logged once.
        game.createStatePath();
        game.createStatePath();
        const std::string state = game.getStatePath();
        EXPECT_EQ(state, appData + "/Harbour Works/Lantern Keeper");
        EXPECT_EQ(game.isStatePathWritable(), c.writable);
        const std::string line =
            "Game: state path " + state + " cannot be written (Not a directory), progress will not be saved, ERROR\n";
        const std::string log = logText();
        const size_t first = log.find(line);
        EXPECT_EQ(first != std::string::npos, !c.writable) << log;
        if (first != std::string::npos) {
            EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
        }
        EXPECT_EQ(game.takeUnwritableStatePathNotice(), !c.writable);
        EXPECT_FALSE(game.takeUnwritableStatePathNotice());
        if (c.writable) {
            EXPECT_TRUE(std::filesystem::is_empty(state));
        }
    }
}

TEST(KGame, StatePathIsCutToItsBuffer) {
    TempDataHome home;
    LongNameGame game;
    game.createStatePath();
    EXPECT_EQ(std::string(game.getStatePath()).size(), static_cast<size_t>(STATE_PATH_SIZE - 1));
    // The folder made is the one the state path names, not a shorter cut of it.
    EXPECT_TRUE(std::filesystem::is_directory(game.getStatePath())) << game.getStatePath();
}

TEST(KGameDeathTest, FatalFileErrorReportsAndEndsWithAFailureCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);  // the report goes to standard error
    TestGame game;
    EXPECT_EXIT(game.fatalFileError("data/missing.pak"), ::testing::ExitedWithCode(1),
                "Lantern Test: Error opening file: data/missing.pak");
}
