// The scene manager as the script language's host: the scenes, elements and groups scripts
// name and read, and the lists a scene keeps for its script.
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/script/ETaskInfo.h"
#include "source/core/base/EPropertiesArray.h"

namespace {}  // namespace

// Gives the script language its access to scenes, elements and groups, with each call taking the
// object as a pointer that may be null and answering null, false or nothing for it. Values and
// lists are handed out as pointers into the scene's own data, so what a script writes through them
// changes the scene directly. Property lookups try the built-in properties first and the custom
// ones after, and access to an element's values marks that element as changed.
VyScriptContext* VySceneManager::rootScriptContext() const {
    return rootScene ? rootScene->scriptContext : nullptr;
}

VyScriptContext* VySceneManager::scriptContextOf(const VyScene* scene) const {
    return scene ? scene->scriptContext : nullptr;
}

// The result is a snapshot: later changes to the scene's flags do not reach it. A null scene gives
// the record as its constructor leaves it.
VyScriptSceneInfo VySceneManager::sceneInfo(const VyScene* scene) const {
    VyScriptSceneInfo info;
    if (!scene)
        return info;
    info.fullName = scene->fullName;
    info.localName = scene->localName;
    info.folder = scene->folder;
    info.parent = scene->parentScene;
    info.gameplay = scene->isGameplay;
    info.zoomZone = scene->isZoomZone;
    info.miniGame = scene->isMiniGame;
    info.hiddenObject = scene->isHiddenObject;
    info.interactiveHiddenObject = scene->isInteractiveHiddenObject;
    info.keyHiddenObject = scene->isKeyHiddenObject;
    info.dialogue = scene->isDialogue;
    return info;
}

bool VySceneManager::isGameplayScene(const VyScene* scene) const {
    return scene && scene->isGameplay;
}

VyScene* VySceneManager::rootSceneOf(VyScene* scene) {
    return scene ? scene->getRootScene() : nullptr;
}

// The record comes from this scene's own pool, whereas newValueRecord takes one from the root
// scene's.
EValue* VySceneManager::newSceneValue(VyScene* scene) {
    return scene ? scene->valuePool.produce() : nullptr;
}

ESceneElement* VySceneManager::findElement(VyScene* scene, EInternedString name) {
    return scene ? scene->findElement(name) : nullptr;
}

ESceneGroup* VySceneManager::findGroup(VyScene* scene, EInternedString name) {
    return scene ? scene->findGroup(name) : nullptr;
}

VyInventoryItemBase* VySceneManager::findSceneInventoryItem(VyScene* scene, EInternedString name) {
    return scene ? scene->findInventoryItem(name) : nullptr;
}

EValue* VySceneManager::sceneProperty(VyScene* scene, EInternedString name, bool write) {
    if (!scene)
        return nullptr;
    // A built-in property hides a custom one of the same name, and the write flag matters only
    // once this lookup has failed.
    if (EValue* builtIn = scene->getProperty(name))
        return builtIn;
    return customProperty(&scene->customProperties, name, write);
}

// This is the scene's list itself, not a copy, so the pointer must not be used after the scene is
// gone.
EArray<VyScriptClosure*>* VySceneManager::closuresOf(VyScene* scene) {
    return scene ? &scene->closures : nullptr;
}

EArray<VyScriptReferenceLink*>* VySceneManager::referenceLinksOf(VyScene* scene) {
    return scene ? &scene->referenceLinks : nullptr;
}

void VySceneManager::clearReferenceLinks(VyScene* scene) {
    if (scene)
        scene->clearReferenceLinks();
}

void VySceneManager::addProfileVariableBinding(VyScene* scene, EInternedString name, EValue* slot) {
    // Names are not checked for duplicates: binding one name twice leaves two entries. Only the
    // slot's address is kept, so the slot must outlive the binding.
    if (scene)
        scene->profileVariableBindings.push_back({name, slot});
}

ETaskInfo* VySceneManager::findTaskInfo(VyScene* scene, EInternedString name) {
    return scene ? scene->taskInfos.find(name) : nullptr;
}

EInternedString VySceneManager::elementName(const ESceneElement* element) const {
    return element ? element->name : nullptr;
}

VyScene* VySceneManager::elementScene(const ESceneElement* element) const {
    return element ? element->scene : nullptr;
}

EValue* VySceneManager::elementProperty(ESceneElement* element, EInternedString name, bool write) {
    if (!element)
        return nullptr;
    // Marked before the lookup and whatever the write flag says, because the caller receives a
    // pointer and a later write through it is not seen here. An element is marked even when no
    // property is found.
    element->markChanged();
    if (EValue* builtIn = element->getProperty(name))
        return builtIn;
    return customProperty(&element->customProperties, name, write);
}

EValue* VySceneManager::elementValue(ESceneElement* element) {
    if (!element)
        return nullptr;
    element->markChanged();
    return &element->selfValue;
}

EInternedString VySceneManager::groupName(const ESceneGroup* group) const {
    return group ? group->name : nullptr;
}

VyScene* VySceneManager::groupScene(const ESceneGroup* group) const {
    return group ? group->scene : nullptr;
}

// Unlike elementValue, this marks nothing as changed.
EValue* VySceneManager::groupValue(ESceneGroup* group) {
    return group ? &group->selfValue : nullptr;
}

// Marks the members, not the group: its own changed flag, which decides whether a save writes the
// member list, is left alone.
void VySceneManager::markGroupChanged(ESceneGroup* group) {
    if (!group)
        return;
    for (ESceneElement* element : group->members) {
        if (element)
            element->markChanged();
    }
}
