// The scene manager as the save forms see it: the names a reference to a scene, an element, a
// group, an item or a script record is saved as, and the objects those names lead to when a
// save is read back.
#include <cstdint>
#include <typeinfo>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/script/VyInventoryItemBase.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

namespace {

EInternedString fullNameOf(const VyScene* scene) {
    return scene ? scene->fullName : nullptr;
}

// The scene name of a script record: the scene of the context that holds it.
EInternedString contextSceneName(const VyScriptContext* context) {
    return context ? fullNameOf(context->scene) : nullptr;
}

}  // namespace

VySaveResolver::Names VySceneManager::namesOf(const ESceneElement* element) const {
    return element ? Names{fullNameOf(element->scene), element->name} : Names{};
}

VySaveResolver::Names VySceneManager::namesOf(const ESceneGroup* group) const {
    return group ? Names{fullNameOf(group->scene), group->name} : Names{};
}

VySaveResolver::Names VySceneManager::namesOf(const VyScriptFunction* function) const {
    return function ? Names{contextSceneName(function->context), function->name} : Names{};
}

VySaveResolver::Names VySceneManager::namesOf(const VyScriptTask* task) const {
    return task ? Names{contextSceneName(task->context), task->name} : Names{};
}

VySaveResolver::Names VySceneManager::namesOf(const VyScriptSignal* signal) const {
    return signal ? Names{contextSceneName(signal->context), signal->name} : Names{};
}

EInternedString VySceneManager::nameOf(const VyScene* scene) const {
    return fullNameOf(scene);
}

EInternedString VySceneManager::nameOf(const VyInventoryItemBase* item) const {
    return item ? item->name : nullptr;
}

VyScene* VySceneManager::findSavedScene(EInternedString sceneName) {
    // Names read from a save are interned already: compared as pointers, without a lookup in
    // the string table.
    if (!sceneName)
        return nullptr;
    for (VyScene* scene : scenes) {
        if (scene && scene->fullName == sceneName)
            return scene;
    }
    return nullptr;
}

ESceneElement* VySceneManager::findSavedElement(EInternedString sceneName, EInternedString name) {
    VyScene* scene = findSavedScene(sceneName);
    return scene && name ? scene->findElement(name) : nullptr;
}

namespace {

// The elements of the scenes a read has named, by name, each scene's made at its first
// reference (the first element of a name wins, as in the scene's own lookup): one table of
// open slots per scene, in one allocation.
class SavedElementCache final : public VySaveResolver::ReadCache {
public:
    // The scene of the last reference, asked again by the next one nearly always.
    EInternedString lastSceneName = nullptr;
    VyScene* lastScene = nullptr;

    ESceneElement* find(VyScene* scene, EInternedString name) {
        Table* table = tableOf(scene);
        if (!table) {
            // Asking the scene first loads a lazy scene's tree.
            ESceneElement* found = scene->findElement(name);
            m_tables.push_back({scene, {}});
            fill(m_tables.back());
            return found;
        }
        const std::size_t mask = table->slots.size() - 1;
        for (std::size_t at = slotOf(name, mask);; at = (at + 1) & mask) {
            const Slot& slot = table->slots[at];
            if (slot.name == name)
                return slot.element;
            if (!slot.name)
                return nullptr;
        }
    }

private:
    // The name beside its element: a lookup touches no element but the one it finds.
    struct Slot {
        EInternedString name = nullptr;
        ESceneElement* element = nullptr;
    };
    struct Table {
        VyScene* scene;
        std::vector<Slot> slots;
    };
    static std::size_t slotOf(EInternedString name, std::size_t mask) {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(name) >> 3) * 0x9E3779B97F4A7C15ull >> 40) &
               mask;
    }
    Table* tableOf(VyScene* scene) {
        // A read names a few scenes: the list is short and the last one is the likeliest.
        for (auto table = m_tables.rbegin(); table != m_tables.rend(); ++table) {
            if (table->scene == scene)
                return &*table;
        }
        return nullptr;
    }
    static void fill(Table& table) {
        const auto& members = table.scene->mainGroup.members;
        std::size_t size = 16;
        while (size < static_cast<std::size_t>(members.count()) * 2 + 1)
            size *= 2;
        table.slots.assign(size, Slot{});
        const std::size_t mask = size - 1;
        for (ESceneElement* element : members) {
            if (!element || !element->name)
                continue;
            std::size_t at = slotOf(element->name, mask);
            while (table.slots[at].name && table.slots[at].name != element->name)
                at = (at + 1) & mask;
            if (!table.slots[at].name)
                table.slots[at] = Slot{element->name, element};
        }
    }

    std::vector<Table> m_tables;
};

}  // namespace

std::unique_ptr<VySaveResolver::ReadCache> VySceneManager::makeReadCache() {
    return std::make_unique<SavedElementCache>();
}

ESceneElement* VySceneManager::findSavedElementCached(EInternedString sceneName, EInternedString name,
                                                      ReadCache* cache) {
    // Only this class's own cache serves (asked by its exact type: every reference of a read
    // comes here).
    if (!cache || typeid(*cache) != typeid(SavedElementCache))
        return findSavedElement(sceneName, name);
    auto* elements = static_cast<SavedElementCache*>(cache);
    if (!sceneName || sceneName != elements->lastSceneName) {
        elements->lastScene = findSavedScene(sceneName);
        elements->lastSceneName = sceneName;
    }
    VyScene* scene = elements->lastScene;
    return scene && name ? elements->find(scene, name) : nullptr;
}

ESceneGroup* VySceneManager::findSavedGroup(EInternedString sceneName, EInternedString name) {
    VyScene* scene = findSavedScene(sceneName);
    return scene && name ? scene->findGroup(name) : nullptr;
}

VyInventoryItemBase* VySceneManager::findSavedInventoryItem(EInternedString name) {
    return findInventoryItem(name);
}

namespace {

VyScriptContext* savedContext(VySceneManager* manager, EInternedString sceneName, EInternedString name) {
    VyScene* scene = manager->findSavedScene(sceneName);
    return scene && name ? scene->scriptContext : nullptr;
}

}  // namespace

VyScriptFunction* VySceneManager::findSavedFunction(EInternedString sceneName, EInternedString name) {
    VyScriptContext* context = savedContext(this, sceneName, name);
    return context ? context->findOrCreateFunction(name) : nullptr;
}

VyScriptTask* VySceneManager::findSavedTask(EInternedString sceneName, EInternedString name) {
    VyScriptContext* context = savedContext(this, sceneName, name);
    return context ? context->findOrCreateTask(name) : nullptr;
}

VyScriptSignal* VySceneManager::findSavedSignal(EInternedString sceneName, EInternedString name) {
    VyScriptContext* context = savedContext(this, sceneName, name);
    return context ? context->findOrCreateSignal(name) : nullptr;
}

EValue* VySceneManager::newValueRecord() {
    return rootScene ? rootScene->valuePool.produce() : nullptr;
}

EArray<EValue*>* VySceneManager::newValueArray() {
    return rootScene && rootScene->scriptContext ? rootScene->scriptContext->newArray() : nullptr;
}

void VySceneManager::listSceneNames(std::vector<EInternedString>* names) const {
    for (VyScene* scene : scenes) {
        if (scene && scene->fullName)
            names->push_back(scene->fullName);
    }
}

VyScene* VySceneManager::sceneToWrite(const char* name) {
    VyScene* scene = findScene(name);
    return scene && (!scene->lazy || scene->loaded) ? scene : nullptr;
}
