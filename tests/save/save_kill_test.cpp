// Saves survive a process that dies while writing them: a child process writes generations of
// a binary game state and of XML save files in a loop and is killed at random moments, or stops
// itself at a chosen write, sync or rename through the safe writer's fault hook; and in this
// process the hook fails each step in turn. Every file is then a whole previous or new
// generation, never a torn one.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/KSafeFile.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/save/XMLDataStore.h"
#include "source/save/ZipData.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptHarness.h"

namespace {

// The body of a generation: its number, a text whose length follows it, and the number again.
std::string bodyText(std::int32_t generation) {
    return std::string(static_cast<size_t>(generation % 37) * 1500 + 10, static_cast<char>('a' + generation % 26));
}

std::string xmlText(std::int32_t generation) {
    return "<Save gen=\"" + std::to_string(generation) + "\">\n\t<Body text=\"" + bodyText(generation) +
           "\" />\n</Save>\n";
}

// Writes one generation of all four files (a binary game state, two XML save files, a
// script-object store); true when every write succeeded.
bool writeGeneration(ScriptHarness& harness, const std::string& folder, std::int32_t generation) {
    VySaveStream stream(harness.content());
    bool ok = stream.beginWrite();
    std::int32_t number = generation;
    EInternedString text = harness.intern(bodyText(generation).c_str());
    ok = ok && stream.serializeInt(number) && stream.serializeString(text) && stream.serializeInt(number);
    ok = stream.openWrite((folder + "/game.sav").c_str()) && stream.close() && ok;
    ok = ZipData((folder + "/global.sav").c_str(), xmlText(generation).c_str(), nullptr).writeFile() && ok;
    ok = ZipData((folder + "/hall.sav").c_str(), xmlText(generation).c_str(), nullptr).writeFile() && ok;
    XMLDataStore store("kept", folder.c_str());
    store.clear();
    store.setEntry("gen", std::to_string(generation).c_str());
    store.setEntry("body", bodyText(generation).c_str());
    ok = store.save() && ok;
    return ok;
}

// The generation a binary file holds whole, or -1 when it is torn or damaged.
std::int32_t binaryGeneration(ScriptHarness& harness, const std::string& path) {
    VySaveStream stream(harness.content());
    if (!stream.openRead(path.c_str()))
        return -1;
    std::int32_t first = -1, last = -2;
    EInternedString text = nullptr;
    const bool read = stream.serializeInt(first) && stream.serializeString(text) && stream.serializeInt(last);
    const bool whole = read && first == last && text && bodyText(first) == text && stream.remainingBytes() == 0;
    return whole ? first : -1;
}

// The generation an XML save file holds whole, or -1.
std::int32_t xmlGeneration(const std::string& path) {
    pugi::xml_document document;
    if (!VySaveArchive::loadZipDocument(&document, path.c_str()))
        return -1;
    const std::int32_t generation = document.child("Save").attribute("gen").as_int(-1);
    return document.child("Save").child("Body").attribute("text").value() == bodyText(generation) ? generation : -1;
}

// The generation a store holds whole, or -1.
std::int32_t storeGeneration(const std::string& folder) {
    XMLDataStore store("kept", folder.c_str());
    if (!store.load())
        return -1;
    const std::int32_t generation = store.root().child("gen").attribute("data").as_int(-1);
    return bodyText(generation) == store.root().child("body").attribute("data").value() ? generation : -1;
}

// Each file holds a whole generation, one of the two the last round could have left.
void expectWholeGenerations(ScriptHarness& harness, const std::string& folder, std::int32_t previous,
                            std::int32_t next) {
    const std::int32_t binary = binaryGeneration(harness, folder + "/game.sav");
    EXPECT_TRUE(binary == previous || binary == next) << "game.sav holds " << binary;
    for (const char* name : {"global.sav", "hall.sav"}) {
        const std::int32_t xml = xmlGeneration(folder + "/" + name);
        EXPECT_TRUE(xml == previous || xml == next) << name << " holds " << xml;
    }
    const std::int32_t store = storeGeneration(folder);
    EXPECT_TRUE(store == previous || store == next) << "the store holds " << store;
}

// Starts a child that writes generations from first on, telling the parent through the pipe
// after each one; before it begins it arms the fault hook when asked.
pid_t startWriter(ScriptHarness& harness, const std::string& folder, std::int32_t first, int pipeOut,
                  const KSafeFileStep* stopAt, int nth) {
    const pid_t child = fork();
    if (child != 0)
        return child;
    if (stopAt)
        setSafeFileFault(*stopAt, nth, KSafeFileFaultAction::Stop);
    for (std::int32_t generation = first;; generation++) {
        writeGeneration(harness, folder, generation);
        const char done = 1;
        if (write(pipeOut, &done, 1) != 1)
            _exit(1);
    }
}

class SaveKillTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(writeGeneration(harness, folder.path(), 1)); }

    ScriptHarness harness;
    ScratchFolder folder;
};

TEST_F(SaveKillTest, AWriterKilledAtRandomMomentsLeavesWholeFiles) {
    std::mt19937 random(20261215);
    std::int32_t previous = 1;
    for (int round = 0; round < 12; round++) {
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const std::int32_t first = previous + 1;
        const pid_t child = startWriter(harness, folder.path(), first, pipeEnds[1], nullptr, 0);
        ASSERT_GT(child, 0);
        close(pipeEnds[1]);
        // Lets a few generations through, then kills the child somewhere inside the next one.
        const int generations = 1 + static_cast<int>(random() % 4);
        char done = 0;
        for (int i = 0; i < generations; i++)
            ASSERT_EQ(read(pipeEnds[0], &done, 1), 1);
        // A little more of the next generation, a different amount each round.
        volatile unsigned spin = random() % 200000;
        while (spin > 0)
            spin = spin - 1u;
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // On a busy machine the child can finish more generations than were waited for before
        // the kill lands: each one it reported is whole on disk, so count them all.
        int reported = generations;
        while (read(pipeEnds[0], &done, 1) == 1)
            reported++;
        close(pipeEnds[0]);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::int32_t completed = first + reported - 1;
        expectWholeGenerations(harness, folder.path(), completed, completed + 1);
        previous = completed + 1;
    }
}

TEST_F(SaveKillTest, AWriterStoppedAtEachStepLeavesWholeFiles) {
    // The first file of a generation is the binary game state; each of its steps in turn stops
    // the process, and so do the later files' steps. The nth step of a kind counts over the
    // generation's four files.
    struct Case {
        KSafeFileStep step;
        int nth;
    };
    const Case cases[] = {
        {KSafeFileStep::Write, 1},      {KSafeFileStep::Sync, 1},  {KSafeFileStep::Rename, 1},
        {KSafeFileStep::FolderSync, 1}, {KSafeFileStep::Write, 2}, {KSafeFileStep::Rename, 3},
        {KSafeFileStep::Write, 4},      {KSafeFileStep::Sync, 4},  {KSafeFileStep::Rename, 4},
    };
    std::int32_t previous = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step) * 10 + c.nth);
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const pid_t child = startWriter(harness, folder.path(), previous + 1, pipeEnds[1], &c.step, c.nth);
        ASSERT_GT(child, 0);
        close(pipeEnds[1]);
        char done = 0;
        EXPECT_EQ(read(pipeEnds[0], &done, 1), 0) << "the child finished a generation";
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(pipeEnds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        expectWholeGenerations(harness, folder.path(), previous, previous + 1);
        previous++;
        // The next round starts from whole files of one generation.
        ASSERT_TRUE(writeGeneration(harness, folder.path(), previous));
    }
}

TEST_F(SaveKillTest, AFailedStepReportsFailureAndKeepsThePreviousFiles) {
    for (KSafeFileStep step : {KSafeFileStep::Write, KSafeFileStep::Sync, KSafeFileStep::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        for (int nth = 1; nth <= 4; nth++) {
            setSafeFileFault(step, nth, KSafeFileFaultAction::Fail);
            // The file the fault hits keeps generation 1; the others take generation 2.
            EXPECT_FALSE(writeGeneration(harness, folder.path(), 2));
            clearSafeFileFault();
            const std::int32_t binary = binaryGeneration(harness, folder.path() + "/game.sav");
            const std::int32_t global = xmlGeneration(folder.path() + "/global.sav");
            const std::int32_t hall = xmlGeneration(folder.path() + "/hall.sav");
            EXPECT_EQ(binary, nth == 1 ? 1 : 2);
            EXPECT_EQ(global, nth == 2 ? 1 : 2);
            EXPECT_EQ(hall, nth == 3 ? 1 : 2);
            EXPECT_EQ(storeGeneration(folder.path()), nth == 4 ? 1 : 2);
            ASSERT_TRUE(writeGeneration(harness, folder.path(), 1));
        }
    }
}

}  // namespace
