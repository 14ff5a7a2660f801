// scripts/play without a display says so at once, before it installs or builds anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/CommandRunner.h"
#include "tests/support/ScratchFolder.h"

namespace {

const std::filesystem::path REPOSITORY = std::filesystem::path(VY_FIXTURES_DIR).parent_path().parent_path();

}  // namespace

TEST(PlayScript, NoDisplayIsToldBeforeAnyBuilding) {
    // A copy of the script in a tree whose install step only leaves a mark.
    ScratchFolder tree;
    tree.makeFolder("scripts");
    std::filesystem::copy_file(REPOSITORY / "scripts/play", tree.at("scripts/play"));
    tree.writeFile("scripts/install-deps", "touch \"$(dirname \"$0\")/../installing\"; exit 1\n");

    const std::string play =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER bash " + shellQuoted(tree.at("scripts/play"));
    CommandResult r = runCommand(play);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("play: no display found"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("--build-only"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(tree.at("installing")));

    // Building only needs no display: it goes on to the install step.
    r = runCommand(play + " --build-only");
    EXPECT_EQ(r.output.find("no display"), std::string::npos) << r.output;
    EXPECT_TRUE(std::filesystem::exists(tree.at("installing")));
}
