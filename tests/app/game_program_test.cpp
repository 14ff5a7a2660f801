// The game program as a player starts it: a start that fails ends with status 1 and says on
// standard error what the Part's message says and what the log gives as the cause.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/CommandRunner.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

const std::string GAME = (fs::path(VY_TOOLS_BIN_DIR).parent_path() / "app" / "game").string();
const std::string PACK_TOOL = std::string(VY_TOOLS_BIN_DIR) + "/pack/pack";

// Runs the game in `folder`/game with the per-user folders beside it, the environment changed
// by `environment` (options of env). Standard output is dropped: the result is standard error.
CommandResult runGame(const ScratchFolder& folder, const std::string& environment = "") {
    folder.makeFolder("xdg-data");
    folder.makeFolder("xdg-runtime");
    fs::permissions(folder.at("xdg-runtime"), fs::perms::owner_all, fs::perm_options::replace);
    const std::string command = "{ cd " + shellQuoted(folder.at("game")) + " && env -u VY_LOG " + environment +
                                " XDG_DATA_HOME=" + shellQuoted(folder.at("xdg-data")) +
                                " XDG_RUNTIME_DIR=" + shellQuoted(folder.at("xdg-runtime")) +
                                " SDL_AUDIODRIVER=dummy timeout 120 " + shellQuoted(GAME) + " 2>&1 >/dev/null; }";
    return runCommand(command);
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(GameProgram, AStartThatFailsEndsWithStatusOneAndTellsTheCause) {
    struct Case {
        const char* name;
        void (*prepare)(const ScratchFolder& folder);
        std::vector<std::string> said;  // on standard error, beside the Part's message
    };
    const Case cases[] = {
        {"empty folder",
         [](const ScratchFolder&) {},
         {"Game: no content is listed in \"data/content.cfg\"", "Resource: missing archive '"}},
        {"garbage game.xml",
         [](const ScratchFolder& folder) { folder.writeFile("game/game.xml", "<Game><GameName>Broken</Game"); },
         {"Game: game.xml is not XML"}},
        {"damaged data.pak",
         [](const ScratchFolder& folder) {
             // A pack cut short in its one file's data: the content list is lost with it.
             folder.makeFolder("source/data");
             folder.writeFile("source/data/content.cfg", "main=main\n" + std::string(2000, ';') + "\n");
             const CommandResult built =
                 runCommand(shellQuoted(PACK_TOOL) + " build " + shellQuoted(folder.at("source")) + " " +
                            shellQuoted(folder.at("game/data.pak")) + " --tar");
             ASSERT_EQ(built.exitCode, 0) << built.output;
             fs::resize_file(folder.at("game/data.pak"), 1024);
         },
         {"seems to be invalid, WARNING"}},
    };
    // The cases run at once: each start waits out the splash.
    std::vector<std::unique_ptr<ScratchFolder>> folders;
    std::vector<std::future<CommandResult>> runs;
    for (const Case& c : cases) {
        folders.push_back(std::make_unique<ScratchFolder>());
        folders.back()->makeFolder("game");
        c.prepare(*folders.back());
        ASSERT_FALSE(testing::Test::HasFatalFailure()) << c.name;
        runs.push_back(std::async(std::launch::async, [folder = folders.back().get()] { return runGame(*folder); }));
    }
    for (size_t i = 0; i < runs.size(); i++) {
        SCOPED_TRACE(cases[i].name);
        const CommandResult result = runs[i].get();
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_TRUE(has(result.output, "Loading error: No content to load")) << result.output;
        EXPECT_FALSE(has(result.output, ".:")) << result.output;
        EXPECT_TRUE(has(result.output, "The game could not start. From its log:")) << result.output;
        for (const std::string& part : cases[i].said)
            EXPECT_TRUE(has(result.output, part)) << part << "\n" << result.output;
        // Only the failure lines: the lines of a start that went well stay in the log.
        EXPECT_FALSE(has(result.output, "device created successfully")) << result.output;
    }
}

TEST(GameProgram, WithoutADisplayItSaysSoAndEnds) {
    ScratchFolder folder;
    folder.makeFolder("game/data");
    folder.writeFile("game/data/content.cfg", "main=main\n");
    const CommandResult result = runGame(folder, "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_TRUE(has(result.output, "D3D9: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set), ERROR"))
        << result.output;
}
