// Script objects and their stores: the store file, the snapshot a save takes, the worker that
// writes it, loads of missing, damaged and older stores, and the object commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/KSafeFile.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/save/XMLDataStore.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptObjectSaveManager.h"
#include "tests/support/AllocationMeter.h"
#include "tests/support/HostileDisk.h"
#include "tests/support/LogText.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptHarness.h"

namespace {

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A script harness whose state folder is a scratch folder; saves still waiting are written and
// the manager goes before the harness does.
class StoreTest : public ::testing::Test {
protected:
    StoreTest() { setStateFolder(scratch.path().c_str()); }
    ~StoreTest() override {
        VyScriptObjectSaveManager::shutdown();
        clearSafeFileFault();
        setStateFolder("");
    }
    std::string store(const char* name) const { return scratch.at(std::string(name) + "_store.xml"); }
    void flush() {
        if (VyScriptObjectSaveManager* manager = VyScriptObjectSaveManager::existing())
            manager->flush();
        harness.content()->tick();
    }
    // Runs a script function of the scene at once.
    void call(const char* name) {
        VyScriptFunction* function = harness.context()->findOrCreateFunction(harness.intern(name));
        ASSERT_NE(function, nullptr);
        ASSERT_NE(function->definition, nullptr) << name;
        function->call(true, nullptr);
    }
    float number(const char* name) {
        EValue* value = harness.variable(name);
        return value && value->type == vtNumber ? value->payload.number : -1.0f;
    }

    ScratchFolder scratch;
    ScriptHarness harness;
};

}  // namespace

TEST_F(StoreTest, AStoreReadsItsHeaderAndARootWithoutEntriesIsNotLoaded) {
    const struct {
        const char* text;
        bool loaded;
        int revision;
        bool deprecated;  // under a game at save version 4
    } cases[] = {
        {"<value/>", false, 0, false},
        {"<value><a data=\"1|2\"/><save_version data=\"3\"/></value>", true, 0, true},
        {"<value><save_revision data=\"1|7\"/><save_version data=\"4\"/></value>", true, 7, false},
        {"<value><save_revision data=\"7\"/><save_version data=\"5\"/></value>", true, 7, false},
        {"<value><a data='1|1'></value>", false, 0, false},
        {"", false, 0, false},
    };
    for (const auto& c : cases) {
        scratch.writeFile("s_store.xml", c.text);
        XMLDataStore store("s", "", 4);
        EXPECT_EQ(store.load(), c.loaded) << c.text;
        EXPECT_EQ(store.saveRevision(), c.revision) << c.text;
        EXPECT_EQ(store.isDeprecated(), c.deprecated) << c.text;
    }
    XMLDataStore twice("t", "");
    twice.clear();
    twice.setEntry("k", "1|1");
    twice.setEntry("k", "1|2");
    EXPECT_EQ(std::distance(twice.root().children("k").begin(), twice.root().children("k").end()), 2);

    // A store saved again states the game's version in the entry it has, where it stands; an
    // entry without "data" is left as it is. Either way there is one, so the next load reads it.
    const struct {
        const char* text;
        const char* written;
    } resaved[] = {
        {"<value><save_version data=\"3\"/><a data=\"1|1\"/></value>", "<save_version data=\"4\" />\n\t<a "},
        {"<value><save_version/><a data=\"1|1\"/></value>", "<save_version />\n\t<a "},
    };
    for (const auto& c : resaved) {
        scratch.writeFile("v_store.xml", c.text);
        XMLDataStore store("v", "", 4);
        ASSERT_TRUE(store.load()) << c.text;
        const std::string written = store.documentText();
        EXPECT_NE(written.find(c.written), std::string::npos) << written;
        EXPECT_EQ(written.find("save_version"), written.rfind("save_version")) << written;
    }
}

TEST_F(StoreTest, AnObjectRoundTripsWithNestedObjectsAndSparseArrays) {
    harness.load(
        "fun save_it {\n"
        " set *box.name lamp\n set *box.count 3\n"
        " new_object #inner\n set #inner.depth 2.5\n set *box.inner #inner\n"
        " set *box.list[0] 10\n set *box.list[2] 12\n"
        // One object held by two members and an array: each place keeps it whole.
        " new_object #shared\n set #shared.x 7\n set *box.left #shared\n set *box.right #shared\n"
        " set *box.group[0] #shared\n"
        " obj_to_store *box keep 1 0\n"
        "}\n"
        "fun load_it {\n"
        " store_to_obj *copy keep 0\n"
        " set #name *copy.name\n set #count *copy.count\n set #depth *copy.inner.depth\n"
        " count_array #n *copy.list\n set #first *copy.list[0]\n set #third *copy.list[2]\n"
        " set #loaded *copy.is_loaded\n set #revision *copy.save_revision\n"
        " set #shared_left *copy.left.x\n set #shared_right *copy.right.x\n set #shared_listed *copy.group[0].x\n"
        "}\n");
    call("save_it");
    flush();
    const std::string file = contents(store("keep"));
    EXPECT_NE(file.find("<list.0 data=\"1|10\""), std::string::npos) << file;
    EXPECT_EQ(file.find("list.1"), std::string::npos) << file;
    EXPECT_NE(file.find("<inner type=\"store\">"), std::string::npos) << file;
    EXPECT_NE(file.find("<save_revision data=\"1|1\""), std::string::npos) << file;

    call("load_it");
    EXPECT_EQ(harness.text(harness.variable("#name")), "lamp");
    EXPECT_EQ(number("#shared_left"), 7.0f);
    EXPECT_EQ(number("#shared_right"), 7.0f);
    EXPECT_EQ(number("#shared_listed"), 7.0f);
    EXPECT_EQ(number("#count"), 3.0f);
    EXPECT_EQ(number("#depth"), 2.5f);
    EXPECT_EQ(number("#n"), 3.0f);
    EXPECT_EQ(number("#first"), 10.0f);
    EXPECT_EQ(number("#third"), 12.0f);
    EXPECT_EQ(number("#loaded"), 1.0f);
    EXPECT_EQ(number("#revision"), 1.0f);
}

// Objects that each hold the next one twice would be written 2^n times over: the store holds a
// bounded number of nested objects (the rest stored empty, with a log line) and is written.
TEST_F(StoreTest, ObjectsHeldManyTimesOverMakeABoundedStore) {
    std::string script = "fun build {\n";
    for (int i = 0; i <= 30; i++)
        script += " new_object #n" + std::to_string(i) + "\n";
    for (int i = 0; i < 30; i++) {
        const std::string here = "#n" + std::to_string(i);
        const std::string next = "#n" + std::to_string(i + 1);
        script += " set " + here + ".a " + next + "\n set " + here + ".b " + next + "\n";
    }
    script += " set #n30.x 1\n set *top.root #n0\n obj_to_store *top deep 0 0\n}\n";
    harness.load(script);
    clearLogBuffer();
    call("build");
    flush();
    const std::string file = contents(store("deep"));
    EXPECT_NE(file.find("<x data=\"1|1\""), std::string::npos);
    EXPECT_LT(file.size(), 64u << 20);
    EXPECT_TRUE(logHas("nested objects, the rest are stored empty")) << logText();
}

TEST_F(StoreTest, TheSnapshotIsTakenWhenTheSaveIsAskedAndIsSavedFollowsTheWrite) {
    harness.load("init {\n set *box.x 1\n obj_to_store *box snap 0 0\n set *box.x 2\n set #saved *box.is_saved\n}\n");
    EXPECT_EQ(number("#saved"), 0.0f);
    flush();
    EXPECT_NE(contents(store("snap")).find("<x data=\"1|1\""), std::string::npos) << contents(store("snap"));
    VyScriptObject* box = harness.context()->findOrCreateObject("box");
    ASSERT_NE(box, nullptr);
    const EValue* saved = box->getMember(harness.intern("is_saved"), false);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->payload.number, 1.0f);
}

TEST_F(StoreTest, ANewerSnapshotReplacesAWaitingOneAndWaitingSavesAreWrittenAtShutdown) {
    harness.load(
        "init {\n set *box.x 1\n obj_to_store *box many 0 0\n set *box.x 2\n obj_to_store *box many 0 0\n"
        " set *box.x 3\n obj_to_store *box many 1 0\n}\n");
    VyScriptObjectSaveManager* manager = VyScriptObjectSaveManager::existing();
    ASSERT_NE(manager, nullptr);
    // However far the worker got, nothing older than the last snapshot is left to write.
    EXPECT_LE(manager->pendingCount(), 2);
    VyScriptObjectSaveManager::shutdown();
    const std::string file = contents(store("many"));
    EXPECT_NE(file.find("<x data=\"1|3\""), std::string::npos) << file;
    EXPECT_NE(file.find("<save_revision data=\"1|1\""), std::string::npos) << file;
}

TEST_F(StoreTest, EveryObjectWhoseSnapshotAWriteCarriedIsSaved) {
    // The worker takes one request per pause: the two saves into "shared" wait behind the
    // first, and the second replaces the first while it waits.
    harness.load(
        "init {\n set *w.x 0\n set *a.x 1\n set *b.x 2\n obj_to_store *w warm 0 0\n"
        " obj_to_store *a shared 0 0\n obj_to_store *b shared 0 0\n}\n");
    flush();
    EXPECT_NE(contents(store("shared")).find("<x data=\"1|2\""), std::string::npos) << contents(store("shared"));
    for (const char* name : {"w", "a", "b"}) {
        VyScriptObject* object = harness.context()->findOrCreateObject(name);
        ASSERT_NE(object, nullptr);
        const EValue* saved = object->getMember(harness.intern("is_saved"), false);
        ASSERT_NE(saved, nullptr) << name;
        EXPECT_EQ(saved->payload.number, 1.0f) << name;
    }
}

TEST_F(StoreTest, AMissingStoreIsMadeEmptyAndADamagedOneIsKeptAside) {
    harness.load(
        "init {\n store_to_obj *a fresh 0\n set #a *a.is_loaded\n}\nfun broken {\n store_to_obj *b broken 0\n}\n");
    EXPECT_EQ(number("#a"), 0.0f);
    XMLDataStore fresh("fresh", "");
    EXPECT_FALSE(fresh.load());
    EXPECT_EQ(fresh.loadState(), EStoreLoadState::empty);

    scratch.writeFile("broken_store.xml", "<value><x data=\"1|5\"");
    call("broken");
    EXPECT_EQ(contents(store("broken") + ".bad"), "<value><x data=\"1|5\"");
    XMLDataStore replaced("broken", "");
    EXPECT_FALSE(replaced.load());
    EXPECT_EQ(replaced.loadState(), EStoreLoadState::empty);
    // Damaged again: the first one put aside stays, the second takes a free name; one that
    // cannot be put aside stays where it is, as it was.
    scratch.writeFile("broken_store.xml", "<value><y data=\"1|6\"");
    call("broken");
    EXPECT_EQ(contents(store("broken") + ".bad"), "<value><x data=\"1|5\"");
    EXPECT_EQ(contents(store("broken") + ".bad2"), "<value><y data=\"1|6\"");
    scratch.writeFile("broken_store.xml", "<value><z data=\"1|7\"");
    setSafeFileFault(KSafeFileStep::Rename, 1, KSafeFileFaultAction::Fail);
    call("broken");
    clearSafeFileFault();
    EXPECT_EQ(contents(store("broken")), "<value><z data=\"1|7\"");
    EXPECT_FALSE(std::filesystem::exists(store("broken") + ".bad3"));
}

TEST_F(StoreTest, AnOlderStoreCallsDeprecatedSave) {
    scratch.writeFile("old_store.xml", "<value><x data=\"1|5\"/><save_version data=\"3\"/></value>");
    harness.load(
        "fun deprecated_save %name %from %to {\n set #name %name\n set #from %from\n set #to %to\n}\n"
        "init {\n set #SAVE_VERSION 4\n store_to_obj *keeper old 0\n set #x *keeper.x\n}\n");
    EXPECT_EQ(number("#x"), 5.0f);
    EXPECT_EQ(harness.text(harness.variable("#name")), "keeper");
    EXPECT_EQ(number("#from"), 3.0f);
    EXPECT_EQ(number("#to"), 4.0f);
}

// The game's save version is the integer part of the root's "#SAVE_VERSION", 0 when that is no
// number and 1 with no game at all; a store is older only than a version the game states.
TEST_F(StoreTest, TheGameSaveVersionIsTheIntegerPartOfTheRootVariable) {
    scratch.writeFile("old_store.xml", "<value><x data=\"1|5\"/><save_version data=\"3\"/></value>");
    harness.load(
        "fun deprecated_save %name %from %to {\n set #called %name\n}\n"
        "fun unset_load {\n store_to_obj *a old 0\n set #a *a.x\n}\n"
        "fun as_text {\n set #SAVE_VERSION four\n}\nfun as_fraction {\n set #SAVE_VERSION 4.7\n}\n"
        "fun as_negative {\n set #SAVE_VERSION -2.5\n}\n"
        "fun newer_load {\n set #SAVE_VERSION 4\n store_to_obj *b old 0\n set #b *b.x\n}\n");
    const VyScriptHost* host = harness.context()->host;
    EXPECT_EQ(currentSaveVersion(nullptr), 1);
    EXPECT_EQ(currentSaveVersion(host), 0);
    call("unset_load");
    EXPECT_EQ(number("#a"), 5.0f);
    const EValue* called = harness.variable("#called");
    EXPECT_TRUE(!called || called->type == vtNone) << "a store of version 3 is not older than no version";
    for (const auto& [function, expected] : {std::pair{"as_text", 0}, {"as_fraction", 4}, {"as_negative", -2}}) {
        call(function);
        EXPECT_EQ(currentSaveVersion(host), expected) << function;
    }
    call("newer_load");
    EXPECT_EQ(number("#b"), 5.0f);
    EXPECT_EQ(harness.text(harness.variable("#called")), "b");
}

TEST_F(StoreTest, AFailedWriteAtEveryStepLeavesTheOldStore) {
    harness.load(
        "init {\n set *box.x 1\n obj_to_store *box safe 0 0\n}\nfun again {\n set *box.x 2\n obj_to_store *box safe 0 "
        "0\n}\n");
    flush();
    const std::string old = contents(store("safe"));
    ASSERT_NE(old.find("<x data=\"1|1\""), std::string::npos);
    for (KSafeFileStep step : {KSafeFileStep::Open, KSafeFileStep::Write, KSafeFileStep::Sync, KSafeFileStep::Rename}) {
        setSafeFileFault(step, 1, KSafeFileFaultAction::Fail);
        call("again");
        flush();
        clearSafeFileFault();
        EXPECT_EQ(contents(store("safe")), old) << static_cast<int>(step);
        int files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.path()))
            files++;
        EXPECT_EQ(files, 1) << "no temporary is left behind";
    }
}

// A full disk and a read-only state folder: the save of a store leaves its file as it was and
// "is_saved" at 0; a load that finds no store, or a damaged one, answers as ever and leaves no
// file behind, torn or empty, and loses none.
TEST_F(StoreTest, AStoreOnAFullDiskOrInAReadOnlyFolderKeepsItsFileAndIsNotSaved) {
    harness.load(
        "init {\n set *box.x 1\n obj_to_store *box disk 0 0\n}\n"
        "fun again {\n set *box.x 2\n obj_to_store *box disk 0 0\n set #saved *box.is_saved\n}\n"
        "fun load_missing {\n store_to_obj *m missing 0\n set #missing *m.is_loaded\n}\n"
        "fun load_broken {\n store_to_obj *b broken 0\n set #broken *b.is_loaded\n}\n");
    flush();
    const std::string old = contents(store("disk"));
    ASSERT_NE(old.find("<x data=\"1|1\""), std::string::npos);
    scratch.writeFile("broken_store.xml", "<value><x data=\"1|5\"");
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only folder" : "full disk");
        {
            std::unique_ptr<ReadOnlyFolder> locked;
            std::unique_ptr<FullDisk> full;
            if (readOnly) {
                locked = std::make_unique<ReadOnlyFolder>(scratch.path());
                if (!locked->active())
                    GTEST_SKIP() << "no read-only folder: " << locked->reason();
            } else {
                full = std::make_unique<FullDisk>();
            }
            call("again");
            flush();
            call("load_missing");
            if (readOnly)
                call("load_broken");
        }
        EXPECT_EQ(number("#saved"), 0.0f);
        VyScriptObject* box = harness.context()->findOrCreateObject("box");
        const EValue* saved = box->getMember(harness.intern("is_saved"), false);
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->payload.number, 0.0f) << "a store that reached no disk";
        EXPECT_EQ(contents(store("disk")), old);
        EXPECT_EQ(number("#missing"), 0.0f);
        EXPECT_FALSE(std::filesystem::exists(store("missing")));
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"broken_store.xml", "disk_store.xml"}));
        EXPECT_EQ(contents(store("broken")), "<value><x data=\"1|5\"");
    }
    // Writable again, the next save is written.
    call("again");
    flush();
    EXPECT_NE(contents(store("disk")).find("<x data=\"1|2\""), std::string::npos);
}

TEST_F(StoreTest, LongKeysAndTextsAreKeptWhole) {
    const std::string longName(300, 'k');
    const std::string longText(3000, 't');
    harness.load("init {\n set *box." + longName + " " + longText +
                 "\n obj_to_store *box long 0 0\n}\nfun load_it {\n store_to_obj *copy long 0\n set #t *copy." +
                 longName + "\n}\n");
    flush();
    call("load_it");
    const EValue* text = harness.variable("#t");
    ASSERT_TRUE(text && text->type == vtText);
    // The script's own literal may be cut by the parser; what the object held comes back whole.
    VyScriptObject* box = harness.context()->findOrCreateObject("box");
    const EValue* held = box->getMember(harness.intern(longName.c_str()), false);
    ASSERT_TRUE(held && held->type == vtText);
    EXPECT_GT(std::string(held->payload.text).size(), 500u);
    EXPECT_EQ(std::string(text->payload.text), held->payload.text);
}

TEST_F(StoreTest, DumpAndResetEndOnAnObjectThatHoldsItself) {
    harness.load(
        "init {\n set *o.a 1\n set *o.b 2.5\n dump *o\n}\nfun cycle {\n set *o.self *o\n set *o.list[1] *o\n dump *o\n "
        "reset_obj *o\n}\n");
    EXPECT_NE(harness.messageText().find("Dumping object: o (properties: 2) Value: ?"), std::string::npos)
        << harness.messageText();
    EXPECT_NE(harness.messageText().find("\n - a : 1\n - b : 2.50"), std::string::npos) << harness.messageText();

    harness.clearMessages();
    call("cycle");
    EXPECT_NE(harness.messageText().find(" - self : Object: o"), std::string::npos) << harness.messageText();
    EXPECT_NE(harness.messageText().find(" - -  [1] Object:\to"), std::string::npos) << harness.messageText();
    VyScriptObject* o = harness.context()->findOrCreateObject("o");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->members.entries().count(), 0);
}

// "dump" shows an array member by its last index, skips its empty elements and walks the
// objects and arrays it holds; a line longer than 499 characters is cut there; anything but an
// object shows nothing.
TEST_F(StoreTest, DumpShowsArraysByTheirLastIndexAndCutsLongLines) {
    const std::string longText(600, 'w');
    harness.load(
        "init {\n set *e.y 2\n set *d.list[0] 5\n set *d.list[2] *e\n set *d.list[1] #nothing\n set #inner[0] 6\n set "
        "*d.list[3] #inner\n dump 5\n dump *d\n}\nfun long "
        "{\n set *l.t " +
        longText + "\n dump *l\n}\n");
    EXPECT_EQ(harness.messageText(),
              "Dumping object: d (properties: 1) Value: ?\n"
              " - list : Array (3)\n"
              " - -  [0]: 5\n"
              " - -  [2] Object:\te\n"
              " - - - y : 2\n"
              " - - -  [0]: 6\n");
    harness.clearMessages();
    call("long");
    const std::string text = harness.messageText();
    const size_t start = text.find(" - t : ");
    ASSERT_NE(start, std::string::npos) << text;
    EXPECT_EQ(text.substr(start), " - t : " + std::string(492, 'w') + "\n");
}

namespace {

// The member's value as text: "n:<number>", "t:<text>", "o" (an object), "a<count>" (an
// array), "-" (none) or "missing".
std::string describe(const VyScriptObject* object, const char* name) {
    const EValue* value = const_cast<VyScriptObject*>(object)->getMember(internString(name), false);
    if (!value)
        return "missing";
    char text[64];
    switch (value->type) {
    case vtNumber: std::snprintf(text, sizeof text, "n:%g", value->payload.number); return text;
    case vtText: return std::string("t:") + value->payload.text;
    case vtObject: return "o";
    case vtArray: return "a" + std::to_string(EValue::asArray(value)->count());
    case vtNone: return "-";
    default: return "kind " + std::to_string(value->type);
    }
}

}  // namespace

TEST_F(StoreTest, StoreEntriesReadAsMembersArraysAndNestedObjects) {
    const struct {
        const char* entries;
        const char* member;
        const char* expected;
    } cases[] = {
        {"<a data=\"1|2.5\"/>", "a", "n:2.5"},
        {"<a data=\"2|lamp\"/>", "a", "t:lamp"},
        {"<a data=\" 2|spaced kind\"/>", "a", "t:spaced kind"},
        {"<a data=\"99|x\"/>", "a", "-"},
        {"<a data=\"99999999999999999999|x\"/>", "a", "-"},
        {"<a/>", "a", "-"},
        // A key met twice is one member, holding the last value.
        {"<a data=\"1|1\"/><a data=\"1|2\"/>", "a", "n:2"},
        // A run of "base.index" is an array; a later run of the same base is left out.
        {"<l.0 data=\"1|1\"/><l.3 data=\"1|2\"/><b data=\"1|5\"/><l.1 data=\"1|9\"/>", "l", "a4"},
        {"<l.-1 data=\"1|1\"/><l.1000000 data=\"1|2\"/>", "l", "a0"},
        {"<l.x data=\"1|1\"/>", "l", "a1"},
        // A key that only begins with the base ends the run and is a member of its own.
        {"<l.0 data=\"1|1\"/><lx data=\"1|2\"/>", "lx", "n:2"},
        {"<l.0 data=\"1|1\"/><lx data=\"1|2\"/><l.1 data=\"1|3\"/>", "l", "a1"},
        // Numbers read as strtol would, leading zeros (more than a long's digits of them too)
        // included.
        {"<l.007 data=\"1|1\"/>", "l", "a8"},
        {"<l.0000000000000000000000002 data=\"1|1\"/>", "l", "a3"},
        {"<a data=\"0000000000000000000000002|two\"/>", "a", "t:two"},
        // An index below the last one's is appended after it.
        {"<l.3 data=\"1|1\"/><l.1 data=\"1|2\"/>", "l", "a5"},
        {"<a.b.2 data=\"1|3\"/>", "a.b", "a3"},
        {"<n type=\"store\"><x data=\"1|1\"/></n>", "n", "o"},
        {"<n data=\"1|4\" type=\"store\"/>", "n", "o"},
        {"<save_version data=\"1\"/><a data=\"1|1\"/>", "save_version", "missing"},
        // References to nothing, and kinds without a text form, read as none; a function of a
        // scene that exists is made when missing. A time is kept only above 0 once whole.
        {"<a data=\"4|$nosuch:lamp\"/>", "a", "-"},
        {"<a data=\"4|$test_scene:nosuch\"/>", "a", "-"},
        {"<a data=\"4|$test_scene\"/>", "a", "-"},
        {"<a data=\"4|\"/>", "a", "-"},
        {"<a data=\"5|$$nosuch\"/>", "a", "-"},
        {"<a data=\"5|\"/>", "a", "-"},
        {"<a data=\"6|c'nosuch\"/>", "a", "-"},
        {"<a data=\"7|^item\"/>", "a", "-"},
        {"<a data=\"8|s'nosuch\"/>", "a", "-"},
        {"<a data=\"9|&amp;nosuch:f\"/>", "a", "-"},
        {"<a data=\"9|&amp;test_scene:made_on_load\"/>", "a", "kind 9"},
        {"<a data=\"21|77\"/>", "a", "kind 21"},
        {"<a data=\"21|0\"/>", "a", "-"},
        {"<a data=\"21|0.5\"/>", "a", "-"},
        {"<a data=\"21|-5\"/>", "a", "-"},
        {"<a data=\"21|1e30\"/>", "a", "-"},
        {"<a data=\"21|nan\"/>", "a", "-"},
    };
    int made = 0;
    for (const auto& c : cases) {
        scratch.writeFile("t_store.xml", std::string("<value>") + c.entries + "</value>");
        VyScriptObject* object = harness.context()->findOrCreateObject(("t" + std::to_string(made++)).c_str());
        ASSERT_TRUE(VyScriptObject::loadFromStore(object, "t", VyStoreLocation{})) << c.entries;
        EXPECT_EQ(describe(object, c.member), c.expected) << c.entries;
    }
    // Nested members and array elements are read into the objects made for them.
    scratch.writeFile("t_store.xml",
                      "<value><n type=\"store\"><x data=\"1|7\"/><m type=\"store\"><y data=\"2|deep\"/></m></n>"
                      "<l.1 type=\"store\"><z data=\"1|8\"/></l.1></value>");
    VyScriptObject* object = harness.context()->findOrCreateObject("nested");
    ASSERT_TRUE(VyScriptObject::loadFromStore(object, "t", VyStoreLocation{}));
    const VyScriptObject* n = EValue::asObject(object->getMember(internString("n"), false));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(describe(n, "x"), "n:7");
    const VyScriptObject* m = EValue::asObject(const_cast<VyScriptObject*>(n)->getMember(internString("m"), false));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(describe(m, "y"), "t:deep");
    const EArray<EValue*>* list = EValue::asArray(object->getMember(internString("l"), false));
    ASSERT_TRUE(list && list->count() == 2 && (*list)[0] == nullptr && (*list)[1]);
    const VyScriptObject* element = EValue::asObject((*list)[1]);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(describe(element, "z"), "n:8");
}

// An array entry far past the last one fills the places between with empty entries, as a script's
// array does: one full array reads back, but a small store naming many far entries would make an
// array of a million places for each. The empty entries one read makes stay within four full
// arrays, the entries past that are left out with one log line.
TEST_F(StoreTest, FarArrayEntriesFillWithinABoundThatASmallStoreCannotStretch) {
    std::string entries;
    for (int i = 0; i < 40; i++)
        entries += "<l" + std::to_string(i) + "." + std::to_string(SCRIPT_ARRAY_ENTRY_LIMIT - 1) + " data=\"1|" +
                   std::to_string(i) + "\"/>";
    // A later entry of the first array, close to its last one, costs nothing more.
    entries += "<near.0 data=\"1|1\"/><near.2 data=\"1|3\"/>";
    scratch.writeFile("far_store.xml", "<value>" + entries + "</value>");
    VyScriptObject* object = harness.context()->findOrCreateObject("far");
    clearLogBuffer();
    allocationMeter::start();
    ASSERT_TRUE(VyScriptObject::loadFromStore(object, "far", VyStoreLocation{}));
    allocationMeter::stop();
    for (int i = 0; i < 40; i++) {
        SCOPED_TRACE(i);
        const EArray<EValue*>* list =
            EValue::asArray(object->getMember(internString(("l" + std::to_string(i)).c_str()), false));
        if (i < 4) {
            ASSERT_TRUE(list && list->count() == SCRIPT_ARRAY_ENTRY_LIMIT);
            const EValue* last = (*list)[SCRIPT_ARRAY_ENTRY_LIMIT - 1];
            ASSERT_TRUE(last && last->type == vtNumber);
            EXPECT_EQ(last->payload.number, static_cast<float>(i));
        } else {
            EXPECT_TRUE(!list || list->count() == 0) << (list ? list->count() : 0) << " places";
        }
    }
    EXPECT_EQ(describe(object, "near"), "a3");
    EXPECT_TRUE(logHas("empty array entries")) << logText();
    if (allocationMeter::available()) {
        EXPECT_LT(allocationMeter::peak(), std::size_t{64} << 20)
            << "bytes held at once by a store of " << entries.size() << " bytes";
    }
}

// References are stored by name and found again on load: an element, a group, the scene, and a
// function, a task and a signal of the scene's script come back as the very things they were;
// a time comes back as itself.
TEST_F(StoreTest, ReferencesReadBackAsTheThingsTheyName) {
    ESceneElement* lamp = harness.addElement("lamp");
    VyScene* scene = harness.scene();
    ESceneGroup* crew = scene->groupPool.produce();
    crew->init(scene, harness.intern("crew"));
    crew->members.append(lamp);
    scene->groups.append(crew);
    harness.load("fun fn {\n}\n");
    VyScriptContext* context = harness.context();
    VyScriptObject* box = context->findOrCreateObject("refs");
    ASSERT_NE(box, nullptr);
    const struct {
        const char* name;
        EValueType kind;
        void* pointer;
    } held[] = {
        {"e", vtElement, lamp},
        {"g", vtGroup, crew},
        {"c", vtScene, scene},
        {"f", vtFunction, context->findOrCreateFunction(harness.intern("fn"))},
        {"t", vtTask, context->findOrCreateTask(harness.intern("tk"))},
        {"s", vtSignal, context->findOrCreateSignal(harness.intern("sg"))},
    };
    for (const auto& h : held)
        box->getMember(harness.intern(h.name), true)->setPointer(h.kind, h.pointer);
    box->getMember(harness.intern("time"), true)->setTime(123456);
    ASSERT_TRUE(VyScriptObjectSaveManager::instance()->requestSave(box, "refs", VyStoreLocation{}, false));
    flush();

    VyScriptObject* copy = context->findOrCreateObject("refs_copy");
    ASSERT_TRUE(VyScriptObject::loadFromStore(copy, "refs", VyStoreLocation{})) << contents(store("refs"));
    for (const auto& h : held) {
        const EValue* value = copy->getMember(harness.intern(h.name), false);
        ASSERT_NE(value, nullptr) << h.name;
        EXPECT_EQ(value->type, h.kind) << h.name << "\n" << contents(store("refs"));
        EXPECT_EQ(value->payload.pointer, h.pointer) << h.name;
    }
    const EValue* time = copy->getMember(harness.intern("time"), false);
    ASSERT_TRUE(time && time->type == vtTime);
    EXPECT_EQ(time->payload.word, 123456u);
}

// "reset_obj" empties the object, the objects it holds, and the elements of the arrays it
// holds: a script that kept one of them elsewhere finds it emptied.
TEST_F(StoreTest, ResetEmptiesHeldObjectsAndTheElementsOfHeldArrays) {
    harness.load(
        "init {\n new_object #in\n set #in.x 1\n set *o.inner #in\n new_object #el\n set #el.y 2\n"
        " set *o.list[0] 5\n set *o.list[1] #el\n set #list *o.list\n reset_obj *o\n}\n");
    for (const char* name : {"#in", "#el"}) {
        const VyScriptObject* object = EValue::asObject(harness.variable(name));
        ASSERT_NE(object, nullptr) << name;
        EXPECT_EQ(object->members.entries().count(), 0) << name;
    }
    const EArray<EValue*>* list = EValue::asArray(harness.variable("#list"));
    ASSERT_TRUE(list && list->count() == 2);
    for (int i = 0; i < list->count(); i++)
        EXPECT_TRUE(!(*list)[i] || (*list)[i]->type == vtNone) << i;
    EXPECT_EQ(harness.context()->findOrCreateObject("o")->members.entries().count(), 0);
}

TEST_F(StoreTest, MembersNamedAsNoXmlElementCanBeReadBackAsTheyWere) {
    harness.load(
        "fun save_it {\n obj_to_store *box odd 0 0\n}\n"
        "fun load_it {\n store_to_obj *copy odd 0\n set #loaded *copy.is_loaded\n}\n");
    VyScriptObject* box = harness.context()->findOrCreateObject("box");
    VyScriptObject* inner = harness.context()->createAnonymousObject();
    ASSERT_TRUE(box && inner);
    auto set = [](VyScriptObject* object, const char* name, float number) {
        object->getMember(internString(name), true)->setNumber(number);
    };
    // A name with a '.' is left out: the store reads "base.index" keys as array elements.
    // Names and texts whose bytes are not UTF-8 (a script kept in a one-byte code page) are
    // written as they are: XML has no way to spell such bytes, and the store gives them back
    // byte for byte, which is what the game needs of it.
    const char* const names[] = {"2nd",       "has space", "a<b&\"c'>",   "",      "-dash", "new\nline",
                                 "tab\there", "x:y",       "caf\xC3\xA9", "plain", "_",     "_x0032_nd",
                                 "caf\xE9",   "\xFF\xFE",  "\xC3",        "2\xE9"};
    for (size_t i = 0; i < std::size(names); i++)
        set(box, names[i], static_cast<float>(i + 1));
    set(inner, "4th", 40.0f);
    box->getMember(internString("3rd obj"), true)->setPointer(vtObject, inner);
    EValue first, third;
    first.setNumber(10.0f);
    third.setNumber(12.0f);
    EValue* list = box->getMember(internString("5 list"), true);
    list->setPointer(vtArray, harness.context()->newArray());
    storeArrayEntry(EValue::asArray(list), 0, &first);
    storeArrayEntry(EValue::asArray(list), 2, &third);
    box->getMember(internString("word"), true)->setText(internString("\xE9t\xE9 \xFF"));

    call("save_it");
    flush();
    XMLDataStore written("odd", "");
    EXPECT_TRUE(written.load()) << contents(store("odd"));
    call("load_it");
    EXPECT_EQ(number("#loaded"), 1.0f);
    EXPECT_FALSE(std::filesystem::exists(store("odd") + ".bad"));
    VyScriptObject* copy = harness.context()->findOrCreateObject("copy");
    for (size_t i = 0; i < std::size(names); i++)
        EXPECT_EQ(describe(copy, names[i]), "n:" + std::to_string(i + 1)) << names[i];
    const VyScriptObject* innerCopy = EValue::asObject(copy->getMember(internString("3rd obj"), false));
    ASSERT_NE(innerCopy, nullptr);
    EXPECT_EQ(describe(innerCopy, "4th"), "n:40");
    const EArray<EValue*>* listCopy = EValue::asArray(copy->getMember(internString("5 list"), false));
    ASSERT_TRUE(listCopy && listCopy->count() == 3 && (*listCopy)[0] && !(*listCopy)[1] && (*listCopy)[2]);
    EXPECT_EQ((*listCopy)[2]->payload.number, 12.0f);
    EXPECT_EQ(describe(copy, "word"), "t:\xE9t\xE9 \xFF");
}

TEST_F(StoreTest, AStoreOfPlainNamesIsWrittenAsEver) {
    harness.load(
        "fun save_it {\n set *box.x 1\n set *box.name lamp\n new_object #inner\n set #inner.y 2\n"
        " set *box.inner #inner\n set *box.list[1] 3\n obj_to_store *box plain 0 0\n}\n");
    // Names the script words cannot spell but an element name can.
    VyScriptObject* box = harness.context()->findOrCreateObject("box");
    box->getMember(internString("caf\xC3\xA9"), true)->setNumber(4.0f);
    box->getMember(internString("_a-b.c:d"), true)->setNumber(5.0f);
    call("save_it");
    flush();
    EXPECT_EQ(contents(store("plain")),
              "<?xml version=\"1.0\"?>\n<value>\n"
              "\t<caf\xC3\xA9 data=\"1|4\" />\n"
              "\t<_a-b.c:d data=\"1|5\" />\n"
              "\t<x data=\"1|1\" />\n"
              "\t<name data=\"2|lamp\" />\n"
              "\t<inner type=\"store\">\n\t\t<y data=\"1|2\" />\n\t</inner>\n"
              "\t<list.1 data=\"1|3\" />\n"
              "\t<save_revision data=\"1|0\" />\n"
              "\t<save_version data=\"0\" />\n</value>\n");
}

TEST_F(StoreTest, AStoreNameThatIsNoPlainFileNameIsRefusedWithALogLine) {
    VyScriptObject* box = harness.context()->findOrCreateObject("box");
    ASSERT_NE(box, nullptr);
    for (const char* name : {"../up", "a/b", "a\\b", "..", ".", ""}) {
        EXPECT_FALSE(VyScriptObjectSaveManager::instance()->requestSave(box, name, VyStoreLocation{}, false)) << name;
        EXPECT_FALSE(VyScriptObject::loadFromStore(box, name, VyStoreLocation{})) << name;
        const std::string line = std::string("Script object store name \"") + name + "\" is refused";
        EXPECT_TRUE(logHas(line)) << logText();
    }
    flush();
    EXPECT_FALSE(std::filesystem::exists(scratch.path() + "/../up_store.xml"));
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.path()))
        files++;
    EXPECT_EQ(files, 0);
}

TEST_F(StoreTest, AStoreReadIntoALargeObjectSetsItsMembersInPlace) {
    // 40 members held already (past the size at which members are found through an index), a
    // store naming 20 of them and 5 new ones.
    VyScriptObject* object = harness.context()->findOrCreateObject("large");
    for (int i = 0; i < 40; i++)
        object->getMember(internString(("m" + std::to_string(i)).c_str()), true)->setNumber(-1.0f);
    std::string text = "<value>";
    for (int i = 20; i < 45; i++)
        text += "<m" + std::to_string(i) + " data=\"1|" + std::to_string(i) + "\"/>";
    scratch.writeFile("big_store.xml", text + "<m44 data=\"1|99\"/></value>");
    ASSERT_TRUE(VyScriptObject::loadFromStore(object, "big", VyStoreLocation{}));
    // 45 members and "is_loaded", each once.
    EXPECT_EQ(object->members.entries().count(), 46);
    EXPECT_EQ(describe(object, "m0"), "n:-1");
    EXPECT_EQ(describe(object, "m25"), "n:25");
    EXPECT_EQ(describe(object, "m44"), "n:99");
}

TEST_F(StoreTest, ManyRepeatedKeysAndTextsReadBackEachToItsOwnMember) {
    // More distinct texts than a read keeps at hand, each met again later among texts and keys
    // that repeat: every member and every nested member holds its own entry's value.
    std::string text = "<value>";
    for (int i = 0; i < 1500; i++) {
        const std::string n = std::to_string(i);
        if (i % 3 == 0)
            text += "<k" + n + " type=\"store\"><a data=\"2|v" + std::to_string(i % 700) + "\"/><k" + n + " data=\"1|" +
                    n + "\"/></k" + n + ">";
        else
            text += "<k" + n + " data=\"2|v" + std::to_string(i % 700) + "\"/>";
    }
    scratch.writeFile("many_store.xml", text + "</value>");
    VyScriptObject* object = harness.context()->findOrCreateObject("many");
    ASSERT_TRUE(VyScriptObject::loadFromStore(object, "many", VyStoreLocation{}));
    for (int i = 0; i < 1500; i++) {
        const std::string key = "k" + std::to_string(i);
        const std::string value = "t:v" + std::to_string(i % 700);
        if (i % 3 != 0) {
            ASSERT_EQ(describe(object, key.c_str()), value) << key;
            continue;
        }
        const VyScriptObject* inner = EValue::asObject(object->getMember(internString(key.c_str()), false));
        ASSERT_NE(inner, nullptr) << key;
        ASSERT_EQ(inner->members.entries().count(), 2) << key;
        ASSERT_EQ(describe(inner, "a"), value) << key;
        ASSERT_EQ(describe(inner, key.c_str()), "n:" + std::to_string(i)) << key;
    }
}

TEST_F(StoreTest, AStoreReadOverMembersOfOtherKindsGivesEachItsNewValue) {
    // Read twice into objects holding an array, an object, a number and a text under the
    // store's names, small and large (found through the member list and through an index); the
    // nested stores repeat an array base of their own and of the top level.
    const std::string text =
        "<value><a data=\"1|5\"/><b.0 data=\"2|w\"/><b.2 data=\"1|2\"/>"
        "<c type=\"store\"><x data=\"1|9\"/></c><d.0 type=\"store\"><y data=\"1|1\"/></d.0>"
        "<p type=\"store\"><l.0 data=\"1|1\"/><l.1 data=\"1|2\"/></p>"
        "<q type=\"store\"><l.0 data=\"1|3\"/></q><l.1 data=\"1|4\"/></value>";
    scratch.writeFile("kinds_store.xml", text);
    for (const int padding : {0, 40}) {
        VyScriptContext* context = harness.context();
        VyScriptObject* object = context->findOrCreateObject(("kinds" + std::to_string(padding)).c_str());
        for (int i = 0; i < padding; i++)
            object->getMember(internString(("pad" + std::to_string(i)).c_str()), true)->setNumber(1.0f);
        VyScriptObject* held = context->createAnonymousObject();
        held->getMember(internString("x"), true)->setNumber(1.0f);
        EArray<EValue*>* array = context->newArray();
        object->getMember(internString("a"), true)->setPointer(vtArray, array);
        object->getMember(internString("b"), true)->setPointer(vtObject, held);
        object->getMember(internString("c"), true)->setNumber(3.0f);
        object->getMember(internString("d"), true)->setText(internString("old"));
        for (int load = 0; load < 2; load++) {
            SCOPED_TRACE("padding " + std::to_string(padding) + ", load " + std::to_string(load));
            ASSERT_TRUE(VyScriptObject::loadFromStore(object, "kinds", VyStoreLocation{}));
            // The padding, a, b, c, d, p, q, l and "is_loaded", each once.
            EXPECT_EQ(object->members.entries().count(), padding + 8);
            EXPECT_EQ(describe(object, "a"), "n:5");
            EXPECT_EQ(describe(object, "b"), "a3");
            EXPECT_EQ(describe(object, "d"), "a1");
            EXPECT_EQ(describe(object, "l"), "a2");
            const VyScriptObject* c = EValue::asObject(object->getMember(internString("c"), false));
            ASSERT_TRUE(c && c != held);
            EXPECT_EQ(describe(c, "x"), "n:9");
            const EArray<EValue*>* d = EValue::asArray(object->getMember(internString("d"), false));
            const VyScriptObject* element = d && d->count() == 1 ? EValue::asObject((*d)[0]) : nullptr;
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(describe(element, "y"), "n:1");
            const VyScriptObject* p = EValue::asObject(object->getMember(internString("p"), false));
            const VyScriptObject* q = EValue::asObject(object->getMember(internString("q"), false));
            ASSERT_TRUE(p && q);
            EXPECT_EQ(describe(p, "l"), "a2");
            const EArray<EValue*>* ql =
                EValue::asArray(const_cast<VyScriptObject*>(q)->getMember(internString("l"), false));
            ASSERT_TRUE(ql && ql->count() == 1 && (*ql)[0]);
            EXPECT_EQ((*ql)[0]->payload.number, 3.0f);
        }
        // What the members held before is left as it was.
        EXPECT_EQ(describe(held, "x"), "n:1");
        EXPECT_EQ(array->count(), 0);
    }
}

// A store whose path is longer than the old 259-character limit is read from where its save
// wrote it: its load never takes it for missing and writes an empty store over it.
TEST_F(StoreTest, AStoreOfALongPathIsReadWhereItWasWritten) {
    const std::string name(240, 'n');
    ASSERT_GE(store(name.c_str()).size(), 260u);
    harness.load("fun save_it {\n set *box.x 7\n obj_to_store *box " + name +
                 " 0 0\n}\nfun load_it {\n store_to_obj *copy " + name +
                 " 0\n set #x *copy.x\n set #loaded *copy.is_loaded\n}\n");
    call("save_it");
    flush();
    ASSERT_NE(contents(store(name.c_str())).find("<x data=\"1|7\""), std::string::npos);
    call("load_it");
    EXPECT_EQ(number("#loaded"), 1.0f);
    EXPECT_EQ(number("#x"), 7.0f);
    EXPECT_NE(contents(store(name.c_str())).find("<x data=\"1|7\""), std::string::npos);
}

namespace {

// A store of nested stores, each holding the next, the innermost holding one entry.
std::string nestedStoreText(int levels) {
    std::string text = "<value>";
    for (int i = 0; i < levels; i++)
        text += "<a type=\"store\">";
    text += "<x data=\"1|1\"/>";
    for (int i = 0; i < levels; i++)
        text += "</a>";
    return text + "</value>";
}

// How many objects an object holds one inside another through its member "a".
int nestedDepth(const VyScriptObject* object) {
    int depth = 0;
    while (object &&
           (object = EValue::asObject(const_cast<VyScriptObject*>(object)->getMember(internString("a"), false))))
        depth++;
    return depth;
}

}  // namespace

// Stores nest as deep as the game writes them and no deeper: a file nested past the limit is
// damaged (set aside, an empty store in its place), whatever it holds, so that no file can make
// a reader or a write of its document go on without end (a tab per level makes a document of
// 200,000 levels print as gigabytes). The game writes an object nested deeper cut at the limit,
// so that what it writes always reads back.
TEST_F(StoreTest, StoresNestedPastTheLimitAreDamagedAndTheGameNeverWritesOne) {
    for (const int levels : {STORE_NESTING_LIMIT, STORE_NESTING_LIMIT + 1, 20000}) {
        SCOPED_TRACE(levels);
        const bool fits = levels <= STORE_NESTING_LIMIT;
        scratch.writeFile("deep_store.xml", nestedStoreText(levels));
        XMLDataStore store("deep", "");
        EXPECT_EQ(store.load(), fits);
        ASSERT_EQ(store.loadState(), fits ? EStoreLoadState::loaded : EStoreLoadState::damaged);
        EXPECT_LT(store.documentText().size(), fits ? 8u * 1024 * 1024 : 100u);

        VyScriptObject* object = harness.context()->findOrCreateObject(("deep" + std::to_string(levels)).c_str());
        EXPECT_EQ(VyScriptObject::loadFromStore(object, "deep", VyStoreLocation{}), fits);
        EXPECT_EQ(nestedDepth(object), fits ? levels : 0);
        EXPECT_EQ(std::filesystem::exists(this->store("deep") + ".bad"), !fits);
        std::filesystem::remove(this->store("deep") + ".bad");
    }

    // An object holding objects past the limit is written cut there and reads back.
    VyScriptContext* context = harness.context();
    VyScriptObject* chain = context->findOrCreateObject("chain");
    VyScriptObject* at = chain;
    for (int i = 0; i < STORE_NESTING_LIMIT + 10; i++) {
        VyScriptObject* inner = context->createAnonymousObject();
        at->getMember(internString("a"), true)->setPointer(vtObject, inner);
        at = inner;
    }
    ASSERT_TRUE(VyScriptObjectSaveManager::instance()->requestSave(chain, "chain", VyStoreLocation{}, false));
    flush();
    VyScriptObject* copy = context->findOrCreateObject("chain_copy");
    EXPECT_TRUE(VyScriptObject::loadFromStore(copy, "chain", VyStoreLocation{}));
    EXPECT_EQ(nestedDepth(copy), STORE_NESTING_LIMIT + 1);
    EXPECT_FALSE(std::filesystem::exists(store("chain") + ".bad"));
}

// A store kept with a scene is looked for in the scene's folder of the data when the state has
// none yet: that path is taken whole however deep it lies, never cut into another folder's.
// The folder flag takes the scene's folder only when it is the number 1; an object or a store
// name of another kind stores nothing; "new_object" replaces whatever the variable held.
TEST_F(StoreTest, TheSceneFolderIsTakenOnlyForAOneAndWrongKindsStoreNothing) {
    harness.load(
        "fun save_it {\n set *box.x 7\n obj_to_store *box here 0 1\n obj_to_store *box there 0 2\n"
        " obj_to_store 5 wrong 0 0\n obj_to_store *box 5 0 0\n}\n"
        "fun load_it {\n store_to_obj *a here 1\n set #a *a.x\n store_to_obj *b here 2\n set #b *b.x\n"
        " store_to_obj *c there 0\n set #c *c.x\n}\n"
        "fun renew {\n set #n 3\n new_object #n\n set #n.y 4\n set #y #n.y\n get_type #kind #n\n}\n");
    call("save_it");
    flush();
    const std::string sceneFolder = storeLocation(harness.context(), true).folder;
    EXPECT_NE(contents(sceneFolder + "/here_store.xml").find("<x data="), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(store("here")));
    EXPECT_NE(contents(store("there")).find("<x data="), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(store("wrong")));
    EXPECT_FALSE(std::filesystem::exists(store("5")));

    call("load_it");
    EXPECT_EQ(number("#a"), 7.0f);
    EXPECT_EQ(number("#b"), -1.0f);
    EXPECT_EQ(number("#c"), 7.0f);

    call("renew");
    EXPECT_EQ(number("#y"), 4.0f);
    EXPECT_EQ(number("#kind"), float(vtObject));
}

TEST_F(StoreTest, TheDataFolderOfADeepSceneIsTakenWhole) {
    const std::string name = std::string(150, 's') + "/" + std::string(150, 't');
    VyScene* deep = harness.addScene(name.c_str());
    const VyStoreLocation location = storeLocation(deep->scriptContext, true);
    EXPECT_EQ(location.folder, scratch.path() + "/data/" + name);
    EXPECT_EQ(location.fallbackFolder, makeDataPathString(("data/" + name).c_str()));
    EXPECT_GT(location.fallbackFolder.size(), name.size() + 5);
}

// "deprecated_save" may load the store again, into the same object: the loads end (the calls
// stop at the script's call depth) and the object holds the store's values.
TEST_F(StoreTest, ALoadFromInsideDeprecatedSaveEnds) {
    scratch.writeFile("old_store.xml", "<value><x data=\"1|5\"/><save_version data=\"3\"/></value>");
    harness.load(
        "fun deprecated_save %name %from %to {\n add #calls 1\n reset_obj *keeper\n store_to_obj *keeper old 0\n}\n"
        "init {\n set #calls 0\n set #SAVE_VERSION 4\n store_to_obj *keeper old 0\n set #x *keeper.x\n}\n");
    EXPECT_EQ(number("#x"), 5.0f);
    EXPECT_GT(number("#calls"), 1.0f);
    EXPECT_LE(number("#calls"), 1000.0f);
}

// A chain of objects each holding the next, far deeper than any store holds: "dump" shows it
// and "reset_obj" empties it without running out of stack.
TEST_F(StoreTest, DumpAndResetWalkAChainAHundredThousandDeep) {
    harness.load(
        "fun build {\n new_object #head\n set #at #head\n set #i 0\n while #i < 100000 {\n new_object #n\n"
        " set #at.next #n\n set #at #n\n add #i 1\n }\n set #at.end 1\n}\n"
        "fun print_chain {\n dump #head\n}\nfun empty_chain {\n reset_obj #head\n}\n");
    call("build");
    call("print_chain");
    // The header, a line for each link and the last object's "end", none longer than a line.
    const std::string text = harness.messageText();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 100002);
    EXPECT_EQ(text.rfind("Dumping object: o_", 0), 0u) << text.substr(0, 100);
    EXPECT_NE(text.find(") Value: ?\n - next : Object: o_"), std::string::npos);
    EXPECT_NE(text.find("\n - - next : Object: o_"), std::string::npos);
    size_t longest = 0;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        longest = std::max(longest, end - at);
    EXPECT_EQ(longest, 499u);
    call("empty_chain");
    const VyScriptObject* head = EValue::asObject(harness.variable("#head"));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->members.entries().count(), 0);
}
