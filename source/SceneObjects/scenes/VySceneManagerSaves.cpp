// The scene manager as the save forms see it: the names a reference to a scene, an element, a
// group, an item or a script record is saved as, and the objects those names lead to when a
// save is read back.
#include <typeinfo>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VySavedElementIndex.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/script/VyInventoryItemBase.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

namespace {

// Turns live scene objects into the names a save keeps for them, and finds the objects again when
// those names are read back. An element or group is named by its scene's full name and its own
// name; a script record has no scene of its own, so its context supplies one. Lookups by such a
// pair find the scene first and give null when it is absent. A read that resolves many element
// references can carry a cache, which remembers the last scene asked for.
EInternedString fullNameOf(const VyScene* scene) {
    return scene ? scene->fullName : nullptr;
}

// The scene name of a script record: the scene of the context that holds it.
EInternedString contextSceneName(const VyScriptContext* context) {
    return context ? fullNameOf(context->scene) : nullptr;
}

}  // namespace

// An element without a scene still gives its own name, paired with a null scene name;
// findSavedElement answers null for such a pair.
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

// The comparison is by address, so a caller must pass an interned name: equal text held in another
// buffer finds nothing.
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
    // A null name stops here, so the scene is never searched for one.
    return scene && name ? scene->findElement(name) : nullptr;
}

// The type made here must stay the one findSavedElementCached tests for; with another type each
// lookup would still work, but without the cache.
std::unique_ptr<VySaveResolver::ReadCache> VySceneManager::makeReadCache() {
    return std::make_unique<VySavedElementIndexes>();
}

ESceneElement* VySceneManager::findSavedElementCached(EInternedString sceneName, EInternedString name,
                                                      ReadCache* cache) {
    // Only this class's own cache serves (asked by its exact type: every reference of a read
    // comes here).
    if (!cache || typeid(*cache) != typeid(VySavedElementIndexes))
        return findSavedElement(sceneName, name);
    auto* indexes = static_cast<VySavedElementIndexes*>(cache);
    // With references to scenes A, A, B, the list of scenes is scanned for the first and the third
    // only. A null scene name always takes this branch, so it can't match a remembered null.
    if (!sceneName || sceneName != indexes->lastSceneName) {
        VyScene* scene = findSavedScene(sceneName);
        indexes->lastIndex = scene ? &indexes->of(scene) : nullptr;
        // Stored even when no scene was found, so repeated references to an absent scene cost one
        // scan.
        indexes->lastSceneName = sceneName;
    }
    VySavedElementIndex* index = indexes->lastIndex;
    return index && name ? index->find(name) : nullptr;
}

ESceneGroup* VySceneManager::findSavedGroup(EInternedString sceneName, EInternedString name) {
    VyScene* scene = findSavedScene(sceneName);
    return scene && name ? scene->findGroup(name) : nullptr;
}

VyInventoryItemBase* VySceneManager::findSavedInventoryItem(EInternedString name) {
    return findInventoryItem(name);
}

namespace {

// A null name is refused before the context is handed out, because the callers pass that name to
// find-or-create calls.
VyScriptContext* savedContext(VySceneManager* manager, EInternedString sceneName, EInternedString name) {
    VyScene* scene = manager->findSavedScene(sceneName);
    return scene && name ? scene->scriptContext : nullptr;
}

}  // namespace

// Unlike elements and groups, a script record is asked for with find-or-create, so a saved name
// the context does not hold yet is not refused here.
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

// Appends to the caller's list without clearing it, in the order of the scenes.
void VySceneManager::listSceneNames(std::vector<EInternedString>* names) const {
    for (VyScene* scene : scenes) {
        if (scene && scene->fullName)
            names->push_back(scene->fullName);
    }
}

VyScene* VySceneManager::sceneToWrite(const char* name) {
    VyScene* scene = findScene(name);
    // A lazy scene counts only once loaded: lazy and not loaded gives null, while a scene that is
    // not lazy is returned whatever its loaded flag says.
    return scene && (!scene->lazy || scene->loaded) ? scene : nullptr;
}
