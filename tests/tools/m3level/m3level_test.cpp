// tools/m3level: level files from their text form, as the game reads them; refused texts leave
// no file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "source/minigames/grid_match3/EInfoFile.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/ScratchFolder.h"

namespace {

const std::string& levelTool() {
    static const std::string path = std::string(VY_TOOLS_BIN_DIR) + "/m3level/m3level";
    return path;
}

class M3LevelTool : public ::testing::Test {
protected:
    // Runs the tool on the text; the exit status, the output in output.
    int run(const std::string& text, std::string* output = nullptr) {
        const std::string input = scratch.at("level.m3level");
        std::ofstream(input, std::ios::binary) << text;
        CommandResult result = runCommand(shellQuoted(levelTool()) + " " + shellQuoted(input) + " " +
                                          shellQuoted(scratch.at("level.m3bin")));
        if (output)
            *output = result.output;
        return result.exitCode;
    }
    std::unique_ptr<NSMatch3::EInfoFile> read() {
        std::ifstream in(scratch.at("level.m3bin"), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return std::unique_ptr<NSMatch3::EInfoFile>(
            NSMatch3::parseInfoFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    bool written() { return std::filesystem::exists(scratch.at("level.m3bin")); }

    ScratchFolder scratch;
};

}  // namespace

TEST_F(M3LevelTool, WritesEveryFieldOfTheTextForm) {
    ASSERT_EQ(run("# two tables\nversion 1\ntable\nsize 3 2\ndrop 1\nkind 2 9\ncolour 1 00FF00FF\ngrid\n"
                  "  0 1L 2F\n  . - 1M\nspawn 0 0 sides 20 chances 1,1,2 sequence 2,1 loop\n"
                  "table\nsize 20 1\ngrid\n 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19\n"),
              0);
    std::unique_ptr<NSMatch3::EInfoFile> level = read();
    ASSERT_TRUE(level);
    EXPECT_EQ(level->version, 1u);
    ASSERT_EQ(level->tables.count(), 2);
    const NSMatch3::EInfoTable& t = *level->tables[0];
    EXPECT_EQ(t.columns, 3u);
    EXPECT_EQ(t.rows, 2u);
    EXPECT_EQ(t.dropSide, 1u);
    EXPECT_EQ(t.palette[2].kind, 9);
    EXPECT_EQ(t.palette[3].kind, 3);
    EXPECT_EQ(t.palette[1].colour, 0x00FF00FFu);
    EXPECT_EQ(t.cell(0, 1).flags, NSMatch3::CELL_EXISTS | NSMatch3::CELL_LOCKED);
    EXPECT_EQ(t.cell(0, 1).figure, 1);
    EXPECT_EQ(t.cell(0, 2).flags, NSMatch3::CELL_EXISTS | NSMatch3::CELL_NO_FILL);
    EXPECT_EQ(t.cell(1, 0).flags, 0);
    EXPECT_EQ(t.cell(1, 1).flags, NSMatch3::CELL_EXISTS);
    EXPECT_EQ(t.cell(1, 1).figure, -1);
    EXPECT_EQ(t.cell(1, 2).flags, NSMatch3::CELL_EXISTS | NSMatch3::CELL_NO_MATCH);
    const NSMatch3::EInfoCell& spawner = t.cell(0, 0);
    EXPECT_EQ(spawner.hasSpawner, 1);
    EXPECT_EQ(spawner.directions[0] + spawner.directions[2], 2);
    EXPECT_EQ(spawner.directions[1] + spawner.directions[3], 0);
    EXPECT_FLOAT_EQ(spawner.chances[2], 2.0f);
    EXPECT_EQ(spawner.sequence, 1);
    EXPECT_EQ(spawner.loop, 1);
    EXPECT_EQ(spawner.spawnList[0], 2);
    EXPECT_EQ(spawner.spawnList[2], -1);
    EXPECT_EQ(level->tables[1]->cell(0, 19).figure, 19);
}

TEST_F(M3LevelTool, RefusesWhatItCannotReadAndWhatTheGameWouldNot) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"table\nsize 21 3\n", "size takes columns and rows"},
        {"table\nsize 3 2\ngrid\n 0 1 2\n", "the grid ends early"},
        {"table\nsize 3 1\ngrid\n 0 1\n", "a grid line needs 3 cells"},
        {"table\nsize 1 1\ngrid\n 30\n", "unknown cell"},
        {"table\nsize 1 1\ngrid\n 1X\n", "unknown cell"},
        {"size 2 2\n", "before the first"},
        {"version 3\n", "version is 1 or 2"},
        {"table\n", "the game would not read this level"},
        {"", "no table"},
        {"table\nsize 2 2\nspawn 0 0 sides 4\n", "sides are digits"},
        {"table\nsize 1 1\nspawn 0 0 sequence 1,1e30\n", "sequence entries are prototypes"},
        {"table\nsize 1 1\nspawn 0 0 sequence 30\n", "sequence entries are prototypes"},
        {"table\nsize 1 1\nspawn 0 0 sequence 2.5\n", "sequence entries are prototypes"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(scratch.at("level.m3bin"));
        std::string output;
        EXPECT_EQ(run(c.text, &output), 1) << c.text;
        EXPECT_NE(output.find(c.reason), std::string::npos) << output;
        EXPECT_FALSE(written()) << c.text;
    }
    CommandResult usage = runCommand(shellQuoted(levelTool()));
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_NE(usage.output.find("usage: m3level"), std::string::npos);
}

TEST_F(M3LevelTool, TheDemoLevelReads) {
    std::ifstream in(std::string(VY_SOURCE_DIR) + "/demo/data/scenes/arcade_tides/arcade_tides.m3level");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(run(text), 0);
    std::unique_ptr<NSMatch3::EInfoFile> level = read();
    ASSERT_TRUE(level);
    const NSMatch3::EInfoTable& t = *level->tables[0];
    EXPECT_EQ(t.columns, 8u);
    EXPECT_EQ(t.rows, 7u);
    EXPECT_EQ(t.cell(3, 3).flags, NSMatch3::CELL_EXISTS | NSMatch3::CELL_LOCKED);
    EXPECT_EQ(t.cell(3, 3).figure, 3);
    EXPECT_EQ(t.cell(2, 2).flags, 0);
    EXPECT_EQ(t.cell(4, 5).flags, 0);
}
