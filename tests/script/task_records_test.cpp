// Task-state records as tasks change state, the marking and hint passes of "on_click", the
// task state commands' marks for saves, and "call" into scenes that load lazily.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/game/hints/ETaskInfoType.h"
#include "source/script/ETaskInfo.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/game/hints/VyTaskDataDocument.h"
#include "source/save/VySaveArchive.h"
#include "source/save/XMLDataStore.h"
#include "source/save/ZipData.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptHarness.h"
#include "tests/support/ValueMarks.h"

namespace {

// The hint mask gets one '0' per state digit, so states "0000" come with mask "0000". The scene's
// list keeps the heap pointer after this function returns.
ETaskInfo* addRecord(ScriptHarness& harness, VyScene* scene, const char* name, const char* states) {
    auto* record = new ETaskInfo;
    record->name = harness.intern(name);
    record->states = states;
    record->noHintMask.assign(record->states.size(), '0');
    scene->taskInfos.append(record);
    return record;
}

TEST(TaskRecords, TasksWriteTheirStateDigitsIntoTheirRecord) {
    ScriptHarness harness;
    ESceneElement* a = harness.addElement("a");
    ESceneElement* b = harness.addElement("b");
    ESceneElement* c = harness.addElement("c");
    ETaskInfo* record = addRecord(harness, harness.scene(), "search", "0000");
    ETaskInfo* other = addRecord(harness, harness.scene(), "unrelated", "1");
    // Filled before the load, because "task search #items" takes its elements from this array and
    // so gets its three sub-tasks in this order.
    EValue* items = harness.context()->findOrCreateVariable("#items")->value;
    items->setPointer(vtArray, harness.context()->newArray());
    ESceneElement* elements[] = {a, b, c};
    for (int i = 0; i < 3; i++) {
        EValue* entry = harness.scene()->valuePool.produce();
        entry->setPointer(vtElement, elements[i]);
        storeArrayEntry(EValue::asArray(items), i, entry);
    }
    harness.load("task search #items {\n init {\n  enable\n }\n}\ntask lonely {\n}\n");
    VyScriptTask* search = harness.context()->findOrCreateTask(harness.intern("search"));
    VyScriptTask* lonely = harness.context()->findOrCreateTask(harness.intern("lonely"));
    // Attached after initialisation, so the init's "enable" wrote nothing yet.
    EXPECT_EQ(search->taskInfo, record);
    // No record is named "lonely", so a task's record pointer can be null.
    EXPECT_EQ(lonely->taskInfo, nullptr);
    EXPECT_EQ(record->states, "0000");

    // Digit 0 belongs to the task itself and digit i + 1 to subTasks[i]. Enabled writes 2 at digit
    // 0 and completed writes 4 at digit 2, which gives "2040". Digits 1 and 3 stay 0 although init
    // enabled those sub-tasks, because their states were not set again after the record was
    // attached.
    search->setState(TASK_ENABLED);
    search->subTasks[1]->setState(TASK_COMPLETED);
    EXPECT_EQ(record->states, "2040");
    // Init had already enabled these two sub-tasks. Setting the same state again still writes the
    // digits, so "2040" becomes "2242".
    search->subTasks[0]->setState(TASK_ENABLED);
    search->subTasks[2]->setState(TASK_ENABLED);
    EXPECT_EQ(record->states, "2242");
    search->subTasks[1]->setState(TASK_SETTLED);
    EXPECT_EQ(record->states, "2252");
    // Records are matched to tasks by name, so a record that no task here is named after keeps its
    // digits.
    EXPECT_EQ(other->states, "1");

    // A record shorter than the task's sub-tasks takes the digits it has room for.
    record->states = "22";
    // "22" has room for the task and subTasks[0]. The digit of subTasks[2] would be at index 3 and
    // is dropped without lengthening the string; that of subTasks[0] is at index 1, so the result
    // is "24".
    search->subTasks[2]->setState(TASK_DISABLED);
    search->subTasks[0]->setState(TASK_COMPLETED);
    EXPECT_EQ(record->states, "24");
}

TEST(TaskRecords, TaskTypeFollowsTheSceneItLeadsTo) {
    ScriptHarness harness;
    VyScene* location = harness.addScene("yard");
    VyScene* zoom = harness.addScene("zz_box", location);
    // Only the record's scene pointer changes between the checks: no scene gives 1, a scene with a
    // parent gives 2 and one without a parent gives 3.
    ETaskInfo record;
    EXPECT_EQ(getTaskType(record), 1);
    record.scene = zoom;
    EXPECT_EQ(getTaskType(record), 2);
    record.scene = location;
    EXPECT_EQ(getTaskType(record), 3);
}

// ---- "on_click" in the three passes -------------------------------------------------------

class ClickPassTest : public ::testing::Test {
protected:
    // Runs the top-level block once, with the pass chosen by two flags on the content; false for
    // both is the plain pass. Both flags are cleared afterwards, since a flag left set would still
    // be on for whatever the test runs next.
    void runPass(bool marking, bool hint) {
        harness.content()->pointerPass = marking;
        harness.content()->hintPass = hint;
        harness.context()->topLevelBlock.run(harness.context());
        harness.content()->pointerPass = harness.content()->hintPass = false;
    }

    ScriptHarness harness;
};

TEST_F(ClickPassTest, MarkingSetsClickableAndTheCursor) {
    ESceneElement* lamp = harness.addElement("lamp");
    ESceneElement* door = harness.addElement("door");
    ESceneElement* hidden = harness.addElement("hidden");
    hidden->visible = false;
    harness.load(
        "task light $lamp {\n init {\n  enable\n }\n on_click 2.5 {\n  set #lit 1\n }\n}\n"
        "action knock $door {\n init {\n  enable\n }\n on_click {\n }\n}\n"
        "task peek $hidden {\n init {\n  enable\n }\n on_click 1 {\n }\n}\n");
    runPass(true, false);
    EXPECT_TRUE(lamp->markClick);
    // The number after on_click is rounded to give the cursor: 2.5 becomes 3, where cutting off
    // the fraction would give 2.
    EXPECT_EQ(lamp->cursorChoice, 3);
    EXPECT_TRUE(door->markClick);
    // With no number after on_click the element is still clickable, and its cursor is
    // ELEMENT_NO_POINTER.
    EXPECT_EQ(door->cursorChoice, ELEMENT_NO_POINTER);
    EXPECT_FALSE(hidden->markClick);
    // Neither marking nor hinting runs a block or touches a state.
    EXPECT_TRUE(harness.variable("#lit")->isNone());
    EXPECT_EQ(harness.context()->findOrCreateTask(harness.intern("light"))->state, TASK_ENABLED);

    // A hidden element that is pro-active is shown for marking; "pro_active" counts as set
    // only when it rounds to non-zero.
    hidden->proActiveValue.setNumber(0.4f);
    // 0.4 rounds to 0, so the element stays unmarked. With 1.0 it is marked, and its cursor is the
    // 1 given after on_click.
    runPass(true, false);
    EXPECT_FALSE(hidden->markClick);
    hidden->proActiveValue.setNumber(1.0f);
    runPass(true, false);
    EXPECT_TRUE(hidden->markClick);
    EXPECT_EQ(hidden->cursorChoice, 1);
}

// A completed task with nothing pending settles after its block runs in a plain pass only: the
// marking and hinting passes run in the same tick and leave every state as it is.
TEST_F(ClickPassTest, ACompletedTaskSettlesOnlyInAPlainPass) {
    harness.addElement("lamp");
    harness.load("task light $lamp {\n init {\n  enable\n }\n on_click {\n }\n}\n");
    VyScriptTask* light = harness.context()->findOrCreateTask(harness.intern("light"));
    // The state is set directly and the lamp is never clicked, so a later change of state can only
    // come from the passes themselves.
    light->setState(TASK_COMPLETED);
    runPass(true, false);
    EXPECT_EQ(light->state, TASK_COMPLETED) << "marking";
    runPass(false, true);
    EXPECT_EQ(light->state, TASK_COMPLETED) << "hinting";
    runPass(false, false);
    EXPECT_EQ(light->state, TASK_SETTLED);
}

TEST_F(ClickPassTest, HintingOffersShownHintableElementsOfTasks) {
    ESceneElement* lamp = harness.addElement("lamp");
    harness.addElement("door");
    ESceneElement* shy = harness.addElement("shy");
    ESceneElement* hidden = harness.addElement("hidden");
    shy->noHintValue.setNumber(1.0f);
    hidden->visible = false;
    // The last three declarations each miss one condition for a hint: knock is an action, the
    // element of avoid has a no-hint value of 1, and the element of peek is not visible.
    harness.load(
        "task light $lamp {\n init {\n  enable\n }\n on_click {\n  set #lit 1\n }\n}\n"
        "action knock $door {\n init {\n  enable\n }\n on_click {\n }\n}\n"
        "task avoid $shy {\n init {\n  enable\n }\n on_click {\n }\n}\n"
        "task peek $hidden {\n init {\n  enable\n }\n on_click {\n }\n}\n");
    runPass(false, true);
    ASSERT_EQ(harness.content()->hintCandidates.count(), 1);
    EXPECT_EQ(harness.content()->hintCandidates[0], lamp);
    EXPECT_TRUE(harness.variable("#lit")->isNone());
    // The normal pass runs the clicked element's block.
    harness.click(lamp);
    runPass(false, false);
    EXPECT_EQ(numberOrMark(harness.variable("#lit")), 1.0f);
}

// ---- Task state commands and saves --------------------------------------------------------

TEST(TaskCommands, StateCommandsMarkTheSceneAndCompleteQueuesTheAutosave) {
    // Each round builds its own harness, so the flags and the list of changed scenes start fresh
    // for both settings.
    for (bool lazy : {false, true}) {
        SCOPED_TRACE(lazy);
        ScriptHarness harness;
        harness.content()->lazyLoad = lazy;
        VyScene* other = harness.addScene("other");
        // Marked by hand, though no script of this scene runs, so that completing the quest finds
        // a second modified scene to list.
        other->modified = true;
        harness.load(
            "task quest {\n}\nfun toggle {\n disable quest\n enable quest\n}\nfun finish {\n complete quest\n}\n");
        VyScene* scene = harness.scene();
        // Cleared after the load, so that only toggle can set it again.
        scene->modified = false;
        harness.context()->findOrCreateFunction(harness.intern("toggle"))->call(true, nullptr);
        EXPECT_TRUE(scene->modified);
        // Disabling and enabling mark the scene but queue nothing, even with lazy loading on;
        // completing is what fills the list.
        EXPECT_TRUE(harness.content()->changedScenes.isEmpty());
        harness.context()->findOrCreateFunction(harness.intern("finish"))->call(true, nullptr);
        EXPECT_EQ(harness.context()->findOrCreateTask(harness.intern("quest"))->state, TASK_COMPLETED);
        // The quest is completed in both rounds, but an autosave is requested only with lazy
        // loading on.
        EXPECT_EQ(harness.content()->autosavePending, lazy);
        if (lazy) {
            ASSERT_EQ(harness.content()->changedScenes.count(), 2);
            EXPECT_EQ(harness.content()->changedScenes[0], scene);
            EXPECT_EQ(harness.content()->changedScenes[1], other);
            // Each scene is listed once.
            harness.context()->findOrCreateFunction(harness.intern("finish"))->call(true, nullptr);
            EXPECT_EQ(harness.content()->changedScenes.count(), 2);
        } else {
            EXPECT_TRUE(harness.content()->changedScenes.isEmpty());
        }
    }
}

// ---- "call" into lazily loaded scenes ---------------------------------------------------------

TEST(LazyCall, CallLoadsTheCalledScenesTreeFirst) {
    ScriptHarness harness;
    // Each run of open_vault adds 1 to ##opened, so that variable counts the calls that got
    // through to the vault.
    VyScene* vault =
        harness.addLazyScene("vault", {{"data/vault/vault.script", "fun open_vault {\n add ##opened 1\n}\n"}});
    ASSERT_TRUE(vault->lazy);
    harness.load("fun go {\n call &vault:open_vault\n}\n");
    VyScriptFunction* go = harness.context()->findOrCreateFunction(harness.intern("go"));

    // Lazy loading off: an unloaded scene's function is undefined and does nothing.
    go->call(true, nullptr);
    EXPECT_FALSE(vault->loaded);
    // Null means that the variable does not exist at all, which differs from a variable whose
    // value is none.
    EXPECT_EQ(harness.variable("##opened"), nullptr);

    harness.content()->lazyLoad = true;
    // Only the flag has changed since the last call. The vault is loaded and its function run
    // within this one call, so the count is 1 as soon as it returns.
    go->call(true, nullptr);
    EXPECT_TRUE(vault->loaded);
    EXPECT_EQ(numberOrMark(harness.variable("##opened")), 1.0f);

    // Unloading the vault leaves a placeholder in the caller's slot; the call loads the vault
    // again, which binds the slot again, and then calls.
    vault->unloadTree();
    ASSERT_FALSE(vault->loaded);
    // The caller's scene keeps one link for the slot that pointed into the vault; the reload binds
    // the slot again and leaves no link behind.
    ASSERT_EQ(harness.scene()->referenceLinks.count(), 1);
    go->call(true, nullptr);
    EXPECT_TRUE(vault->loaded);
    // The count goes from 1 to 2, so the variable outlived the unloading of the vault.
    EXPECT_EQ(numberOrMark(harness.variable("##opened")), 2.0f);
    EXPECT_TRUE(harness.scene()->referenceLinks.isEmpty());
}

}  // namespace

// ---- The task data document ---------------------------------------------------------------

namespace {

std::string printed(const pugi::xml_node& node) {
    return VySaveArchive::printDocument(node);
}

}  // namespace

TEST(TaskDataDocument, ScenesAreWrittenFromTheirLiveTasks) {
    ScriptHarness harness;
    VyScene* scene = harness.scene();
    VyScene* yard = harness.addScene("yard");
    ESceneElement* a = harness.addElement("a");
    ESceneElement* b = harness.addElement("b");
    ESceneElement* c = harness.addElement("c");
    ESceneElement* gate = harness.addElement("gate");
    b->noHintValue.setNumber(1.0f);
    // The task search has no declared element, so its sub-tasks are made by hand below, in the
    // order that the digits follow. The action look has no target scene and is left out of the
    // document.
    harness.load(
        "task search {\n}\naction look {\n}\naction portal_yard $gate {\n}\n"
        "init {\n set #skip_started 1\n}\n");
    VyScriptContext* context = harness.context();
    VyScriptTask* search = context->findOrCreateTask(harness.intern("search"));
    search->setState(TASK_ENABLED);
    search->findOrCreateSubTask(a)->setState(TASK_ENABLED);
    search->findOrCreateSubTask(b)->setState(TASK_COMPLETED);
    search->findOrCreateSubTask(c)->setState(TASK_SETTLED);
    // With a target scene an action is written too. The yard has no parent, hence TaskType 3, and
    // the action was never enabled, hence its single digit 1.
    context->findOrCreateTask(harness.intern("portal_yard"))->targetScene = yard;
    VyInventoryItem key(harness.intern("key"));
    // The record starts with one digit and one item. Writing replaces the digits and the mask with
    // those of the live task, while the item in the output comes from the record.
    ETaskInfo* record = addRecord(harness, scene, "search", "0");
    record->items.append(&key);

    VyTaskDataDocument data(harness.content());
    data.writeSceneTasks(scene);
    // The second write replaces the scene's node, so the expected text holds a single test_scene.
    data.writeSceneTasks(scene);
    EXPECT_TRUE(scene->skipStarted);
    // "2245" reads as the task enabled, a enabled, b completed and c settled. The mask "0010" uses
    // the same places, so its 1 at index 2 is the no-hint value of b.
    EXPECT_EQ(printed(data.document),
              "<Content>\n"
              "\t<Scene RootSceneName=\"test_scene\">\n"
              "\t\t<test_scene SkipStarted=\"1\">\n"
              "\t\t\t<Task Name=\"search\" States=\"2245\" ElementsNoHintable=\"0010\" TaskType=\"1\">\n"
              "\t\t\t\t<InventoryItem Name=\"key\" />\n"
              "\t\t\t</Task>\n"
              "\t\t\t<Task Name=\"portal_yard\" States=\"1\" TaskType=\"3\" />\n"
              "\t\t</test_scene>\n"
              "\t</Scene>\n"
              "</Content>\n");
    EXPECT_EQ(record->noHintMask, "0010");

    // A skip given up since: the next save drops it, and the search no longer counts it as work.
    harness.variable("#skip_started")->setNumber(0.0f);
    data.writeSceneTasks(scene);
    EXPECT_FALSE(scene->skipStarted);
    EXPECT_EQ(printed(data.document).find("SkipStarted"), std::string::npos) << printed(data.document);
    (void)gate;
}

TEST(TaskDataDocument, ScenesReadTheirRecordsBack) {
    ScriptHarness harness;
    VyScene* scene = harness.scene();
    VyScene* yard = harness.addScene("yard");
    VyScene* zoom = harness.addScene("drawer", scene);  // full name "test_scene_drawer"
    VyInventoryItem key(harness.intern("key"));
    // Item names in the document are looked up in this list. "key" is found, while "ghost" is not
    // and is dropped without failing the read.
    harness.content()->inventoryItems.append(&key);
    const std::string xml =
        "<Content><Scene RootSceneName=\"test_scene\"><test_scene SkipStarted=\"1\">"
        "<Task Name=\"portal_yard\" States=\"2\" TaskType=\"3\" />"
        "<Task Name=\"drawer\" States=\"21\" ElementsNoHintable=\"01\" TaskType=\"2\" />"
        "<Task Name=\"search\" States=\"242\"><InventoryItem Name=\"key\" /><InventoryItem Name=\"ghost\" /></Task>"
        "</test_scene></Scene></Content>";
    ScratchFolder folder;
    folder.writeFile("tasks_data.xml", xml);
    VyTaskDataDocument data(harness.content());
    // True reads the file as plain XML; the zip form further down is loaded with false.
    ASSERT_TRUE(data.load(folder.at("tasks_data.xml").c_str(), true));
    EXPECT_EQ(std::string(data.currentNode.name()), "Content");
    data.readSceneTasks(scene);
    data.readSceneTasks(scene);  // a refresh changes nothing
    EXPECT_TRUE(scene->skipStarted);
    ASSERT_EQ(scene->taskInfos.count(), 3);
    // Sorted by task type, stably.
    ETaskInfo* search = scene->taskInfos[0];
    EXPECT_EQ(search->name, harness.intern("search"));
    EXPECT_EQ(search->states, "242");
    // The file gives no mask for this task, so it gets one '0' for each of its three state digits.
    EXPECT_EQ(search->noHintMask, "000");
    ASSERT_EQ(search->items.count(), 1);
    EXPECT_EQ(search->items[0], &key);
    // The task name "drawer" leads to the child scene, although that scene's full name is
    // "test_scene_drawer".
    EXPECT_EQ(scene->taskInfos[1]->scene, zoom);
    EXPECT_EQ(scene->taskInfos[1]->noHintMask, "01");
    EXPECT_EQ(scene->taskInfos[2]->scene, yard);

    // Queued and loaded again from its zip form.
    data.queueSave(folder.at("tasks_data.sav").c_str());
    // The save goes through a queue, so it has to be finished before another document opens the
    // file.
    harness.content()->waitForQueuedSaves();
    VyTaskDataDocument again(harness.content());
    ASSERT_TRUE(again.load(folder.at("tasks_data.sav").c_str(), false));
    EXPECT_EQ(printed(again.document), printed(data.document));
    // A failed load returns false and keeps the content loaded before.
    EXPECT_FALSE(again.load(folder.at("missing.sav").c_str(), false));
    EXPECT_EQ(printed(again.document), printed(data.document));
}

// A scene's name that cannot be an element name ("2nd_floor", one with a space or a sign) is
// written as the script-object stores write such keys, so the document the game writes always
// reads back and every scene finds its records again; plain names stay the elements' names.
TEST(TaskDataDocument, ScenesOfAnyNameReadTheirRecordsBackFromTheWrittenFile) {
    ScriptHarness harness;
    // The first five cannot be XML element names because of their first character, a space or
    // markup signs. The last two can, since an accented letter is allowed in such a name.
    const char* const names[] = {"2nd_floor", "hall way", "a<b&\"c\"", "-x", ".y", "caf\xC3\xA9", "plain_room"};
    std::vector<VyScene*> scenes;
    for (const char* name : names) {
        VyScene* scene = harness.addScene(name);
        // No script is loaded here, so isTask is set by hand; an action without a target scene
        // would not be written.
        VyScriptTask* task = scene->scriptContext->findOrCreateTask(harness.intern("search"));
        task->isTask = true;
        task->state = TASK_ENABLED;
        scenes.push_back(scene);
    }
    VyTaskDataDocument data(harness.content());
    for (VyScene* scene : scenes) {
        data.writeSceneTasks(scene);
        data.writeSceneTasks(scene);  // replaces its node
    }
    for (VyScene* scene : scenes) {
        // The scene's node is looked for among the children of its root scene's node. keyOf gives
        // the scene's name for both ways of writing it, so a count of 1 shows that the second
        // write replaced the first.
        const pugi::xml_node tree = findNodeByRootSceneName(data.document.child("Content"), scene->fullName);
        int nodes = 0;
        for (pugi::xml_node node = tree.first_child(); node; node = node.next_sibling())
            nodes += std::string(XMLDataStore::keyOf(node)) == scene->fullName ? 1 : 0;
        EXPECT_EQ(nodes, 1) << scene->fullName;
    }
    const std::string text = printed(data.document);
    EXPECT_NE(text.find("<_ key=\"2nd_floor\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<plain_room>"), std::string::npos) << text;
    EXPECT_NE(text.find("<caf\xC3\xA9>"), std::string::npos) << text;

    ScratchFolder folder;
    data.queueSave(folder.at("tasks_data.sav").c_str());
    harness.content()->waitForQueuedSaves();
    VyTaskDataDocument again(harness.content());
    ASSERT_TRUE(again.load(folder.at("tasks_data.sav").c_str(), false));
    for (VyScene* scene : scenes) {
        // Emptied first, so that the record found afterwards must come from the file.
        scene->taskInfos.deleteAll();
        again.readSceneTasks(scene);
        ASSERT_EQ(scene->taskInfos.count(), 1) << scene->fullName;
        EXPECT_EQ(scene->taskInfos[0]->name, harness.intern("search")) << scene->fullName;
        EXPECT_EQ(scene->taskInfos[0]->states, "2") << scene->fullName;
    }
}
