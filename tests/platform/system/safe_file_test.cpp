// The safe whole-file writer: permissions like any other program's writes, every name the file
// system takes written whole, and nothing left behind when a write is given up.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/KSafeFile.h"
#include "tests/support/ScratchFolder.h"

namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int fileCount(const std::string& folder) {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        count++;
    return count;
}

// Sets the umask for one test, then restores it.
struct ScopedUmask {
    explicit ScopedUmask(mode_t mask) : old(umask(mask)) {}
    ~ScopedUmask() { umask(old); }
    mode_t old;
};

}  // namespace

TEST(SafeFile, ReplacedFilesKeepTheirModeAndNewFilesFollowTheUmask) {
    ScratchFolder scratch;
    ScopedUmask mask(027);
    const struct {
        const char* name;
        int existing;  // -1: no file yet
        mode_t expected;
    } cases[] = {
        {"private.cfg", 0600, 0600}, {"shared.cfg", 0664, 0664}, {"script.sh", 0750, 0750}, {"new.cfg", -1, 0640}};
    for (const auto& c : cases) {
        const std::string path = scratch.at(c.name);
        if (c.existing >= 0) {
            scratch.writeFile(c.name, "old");
            ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.existing)), 0);
        }
        ASSERT_TRUE(writeFileSafely(path.c_str(), "new", 3)) << c.name;
        EXPECT_EQ(contents(path), "new");
        EXPECT_EQ(modeOf(path), c.expected) << c.name << std::oct << " mode " << modeOf(path);
    }
    ScopedUmask open(0);
    ASSERT_TRUE(writeFileSafely(scratch.at("open.cfg").c_str(), "x", 1));
    EXPECT_EQ(modeOf(scratch.at("open.cfg")), 0666u);
    EXPECT_EQ(fileCount(scratch.path()), 5);  // no temporary left behind
}

TEST(SafeFile, EveryNameTheFileSystemTakesIsWrittenWhole) {
    ScratchFolder scratch;
    const std::string longest(255, 'n');
    ASSERT_TRUE(writeFileSafely(scratch.at(longest).c_str(), "whole", 5)) << std::strerror(errno);
    EXPECT_EQ(contents(scratch.at(longest)), "whole");

    // One byte more is refused with the system's reason, and nothing (cut or temporary) is made.
    EXPECT_FALSE(writeFileSafely(scratch.at(longest + "x").c_str(), "cut", 3));
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(fileCount(scratch.path()), 1);
}

TEST(SafeFile, WriterAppearsOnlyWhenCommitted) {
    ScratchFolder scratch;
    const std::string path = scratch.at("data.bin");
    scratch.writeFile("data.bin", "before");
    {
        KSafeFileWriter writer;
        ASSERT_TRUE(writer.open(path.c_str()));
        ASSERT_TRUE(writer.write("part", 4));
        EXPECT_EQ(contents(path), "before");
        // Given up (the destructor abandons it): the old contents stay, the temporary goes.
    }
    EXPECT_EQ(contents(path), "before");
    EXPECT_EQ(fileCount(scratch.path()), 1);

    KSafeFileWriter writer;
    ASSERT_TRUE(writer.open(path.c_str()));
    ASSERT_TRUE(writer.write("after ", 6) && writer.write("all", 3));
    ASSERT_TRUE(writer.commit());
    EXPECT_EQ(contents(path), "after all");
    EXPECT_EQ(fileCount(scratch.path()), 1);

    // A folder that does not exist: the reason is kept.
    KSafeFileWriter missing;
    EXPECT_FALSE(missing.open(scratch.at("none/data.bin").c_str()));
    EXPECT_EQ(missing.error(), ENOENT);
}

TEST(SafeFile, TheFaultHookFailsEachStepInTurn) {
    ScratchFolder scratch;
    const std::string path = scratch.at("save.bin");
    struct Case {
        KSafeFileStep step;
        int nth;
        const char* after;  // the target after the failed write
    };
    // The second write of a two-piece write, the sync and the rename leave the old contents; a
    // failed folder sync comes after the rename, so the new contents are in place but the write
    // is still reported as failed.
    const Case cases[] = {
        {KSafeFileStep::Write, 1, "old"},  {KSafeFileStep::Write, 2, "old"},        {KSafeFileStep::Sync, 1, "old"},
        {KSafeFileStep::Rename, 1, "old"}, {KSafeFileStep::FolderSync, 1, "newer"},
    };
    for (const Case& c : cases) {
        scratch.writeFile("save.bin", "old");
        setSafeFileFault(c.step, c.nth, KSafeFileFaultAction::Fail);
        {
            KSafeFileWriter writer;
            const bool written =
                writer.open(path.c_str()) && writer.write("new", 3) && writer.write("er", 2) && writer.commit();
            EXPECT_FALSE(written) << static_cast<int>(c.step) << "/" << c.nth;
            EXPECT_EQ(writer.error(), EIO);
        }
        EXPECT_EQ(contents(path), c.after) << static_cast<int>(c.step);
        EXPECT_EQ(fileCount(scratch.path()), 1) << "a temporary was left behind";
        clearSafeFileFault();
    }
    // A fault fires once: the next write goes through.
    setSafeFileFault(KSafeFileStep::Rename, 1, KSafeFileFaultAction::Fail);
    EXPECT_FALSE(writeFileSafely(path.c_str(), "a", 1));
    EXPECT_TRUE(writeFileSafely(path.c_str(), "b", 1));
    EXPECT_EQ(contents(path), "b");
}

// Temporaries a killed writer left are swept at the next start: only regular files named as the
// writer names them, never one a live writer holds, never through a link, and only as deep as
// asked.
TEST(SafeFile, TheSweepRemovesOnlyTheTemporariesOfEndedWriters) {
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch.at("state/profile/slot"));
    std::filesystem::create_directories(scratch.at("elsewhere"));

    // A child writing a save is killed at its sync: its temporary stays behind.
    const std::string save = scratch.at("state/profile/game.sav");
    scratch.writeFile("state/profile/game.sav", "previous");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setSafeFileFault(KSafeFileStep::Sync, 1, KSafeFileFaultAction::Stop);
        writeFileSafely(save.c_str(), "torn", 4);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(fileCount(scratch.at("state/profile")), 3) << "the killed writer left no temporary";

    // Stale temporaries of ended processes, and what must stay: names the writer never makes,
    // a link named like a temporary (and what it points to), a folder reached through a link,
    // a temporary deeper than the sweep goes.
    const char* const stale[] = {"state/.vy-0123456789.tmp", "state/profile/slot/.vy-abcdefghij.tmp"};
    const char* const kept[] = {"state/.vy-012345678.tmp",
                                "state/.vy-ABCDEFGHIJ.tmp",
                                "state/vy-0123456789.tmp",
                                "state/.vy-0123456789.txt",
                                "state/notes.tmp",
                                "elsewhere/.vy-zzzzzzzzzz.tmp",
                                "state/profile/slot/deeper/.vy-yyyyyyyyyy.tmp"};
    std::filesystem::create_directories(scratch.at("state/profile/slot/deeper"));
    for (const char* name : stale)
        scratch.writeFile(name, "stale");
    for (const char* name : kept)
        scratch.writeFile(name, "kept");
    std::filesystem::create_symlink(scratch.at("elsewhere/.vy-zzzzzzzzzz.tmp"),
                                    scratch.at("state/profile/.vy-linklinkl.tmp"));
    std::filesystem::create_directory_symlink(scratch.at("elsewhere"), scratch.at("state/profile/linked"));

    // A live writer of this process holds its temporary while the sweep runs.
    const std::string live = scratch.at("state/profile/live.sav");
    KSafeFileWriter writer;
    ASSERT_TRUE(writer.open(live.c_str()));
    ASSERT_TRUE(writer.write("live", 4));

    // The killed child's temporary and the two stale ones: the state folder and two levels below.
    EXPECT_EQ(sweepSafeFileTemporaries(scratch.at("state").c_str(), 2), 3);
    for (const char* name : stale)
        EXPECT_FALSE(std::filesystem::exists(scratch.at(name))) << name;
    for (const char* name : kept)
        EXPECT_TRUE(std::filesystem::exists(scratch.at(name))) << name;
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.at("state/profile/.vy-linklinkl.tmp")));
    EXPECT_EQ(contents(save), "previous");
    // The live writer's temporary is still there, and its write still lands.
    EXPECT_TRUE(std::filesystem::exists(writer.temporaryPath()));
    ASSERT_TRUE(writer.commit());
    EXPECT_EQ(contents(live), "live");
    // Nothing is left to sweep.
    EXPECT_EQ(sweepSafeFileTemporaries(scratch.at("state").c_str(), 2), 0);
    EXPECT_EQ(sweepSafeFileTemporaries(nullptr, 2), 0);
    EXPECT_EQ(sweepSafeFileTemporaries(scratch.at("missing").c_str(), 2), 0);
}
