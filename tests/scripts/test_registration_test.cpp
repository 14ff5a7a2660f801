// How the test programs are registered with CTest (cmake/VyTestSuitesAdd.cmake): one CTest per
// suite, a long suite in parts, one per test where asked; and the programs' main telling CTest
// when every test of a run was skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/CommandRunner.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Writes a stand-in test program that lists the given tests, and registers it.
std::string registration(const ScratchFolder& scratch, const std::string& listing, bool oneTestEach) {
    const std::string program = scratch.at("program");
    std::ofstream(program) << "#!/bin/sh\nprintf '%s' '" << listing << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string out = scratch.at("suites.cmake");
    const CommandResult result =
        runCommand("cmake -DPROGRAM=" + shellQuoted(program) + " -DWORKING_DIRECTORY=" + shellQuoted(scratch.path()) +
                   " -DLABEL=game/hud -DONE_TEST_EACH=" + (oneTestEach ? "1" : "0") +
                   " -DPER_CTEST=16 -DSKIPPED_STATUS=77 '-DPROPERTIES=FIXTURES_REQUIRED|data|ENVIRONMENT|READY=1'" +
                   " -DCTEST_FILE=" + shellQuoted(out) + " -P " +
                   shellQuoted(std::string(VY_SOURCE_DIR) + "/cmake/VyTestSuitesAdd.cmake"));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(TestRegistration, OneCTestASuiteLongSuitesInPartsParametersAndDisabledTestsLeftOut) {
    ScratchFolder scratch;
    std::string listing = "Small.\n  First\n  DISABLED_Off\n  Second\nLong.\n";
    for (int i = 1; i <= 17; i++)
        listing += "  T" + std::to_string(i) + "\n";
    listing += "Kinds/Held.\n  Reads/0  # GetParam() = 1\n  Reads/1  # GetParam() = 2\n";
    const std::string file = registration(scratch, listing, false);
    EXPECT_TRUE(
        has(file, "add_test([==[Small]==] [==[" + scratch.at("program") + "]==] [==[--gtest_filter=Small.*]==])"))
        << file;
    EXPECT_FALSE(has(file, "DISABLED_")) << file;
    // 17 tests: a part of 16, then a part of the one left.
    EXPECT_TRUE(has(file, "add_test([==[Long.1]==]")) << file;
    EXPECT_TRUE(has(file, "--gtest_filter=Long.T1:Long.T2:")) << file;
    EXPECT_TRUE(has(file, ":Long.T16]==])")) << file;
    EXPECT_TRUE(
        has(file, "add_test([==[Long.2]==] [==[" + scratch.at("program") + "]==] [==[--gtest_filter=Long.T17]==])"))
        << file;
    EXPECT_TRUE(has(file, "[==[--gtest_filter=Kinds/Held.*]==]")) << file;
    // Each CTest keeps its folder's label, the properties given and both environments.
    EXPECT_TRUE(has(file, "set_tests_properties([==[Small]==] PROPERTIES [==[WORKING_DIRECTORY]==] [==[" +
                              scratch.path() +
                              "]==] [==[LABELS]==] [==[game/hud]==] [==[SKIP_RETURN_CODE]==] [==[77]==] "
                              "[==[FIXTURES_REQUIRED]==] [==[data]==] ENVIRONMENT "
                              "[==[VY_TEST_SKIPPED_STATUS=77;READY=1]==])"))
        << file;
}

TEST(TestRegistration, OneCTestATestWhereAsked) {
    ScratchFolder scratch;
    const std::string file = registration(scratch, "Boot.\n  One\n  Two\n", true);
    EXPECT_TRUE(
        has(file, "add_test([==[Boot.One]==] [==[" + scratch.at("program") + "]==] [==[--gtest_filter=Boot.One]==])"))
        << file;
    EXPECT_TRUE(has(file, "add_test([==[Boot.Two]==]")) << file;
    EXPECT_FALSE(has(file, "add_test([==[Boot]==]")) << file;
}

// Run by the test below, in a program of its own: skips when asked to.
TEST(TestRegistration, ProbeSkipsWhenAsked) {
    if (std::getenv("VY_TEST_PROBE_SKIP"))
        GTEST_SKIP() << "asked to";
}

TEST(TestRegistration, ARunWhoseEveryTestSkippedReturnsTheSkippedStatus) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    struct Case {
        const char* environment;
        const char* filter;
        int status;
    };
    for (const Case& c : {
             Case{"VY_TEST_SKIPPED_STATUS=77 VY_TEST_PROBE_SKIP=1", "TestRegistration.ProbeSkipsWhenAsked", 77},
             // Without the status named, a skipped run passes, as GoogleTest's own main has it.
             Case{"VY_TEST_PROBE_SKIP=1", "TestRegistration.ProbeSkipsWhenAsked", 0},
             Case{"VY_TEST_SKIPPED_STATUS=77", "TestRegistration.ProbeSkipsWhenAsked", 0},
             // A test that ran beside the skipped one: the run passed.
             Case{"VY_TEST_SKIPPED_STATUS=77 VY_TEST_PROBE_SKIP=1",
                  "TestRegistration.ProbeSkipsWhenAsked:TestRegistration.OneCTestATestWhereAsked", 0},
         }) {
        SCOPED_TRACE(std::string(c.environment) + " " + c.filter);
        const CommandResult result =
            runCommand(std::string("env -u VY_TEST_SKIPPED_STATUS -u VY_TEST_PROBE_SKIP ") + c.environment + " " +
                       shellQuoted(self) + " --gtest_filter=" + c.filter);
        EXPECT_EQ(result.exitCode, c.status) << result.output;
    }
}
