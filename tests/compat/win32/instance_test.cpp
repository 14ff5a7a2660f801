#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "compat/win32/Win32Instance.h"
#include "tests/support/ScratchFolder.h"

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(Win32Instance, SecondStartFindsTheFirstAndAsksItForward) {
    ScratchFolder scratch;
    ScopedEnv runtime("XDG_RUNTIME_DIR", scratch.path().c_str());
    const char16_t* name = u"__zandri_wclass_test__";

    EXPECT_FALSE(compat::findRunningInstance(name));  // first start: takes the class
    EXPECT_TRUE(exists(scratch.at("__zandri_wclass_test__.lock")));
    EXPECT_TRUE(exists(scratch.at("__zandri_wclass_test__.sock")));
    EXPECT_FALSE(compat::takeActivationRequest());

    // A second start in another process.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool found = compat::findRunningInstance(name);
        bool asked = found && compat::requestInstanceActivation(name);
        _exit(asked ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(compat::takeActivationRequest());
    EXPECT_FALSE(compat::takeActivationRequest());

    // Another class is free.
    pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0)
        _exit(compat::findRunningInstance(u"__zandri_wclass_other__") ? 1 : 0);
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    compat::releaseInstanceClass();
    EXPECT_FALSE(exists(scratch.at("__zandri_wclass_test__.sock")));
    EXPECT_FALSE(exists(scratch.at("__zandri_wclass_test__.lock")));
    EXPECT_FALSE(compat::requestInstanceActivation(name));
    EXPECT_FALSE(compat::findRunningInstance(name));  // free again: taken anew
    compat::releaseInstanceClass();
}

TEST(Win32Instance, TemporaryFolderWhenNoRuntimeFolderAndLongNamesHashed) {
    ScratchFolder scratch;
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv temp("TMPDIR", scratch.path().c_str());
    std::u16string longName = u"__zandri_wclass_" + std::u16string(120, u'n') + u"__";

    EXPECT_FALSE(compat::findRunningInstance(longName.c_str()));
    std::string base = scratch.at("__zandri_wclass_" + std::string(120, 'n') + "__." + std::to_string(getuid()));
    EXPECT_TRUE(exists(base + ".lock"));
    EXPECT_TRUE(compat::findRunningInstance(longName.c_str()));  // the class is taken (by us)
    EXPECT_TRUE(compat::requestInstanceActivation(longName.c_str()));
    EXPECT_TRUE(compat::takeActivationRequest());
    compat::releaseInstanceClass();
}

TEST(Win32Instance, FilesAreRemovedWhenTheGameEnds) {
    ScratchFolder scratch;
    ScopedEnv runtime("XDG_RUNTIME_DIR", scratch.path().c_str());
    // A game that takes its class and ends normally, without giving the class back.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool found = compat::findRunningInstance(u"__zandri_wclass_ending__");
        bool made =
            exists(scratch.at("__zandri_wclass_ending__.lock")) && exists(scratch.at("__zandri_wclass_ending__.sock"));
        std::exit(!found && made ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(exists(scratch.at("__zandri_wclass_ending__.lock")));
    EXPECT_FALSE(exists(scratch.at("__zandri_wclass_ending__.sock")));
    // And the class is free for the next start.
    EXPECT_FALSE(compat::findRunningInstance(u"__zandri_wclass_ending__"));
    compat::releaseInstanceClass();
}
