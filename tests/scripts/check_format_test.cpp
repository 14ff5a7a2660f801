// scripts/check-format: the repository keeps the formatter's style, and a drifting file is named.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/CommandRunner.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Runs the format script on the repository, then on a scratch tree that holds first one
// well-formatted file and later also a badly spaced one. Both tests go through checkFormatOf and
// read two things back: an exit code, 0 for a tree in style and 1 for drift, and output that
// places the drift as path:line.
const std::string FORMAT_CHECKER = std::string(VY_SOURCE_DIR) + "/scripts/check-format";

CommandResult checkFormatOf(const std::string& tree) {
    return runCommand("bash " + shellQuoted(FORMAT_CHECKER) + " " + shellQuoted(tree));
}

}  // namespace

TEST(Format, TheRepositoryKeepsTheFormattersStyle) {
    CommandResult result = checkFormatOf(VY_SOURCE_DIR);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(Format, ADriftingFileIsNamedAndAFormattedOneIsNot) {
    ScratchFolder scratch;
    std::filesystem::copy_file(std::string(VY_SOURCE_DIR) + "/.clang-format", scratch.at(".clang-format"));
    scratch.makeFolder("source");
    scratch.makeFolder("source/core");
    scratch.writeFile("source/core/Good.cpp", "int add(int a, int b) {\n    return a + b;\n}\n");
    // The good file has to pass alone first, so the later exit code 1 can come only from
    // tests/Bad.h.
    EXPECT_EQ(checkFormatOf(scratch.path()).exitCode, 0);

    scratch.makeFolder("tests");
    scratch.writeFile("tests/Bad.h", "int  add(int a,int b){return a+b;}\n");
    CommandResult result = checkFormatOf(scratch.path());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("tests/Bad.h:1:"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Good.cpp"), std::string::npos) << result.output;
}
