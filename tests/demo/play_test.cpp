// scripts/play: its help, its refusals and the want of a display are told at once, before it
// installs or builds anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/CommandRunner.h"
#include "tests/support/ScratchFolder.h"

namespace {

const std::filesystem::path REPOSITORY = std::filesystem::path(VY_FIXTURES_DIR).parent_path().parent_path();

// A copy of the script in a tree whose install step only leaves a mark.
struct PlayTree {
    PlayTree() {
        tree.makeFolder("scripts");
        std::filesystem::copy_file(REPOSITORY / "scripts/play", tree.at("scripts/play"));
        tree.writeFile("scripts/install-deps", "touch \"$(dirname \"$0\")/../installing\"; exit 1\n");
    }
    bool installed() const { return std::filesystem::exists(tree.at("installing")); }

    ScratchFolder tree;
    const std::string play =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER bash " + shellQuoted(tree.at("scripts/play"));
};

}  // namespace

TEST(PlayScript, HelpSaysWhatItDoesAndTakesAndBuildsNothing) {
    PlayTree tree;
    for (const char* help : {" --help", " -h", " --build-only --help"}) {
        const CommandResult r = runCommand(tree.play + help);
        EXPECT_EQ(r.exitCode, 0) << help << r.output;
        EXPECT_EQ(r.output.rfind("usage: scripts/play [--build-only]\n", 0), 0u) << help << r.output;
        EXPECT_NE(r.output.find("Plays the demo game"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("--build-only   build everything"), std::string::npos) << r.output;
    }
    const CommandResult unknown = runCommand(tree.play + " --fullscreen");
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.output, "play: unknown argument '--fullscreen' (the game takes none; see scripts/play --help)\n");
    EXPECT_FALSE(tree.installed());
}

TEST(PlayScript, NoDisplayIsToldBeforeAnyBuilding) {
    PlayTree tree;
    CommandResult r = runCommand(tree.play);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("play: no display found"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("--build-only"), std::string::npos) << r.output;
    EXPECT_FALSE(tree.installed());

    // Building only needs no display: it goes on to the install step.
    r = runCommand(tree.play + " --build-only");
    EXPECT_EQ(r.output.find("no display"), std::string::npos) << r.output;
    EXPECT_TRUE(tree.installed());
}
