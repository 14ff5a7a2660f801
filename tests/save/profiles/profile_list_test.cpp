// The profile list and the road of binary saves: rotation, failed steps, damaged lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/system/KSafeFile.h"
#include "platform/system/KSystem.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/save/profiles/VyProfileList.h"
#include "source/save/profiles/VySaveFiles.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/LogText.h"
#include "tests/support/PackFixtures.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptHarness.h"

namespace {

using fixtures::readFile;

// Each test gets a fresh fixture, so no list, folder or script global carries over to the next.
// The list starts in its binary form; passing true as the second argument of configure(), as the
// XML test does, switches it to the XML form.
class ProfileListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The script's one function leaves a mark in a global when it is called, which is how a
        // test sees whether read() reported a list with no readable copy.
        harness.load("fun on_corrupted_profiles_list {\n  set ##told 1\n}\n");
        list.bindNames(harness.context());
        list.configure(folder.path(), false);
    }
    void name(int slot, const char* text) { list.slot(slot)->setName(harness.intern(text)); }
    const char* nameOf(int slot) { return list.slot(slot)->nameText(); }
    // A variable that is absent or holds something other than a number counts as not told, so this
    // can be asked before the handler has ever run.
    bool told() {
        EValue* value = harness.variable("##told");
        return value && value->type == vtNumber && value->payload.number == 1.0f;
    }

    // The harness must stay declared before the list: the list's initializer takes its content,
    // and members are destroyed in reverse order, so the list goes while the harness still exists.
    ScriptHarness harness;
    ScratchFolder folder;
    VyProfileList list{harness.content()};
};

TEST_F(ProfileListTest, NamesAreTheRootGlobalsAndTheListKeepsThem) {
    name(1, "Ann");
    name(2, "Bo");
    list.slot(2)->findOrCreateVariable("#&gold")->value->setNumber(12.0f);
    list.setCurrentSlot(2);
    EXPECT_STREQ(harness.variable("##profile_name_01")->payload.text, "Ann");
    ASSERT_TRUE(list.write());

    VyProfileList again(harness.content());
    // The reading list is bound to globals of its own. With the first context the names would
    // already be there, and the test could pass without read() restoring them.
    ScriptHarness other;
    again.bindNames(other.context());
    again.configure(folder.path(), false);
    ASSERT_TRUE(again.read());
    EXPECT_EQ(again.currentSlot(), 2);
    EXPECT_STREQ(again.slot(1)->nameText(), "Ann");
    EXPECT_STREQ(again.slot(2)->nameText(), "Bo");
    EXPECT_EQ(again.slot(2)->findOrCreateVariable("#&gold")->value->payload.number, 12.0f);
}

TEST_F(ProfileListTest, RotationKeepsOnePreviousGeneration) {
    const VySaveFileSet files = VySaveFileSet::ofBase(list.listBase());
    name(1, "first");
    ASSERT_TRUE(list.write());
    EXPECT_TRUE(VySaveFiles::exists(files.save));
    EXPECT_FALSE(VySaveFiles::exists(files.backup));
    // The bytes are kept because the next write turns this save into the backup, which must match
    // it exactly.
    const std::string first = readFile(files.save);
    name(1, "second");
    ASSERT_TRUE(list.write());
    EXPECT_EQ(readFile(files.backup), first);
    EXPECT_NE(readFile(files.save), first);
    EXPECT_FALSE(VySaveFiles::exists(files.temporary));
}

// Two writes leave "two" in the save and "one" in the backup. Each case then tries to write
// "three" with one step made to fail, and compares both files byte for byte.
TEST_F(ProfileListTest, EveryFailingStepLeavesSaveAndBackupAsTheyWere) {
    const VySaveFileSet files = VySaveFileSet::ofBase(list.listBase());
    name(1, "one");
    ASSERT_TRUE(list.write());
    name(1, "two");
    ASSERT_TRUE(list.write());
    const std::string save = readFile(files.save);
    const std::string backup = readFile(files.backup);
    // Names the operation to fail and which occurrence of it, counted from 1 within the write
    // under test: {Rename, 2} lets the body's rename pass and fails the backup's.
    struct Step {
        KSafeFileStep step;
        int nth;
    };
    // The body's open, write, sync and rename; the backup's link (an open) and rename; the
    // placing rename.
    const Step steps[] = {{KSafeFileStep::Open, 1},   {KSafeFileStep::Write, 1}, {KSafeFileStep::Sync, 1},
                          {KSafeFileStep::Rename, 1}, {KSafeFileStep::Open, 2},  {KSafeFileStep::Rename, 2},
                          {KSafeFileStep::Rename, 3}};
    // The order of the cases matters: the third rename must come last, because its failure leaves
    // the backup holding "two". Any case run after it would no longer find the "one" that the
    // comparison expects.
    for (const Step& step : steps) {
        // No attempt succeeds, so "three" still differs from the disk in every round and write()
        // has a reason to run its steps.
        name(1, "three");
        setSafeFileFault(step.step, step.nth, KSafeFileFaultAction::Fail);
        const bool written = list.write();
        // Cleared before the checks so that the fault cannot strike file work outside the write
        // being tested.
        clearSafeFileFault();
        EXPECT_FALSE(written) << int(step.step) << "/" << step.nth;
        if (step.step == KSafeFileStep::Rename && step.nth == 3) {
            // The backup was taken before the placing failed: it holds the save as it was.
            EXPECT_EQ(readFile(files.save), save);
            EXPECT_EQ(readFile(files.backup), save);
        } else {
            EXPECT_EQ(readFile(files.save), save) << int(step.step) << "/" << step.nth;
            EXPECT_EQ(readFile(files.backup), backup) << int(step.step) << "/" << step.nth;
        }
    }
}

// Most saves find the list as it was: it is written again only when its contents changed, or
// when its save or backup on the disk are no longer the ones it left. Each case starts from a
// list whose save and backup both hold it; after the change, the writes that follow settle
// (a list of references never does) with a save and a backup that both read back as the list
// in memory.
TEST_F(ProfileListTest, UnchangedListIsNotWrittenAgainAndEveryChangeIs) {
    // "writes" says whether the first write after the change must touch the disk; "settles" says
    // whether the writes after it come to one that finds nothing left to do.
    struct Case {
        const char* what;
        std::function<void()> change;
        bool writes;
        bool settles;
    };
    // The changes capture these two by reference. The loop points them at the current case's
    // variables before it calls change(), so they must be set before any change runs.
    VyScriptVariable* gold = nullptr;
    EValue* bag = nullptr;
    // Worked out at each call rather than once, because every case moves the list to another
    // folder.
    const auto files = [&] { return VySaveFileSet::ofBase(list.listBase()); };
    const Case cases[] = {
        {"nothing", [] {}, false, true},
        {"a number", [&] { gold->value->setNumber(2.0f); }, true, true},
        {"an array entry", [&] { EValue::asArray(bag)->operator[](2)->setNumber(4.0f); }, true, true},
        {"a name", [&] { name(2, "Bo"); }, true, true},
        {"the slot", [&] { list.setCurrentSlot(2); }, true, true},
        {"a variable no longer saved", [&] { gold->saved = 0; }, true, true},
        {"a reference", [&] { gold->value->setPointer(vtSound, nullptr); }, true, false},
        {"the save removed", [&] { ASSERT_EQ(std::remove(files().save.c_str()), 0); }, true, true},
        {"the backup removed", [&] { ASSERT_EQ(std::remove(files().backup.c_str()), 0); }, true, true},
        {"the save replaced",
         [&] {
             // The replacement has the same bytes but is another file, renamed over the save.
             // Comparing contents alone would miss it, yet the list must write again.
             folder.writeFile("copy.sav", readFile(files().save));
             ASSERT_EQ(std::rename(folder.at("copy.sav").c_str(), files().save.c_str()), 0);
         },
         true, true},
        {"the list read again", [&] { ASSERT_TRUE(list.read()); }, true, true},
        {"a failed write",
         [&] {
             // The 7 is in memory but did not reach the disk. If a failed write were remembered as
             // done, the next one would skip it and the number would be lost.
             gold->value->setNumber(7.0f);
             setSafeFileFault(KSafeFileStep::Sync, 1, KSafeFileFaultAction::Fail);
             EXPECT_FALSE(list.write());
             clearSafeFileFault();
         },
         true, true},
    };
    // The file reads back as the list in memory.
    const auto readsAsMemory = [&](const std::string& file, const char* what) {
        // The copy stands in a folder with no backup beside it, so read() has nothing to fall back
        // on and success speaks for this very file.
        ScratchFolder alone;
        alone.writeFile("profiles.sav", readFile(file));
        ScriptHarness other;
        VyProfileList again(harness.content());
        again.bindNames(other.context());
        again.configure(alone.path(), false);
        ASSERT_TRUE(again.read()) << what;
        EXPECT_EQ(again.currentSlot(), list.currentSlot()) << what;
        EXPECT_STREQ(again.slot(2)->nameText(), nameOf(2)) << what;
        // A variable that was not saved is missing after the read, so this lookup creates it
        // empty; that is why vtNone is expected when gold->saved is 0.
        const EValue* readGold = again.slot(1)->findOrCreateVariable("#&gold")->value;
        EXPECT_EQ(readGold->type, gold->saved ? gold->value->type : vtNone) << what;
        if (gold->saved && gold->value->type == vtNumber) {
            EXPECT_EQ(readGold->payload.number, gold->value->payload.number) << what;
        }
        // The entry changed through the array is looked up here by its numbered name: "#&bag_02"
        // and entry 2 of "#&bag" are one value.
        EXPECT_EQ(again.slot(1)->findOrCreateVariable("#&bag_02")->value->payload.number,
                  EValue::asArray(bag)->operator[](2)->payload.number)
            << what;
    };
    int index = 0;
    for (const Case& each : cases) {
        // A folder for each case, so the first write finds no save or backup from the case before.
        list.configure(folder.at("case_" + std::to_string(index++)), false);
        name(1, "Ann");
        name(2, "");
        list.setCurrentSlot(1);
        gold = list.slot(1)->findOrCreateVariable("#&gold");
        // The slots keep what the previous case did to them, so everything a change may touch is
        // set back, including this flag, which one case clears.
        gold->saved = 1;
        gold->value->setNumber(1.0f);
        // The numbered name comes first because creating it makes "#&bag" an array; the pointer
        // taken next can then be used as one.
        list.slot(1)->findOrCreateVariable("#&bag_02")->value->setNumber(3.0f);
        bag = list.slot(1)->findOrCreateVariable("#&bag")->value;
        // The first write leaves no backup of these contents; the second does.
        bool wrote = false;
        // The second write happens although nothing changed, because the backup does not yet hold
        // this list. The third finds both files right and writes nothing.
        for (const bool expected : {true, true, false}) {
            ASSERT_TRUE(list.write(true, &wrote)) << each.what;
            ASSERT_EQ(wrote, expected) << each.what;
        }

        each.change();
        ASSERT_TRUE(list.write(true, &wrote)) << each.what;
        EXPECT_EQ(wrote, each.writes) << each.what;
        int more = 0;
        // For a changed number, the first write puts it in the save, the next brings it to the
        // backup, and the one after reports no work, ending the loop. With a reference, all three
        // extra writes still report work, so wrote stays true.
        for (; more < 3 && wrote; more++)
            ASSERT_TRUE(list.write(true, &wrote)) << each.what;
        EXPECT_EQ(!wrote, each.settles) << each.what;
        readsAsMemory(files().save, each.what);
        readsAsMemory(files().backup, each.what);
    }
}

// The backup is one write behind: it was taken from the save that held Ann, before Bo was added.
// Falling back therefore restores slot 1 and leaves slot 2 without a name.
TEST_F(ProfileListTest, DamagedListFallsBackToItsBackupAndKeepsEverySave) {
    const VySaveFileSet files = VySaveFileSet::ofBase(list.listBase());
    name(1, "Ann");
    ASSERT_TRUE(list.write());
    name(2, "Bo");
    ASSERT_TRUE(list.write());
    // A profile's files lie beside the list.
    folder.writeFile("profile_Ann_se.sav", "game");
    folder.writeFile("profile_Ann_se.bak", "older game");
    folder.writeFile("profiles.sav", "not a list");

    VyProfileList again(harness.content());
    // Bound to the fixture's own context, so that a call of the handler would show in told().
    again.bindNames(harness.context());
    again.configure(folder.path(), false);
    EXPECT_TRUE(again.read());
    EXPECT_STREQ(again.slot(1)->nameText(), "Ann");
    EXPECT_EQ(again.slot(2)->nameText(), nullptr);
    EXPECT_FALSE(told());
    // The damaged file is set aside under another name rather than lost.
    EXPECT_EQ(readFile(folder.at("profiles.sav.bad")), "not a list");
    EXPECT_EQ(readFile(folder.at("profile_Ann_se.sav")), "game");
    EXPECT_EQ(readFile(folder.at("profile_Ann_se.bak")), "older game");
}

// With both copies unreadable, read() returns false, empties the slots, sets the current slot to 0
// and calls the script's handler. The game saves beside the list are left alone.
TEST_F(ProfileListTest, NoReadableCopyClearsTheSlotsAndTellsTheScripts) {
    name(1, "Ann");
    list.setCurrentSlot(1);
    folder.writeFile("profiles.sav", "bad");
    folder.writeFile("profiles.bak", "bad too");
    folder.writeFile("profile_Ann_se.sav", "game");
    EXPECT_FALSE(list.read());
    EXPECT_TRUE(told());
    EXPECT_EQ(nameOf(1), nullptr);
    EXPECT_EQ(list.currentSlot(), 0);
    EXPECT_EQ(readFile(folder.at("profile_Ann_se.sav")), "game");
    EXPECT_EQ(readFile(folder.at("profiles.sav.bad")), "bad");
    // Both damaged copies survive: the save as ".bad", the backup as ".bad2", so one does not
    // overwrite the other.
    EXPECT_EQ(readFile(folder.at("profiles.sav.bad2")), "bad too");
}

// With neither file present, read() succeeds and leaves the names in memory as they are.
TEST_F(ProfileListTest, MissingListIsAFirstStartUnlessABackupIsLeft) {
    name(1, "Ann");
    EXPECT_TRUE(list.read());
    EXPECT_STREQ(nameOf(1), "Ann");
    EXPECT_FALSE(told());
    // A save interrupted between its steps never leaves the list missing; a list lost some
    // other way comes back from its backup.
    ASSERT_TRUE(list.write());
    // The second write is what makes the backup; the first leaves a save alone.
    ASSERT_TRUE(list.write());
    ASSERT_EQ(std::remove(folder.at("profiles.sav").c_str()), 0);
    // Changed in memory so that "Ann" below can have come only from the backup.
    name(1, "changed");
    EXPECT_TRUE(list.read());
    EXPECT_STREQ(nameOf(1), "Ann");
}

// A binary list names how many profiles follow; the list has ten slots, so a count past them
// reads ten and leaves the rest, and a negative count reads none, each said in the log.
TEST_F(ProfileListTest, ABinaryListsProfileCountIsHeldToTheSlots) {
    // "count" is the number stored in the file, "written" the records that really follow it,
    // "read" the slots that must end up filled, and "told" whether the log must mention the count.
    // With -1, one record is present and must still be left unread.
    const struct {
        std::int32_t count;
        int written;
        int read;
        bool told;
    } cases[] = {
        {10, 10, 10, false}, {11, 11, 10, true}, {2147483647, 12, 10, true}, {-1, 1, 0, true}, {3, 3, 3, false}};
    // Slots are numbered from 1, so 10 is the last valid one and 0 means none; both are kept as
    // they stand. 11 and -1 are out of range and read as 0.
    const std::int32_t currents[] = {3, 0, 10, 11, -1, 2147483647};
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // Each list also names a current slot: one of the ten or none, else none with a word.
        const std::int32_t savedCurrent = currents[row++ % 6];
        // The file is put together by hand, in the order the list reads it: current slot, count,
        // then the profiles. This allows counts that do not match the ten slots.
        VySaveStream stream(harness.content());
        ASSERT_TRUE(stream.beginWrite());
        std::int32_t current = savedCurrent;
        std::int32_t count = c.count;
        ASSERT_TRUE(stream.serializeInt(current) && stream.serializeInt(count));
        for (int i = 1; i <= c.written; i++) {
            VyProfile profile;
            profile.setName(harness.intern(("p" + std::to_string(i)).c_str()));
            ASSERT_TRUE(profile.serializeBinary(&stream));
        }
        const std::string path = folder.at("counted.sav");
        ASSERT_TRUE(stream.openWrite(path.c_str()) && stream.close());

        VyProfileList read(harness.content());
        VySaveStream in(harness.content());
        ASSERT_TRUE(in.openRead(path.c_str()));
        // Emptied just before the read, so a message left by an earlier case cannot satisfy the
        // checks below.
        clearLogBuffer();
        EXPECT_TRUE(read.serializeBinary(&in));
        in.close();
        // All ten slots are checked, so a record landing past the expected number is noticed too:
        // a count of 3 must leave slots 4 to 10 without names.
        for (int i = 1; i <= VyProfileList::SLOT_COUNT; i++) {
            const char* name = read.slot(i)->nameText();
            if (i <= c.read)
                EXPECT_STREQ(name, ("p" + std::to_string(i)).c_str()) << i;
            else
                EXPECT_EQ(name, nullptr) << i;
        }
        EXPECT_EQ(logHas("Profile list count " + std::to_string(c.count) + " out of range"), c.told) << logText();
        const bool currentHeld = savedCurrent >= 0 && savedCurrent <= VyProfileList::SLOT_COUNT;
        EXPECT_EQ(read.currentSlot(), currentHeld ? savedCurrent : 0);
        EXPECT_EQ(logHas("Profile list current slot " + std::to_string(savedCurrent) + " out of range"), !currentHeld);
    }

    // The XML list's current slot the same.
    for (const char* saved : {"7", "11", "-3"}) {
        SCOPED_TRACE(saved);
        pugi::xml_document document;
        document.append_child("DATA").append_child("ProfileIndex").append_attribute("value") = saved;
        VySaveArchive archive(harness.content());
        // The archive is set to reading by hand and pointed at the document's root, from which the
        // list finds "DATA"; no file is involved.
        archive.reading = 1;
        archive.currentNode = document;
        VyProfileList read(harness.content());
        clearLogBuffer();
        read.serializeXml(&archive);
        EXPECT_EQ(read.currentSlot(), std::string(saved) == "7" ? 7 : 0);
        EXPECT_EQ(logHas(std::string("Profile list current slot ") + saved + " out of range"),
                  std::string(saved) != "7");
    }
}

TEST_F(ProfileListTest, XmlListUsesTheSpelledNodes) {
    list.configure(folder.path(), true);
    name(3, "Cy");
    list.setCurrentSlot(3);
    ASSERT_TRUE(list.write());
    // The XML save is queued, so the file must not be opened until the queue has been worked
    // through.
    harness.content()->waitForQueuedSaves();
    pugi::xml_document written;
    ASSERT_TRUE(VySaveArchive::loadZipDocument(&written, folder.at("profiles/global.sav").c_str()));
    EXPECT_EQ(written.child("DATA").child("ProfileIndex").attribute("value").as_int(), 3);
    // Just one slot has a name, yet the count and the nodes are ten: empty slots are written as
    // well.
    EXPECT_EQ(written.child("DATA").child("ProfilesCount").attribute("value").as_int(), 10);
    int profiles = 0;
    for (pugi::xml_node node : written.child("DATA").child("PROFILES").children("PROFIL"))
        profiles += node ? 1 : 0;
    EXPECT_EQ(profiles, 10);
    // Name and slot are altered in memory, so the values checked after read() must come from the
    // file.
    name(3, "other");
    list.setCurrentSlot(0);
    ASSERT_TRUE(list.read());
    EXPECT_STREQ(nameOf(3), "Cy");
    EXPECT_EQ(list.currentSlot(), 3);
}

TEST(ProfilePaths, PlayerNamesStayInsideTheSaveFolder) {
    ScriptHarness harness;
    VyProfileList list(harness.content());
    list.configure("/state", false);
    EXPECT_EQ(list.gameStateBase("Ann", "se"), "/state/profile_Ann_se");
    for (const char* name : {"../x", "a/b", "..", "a\\b"}) {
        const std::string base = list.gameStateBase(name, "se");
        // "/state/" takes positions 0 to 6, so the search from 7 covers what follows the folder. A
        // slash found there would mean the player's name had reached into another folder.
        EXPECT_EQ(base.find('/', 7), std::string::npos) << name << " -> " << base;
        // With position 0, rfind can match only at the very start, which makes this a test of the
        // prefix.
        EXPECT_EQ(base.rfind("/state/profile_", 0), 0u) << name;
    }
}

}  // namespace
