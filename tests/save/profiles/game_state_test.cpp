// A content's game-state saves of the current profile: what is saved and when, loading with
// the backup road, the profile built-ins, and saves that survive a killed process.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/KSafeFile.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VySafeFileName.h"
#include "source/game/hints/VyTaskDataDocument.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/save/VySaveWriter.h"
#include "source/save/profiles/VyProfileList.h"
#include "source/save/profiles/VySaveFiles.h"
#include "source/script/ETaskInfo.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HostileDisk.h"
#include "tests/support/LogText.h"
#include "tests/support/PackFixtures.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptHarness.h"

namespace {

using fixtures::readFile;

class GameStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        setStateFolder(stateFolder().c_str());
        content = harness.content();
        content->xmlSaveMode = false;
        harness.load(
            "set #gen 0\n"
            "fun again {\n  after 0 {\n    call again\n  }\n}\n"
            "fun add_coin {\n  set #&coins_01 5\n}\n"
            "fun later {\n  after 500 {\n    set #gen 9\n  }\n}\n");
        harness.context()->findOrCreateVariable("#gen");
        scene = harness.scene();
        scene->isGameplay = true;
        content->mainScene = scene;
        content->activeScene = scene;
        content->initProfileList();
        content->installProfileBuiltIns();
        content->saveDisabledValue = harness.context()->findOrCreateVariable("##save_disabled")->value;
        content->profiles->slot(1)->setName(harness.intern("Ann"));
        content->selectProfile(1);
        path = content->gameStatePath("Ann", content->contentName);
        backupPath = path.substr(0, path.size() - 4) + ".bak";
    }
    // The writer's thread finishes the saves before their folder is forgotten.
    void TearDown() override {
        content->waitForQueuedSaves();
        setStateFolder("");
    }

    void setGeneration(float generation) { harness.variable("#gen")->setNumber(generation); }
    // The list is written on the logic thread when it changed (after a read, twice, until its
    // backup holds it too): written now, the saves that follow write the game state alone, so
    // that the fault hook's steps are the game state's own.
    void settleList() {
        ASSERT_TRUE(content->saveProfileList());
        ASSERT_TRUE(content->saveProfileList());
    }
    float generation() {
        EValue* value = harness.variable("#gen");
        return value && value->type == vtNumber ? value->payload.number : -1.0f;
    }
    // Calls a root function as "call" does, with an optional argument.
    void call(const char* function, const EValue* argument = nullptr) {
        EValue slots[2];
        if (argument)
            slots[1] = *argument;
        VyScriptCommand command;
        command.parameters = slots;
        command.slotCount = argument ? 2 : 1;
        VyScriptFunction* called = harness.context()->findOrCreateFunction(harness.intern(function));
        called->call(true, called->definition ? nullptr : &command);
    }
    void call(const char* function, float number) {
        EValue value;
        value.setNumber(number);
        call(function, &value);
    }
    void call(const char* function, const char* text) {
        EValue value;
        value.setText(harness.intern(text));
        call(function, &value);
    }

    // The folder the game's state goes to: the test's own (a saving child takes its parent's).
    virtual std::string stateFolder() const { return folder.path(); }

    // Starts a child that saves generation after generation from first (see SaverChild) and
    // waits until it is ready to save; returns its pid (-1 when it never got ready) and the read
    // end of the pipe on which it reports each generation written.
    pid_t startSaverChild(const char* role, int first, const KSafeFileStep* stopAt, int nth, int* reports) {
        int ends[2];
        if (pipe(ends) != 0)
            return -1;
        const std::vector<std::string> args = {stateFolder(), std::to_string(first), std::to_string(ends[1]),
                                               std::to_string(stopAt ? int(*stopAt) : -1), std::to_string(nth)};
        const pid_t child = spawnChildRole(role, args, childTemp.path(), ends[0]);
        close(ends[1]);
        char ready = 0;
        if (child < 0 || read(ends[0], &ready, 1) != 1) {
            close(ends[0]);
            if (child > 0)
                waitpid(child, nullptr, 0);
            return -1;
        }
        *reports = ends[0];
        return child;
    }

    ScratchFolder folder;
    // The saving children's temporary folder: what a killed child leaves there goes with it.
    ScratchFolder childTemp;
    ScriptHarness harness;
    VyContent* content = nullptr;
    VyScene* scene = nullptr;
    std::string path;
    std::string backupPath;
};

// Lets a saving child report up to two generations and run on a little (or, when a fault hook
// stops it at a step, waits for it to stop), kills it, reaps it and returns how many generations
// it reported in all; its exit status goes to status.
int killAndCountReports(pid_t child, int readEnd, bool stepped, std::mt19937& random, unsigned spinMax, int* status) {
    char done = 0;
    int reported = 0;
    if (!stepped) {
        const int wait = int(random() % 3);
        for (int i = 0; i < wait; i++)
            reported += read(readEnd, &done, 1) == 1 ? 1 : 0;
        volatile unsigned spin = random() % spinMax;
        while (spin > 0)
            spin = spin - 1u;
        kill(child, SIGKILL);
    }
    *status = 0;
    if (waitpid(child, status, 0) != child)
        *status = 0;
    while (read(readEnd, &done, 1) == 1)
        reported++;
    close(readEnd);
    return reported;
}

TEST_F(GameStateTest, SaveAndLoadRotateOneBackup) {
    ASSERT_FALSE(path.empty());
    setGeneration(1);
    ASSERT_TRUE(content->saveGame(true));
    ASSERT_TRUE(content->waitForQueuedSaves());
    EXPECT_TRUE(VySaveFiles::exists(path));
    EXPECT_FALSE(VySaveFiles::exists(backupPath));
    const std::string first = readFile(path);
    setGeneration(2);
    ASSERT_TRUE(content->saveGame(true));
    // A load right after the save, the writer's thread still busy with it, reads the new save.
    setGeneration(7);
    ASSERT_TRUE(content->loadGame(path.c_str(), true));
    EXPECT_EQ(generation(), 2.0f);
    EXPECT_EQ(readFile(backupPath), first);
    // The list was written with the save.
    EXPECT_TRUE(VySaveFiles::exists(folder.at("profiles.sav")));
}

// Each step of a binary save failing in turn on the writer's thread: the failure is reported by
// the wait for the content's saves (and else by its next save); before the new state is placed,
// ".sav" and ".bak" are as they were; a failed folder sync comes after the placing, so the new
// state is there but the save is still reported as failed.
TEST_F(GameStateTest, EveryFailingStepOfABinarySaveIsReportedAndKeepsTheFiles) {
    // Two saves, each written before the next (a waiting save is replaced by a newer one),
    // leave the list's save and backup both holding it: the saves below write the game state
    // alone, so the steps counted are its own.
    for (float gen : {1.0f, 2.0f}) {
        setGeneration(gen);
        ASSERT_TRUE(content->saveGame(true));
        ASSERT_TRUE(content->waitForQueuedSaves());
    }
    struct Case {
        KSafeFileStep step;
        int nth;
        bool placed;
    };
    // The body's open, write, sync and rename to ".temp"; the backup's link (an open) and its
    // rename; the placing rename; the one folder sync.
    const Case cases[] = {{KSafeFileStep::Open, 1, false},   {KSafeFileStep::Write, 1, false},
                          {KSafeFileStep::Sync, 1, false},   {KSafeFileStep::Rename, 1, false},
                          {KSafeFileStep::Open, 2, false},   {KSafeFileStep::Rename, 2, false},
                          {KSafeFileStep::Rename, 3, false}, {KSafeFileStep::FolderSync, 1, true}};
    float saved = 2.0f;
    for (const Case& each : cases) {
        SCOPED_TRACE(int(each.step) * 10 + each.nth);
        const std::string save = readFile(path);
        const std::string backup = readFile(backupPath);
        setGeneration(saved + 1.0f);
        settleList();
        setSafeFileFault(each.step, each.nth, KSafeFileFaultAction::Fail);
        EXPECT_TRUE(content->saveGame(true));
        EXPECT_FALSE(content->waitForQueuedSaves());
        clearSafeFileFault();
        if (each.placed) {
            saved += 1.0f;
            EXPECT_EQ(readFile(backupPath), save);
        } else if (each.step == KSafeFileStep::Rename && each.nth == 3) {
            // The backup was taken before the placing failed: it holds the save as it was.
            EXPECT_EQ(readFile(path), save);
            EXPECT_EQ(readFile(backupPath), save);
        } else {
            EXPECT_EQ(readFile(path), save);
            EXPECT_EQ(readFile(backupPath), backup);
        }
        setGeneration(-5.0f);
        ASSERT_TRUE(content->loadGame(path.c_str(), true));
        EXPECT_EQ(generation(), saved);
    }
    // Each save syncs its folder once, as its own step: the second folder sync from now is the
    // second save's, and failing it fails that save.
    settleList();
    setSafeFileFault(KSafeFileStep::FolderSync, 2, KSafeFileFaultAction::Fail);
    for (const bool expected : {true, false}) {
        setGeneration(saved + 1.0f);
        EXPECT_TRUE(content->saveGame(true));
        EXPECT_EQ(content->waitForQueuedSaves(), expected);
    }
    clearSafeFileFault();
}

// The logic thread builds the body and queues it: the disk is untouched until the writer's
// thread takes it; a newer save of the same profile queued meanwhile replaces the waiting one;
// a load reads the newest save queued.
TEST_F(GameStateTest, BinarySavesAreWrittenByTheWriterThreadNewestLast) {
    setGeneration(1);
    ASSERT_TRUE(content->saveGame(true));
    ASSERT_TRUE(content->waitForQueuedSaves());
    const std::string first = readFile(path);
    VySaveWriter::shared().hold(true);
    for (float gen : {2.0f, 3.0f}) {
        setGeneration(gen);
        EXPECT_TRUE(content->saveGame(true));
    }
    EXPECT_EQ(readFile(path), first);
    EXPECT_FALSE(VySaveFiles::exists(backupPath));
    // The load waits for the writer, which it releases.
    setGeneration(-5);
    ASSERT_TRUE(content->loadGame(path.c_str(), true));
    EXPECT_EQ(generation(), 3.0f);
    VySaveWriter::shared().hold(false);
    EXPECT_EQ(readFile(backupPath), first);
}

// A write that fails on the writer's thread, with nobody waiting for it, is reported by the
// content's next save; the report is made once.
TEST_F(GameStateTest, AFailedWriteIsReportedByTheNextSave) {
    setGeneration(1);
    ASSERT_TRUE(content->saveGame(true));
    ASSERT_TRUE(content->waitForQueuedSaves());
    const std::string first = readFile(path);
    setGeneration(2);
    settleList();
    setSafeFileFault(KSafeFileStep::Write, 1, KSafeFileFaultAction::Fail);
    EXPECT_TRUE(content->saveGame(true));
    VySaveWriter::shared().waitAll();
    clearSafeFileFault();
    EXPECT_EQ(readFile(path), first);
    EXPECT_FALSE(content->saveGame(true));
    EXPECT_TRUE(content->waitForQueuedSaves());
    EXPECT_TRUE(content->saveGame(true));
    EXPECT_TRUE(content->waitForQueuedSaves());
    setGeneration(-5);
    ASSERT_TRUE(content->loadGame(path.c_str(), true));
    EXPECT_EQ(generation(), 2.0f);
}

// A save whose file cannot be written reaches the game in either form: the wait for the
// content's saves, or else its next save, answers false (once), the log names the file, and the
// HUD shows the player one line, once.
TEST_F(GameStateTest, AFailedSaveWriteIsReportedAndShownOnTheHud) {
    for (const bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "xml" : "binary");
        // A folder for each form: the generations of an XML save folder would meet the
        // binary save's backup.
        const std::string state = folder.at(xml ? "xml" : "binary");
        ASSERT_EQ(::mkdir(state.c_str(), 0777), 0);
        setStateFolder(state.c_str());
        content->xmlSaveMode = xml;
        content->profiles->configure(state, xml);
        path = content->gameStatePath("Ann", content->contentName);
        const std::string logged =
            xml ? "Game: save file " + path + "/global.sav not saved"
                : "Game: game state not saved, writing " + path.substr(0, path.size() - 4) + ".temp failed";
        scene->modified = true;
        setGeneration(1);
        ASSERT_TRUE(content->saveGame(true));
        ASSERT_TRUE(content->waitForQueuedSaves());
        for (const bool waited : {true, false}) {
            SCOPED_TRACE(waited ? "waited for" : "next save");
            settleList();
            content->waitForQueuedSaves();
            scene->modified = true;
            setGeneration(waited ? 2 : 3);
            clearLogBuffer();
            setSafeFileFault(KSafeFileStep::Write, 1, KSafeFileFaultAction::Fail);
            EXPECT_TRUE(content->saveGame(true));
            if (waited)
                EXPECT_FALSE(content->waitForQueuedSaves());
            else
                VySaveWriter::shared().waitAll();
            clearSafeFileFault();
            EXPECT_TRUE(logHas(logged)) << logText();
            content->messageShown.clear();
            content->tick();
            EXPECT_EQ(content->messageShown, "The game could not be saved.");
            EXPECT_TRUE(content->hudMessage.showing);
            content->messageShown.clear();
            content->tick();
            EXPECT_EQ(content->messageShown, "");
            // A load in this process: the binary form reads the save on the disk; the XML form
            // keeps the files that failed for the folder's next save and reads them.
            setGeneration(-5);
            EXPECT_TRUE(content->loadGame(path.c_str(), true));
            EXPECT_EQ(generation(), xml ? (waited ? 2.0f : 3.0f) : 1.0f);
            if (!waited) {
                scene->modified = true;
                EXPECT_FALSE(content->saveGame(true));
            }
            EXPECT_TRUE(content->waitForQueuedSaves());
        }
    }
}

TEST_F(GameStateTest, NothingIsSavedWithoutAProfileOrInTheMainContentOrUnderSingleplay) {
    struct Case {
        const char* what;
        float slot;
        const char* singleplay;
    };
    for (const Case& c :
         {Case{"slot 0", 0.0f, nullptr}, Case{"slot 11", 11.0f, nullptr}, Case{"singleplay", 1.0f, "1"}}) {
        content->profiles->setCurrentSlot(int(c.slot));
        if (c.singleplay)
            harness.context()->findOrCreateVariable("#singleplay")->value->setNumber(1.0f);
        EXPECT_FALSE(content->saveGame(true)) << c.what;
        EXPECT_FALSE(VySaveFiles::exists(path)) << c.what;
    }
}

TEST_F(GameStateTest, UnforcedSaveWaitsForAQuietMoment) {
    content->saveDisabledValue->setNumber(1.0f);
    EXPECT_FALSE(content->saveGame(false));
    content->saveDisabledValue->setNumber(0.0f);
    content->mainScene = nullptr;
    EXPECT_FALSE(content->saveGame(false));
    content->mainScene = scene;
    content->busy = true;
    EXPECT_FALSE(content->saveGame(false));
    content->busy = false;
    // A mini-scene still opening or closing holds the save; an open one does not.
    VyScene* mini = harness.addScene("mini_note");
    EMiniSceneInfo record;
    record.scene = mini;
    content->topLayer.append(&record);
    for (const auto state : {EMiniSceneInfo::OPENING, EMiniSceneInfo::CLOSING}) {
        record.state = state;
        EXPECT_FALSE(content->saveGame(false)) << state;
    }
    record.state = EMiniSceneInfo::OPEN;
    EXPECT_TRUE(content->saveGame(false));
    content->topLayer.removeAll();
    EXPECT_TRUE(content->saveGame(false));
    EXPECT_TRUE(content->waitForQueuedSaves());
    EXPECT_TRUE(VySaveFiles::exists(path));
}

TEST_F(GameStateTest, AClosureThatQueuesItselfDoesNotHoldTheSave) {
    call("again");
    EXPECT_TRUE(content->saveGame(true));
}

// A save runs the timed actions still waiting first, and so keeps what they do. A save, forced
// too, takes the game out of pause.
TEST_F(GameStateTest, ASaveRunsTheWaitingActionsFirstAndEndsThePause) {
    setGeneration(1);
    call("later");
    ASSERT_TRUE(content->saveGame(true));
    EXPECT_EQ(generation(), 9.0f);
    ASSERT_TRUE(content->waitForQueuedSaves());
    setGeneration(0);
    ASSERT_TRUE(content->loadGame(path.c_str(), true));
    EXPECT_EQ(generation(), 9.0f);

    EValue* paused = harness.context()->findOrCreateVariable("##paused")->value;
    content->pausedValue = paused;
    paused->setNumber(1.0f);
    ASSERT_TRUE(content->saveGame(true));
    EXPECT_EQ(paused->payload.number, 0.0f);
    content->pausedValue = nullptr;
}

TEST_F(GameStateTest, DamagedSaveIsPutAsideAndItsBackupTakesItsPlace) {
    setGeneration(1);
    ASSERT_TRUE(content->saveGame(true));
    // Written before the next is queued, which would otherwise replace it: the second save
    // keeps this one as its backup.
    ASSERT_TRUE(content->waitForQueuedSaves());
    setGeneration(2);
    ASSERT_TRUE(content->saveGame(true));
    ASSERT_TRUE(content->waitForQueuedSaves());
    // An old version, an unknown record and plain damage are all refused the same way.
    struct Case {
        const char* what;
        std::int32_t version;
        std::uint8_t tag;
    };
    for (const Case& c : {Case{"version 34", 34, 'S'}, Case{"unknown tag", SAVE_STREAM_VERSION, 'Q'}}) {
        VySaveStream stream(content);
        ASSERT_TRUE(stream.beginWrite(c.version));
        VyScene* none = nullptr;
        std::uint8_t showing = 0;
        std::int32_t zero = 0;
        VySound* music = nullptr;
        float volume = 0;
        std::uint8_t tag = c.tag;
        EInternedString name = harness.intern("test_scene");
        ASSERT_TRUE(stream.serializeSceneRef(none) && stream.serializeByte(showing) && stream.serializeInt(zero) &&
                    stream.serializeInt(zero) && stream.serializeSoundRef(music) && stream.serializeFloat(volume) &&
                    stream.serializeByte(tag) && stream.serializeString(name));
        ASSERT_TRUE(stream.openWrite(path.c_str()) && stream.close());
        const std::string bad = readFile(path);
        const std::string backup = readFile(backupPath);
        harness.clearMessages();
        EXPECT_FALSE(content->loadGame(path.c_str(), true)) << c.what;
        EXPECT_EQ(readFile(path), backup) << c.what;
        EXPECT_FALSE(VySaveFiles::exists(backupPath)) << c.what;
        // Never removed: the damaged file lies beside, under a name of its own.
        bool keptAside = false;
        for (const char* aside : {".bad", ".bad2"})
            keptAside = keptAside || readFile(path + aside) == bad;
        EXPECT_TRUE(keptAside) << c.what;
        // The backup put in place reads whole.
        setGeneration(9);
        EXPECT_TRUE(content->loadGame(path.c_str(), true)) << c.what;
        EXPECT_EQ(generation(), 1.0f) << c.what;
        ASSERT_TRUE(content->saveGame(true));
        ASSERT_TRUE(content->waitForQueuedSaves());
    }
}

TEST_F(GameStateTest, AMissingSaveIsANewGameAndAQuickSaveIsOnlyRead) {
    EXPECT_TRUE(content->loadGame(path.c_str(), true));
    folder.writeFile("quicksave.sav", "damaged");
    EXPECT_FALSE(content->loadGame(folder.at("quicksave.sav").c_str(), false));
    EXPECT_EQ(readFile(folder.at("quicksave.sav")), "damaged");
    EXPECT_FALSE(VySaveFiles::exists(folder.at("quicksave.sav.bad")));
}

TEST_F(GameStateTest, ProfileBuiltInsFollowTheSlotRules) {
    const char* names[] = {"", "Ann", "Bo", "Cy", "Di", "Ed"};
    for (int i = 1; i <= 5; i++)
        content->profiles->slot(i)->setName(harness.intern(names[i]));
    content->profiles->slot(4)->findOrCreateVariable("#&gold")->value->setNumber(40.0f);

    // Outside 1..10 nothing is selected; inside, the index follows.
    call("select_profile", 11.0f);
    EXPECT_EQ(content->profiles->currentSlot(), 1);
    call("select_profile", 3.0f);
    EXPECT_EQ(content->profiles->currentSlot(), 3);

    call("check_profile_name", "bO");
    EXPECT_EQ(harness.variable("##duplicated_profile")->payload.number, 1.0f);
    call("check_profile_name", "Flo");
    EXPECT_EQ(harness.variable("##duplicated_profile")->payload.number, 0.0f);
    // The last slot counts too.
    content->profiles->slot(10)->setName(harness.intern("Zed"));
    call("check_profile_name", "zED");
    EXPECT_EQ(harness.variable("##duplicated_profile")->payload.number, 1.0f);
    content->profiles->slot(10)->clear();

    // Deleting slot 3 moves 4 and 5 down with their variables.
    call("delete_profile", 3.0f);
    const char* expected[] = {"", "Ann", "Bo", "Di", "Ed"};
    for (int i = 1; i <= 4; i++)
        EXPECT_STREQ(content->profiles->slot(i)->nameText(), expected[i]) << i;
    for (int i = 5; i <= 10; i++)
        EXPECT_EQ(content->profiles->slot(i)->nameText(), nullptr) << i;
    EXPECT_EQ(content->profiles->slot(3)->findOrCreateVariable("#&gold")->value->type, vtNumber);
    EXPECT_EQ(content->profiles->slot(3)->findOrCreateVariable("#&gold")->value->payload.number, 40.0f);

    // Without an argument the current slot is reset.
    call("reset_profile");
    EXPECT_EQ(content->profiles->slot(3)->nameText(), nullptr);
    EXPECT_STREQ(content->profiles->slot(4)->nameText(), "Ed");
}

TEST_F(GameStateTest, SaveProfileWaitsOutARunningSceneChangeAndDeleteSavegameStaysInside) {
    content->transitionState = 1;
    call("save_profile");
    content->waitForQueuedSaves();
    EXPECT_FALSE(VySaveFiles::exists(path));
    content->transitionState = 0;
    call("save_profile");
    content->waitForQueuedSaves();
    EXPECT_TRUE(VySaveFiles::exists(path));

    // A text that climbs: taken as written, "<state>/profile_Ann_/../../x.sav" would name the
    // file beside the state folder. It is refused, so neither that file nor the one its encoded
    // form names goes.
    folder.makeFolder("state");
    folder.makeFolder("state/profile_Ann_");
    folder.writeFile("x.sav", "keep");
    const std::string encoded = "state/profile_Ann_" + safeFileName("/../../x") + ".sav";
    folder.writeFile(encoded, "keep");
    setStateFolder(folder.at("state").c_str());
    call("delete_savegame", "/../../x");
    setStateFolder(folder.path().c_str());
    EXPECT_EQ(readFile(folder.at("x.sav")), "keep");
    EXPECT_EQ(readFile(folder.at(encoded)), "keep");
    // Only a current slot of 1 to 10 has saves to delete.
    for (int outside : {0, 11}) {
        content->profiles->setCurrentSlot(outside);
        call("delete_savegame", content->contentName ? content->contentName : "");
        EXPECT_TRUE(VySaveFiles::exists(path)) << outside;
    }
    content->profiles->setCurrentSlot(1);
    call("delete_savegame", content->contentName ? content->contentName : "");
    EXPECT_FALSE(VySaveFiles::exists(path));
    // Without a text the save named by the profile alone goes.
    folder.writeFile("profile_Ann.sav", "old");
    call("delete_savegame");
    EXPECT_FALSE(std::filesystem::exists(folder.at("profile_Ann.sav")));
}

// A deleted save stays deleted and a reset profile leaves nothing behind: the backup and the
// body of an interrupted save go with the save, so that the next load is a new game, not the
// save before the deleted one.
TEST_F(GameStateTest, ADeletedOrResetSaveLeavesNothingTheNextLoadCanTake) {
    // A reset goes over the contents by name.
    content->contentName = harness.intern("harbour");
    path = content->gameStatePath("Ann", content->contentName);
    backupPath = path.substr(0, path.size() - 4) + ".bak";
    struct Case {
        const char* what;
        bool reset;
        // Only the body of a killed save beside it, else the backup of the previous save.
        bool interrupted;
    };
    for (const Case& c : {Case{"delete, backup", false, false}, Case{"delete, interrupted", false, true},
                          Case{"reset, backup", true, false}, Case{"reset, interrupted", true, true}}) {
        SCOPED_TRACE(c.what);
        for (float gen : {1.0f, 2.0f}) {
            setGeneration(gen);
            ASSERT_TRUE(content->saveGame(true));
            ASSERT_TRUE(content->waitForQueuedSaves());
        }
        const std::string base = path.substr(0, path.size() - 4);
        if (c.interrupted) {
            folder.writeFile(base.substr(folder.path().size() + 1) + ".temp", readFile(path));
            ASSERT_EQ(::unlink(backupPath.c_str()), 0);
        }
        ASSERT_TRUE(VySaveFiles::exists(c.interrupted ? base + ".temp" : backupPath));
        if (c.reset) {
            call("reset_profile", 1.0f);
            // A new profile of the same name.
            content->profiles->slot(1)->setName(harness.intern("Ann"));
            content->selectProfile(1);
        } else {
            call("delete_savegame", "harbour");
        }
        for (const char* ending : {".sav", ".bak", ".temp"})
            EXPECT_FALSE(VySaveFiles::exists(base + ending)) << ending;
        setGeneration(-5);
        EXPECT_TRUE(content->loadGame(path.c_str(), true));
        EXPECT_EQ(generation(), -5.0f);
        EXPECT_FALSE(VySaveFiles::exists(path));
    }
}

namespace {

// Makes the folder hold exactly what the other one holds.
void copyFolderOver(const std::string& from, const std::string& to) {
    for (const auto& entry : std::filesystem::directory_iterator(to))
        std::filesystem::remove_all(entry.path());
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

}  // namespace

// Deleting a save ("delete_savegame") or resetting its profile ("reset_profile"), in either
// form, stopped at each step in turn (the safe-file hook's halt leaves the files as a process
// killed at that step leaves them): the next load finds the deleted save whole, or nothing it
// can take (a new game), never the save before it that its backup and an interrupted save's body
// hold; once every step ran, nothing is left. The XML save, a folder, goes as the binary one does.
TEST_F(GameStateTest, ADeleteOrResetStoppedAtAnyStepLeavesTheSaveWholeOrNothing) {
    ScratchFolder pristine;
    // A reset goes over the contents by name.
    content->contentName = harness.intern("harbour");
    for (const bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "xml" : "binary");
        // Each form starts from an empty state folder (the two lists' backups would clash).
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            std::filesystem::remove_all(entry.path());
        content->xmlSaveMode = xml;
        content->profiles->configure(folder.path(), xml);
        path = content->gameStatePath("Ann", content->contentName);
        const std::string base = xml ? path : path.substr(0, path.size() - 4);
        content->profiles->slot(1)->setName(harness.intern("Ann"));
        content->selectProfile(1);
        for (float gen : {1.0f, 2.0f}) {
            setGeneration(gen);
            scene->modified = true;
            ASSERT_TRUE(content->saveGame(true));
            ASSERT_TRUE(content->waitForQueuedSaves());
        }
        // Generation 1 lies in the backup and, in the binary form, in an interrupted save's body.
        ASSERT_TRUE(xml ? std::filesystem::is_directory(base + ".bak") : VySaveFiles::exists(base + ".bak"));
        if (!xml)
            std::filesystem::copy_file(base + ".bak", base + ".temp");
        copyFolderOver(folder.path(), pristine.path());
        // What a load could take is gone; once every step ran, the folder put aside too.
        auto nothingLeft = [&](bool complete) {
            for (const char* suffix : {"", ".sav", ".bak", ".temp", ".new", ".gone"}) {
                if ((complete || std::string(suffix) != ".gone") && std::filesystem::exists(base + suffix))
                    return "left " + base + suffix;
            }
            return std::string();
        };
        for (const bool reset : {false, true}) {
            for (const KSafeFileStep step : {KSafeFileStep::Remove, KSafeFileStep::Rename}) {
                for (int nth = 1;; nth++) {
                    SCOPED_TRACE(std::string(reset ? "reset" : "delete") + ", step " + std::to_string(int(step)) +
                                 " #" + std::to_string(nth));
                    copyFolderOver(pristine.path(), folder.path());
                    content->profiles->slot(1)->setName(harness.intern("Ann"));
                    content->selectProfile(1);
                    setSafeFileFault(step, nth, KSafeFileFaultAction::Halt);
                    if (reset)
                        call("reset_profile", 1.0f);
                    else
                        call("delete_savegame", content->contentName);
                    // The list written after a reset fails under the halt too, on the writer's thread.
                    content->waitForQueuedSaves();
                    const bool halted = safeFileFaultHalted();
                    clearSafeFileFault();
                    setGeneration(-5);
                    // A binary load that puts a backup in the save's place answers false.
                    ASSERT_TRUE(content->loadGame(path.c_str(), true));
                    const float loaded = generation();
                    ASSERT_TRUE(loaded == 2.0f || loaded == -5.0f) << "loaded " << loaded;
                    if (loaded == -5.0f) {
                        EXPECT_EQ(nothingLeft(!halted), "");
                    }
                    if (!halted) {
                        EXPECT_EQ(loaded, -5.0f);
                        break;
                    }
                }
            }
        }
    }
}

TEST_F(GameStateTest, ProfileWordsFollowTheSelectedProfile) {
    content->profiles->slot(2)->setName(harness.intern("Bo"));
    call("add_coin");
    EXPECT_EQ(content->profiles->slot(1)->findOrCreateVariable("#&coins_01")->value->payload.number, 5.0f);
    call("select_profile", 2.0f);
    EXPECT_EQ(content->profiles->slot(2)->findOrCreateVariable("#&coins_01")->value->type, vtNone);
    call("add_coin");
    EXPECT_EQ(content->profiles->slot(2)->findOrCreateVariable("#&coins_01")->value->payload.number, 5.0f);
}

// With no profile selected ("##profile_index" outside 1..10) the words share one scratch record
// that no saved profile holds; selecting a slot outside 1..10 changes nothing, and a real slot
// takes the words over.
TEST_F(GameStateTest, WithoutASelectedProfileTheWordsReachNoSavedProfile) {
    for (float index : {0.0f, 11.0f}) {
        SCOPED_TRACE(index);
        content->profiles->setCurrentSlot(static_cast<int>(index));
        content->bindProfileVariables();
        call("add_coin");
        for (int slot = 1; slot <= VyProfileList::SLOT_COUNT; slot++)
            EXPECT_EQ(content->profiles->slot(slot)->findOrCreateVariable("#&coins_01")->value->type, vtNone) << slot;
        EXPECT_EQ(content->profiles->slots[0].findOrCreateVariable("#&coins_01")->value->payload.number, 5.0f);
        content->profiles->slots[0].clear();
    }
    call("select_profile", 11.0f);
    EXPECT_EQ(content->profiles->currentSlot(), 11);
    call("select_profile", 3.0f);
    EXPECT_EQ(content->profiles->currentSlot(), 3);
    call("add_coin");
    EXPECT_EQ(content->profiles->slot(3)->findOrCreateVariable("#&coins_01")->value->payload.number, 5.0f);
    EXPECT_EQ(content->profiles->slots[0].findOrCreateVariable("#&coins_01")->value->type, vtNone);
}

// A saving child: the fixture made again in a fresh process over its parent's state folder. Its
// arguments: that folder, the first generation, the pipe to report on, the safe writer's step to
// stop at (-1: none) and the how-manieth time to stop there. It reports once it is ready, then
// after each generation is saved, until it is killed, stopped at the step, or (from generation 1)
// has saved that one.
template <class Fixture>
class SaverChild final : public Fixture {
public:
    explicit SaverChild(std::string parentFolder) : m_parentFolder(std::move(parentFolder)) {}
    void TestBody() override {}

    static int run(const std::vector<std::string>& args) {
        if (args.size() != 5)
            return 2;
        SaverChild child(args[0]);
        child.SetUp();
        const int first = std::stoi(args[1]);
        const int reports = std::stoi(args[2]);
        const int step = std::stoi(args[3]);
        const char done = 1;
        if (write(reports, &done, 1) != 1)
            return 1;
        if (step >= 0)
            setSafeFileFault(KSafeFileStep(step), std::stoi(args[4]), KSafeFileFaultAction::Stop);
        for (int generation = first;; generation++) {
            child.saveGeneration(generation);
            if (write(reports, &done, 1) != 1)
                return 1;
            if (generation == 1)
                return 0;
        }
    }

protected:
    std::string stateFolder() const override { return m_parentFolder; }

private:
    std::string m_parentFolder;
};

class BinarySaver : public GameStateTest {
protected:
    void saveGeneration(int generation) {
        setGeneration(float(generation));
        content->saveGame(true);
        content->waitForQueuedSaves();
    }
};

[[maybe_unused]] const bool binarySaverRegistered = registerChildRole("binary-saver", SaverChild<BinarySaver>::run);

TEST_F(GameStateTest, SavesKilledAtAnyMomentLoadThePreviousOrTheNewGeneration) {
    setGeneration(1);
    ASSERT_TRUE(content->saveGame(true));
    ASSERT_TRUE(content->waitForQueuedSaves());
    std::mt19937 random(52);
    int previous = 1;
    const KSafeFileStep steps[] = {KSafeFileStep::Open, KSafeFileStep::Write, KSafeFileStep::Sync,
                                   KSafeFileStep::Rename, KSafeFileStep::FolderSync};
    for (int round = 0; round < 200; round++) {
        // Half the rounds are killed at a random moment, half stop at a chosen step.
        const bool stepped = round % 2 == 1;
        const KSafeFileStep step = steps[(round / 2) % 5];
        const int nth = 1 + (round / 10) % 5;
        int reports = -1;
        const pid_t child = startSaverChild("binary-saver", previous + 1, stepped ? &step : nullptr, nth, &reports);
        ASSERT_GT(child, 0);
        int status = 0;
        const int reported = killAndCountReports(child, reports, stepped, random, 300000u, &status);
        ASSERT_TRUE(WIFSIGNALED(status));
        const int completed = previous + reported;
        setGeneration(-5);
        ASSERT_TRUE(content->loadGame(path.c_str(), true)) << "round " << round;
        const float loaded = generation();
        EXPECT_TRUE(loaded == float(completed) || loaded == float(completed + 1))
            << "round " << round << " loaded " << loaded << " completed " << completed;
        EXPECT_TRUE(VySaveFiles::exists(path));
        previous = int(loaded) > completed ? int(loaded) : completed;
        // The list written after each save reads whole too.
        EXPECT_TRUE(content->profiles->read()) << "round " << round;
    }
}

}  // namespace

namespace {

TEST_F(GameStateTest, XmlSavesKeepUnchangedScenesAndReadTheNewestText) {
    content->xmlSaveMode = true;
    content->profiles->configure(folder.path(), true);
    path = content->gameStatePath("Ann", content->contentName);
    VyScene* other = harness.addScene("other_scene");
    other->isGameplay = true;
    scene->modified = true;
    other->modified = true;
    setGeneration(1);
    ASSERT_TRUE(content->saveGame(true));
    content->waitForQueuedSaves();
    pugi::xml_document global;
    ASSERT_TRUE(VySaveArchive::loadZipDocument(&global, (path + "/global.sav").c_str()));
    for (const char* node : {"MainScene", "INVENTORY_ITEMS", "PICKED_INVENTORY_ITEM", "MINI_SCENE_BOTTOM",
                             "MINI_SCENE_TOP", "lOADED_SCENES", "SCENES"})
        EXPECT_TRUE(global.child("CONTENT").child(node)) << node;
    const std::string otherFile = path + "/" + other->fullName + ".sav";
    const std::string otherText = readFile(otherFile);
    ASSERT_FALSE(otherText.empty());
    EXPECT_TRUE(VySaveFiles::exists(path + "/tasks_data.sav"));
    // The edition's copy of the task document lies in the state folder; without a state folder
    // it is not written at all (it once went to "/SE/..." at the file system's root).
    const std::string edition = "/SE/profile_Ann_" + safeFileName(content->contentName);
    EXPECT_TRUE(VySaveFiles::exists(std::string(getStateFolder()) + edition + "/tasks_data.sav"));
    setStateFolder("");
    scene->modified = true;
    ASSERT_TRUE(content->saveGame(true));
    content->waitForQueuedSaves();
    EXPECT_FALSE(VySaveFiles::exists(edition + "/tasks_data.sav"));
    setStateFolder(folder.path().c_str());

    // Only the changed scene is written again; the other keeps its file.
    scene->modified = true;
    setGeneration(2);
    ASSERT_TRUE(content->saveGame(true));
    // A load right after the save reads the new text, written or not.
    setGeneration(5);
    ASSERT_TRUE(content->loadGame(path.c_str(), true));
    EXPECT_EQ(generation(), 2.0f);
    content->waitForQueuedSaves();
    EXPECT_EQ(readFile(otherFile), otherText);
}

}  // namespace

namespace {

// The writer and the readers of saves take the same paths, of any length: a save whose paths
// reach past 259 characters is read back, with its profile list (and task records).
TEST_F(GameStateTest, SavesOfLongPathsAreReadBack) {
    // A state folder a little shorter than that, and a long content name.
    const std::string deep = folder.at(std::string(120, 'd') + "/" + std::string(90, 'e'));
    ASSERT_LT(deep.size(), 259u);
    folder.makeFolder(std::string(120, 'd'));
    ASSERT_EQ(::mkdir(deep.c_str(), 0777), 0);
    setStateFolder(deep.c_str());
    content->contentName = harness.intern("the_harbour_of_the_long_and_winding_names");
    VyScene* cove = harness.addScene("cove");
    cove->isGameplay = true;
    for (const bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "xml" : "binary");
        content->xmlSaveMode = xml;
        content->profiles->configure(deep, xml);
        path = content->gameStatePath("Ann", content->contentName);
        ASSERT_GE(path.size() + std::strlen("/global.sav"), 260u);
        cove->modified = true;
        scene->modified = true;
        content->taskDocument->document.reset();
        content->taskDocument->document.append_child("gen").append_attribute("value") = 3;
        setGeneration(3);
        ASSERT_TRUE(content->saveGame(true));
        ASSERT_TRUE(content->waitForQueuedSaves());
        setGeneration(-5);
        content->taskDocument->document.reset();
        EXPECT_TRUE(content->loadGame(path.c_str(), true));
        EXPECT_EQ(generation(), 3.0f);
        if (xml) {
            EXPECT_EQ(content->taskDocument->document.child("gen").attribute("value").as_int(), 3);
        }
        EXPECT_TRUE(VySaveFiles::exists(xml ? path + "/global.sav" : path));
        content->profiles->slot(1)->clear();
        content->profiles->read();
        EXPECT_STREQ(content->profiles->slot(1)->nameText(), "Ann");
        content->selectProfile(1);
    }
}

// XML saves as generations of the save folder: every file of one save carries its number (the
// HUD message's length in the global document, a variable in each of two scene documents and
// an attribute of the task document), so that a load can tell a whole generation from a mixture.
class XmlGenerationTest : public GameStateTest {
protected:
    void SetUp() override {
        GameStateTest::SetUp();
        content->xmlSaveMode = true;
        content->profiles->configure(stateFolder(), true);
        path = content->gameStatePath("Ann", content->contentName);
        other = harness.addScene("other_scene");
        other->isGameplay = true;
        still = harness.addScene("still_scene");
        still->isGameplay = true;
        otherGen = other->scriptContext->findOrCreateVariable("#other_gen")->value;
    }

    // Marks the save's files with the generation; the still scene is written only by the first.
    void mark(int generation, bool otherChanged = true) {
        setGeneration(float(generation));
        content->hudMessage.length = generation;
        scene->modified = true;
        if (otherChanged) {
            otherGen->setNumber(float(generation));
            other->modified = true;
        }
        still->modified = generation == 1;
        content->taskDocument->document.remove_children();
        content->taskDocument->document.append_child("gen").append_attribute("value") = generation;
    }

    // Loads the save and returns its generation, or -1 when its files disagree or one is gone.
    int loadedGeneration() {
        setGeneration(-5);
        otherGen->setNumber(-5.0f);
        content->hudMessage.length = -5;
        if (!content->loadGame(path.c_str(), true))
            return -1;
        pugi::xml_document tasks;
        if (!VySaveArchive::loadZipDocument(&tasks, (path + "/tasks_data.sav").c_str()) ||
            !VySaveFiles::exists(path + "/" + still->fullName + ".sav"))
            return -1;
        const int tasksGen = tasks.child("gen").attribute("value").as_int(-2);
        const float otherRead = otherGen->type == vtNumber ? otherGen->payload.number : -2.0f;
        const int loaded = int(generation());
        if (content->hudMessage.length != loaded || tasksGen != loaded || otherRead != float(loaded))
            return -1;
        return loaded;
    }

    // A saving child's generation: reported once its files are written.
    void saveGeneration(int generation) {
        mark(generation);
        content->saveGame(true);
        content->waitForQueuedSaves();
    }

    VyScene* other = nullptr;
    VyScene* still = nullptr;
    EValue* otherGen = nullptr;
};

[[maybe_unused]] const bool xmlSaverRegistered = registerChildRole("xml-saver", SaverChild<XmlGenerationTest>::run);

TEST_F(XmlGenerationTest, SavesKilledAtAnyMomentLoadThePreviousOrTheNewGenerationWhole) {
    {
        int reports = -1;
        const pid_t child = startSaverChild("xml-saver", 1, nullptr, 0, &reports);
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(reports);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(loadedGeneration(), 1);
    std::mt19937 random(6);
    int previous = 1;
    int reportedInAll = 0;
    const KSafeFileStep steps[] = {KSafeFileStep::Open, KSafeFileStep::Write, KSafeFileStep::Sync,
                                   KSafeFileStep::Rename, KSafeFileStep::FolderSync};
    for (int round = 0; round < 200; round++) {
        // Half the rounds are killed at a random moment, half stop at a chosen step; a save
        // takes several steps of each kind, so the nth reaches into the folders' exchange.
        const bool stepped = round % 2 == 1;
        const KSafeFileStep step = steps[(round / 2) % 5];
        const int nth = 1 + (round / 10) % 7;
        int reports = -1;
        const pid_t child = startSaverChild("xml-saver", previous + 1, stepped ? &step : nullptr, nth, &reports);
        ASSERT_GT(child, 0);
        int status = 0;
        const int reported = killAndCountReports(child, reports, stepped, random, 3000000u, &status);
        ASSERT_TRUE(WIFSIGNALED(status));
        reportedInAll += reported;
        const int completed = previous + reported;
        const int loaded = loadedGeneration();
        EXPECT_TRUE(loaded == completed || loaded == completed + 1)
            << "round " << round << " loaded " << loaded << " completed " << completed;
        previous = loaded > completed ? loaded : completed;
        // The list, a generation of its own folder written after each save, reads whole too.
        content->profiles->slot(1)->clear();
        EXPECT_TRUE(content->profiles->read()) << "round " << round;
        EXPECT_STREQ(content->profiles->slot(1)->nameText(), "Ann") << "round " << round;
    }
    EXPECT_GT(reportedInAll, 0);
}

TEST_F(XmlGenerationTest, AFailedStepKeepsThePreviousGenerationAndTheNextSaveCarriesItsFiles) {
    mark(1);
    ASSERT_TRUE(content->saveGame(true));
    content->waitForQueuedSaves();
    const KSafeFileStep steps[] = {KSafeFileStep::Open, KSafeFileStep::Write, KSafeFileStep::Sync,
                                   KSafeFileStep::Rename, KSafeFileStep::FolderSync};
    int saved = 1;
    for (const KSafeFileStep step : steps) {
        for (int nth = 1; nth <= 6; nth++) {
            // The failed save changes the other scene; the save after it does not, so that
            // scene's newest file comes only from the failed one.
            const int failed = ++saved;
            mark(failed);
            setSafeFileFault(step, nth, KSafeFileFaultAction::Fail);
            content->saveGame(true);
            content->waitForQueuedSaves();
            clearSafeFileFault();
            const int afterFault = loadedGeneration();
            EXPECT_TRUE(afterFault == failed - 1 || afterFault == failed)
                << "step " << int(step) << " nth " << nth << " loaded " << afterFault;

            const int next = ++saved;
            mark(next, false);
            otherGen->setNumber(float(failed));
            ASSERT_TRUE(content->saveGame(true));
            content->waitForQueuedSaves();
            setGeneration(-5);
            otherGen->setNumber(-5.0f);
            ASSERT_TRUE(content->loadGame(path.c_str(), true));
            EXPECT_EQ(generation(), float(next)) << "step " << int(step) << " nth " << nth;
            EXPECT_EQ(otherGen->payload.number, float(failed)) << "step " << int(step) << " nth " << nth;
        }
    }
    // The previous generation is kept beside the folder, and no unfinished one is left.
    EXPECT_TRUE(VySaveFiles::exists(path + ".bak/global.sav"));
    EXPECT_FALSE(VySaveFiles::exists(path + ".temp"));
}

// A reset profile leaves nothing that a new profile of its name would load: neither the files of
// a save that failed to write, which the writer keeps for the folder's next save and hands to
// a load meanwhile, nor the profile's copy of the task records.
TEST_F(XmlGenerationTest, AResetProfileLeavesNothingANewProfileOfItsNameLoads) {
    // A reset goes over the contents by name.
    content->contentName = harness.intern("harbour");
    path = content->gameStatePath("Ann", content->contentName);
    mark(1);
    ASSERT_TRUE(content->saveGame(true));
    content->waitForQueuedSaves();
    mark(2);
    setSafeFileFault(KSafeFileStep::Write, 1, KSafeFileFaultAction::Fail);
    content->saveGame(true);
    content->waitForQueuedSaves();
    clearSafeFileFault();
    const std::string tasks = content->profileTaskDataPath();
    ASSERT_TRUE(VySaveFiles::exists(tasks));
    ASSERT_TRUE(content->resetProfile(1));
    content->profiles->slot(1)->setName(harness.intern("Ann"));
    content->selectProfile(1);
    EXPECT_FALSE(VySaveFiles::exists(tasks));
    setGeneration(-5);
    content->hudMessage.length = -5;
    content->taskDocument->document.reset();
    ASSERT_TRUE(content->loadGame(path.c_str(), true));
    EXPECT_EQ(generation(), -5.0f);
    EXPECT_EQ(content->hudMessage.length, -5);
    EXPECT_EQ(content->taskDocument->document.child("gen"), pugi::xml_node());
}

TEST_F(XmlGenerationTest, AMissingFolderTakesItsCompleteNewGenerationElseItsBackup) {
    mark(1);
    ASSERT_TRUE(content->saveGame(true));
    // Written before the next save is queued, which would otherwise take it in whole.
    content->waitForQueuedSaves();
    mark(2);
    ASSERT_TRUE(content->saveGame(true));
    content->waitForQueuedSaves();
    // A crash between the exchange's two renames: the previous generation is the backup and
    // the new one waits complete beside it.
    ASSERT_EQ(std::rename(path.c_str(), (path + ".new").c_str()), 0);
    EXPECT_EQ(loadedGeneration(), 2);
    // A missing folder and no new generation: the backup.
    ASSERT_EQ(std::rename(path.c_str(), (path + ".gone").c_str()), 0);
    EXPECT_EQ(loadedGeneration(), 1);
    // Deleting the profile removes every generation.
    ASSERT_TRUE(content->resetProfile(1));
    for (const char* suffix : {"", ".bak", ".new", ".temp"})
        EXPECT_FALSE(VySaveFiles::exists(path + suffix)) << suffix;
}

}  // namespace

namespace {

// The task records of the scenes are saved with the profile's XML game and come back when the
// content starts again or the profile's game is loaded, so that the hints can still find work
// in scenes that are not loaded.
TEST_F(GameStateTest, XmlSavesBringBackTheTaskRecordsOfTheProfile) {
    content->xmlSaveMode = true;
    content->profiles->configure(folder.path(), true);
    path = content->gameStatePath("Ann", content->contentName);
    VyScene* cove = harness.addScene("cove");
    cove->isGameplay = true;
    VyScriptContext* context = cove->scriptContext;
    context->parseText("task take_lamp {\n init {\n  enable\n }\n}\ntask open_chest {\n}\n", &context->topLevelBlock,
                       cove->fullName, false);
    context->link();
    context->runInitBlocks();
    ASSERT_EQ(context->findOrCreateTask(harness.intern("take_lamp"))->state, TASK_ENABLED);
    cove->modified = true;
    ASSERT_TRUE(content->saveGame(true));
    content->waitForQueuedSaves();
    const std::string own = content->profileTaskDataPath();
    ASSERT_FALSE(own.empty());
    EXPECT_NE(own.find("/SE/profile_Ann_"), std::string::npos) << own;
    EXPECT_TRUE(VySaveFiles::exists(own));

    auto states = [&](const char* task) {
        ETaskInfo* record = cove->taskInfos.find(harness.intern(task));
        return record ? record->states : std::string("-");
    };
    auto forget = [&] {
        cove->taskInfos.deleteAll();
        content->taskDocument->document.reset();
    };
    // A profile's game loaded brings the records back.
    forget();
    ASSERT_TRUE(content->loadGame(path.c_str(), true));
    EXPECT_EQ(states("take_lamp"), "2");
    EXPECT_EQ(states("open_chest"), "1");

    // So does the start of the content, from the player's folder and not from the save's.
    forget();
    ::unlink((path + "/tasks_data.sav").c_str());
    ASSERT_TRUE(content->loadTaskDocument());
    EXPECT_EQ(states("take_lamp"), "2");

    // Another profile does not read Ann's records.
    content->profiles->slot(2)->setName(harness.intern("Bob"));
    content->selectProfile(2);
    forget();
    EXPECT_FALSE(content->loadTaskDocument());
    EXPECT_EQ(states("take_lamp"), "-");
}

TEST_F(GameStateTest, ASaveDuringASceneChangeKeepsTheTargetAfterTheOldSceneLeft) {
    VyScene* target = harness.addScene("target_scene");
    target->isGameplay = true;
    content->transitionState = 1;
    content->gotoTarget = target;
    ASSERT_TRUE(content->saveGame(true));
    VyScriptSignal* leaving = scene->scriptContext->findOrCreateSignal(harness.intern("leaving"));
    VyScriptSignal* leave = scene->scriptContext->findOrCreateSignal(harness.intern("leave"));
    EXPECT_TRUE(leaving->firePending || leaving->fired);
    EXPECT_TRUE(leave->firePending || leave->fired);
    content->transitionState = 0;
    content->gotoTarget = nullptr;
    ASSERT_TRUE(content->loadGame(path.c_str(), true));
    EXPECT_EQ(content->gotoTarget, target);
}

TEST_F(GameStateTest, TheAutosaveComesAtAQuietTickAfterComplete) {
    scene->modified = true;
    content->queueChangedScenes();
    content->busy = true;
    content->updateAutosave();
    EXPECT_FALSE(VySaveFiles::exists(path));
    EXPECT_TRUE(content->autosavePending);
    content->busy = false;
    content->updateAutosave();
    content->waitForQueuedSaves();
    EXPECT_TRUE(VySaveFiles::exists(path));
    EXPECT_FALSE(content->autosavePending);
}

// Every file under the folder with its bytes, so that "nothing on the disk changed" is one
// comparison.
std::map<std::string, std::string> folderBytes(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            files[entry.path().string().substr(root.size())] = readFile(entry.path().string());
    }
    return files;
}

// The names of the files that differ between two listings, for a short failure message.
std::string changedFiles(const std::map<std::string, std::string>& before,
                         const std::map<std::string, std::string>& after) {
    std::string names;
    for (const auto& [name, bytes] : after) {
        auto old = before.find(name);
        if (old == before.end())
            names += " new " + name;
        else if (old->second != bytes)
            names += " changed " + name;
    }
    for (const auto& [name, bytes] : before) {
        if (!after.count(name))
            names += " gone " + name;
    }
    return names;
}

// A full disk and a read-only save folder, in both save forms: the game state's save and the
// list's are reported as failed, nothing on the disk changes, and the save and the list are
// read back as they were; once the disk takes files again, the next save is written whole.
TEST_F(GameStateTest, ASaveOnAFullDiskOrIntoAReadOnlyFolderIsReportedAndChangesNothing) {
    float coins = 0.0f;
    for (const bool xml : {false, true}) {
        for (const bool readOnly : {false, true}) {
            SCOPED_TRACE(std::string(xml ? "xml" : "binary") + (readOnly ? ", read-only folder" : ", full disk"));
            const std::string state = folder.at(std::string(xml ? "xml" : "binary") + (readOnly ? "-ro" : "-full"));
            ASSERT_EQ(::mkdir(state.c_str(), 0777), 0);
            setStateFolder(state.c_str());
            content->xmlSaveMode = xml;
            content->profiles->configure(state, xml);
            path = content->gameStatePath("Ann", content->contentName);
            for (const float gen : {1.0f, 2.0f}) {
                scene->modified = true;
                setGeneration(gen);
                ASSERT_TRUE(content->saveGame(true));
                ASSERT_TRUE(content->waitForQueuedSaves());
            }
            const auto before = folderBytes(state);
            ASSERT_FALSE(before.empty());
            {
                std::unique_ptr<ReadOnlyFolder> locked;
                std::unique_ptr<FullDisk> full;
                if (readOnly) {
                    locked = std::make_unique<ReadOnlyFolder>(state);
                    if (!locked->active())
                        GTEST_SKIP() << "no read-only folder: " << locked->reason();
                } else {
                    full = std::make_unique<FullDisk>();
                }
                // Each form reports a write when it is done: the binary list at once, the rest
                // by the wait for the content's saves.
                scene->modified = true;
                setGeneration(3);
                coins += 1.0f;
                content->profiles->slot(1)->findOrCreateVariable(harness.intern("coins"))->value->setNumber(coins);
                const bool saved = content->saveGame(true);
                EXPECT_FALSE(saved && content->waitForQueuedSaves()) << "a save that reached no disk";
                coins += 1.0f;
                content->profiles->slot(1)->findOrCreateVariable(harness.intern("coins"))->value->setNumber(coins);
                const bool listed = content->saveProfileList();
                EXPECT_FALSE(listed && content->waitForQueuedSaves()) << "a list that reached no disk";
                VySaveWriter::shared().waitAll();
            }
            EXPECT_EQ(changedFiles(before, folderBytes(state)), "");
            // The binary form reads what the disk holds; the XML form keeps the files that failed
            // for the folder's next save and reads them.
            content->waitForQueuedSaves();
            setGeneration(-5);
            ASSERT_TRUE(content->loadGame(path.c_str(), true));
            EXPECT_EQ(generation(), xml ? 3.0f : 2.0f);
            scene->modified = true;
            setGeneration(4);
            ASSERT_TRUE(content->saveGame(true));
            EXPECT_TRUE(content->waitForQueuedSaves());
            setGeneration(-5);
            ASSERT_TRUE(content->loadGame(path.c_str(), true));
            EXPECT_EQ(generation(), 4.0f);
        }
    }
}

// A reset or delete that cannot remove a profile's save (its folder read-only) keeps the
// profile in its slot and answers false: the profile and its save stay together, so that no
// profile made later under that name takes the old save, and the player is not told it is gone.
TEST_F(GameStateTest, AResetOrDeleteThatCannotRemoveTheSaveKeepsTheProfileAndSaysSo) {
    // A reset goes over the contents by name.
    content->contentName = harness.intern("harbour");
    for (const bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "xml" : "binary");
        const std::string state = folder.at(xml ? "xml" : "binary");
        ASSERT_EQ(::mkdir(state.c_str(), 0777), 0);
        setStateFolder(state.c_str());
        content->xmlSaveMode = xml;
        content->profiles->configure(state, xml);
        content->profiles->slot(2)->setName(harness.intern("Bo"));
        path = content->gameStatePath("Ann", content->contentName);
        scene->modified = true;
        setGeneration(1);
        ASSERT_TRUE(content->saveGame(true));
        ASSERT_TRUE(content->waitForQueuedSaves());
        const auto before = folderBytes(state);
        {
            ReadOnlyFolder locked(state);
            if (!locked.active())
                GTEST_SKIP() << "no read-only folder: " << locked.reason();
            EXPECT_FALSE(content->resetProfile(1));
            EXPECT_FALSE(content->deleteProfile(1));
            content->waitForQueuedSaves();
        }
        EXPECT_STREQ(content->profiles->slot(1)->nameText(), "Ann");
        EXPECT_STREQ(content->profiles->slot(2)->nameText(), "Bo");
        EXPECT_EQ(changedFiles(before, folderBytes(state)), "");
        setGeneration(-5);
        ASSERT_TRUE(content->loadGame(path.c_str(), true));
        EXPECT_EQ(generation(), 1.0f);
        // Writable again, the delete goes through.
        EXPECT_TRUE(content->deleteProfile(1));
        content->waitForQueuedSaves();
        EXPECT_STREQ(content->profiles->slot(1)->nameText(), "Bo");
        EXPECT_FALSE(VySaveFiles::exists(path) || std::filesystem::exists(path));
        content->profiles->slot(1)->setName(harness.intern("Ann"));
        content->selectProfile(1);
    }
}

// Which scenes a game state holds: the gameplay, HUD, root and plus scenes, and a system scene
// only when its "#serialize" is the number 1; a read that goes through says so in
// "##hud_deserialized". A record of a kind the game does not know, or of a scene it no longer
// has, fails the load.
TEST_F(GameStateTest, TheSaveHoldsItsScenesAndRefusesRecordsItDoesNotKnow) {
    struct Row {
        const char* name;
        bool system;
        bool plus;
        float serialize;  // < 0: none
        bool kept;
    };
    const Row rows[] = {{"menu_kept", true, false, 1.0f, true},
                        {"menu_two", true, false, 2.0f, false},
                        {"menu_plain", true, false, -1.0f, false},
                        {"plus_box", false, true, -1.0f, true},
                        {"other", false, false, -1.0f, false}};
    std::vector<VyScene*> added;
    for (const Row& row : rows) {
        VyScene* each = harness.addScene(row.name);
        each->isSystem = row.system;
        each->isPlus = row.plus;
        if (row.serialize >= 0.0f)
            each->scriptContext->findOrCreateVariable("#serialize")->value->setNumber(row.serialize);
        each->scriptContext->findOrCreateVariable("#v")->value->setNumber(5.0f);
        added.push_back(each);
    }
    ASSERT_TRUE(content->saveGame(true));
    ASSERT_TRUE(content->waitForQueuedSaves());
    for (VyScene* each : added)
        each->scriptContext->findOrCreateVariable("#v")->value->setNumber(0.0f);
    harness.context()->findOrCreateVariable("##hud_deserialized")->value->setNumber(0.0f);
    ASSERT_TRUE(content->loadGame(path.c_str(), true));
    for (size_t i = 0; i < added.size(); i++)
        EXPECT_EQ(added[i]->scriptContext->findOrCreateVariable("#v")->value->payload.number,
                  rows[i].kept ? 5.0f : 0.0f)
            << rows[i].name;
    EXPECT_EQ(harness.context()->findOrCreateVariable("##hud_deserialized")->value->payload.number, 1.0f);

    // A body with one more record after the content's own: of an unknown kind (also as the
    // file's last byte, with no name after it), or of a scene the game does not have.
    const struct {
        char tag;
        bool named;
    } records[] = {{'Z', true}, {'Z', false}, {'S', true}};
    for (const auto& record : records) {
        SCOPED_TRACE(std::string(1, record.tag) + (record.named ? " named" : " last byte"));
        harness.context()->findOrCreateVariable("##hud_deserialized")->value->setNumber(0.0f);
        VySaveStream stream(content);
        ASSERT_TRUE(stream.beginWrite());
        ASSERT_TRUE(content->serializeGameStateBinary(&stream));
        std::uint8_t kind = static_cast<std::uint8_t>(record.tag);
        EInternedString name = harness.intern("no_such_scene");
        ASSERT_TRUE(stream.serializeByte(kind) && (!record.named || stream.serializeString(name)));
        const std::string odd = folder.at("odd.sav");
        ASSERT_TRUE(stream.openWrite(odd.c_str()) && stream.close());
        clearLogBuffer();
        EXPECT_FALSE(content->loadGame(odd.c_str(), false));
        EXPECT_EQ(logHas("Unknown serialization type"), record.tag == 'Z') << logText();
        EXPECT_EQ(harness.context()->findOrCreateVariable("##hud_deserialized")->value->payload.number, 0.0f);
    }
}

// The zoom zone a game state reopens: the first open one of a layer (a closing one, or one
// that is no zoom zone, passes its turn), with the element it was opened from in the scene the
// game goes to; none while a scene change has a target.
TEST_F(GameStateTest, TheFirstOpenZoomZoneOfALayerIsSavedToReopen) {
    ESceneElement* door = harness.addElement("door");
    VyScene* closing = harness.addScene("zz_closing");
    VyScene* plain = harness.addScene("mini_plain");
    VyScene* first = harness.addScene("zz_first");
    VyScene* second = harness.addScene("zz_second");
    for (VyScene* zone : {closing, first, second})
        zone->isZoomZone = true;
    EMiniSceneInfo records[4];
    const std::pair<VyScene*, std::int32_t> layer[] = {{closing, EMiniSceneInfo::CLOSING},
                                                       {plain, EMiniSceneInfo::OPEN},
                                                       {first, EMiniSceneInfo::OPEN},
                                                       {second, EMiniSceneInfo::OPEN}};
    for (int i = 0; i < 4; i++) {
        records[i].scene = layer[i].first;
        records[i].state = layer[i].second;
        records[i].sourceElement = door;
        content->bottomLayer.append(&records[i]);
    }
    for (const bool changing : {false, true}) {
        SCOPED_TRACE(changing ? "scene change pending" : "no scene change");
        content->gotoTarget = changing ? scene : nullptr;
        VySaveStream stream(content);
        ASSERT_TRUE(stream.beginWrite() && content->serializeGameStateBinary(&stream));
        const std::string saved = folder.at("zones.sav");
        ASSERT_TRUE(stream.openWrite(saved.c_str()) && stream.close());
        content->gotoTarget = nullptr;
        content->zoomZoneToReopen = nullptr;
        content->zoomZoneElement = nullptr;
        ASSERT_TRUE(content->loadGame(saved.c_str(), false));
        EXPECT_EQ(content->zoomZoneToReopen, changing ? nullptr : first);
        EXPECT_EQ(content->zoomZoneElement, changing ? nullptr : door);
    }
    content->bottomLayer.removeAll();
}

// The HUD message a save shows again lasts what a message can (up to a billion ticks) and is
// as far into it as it is long: a save's numbers past that are held there, in both forms, so
// that its fade and its end are worked out in range.
TEST_F(GameStateTest, ASavedMessagesTimesAreHeldToWhatAMessageCanLast) {
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t least = std::numeric_limits<std::int32_t>::min();
    const struct {
        std::int32_t length, elapsed;
        int heldLength, heldElapsed;
    } cases[] = {{least, most, 0, 0},
                 {most, least, 1000000000, 0},
                 {most, most, 1000000000, 1000000000},
                 {600, 900, 600, 600},
                 {600, 30, 600, 30}};
    for (const bool xml : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.length) + " " + std::to_string(c.elapsed) + (xml ? " XML" : " binary"));
            content->hudMessage.showing = true;
            content->hudMessage.length = c.length;
            content->hudMessage.elapsed = c.elapsed;
            clearLogBuffer();
            if (xml) {
                pugi::xml_document document;
                VySaveArchive writer(content);
                writer.writing = 1;
                writer.currentNode = document;
                ASSERT_TRUE(content->serializeGameStateXml(&writer));
                content->hudMessage.length = content->hudMessage.elapsed = 7;
                VySaveArchive reader(content);
                reader.reading = 1;
                reader.currentNode = document;
                ASSERT_TRUE(content->serializeGameStateXml(&reader));
            } else {
                VySaveStream stream(content);
                ASSERT_TRUE(stream.beginWrite() && content->serializeGameStateBinary(&stream));
                const std::string saved = folder.at("message.sav");
                ASSERT_TRUE(stream.openWrite(saved.c_str()) && stream.close());
                content->hudMessage.length = content->hudMessage.elapsed = 7;
                ASSERT_TRUE(content->loadGame(saved.c_str(), false));
            }
            EXPECT_EQ(content->hudMessage.length, c.heldLength);
            EXPECT_EQ(content->hudMessage.elapsed, c.heldElapsed);
            const bool held = c.length != c.heldLength || c.elapsed != c.heldElapsed;
            EXPECT_EQ(logHas("Saved message time out of range"), held) << logText();
            content->hudMessage.tick();
            const float brightness = content->hudMessage.brightness();
            EXPECT_GE(brightness, 0.0f);
            EXPECT_LE(brightness, 1.0f);
        }
    }
    content->gotoTarget = nullptr;
    content->hudMessage.showing = false;
}

// An XML game state reopens its saved mini-scene at once, as the binary one does at the end of
// its scene change: only a zoom zone of the scene the game goes to. A save naming the main scene
// itself, a scene that is no zoom zone, or a zoom zone of another scene opens nothing.
TEST_F(GameStateTest, AnXmlGameStateReopensOnlyAZoomZoneOfTheSceneItGoesTo) {
    VyScene* other = harness.addScene("other_place");
    VyScene* plain = harness.addScene("mini_plain");
    VyScene* own = harness.addScene("zz_own");
    VyScene* foreign = harness.addScene("zz_foreign");
    own->isZoomZone = foreign->isZoomZone = true;
    own->parentScene = scene;
    foreign->parentScene = other;
    const struct {
        VyScene* named;
        bool opens;
        bool top = false;
    } cases[] = {{own, true}, {scene, false}, {plain, false}, {foreign, false}, {own, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.named->fullName) + (c.top ? " top" : " bottom"));
        pugi::xml_document document;
        {
            VySaveArchive archive(content);
            archive.writing = 1;
            archive.currentNode = document;
            ASSERT_TRUE(content->serializeGameStateXml(&archive));
        }
        pugi::xml_node layer = document.child("CONTENT").child(c.top ? "MINI_SCENE_TOP" : "MINI_SCENE_BOTTOM");
        ASSERT_TRUE(layer);
        pugi::xml_node info = layer.append_child(c.top ? "MiniSceneTopInfo" : "MiniSceneBottomInfo");
        info.append_attribute("MiniSceneName") = c.named->fullName;
        info.append_attribute("MiniScenePortal") = "";
        VySaveArchive archive(content);
        archive.reading = 1;
        archive.currentNode = document;
        content->gotoTarget = nullptr;
        ASSERT_TRUE(content->serializeGameStateXml(&archive));
        EXPECT_EQ(content->gotoTarget, scene);
        const bool opened = !content->bottomLayer.isEmpty() || !content->topLayer.isEmpty();
        EXPECT_EQ(opened, c.opens);
        for (EArray<EMiniSceneInfo*>* layerRecords : {&content->bottomLayer, &content->topLayer}) {
            for (EMiniSceneInfo* record : *layerRecords)
                delete record;
            layerRecords->removeAll();
        }
    }
    content->gotoTarget = nullptr;
}

// An XML game state writes an entry for each mini-scene of a layer, naming only the first open
// zoom zone and the element it was opened from (the top layer's own entries likewise), and a
// load reopens it from there.
TEST_F(GameStateTest, AnXmlGameStateNamesItsOpenZoomZonesAndReopensThem) {
    ESceneElement* door = harness.addElement("door");
    VyScene* plain = harness.addScene("mini_plain");
    VyScene* zone = harness.addScene("zz_cellar");
    VyScene* attic = harness.addScene("zz_attic");
    zone->isZoomZone = attic->isZoomZone = true;
    zone->parentScene = attic->parentScene = scene;
    EMiniSceneInfo records[3];
    records[0].scene = plain;
    records[1].scene = zone;
    records[1].sourceElement = door;
    records[2].scene = attic;
    for (EMiniSceneInfo& record : records)
        record.state = EMiniSceneInfo::OPEN;
    content->bottomLayer.append(&records[0]);
    content->bottomLayer.append(&records[1]);
    content->topLayer.append(&records[2]);
    pugi::xml_document document;
    {
        VySaveArchive archive(content);
        archive.writing = 1;
        archive.currentNode = document;
        ASSERT_TRUE(content->serializeGameStateXml(&archive));
    }
    content->bottomLayer.removeAll();
    content->topLayer.removeAll();
    const pugi::xml_node bottom = document.child("CONTENT").child("MINI_SCENE_BOTTOM");
    const pugi::xml_node plainInfo = bottom.first_child();
    EXPECT_STREQ(plainInfo.name(), "MiniSceneBottomInfo");
    EXPECT_FALSE(plainInfo.attribute("MiniSceneName"));
    const pugi::xml_node zoneInfo = plainInfo.next_sibling();
    EXPECT_STREQ(zoneInfo.attribute("MiniSceneName").value(), zone->fullName);
    EXPECT_STREQ(zoneInfo.attribute("MiniScenePortal").value(), "door");
    const pugi::xml_node atticInfo = document.child("CONTENT").child("MINI_SCENE_TOP").child("MiniSceneTopInfo");
    EXPECT_STREQ(atticInfo.attribute("MiniSceneName").value(), attic->fullName);
    EXPECT_STREQ(atticInfo.attribute("MiniScenePortal").value(), "");

    VySaveArchive archive(content);
    archive.reading = 1;
    archive.currentNode = document;
    ASSERT_TRUE(content->serializeGameStateXml(&archive));
    std::vector<VyScene*> opened;
    for (EArray<EMiniSceneInfo*>* layer : {&content->bottomLayer, &content->topLayer}) {
        for (EMiniSceneInfo* record : *layer) {
            opened.push_back(record->scene);
            if (record->scene == zone) {
                EXPECT_EQ(record->sourceElement, door);
            }
            delete record;
        }
        layer->removeAll();
    }
    EXPECT_EQ(opened, (std::vector<VyScene*>{zone, attic}));
    content->gotoTarget = nullptr;
}

}  // namespace
