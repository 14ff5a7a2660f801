// Task documents: the first byte chooses the form of the rest: odd, a zipped document
// ("tasks_data.sav", its entry "data.xml"); even, the plain XML text ("tasks_data.xml"). The
// document is read into every scene of a small content (the locations "loc1" and "loc2", the
// close-up "loc1_box" and the hidden-object scene "loc1_ho_attic", the item "key"), the records
// are searched from "loc1" and from each scene, two searches in a row, and every scene is
// written back from its live tasks (among them "2nd_floor", a name no XML element can have): the
// document written must read back, and read into fresh scenes and written, twice, the last two
// texts must be the same.
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/game/hints/VyTaskDataDocument.h"
#include "source/game/hints/VyTaskRecordSearch.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/save/VySaveArchive.h"
#include "source/script/ETaskInfo.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

namespace {

class TaskWorld {
public:
    TaskWorld() : m_previous(installTable(m_table)) {
        key = std::make_unique<VyInventoryItem>(internString("key"));
        loc1 = add(new VyScene(&content), "loc1", nullptr);
        loc2 = add(new VyScene(&content), "loc2", nullptr);
        // A scene whose name cannot be an XML element's.
        floor = add(new VyScene(&content), "2nd_floor", nullptr);
        floor->isLocation = true;
        box = add(new VyScene(&content), "box", loc1);
        attic = add(makeHiddenObjectScene(&content), "ho_attic", loc1);
        loc1->isLocation = loc2->isLocation = true;
        box->isZoomZone = true;
        attic->isHiddenObject = true;
        content.rootScene = loc1;
        content.inventoryItems.append(key.get());
        VyScriptTask* search = loc1->scriptContext->findOrCreateTask(internString("search"));
        search->isTask = true;
        search->state = TASK_ENABLED;
        search->findOrCreateSubTask(nullptr);
        VyScriptTask* portal = loc1->scriptContext->findOrCreateTask(internString("portal_loc2"));
        portal->targetScene = loc2;
        VyScriptTask* climb = floor->scriptContext->findOrCreateTask(internString("portal_loc1"));
        climb->targetScene = loc1;
        VyScriptTask* sweep = floor->scriptContext->findOrCreateTask(internString("sweep"));
        sweep->isTask = true;
        sweep->state = TASK_ENABLED;
    }
    ~TaskWorld() {
        content.inventoryItems.removeAll();
        content.currentTask = nullptr;
        // Children first, each off the list before it goes.
        while (!content.scenes.isEmpty()) {
            VyScene* last = content.scenes[content.scenes.count() - 1];
            content.scenes.remove(last);
            delete last;
        }
        content.rootScene = nullptr;
    }
    TaskWorld(const TaskWorld&) = delete;
    TaskWorld& operator=(const TaskWorld&) = delete;

    VyScene* add(VyScene* scene, const char* localName, VyScene* parent) {
        scene->localName = internString(localName);
        scene->parentScene = parent;
        const std::string full = parent ? std::string(parent->fullName) + "_" + localName : localName;
        scene->fullName = internString(full.c_str());
        content.scenes.append(scene);
        return scene;
    }

private:
    static VyStringTable* installTable(VyStringTable& table) {
        table.addBuiltInNames();
        return setStringTable(&table);
    }
    // A table per input; the previous one comes back after everything made with this one.
    struct TableRestore {
        explicit TableRestore(VyStringTable* table) : previous(table) {}
        ~TableRestore() { setStringTable(previous); }
        VyStringTable* previous;
    };
    VyStringTable m_table;
    TableRestore m_previous;

public:
    VyContent content;
    std::unique_ptr<VyInventoryItem> key;
    VyScene* loc1 = nullptr;
    VyScene* loc2 = nullptr;
    VyScene* box = nullptr;
    VyScene* attic = nullptr;
    VyScene* floor = nullptr;
};

// Every scene's node written from its live tasks and records; the document's text.
std::string writeScenes(TaskWorld& world, VyTaskDataDocument& document) {
    for (VyScene* scene : world.content.scenes)
        document.writeSceneTasks(scene);
    return VySaveArchive::printDocument(document.document);
}

// The text read as the content's document into a fresh world's scenes, which must read it, and
// every scene written again.
std::string reload(const std::string& text) {
    const std::string path =
        writeFuzzScratch("round_trip.xml", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    TaskWorld world;
    VyTaskDataDocument document(&world.content);
    if (!document.load(path.c_str(), true))
        __builtin_trap();
    for (VyScene* scene : world.content.scenes)
        document.readSceneTasks(scene);
    return writeScenes(world, document);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    // Plain documents are read as data files, through the loose files behind the packs.
    static const bool started = [] {
        createFallbackArchive();
        return true;
    }();
    (void)started;
    if (size < 1)
        return 0;
    const bool zipped = (data[0] & 1) != 0;
    const std::string path = writeFuzzScratch(zipped ? "tasks_data.sav" : "tasks_data.xml", data + 1, size - 1);
    TaskWorld world;
    VyTaskDataDocument document(&world.content);
    if (!document.load(path.c_str(), !zipped))
        return 0;
    for (VyScene* scene : world.content.scenes)
        document.readSceneTasks(scene);
    // A second read refreshes the same records.
    document.readSceneTasks(world.loc1);
    std::int32_t counter = 0;
    for (int round = 0; round < 2; round++) {
        VyTaskRecordSearch search(&counter);
        VyTaskSearchResult result = search.findHintScene(world.loc1);
        (void)result;
        for (VyScene* scene : world.content.scenes) {
            VyTaskRecordSearch shallow(&counter);
            VyTaskSearchResult found;
            shallow.searchScene(found, scene, 0, true);
        }
    }
    for (VyScene* scene : world.content.scenes) {
        for (ETaskInfo* record : scene->taskInfos) {
            for (int j = -1; j <= static_cast<int>(record->states.size()); j++)
                (void)taskRecordOffersWork(*record, j);
        }
    }
    // The game writes every scene's records into the document it read; that document reads back
    // (whatever the scenes' names), and read and written again it comes out the same.
    const std::string second = reload(writeScenes(world, document));
    if (reload(second) != second)
        __builtin_trap();
    return 0;
}
