// The task-state records behind the hints in scenes that are not loaded: the document reader's
// limits, and the search from the active scene through the places the records lead to.
#include <gtest/gtest.h>

#include <string>

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/game/VyContent.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/game/hints/VyTaskDataDocument.h"
#include "source/game/hints/VyTaskRecordSearch.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/save/VySaveArchive.h"
#include "source/script/ETaskInfo.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptHarness.h"

namespace {

class TaskRecords : public ::testing::Test {
protected:
    TaskRecords() {
        loc1 = location("loc1");
        loc2 = location("loc2");
        loc3 = location("loc3");
    }
    ~TaskRecords() override { content()->inventoryItems.removeAll(); }

    VyContent* content() { return harness.content(); }
    VyScene* location(const char* name) {
        VyScene* scene = harness.addScene(name);
        scene->isLocation = true;
        return scene;
    }
    // A record of the scene (owned by it).
    ETaskInfo* record(VyScene* scene, const char* name, const char* states, VyScene* leadsTo = nullptr) {
        auto* info = new ETaskInfo;
        info->name = harness.intern(name);
        info->states = states;
        info->noHintMask = std::string(info->states.size(), '0');
        info->scene = leadsTo;
        scene->taskInfos.append(info);
        return info;
    }
    VyTaskSearchResult findFrom(VyScene* active) {
        VyTaskRecordSearch search(&content()->taskSearchCounter);
        return search.findHintScene(active);
    }
    // Reads the document text into the scene through the plain file form.
    void read(VyTaskDataDocument& document, const std::string& xml, VyScene* scene) {
        folder.writeFile("tasks_data.xml", xml);
        ASSERT_TRUE(document.load(folder.at("tasks_data.xml").c_str(), true));
        document.readSceneTasks(scene);
    }

    ScriptHarness harness;
    ScratchFolder folder;
    VyScene* loc1 = nullptr;
    VyScene* loc2 = nullptr;
    VyScene* loc3 = nullptr;
};

}  // namespace

// Names and texts from the player's folder are not trusted: a portal name shorter than its
// prefix, a mask shorter than the states and more states than a task can have stay in bounds.
TEST_F(TaskRecords, TheReaderKeepsRecordsInBounds) {
    const std::string many(150, '2');
    VyTaskDataDocument document(content());
    read(document,
         "<Content><Scene RootSceneName=\"loc1\"><loc1>"
         "<Task Name=\"portal\" States=\"2\" TaskType=\"3\"/>"
         "<Task Name=\"portal_\" States=\"2\" TaskType=\"3\"/>"
         "<Task Name=\"portal_loc2\" States=\"2\" TaskType=\"3\"/>"
         "<Task Name=\"masked\" States=\"2222\" ElementsNoHintable=\"1\"/>"
         "<Task Name=\"cut\" States=\"2222\" ElementsNoHintable=\"010101\"/>"
         "<Task Name=\"many\" States=\"" +
             many + "\"/></loc1></Scene></Content>",
         loc1);
    harness.clearMessages();
    auto find = [this](const char* name) { return loc1->taskInfos.find(harness.intern(name)); };
    ASSERT_NE(find("portal"), nullptr);
    EXPECT_EQ(find("portal")->scene, nullptr);
    EXPECT_EQ(find("portal_")->scene, nullptr);
    EXPECT_EQ(find("portal_loc2")->scene, loc2);
    EXPECT_EQ(find("masked")->noHintMask, "1000");
    EXPECT_EQ(find("cut")->noHintMask, "0101");
    EXPECT_EQ(find("many")->states, std::string(TASK_INFO_STATE_LIMIT, '2'));
    EXPECT_EQ(find("many")->noHintMask.size(), size_t(TASK_INFO_STATE_LIMIT));
    // The records that lead to other locations sort last.
    EXPECT_EQ(loc1->taskInfos[loc1->taskInfos.count() - 1], find("portal_loc2"));
}

// Which positions of a record offer work: the task's own digit is skipped when it has sub-tasks,
// masked positions do not count, and a record that needs items needs one ready in hand.
TEST_F(TaskRecords, ARecordOffersWorkWhereItsStateIsEnabled) {
    VyInventoryItem key(harness.intern("key"));
    struct Case {
        const char* states;
        const char* mask;
        bool withKey;
        float picked, used, count, maxCount;
        bool work;
    };
    const Case cases[] = {
        {"2", "0", false, 0, 0, 0, 0, true},       // a task alone: its own digit
        {"24", "00", false, 0, 0, 0, 0, false},    // the sub-task is done; the task's digit is skipped
        {"242", "000", false, 0, 0, 0, 0, true},   // the second sub-task waits
        {"242", "001", false, 0, 0, 0, 0, false},  // ... but cannot be hinted
        {"2", "0", true, 1, 0, 2, 2, true},        // the key is in hand, whole
        {"2", "0", true, 1, 0, 1, 2, false},       // only part of it
        {"2", "0", true, 1, 1, 2, 2, false},       // already used
        {"2", "0", true, 0, 0, 2, 2, false},       // not found yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.states) + " mask " + c.mask + (c.withKey ? " with key" : ""));
        ETaskInfo info;
        info.states = c.states;
        info.noHintMask = c.mask;
        if (c.withKey)
            info.items.append(&key);
        key.VyInventoryItemBase::picked.setNumber(c.picked);
        key.used.setNumber(c.used);
        key.count.setNumber(c.count);
        key.maxCount.setNumber(c.maxCount);
        bool work = false;
        for (int j = firstTaskRecordPosition(info); j < int(info.states.size()); j++)
            work = work || taskRecordOffersWork(info, j);
        EXPECT_EQ(work, c.work);
    }
}

// loc1 leads to loc2 and loc3. The nearest work wins, and the way there starts at the portal
// it was found through.
TEST_F(TaskRecords, TheSearchFindsTheNearestWorkAndTheWayThere) {
    record(loc1, "portal_loc2", "2", loc2);
    record(loc1, "portal_loc3", "2", loc3);
    ETaskInfo* far = record(loc3, "take_lamp", "2");
    ETaskInfo* near = record(loc2, "take_rope", "1");

    VyTaskSearchResult result = findFrom(loc1);
    EXPECT_EQ(result.scene, loc3);
    EXPECT_EQ(result.depth, 1);
    EXPECT_EQ(result.routeScene, loc3);
    EXPECT_EQ(result.deepTaskName, harness.intern("take_lamp"));
    // A second search at once finds the same (each search has a number of its own).
    EXPECT_EQ(findFrom(loc1).scene, loc3);

    near->states = "2";
    result = findFrom(loc1);
    EXPECT_EQ(result.scene, loc2);
    EXPECT_EQ(result.routeScene, loc2);

    // A skip the player started counts as work; a disabled portal leads nowhere.
    near->states = "1";
    far->states = "4";
    loc3->skipStarted = true;
    EXPECT_EQ(findFrom(loc1).scene, loc3);
    loc1->taskInfos[0]->states = "1";
    loc1->taskInfos[1]->states = "1";
    EXPECT_EQ(findFrom(loc1).scene, nullptr);
}

// Sub-scenes are searched at the depth of their location; a hidden-object scene is work itself
// until its game is finished.
TEST_F(TaskRecords, SubScenesAndHiddenObjectScenesAreSearchedInPlace) {
    auto* attic = static_cast<VySceneHo*>(makeHiddenObjectScene(content()));
    attic->localName = harness.intern("ho_attic");
    attic->fullName = harness.intern("loc2_ho_attic");
    attic->parentScene = loc2;
    content()->scenes.append(attic);
    VyScene* drawer = harness.addScene("drawer", loc2);
    record(loc1, "portal_loc2", "2", loc2);
    record(loc2, "drawer", "2", drawer);
    record(loc2, "ho_attic", "2", attic);
    record(drawer, "take_key", "2");

    VyTaskSearchResult result = findFrom(loc1);
    EXPECT_EQ(result.scene, drawer);
    EXPECT_EQ(result.depth, 1);
    drawer->taskInfos[0]->states = "4";
    EXPECT_EQ(findFrom(loc1).scene, loc2) << "the unfinished hidden-object scene";
    attic->finished = true;
    EXPECT_EQ(findFrom(loc1).scene, nullptr);
    content()->scenes.remove(attic);
    delete attic;
}

// The records a save writes from the live tasks read back into a fresh content's scenes, and
// the search finds there what it found before.
TEST_F(TaskRecords, RecordsRoundTripThroughTheSavedDocument) {
    harness.addElement("a", loc1);
    harness.addElement("b", loc1);
    harness.addElement("c", loc1);
    VyScriptContext* context = loc1->scriptContext;
    context->parseText("task search {\n}\ntask portal_loc2 {\n}\n", &context->topLevelBlock, "loc1", false);
    context->link();
    VyScriptTask* search = context->findOrCreateTask(harness.intern("search"));
    search->setState(TASK_ENABLED);
    const EScriptTaskState subStates[] = {TASK_ENABLED, TASK_COMPLETED, TASK_ENABLED};
    const char* subElements[] = {"a", "b", "c"};
    for (int i = 0; i < 3; i++)
        search->findOrCreateSubTask(loc1->findElementByText(subElements[i]))->setState(subStates[i]);
    VyScriptTask* portal = context->findOrCreateTask(harness.intern("portal_loc2"));
    portal->targetScene = loc2;
    portal->setState(TASK_ENABLED);
    VyScriptContext* second = loc2->scriptContext;
    second->parseText("task take_lamp {\n}\n", &second->topLevelBlock, "loc2", false);
    second->link();
    second->findOrCreateTask(harness.intern("take_lamp"))->setState(TASK_ENABLED);

    // Not to be hinted: an element marked so, and a hidden one that is not pro-active (a hidden
    // pro-active one still may be).
    ESceneElement* a = loc1->findElementByText("a");
    ESceneElement* b = loc1->findElementByText("b");
    ESceneElement* c = loc1->findElementByText("c");
    a->noHintValue.setNumber(1.0f);
    b->visible = false;
    b->proActiveValue.setNumber(1.0f);
    c->visible = false;
    c->proActiveValue.setNumber(0.0f);

    VyTaskDataDocument saved(content());
    saved.writeSceneTasks(loc1);
    saved.writeSceneTasks(loc2);
    saved.writeSceneTasks(loc1);  // a second save replaces the scene's node
    const std::string text = VySaveArchive::printDocument(saved.document);
    EXPECT_NE(text.find("<Task Name=\"search\" States=\"2242\" ElementsNoHintable=\"0101\" TaskType=\"1\" />"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("<loc1>"), text.rfind("<loc1>")) << text;
    saved.queueSave(folder.at("tasks_data.sav").c_str());
    content()->waitForQueuedSaves();

    // A new game session: the scenes start without records and read them from the file.
    loc1->taskInfos.deleteAll();
    loc2->taskInfos.deleteAll();
    VyTaskDataDocument loaded(content());
    ASSERT_TRUE(loaded.load(folder.at("tasks_data.sav").c_str(), false));
    loaded.readSceneTasks(loc1);
    loaded.readSceneTasks(loc2);
    ASSERT_EQ(loc1->taskInfos.count(), 2);
    EXPECT_EQ(loc1->taskInfos[0]->states, "2242");
    EXPECT_EQ(loc1->taskInfos[0]->noHintMask, "0101");
    EXPECT_EQ(loc1->taskInfos[1]->scene, loc2);
    VyTaskSearchResult result = findFrom(loc1);
    EXPECT_EQ(result.scene, loc2);
    EXPECT_EQ(result.routeScene, loc2);
    EXPECT_EQ(result.deepTaskName, harness.intern("take_lamp"));
}
