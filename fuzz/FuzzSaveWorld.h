// What the save readers' harnesses read into: a fresh string table, a content whose root
// scene "fuzz" holds the elements "a" and "b", the group "crop_a" of them, and the task "t" of
// its script.
#pragma once

#include "fuzz/FuzzScratchFile.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"

class FuzzSaveWorld {
public:
    // Saves go to the harness's scratch folder; set once per process.
    static void useScratchStateFolder() {
        static const bool set = [] {
            setStateFolder(fuzzScratchFolder().c_str());
            return true;
        }();
        (void)set;
    }

    FuzzSaveWorld() : m_previous(installTable(m_table)), scene(&content) {
        scene.localName = internString("fuzz");
        scene.fullName = scene.localName;
        content.scenes.append(&scene);
        content.rootScene = &scene;
        first.init(&scene, internString("a"));
        second.init(&scene, internString("b"));
        scene.elements.append(&first);
        scene.elements.append(&second);
        task = scene.scriptContext->findOrCreateTask(internString("t"));
        ESceneGroup* group = scene.groupPool.produce();
        group->init(&scene, internString("crop_a"));
        group->members.append(&first);
        group->members.append(&second);
        scene.groups.append(group);
    }
    ~FuzzSaveWorld() {
        content.currentTask = nullptr;
        scene.elements.removeAll();
        content.scenes.removeAll();
    }
    FuzzSaveWorld(const FuzzSaveWorld&) = delete;
    FuzzSaveWorld& operator=(const FuzzSaveWorld&) = delete;

private:
    static VyStringTable* installTable(VyStringTable& table) {
        table.addBuiltInNames();
        return setStringTable(&table);
    }

    // A table per input, so that names from earlier inputs do not pile up; the previous one
    // comes back after everything made with this one is gone.
    struct TableRestore {
        explicit TableRestore(VyStringTable* table) : previous(table) {}
        ~TableRestore() { setStringTable(previous); }
        VyStringTable* previous;
    };
    VyStringTable m_table;
    TableRestore m_previous;

public:
    VyContent content;
    VyScene scene;
    ESceneElement first;
    ESceneElement second;
    VyScriptTask* task = nullptr;
};
