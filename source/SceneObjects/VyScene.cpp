/*
 * Keeps a scene's script context through its life and answers name lookups. The context is made
 * with the scene, replaced by a fresh one on unload, and deleted before the reference links on
 * destruction. Element and group lookups stay within the scene, while inventory lookups climb the
 * parents and end at the root's content.
 */
#include "source/SceneObjects/VyScene.h"

#include "source/SceneObjects/ESceneElement.h"
#include "source/SceneObjects/ESceneGroup.h"
#include "source/game/VyContent.h"
#include "source/game/VyInventoryItem.h"
#include "source/script/VyScriptContext.h"

VyScene::VyScene(VyContent* owner) : content(owner) {
    scriptContext = new VyScriptContext(owner, this);
}

VyScene::~VyScene() {
    delete scriptContext;
    scriptContext = nullptr;
    clearReferenceLinks();
}

void VyScene::unloadContent() {
    // The recorded slots live in the context's pools.
    profileVariableBindings.clear();
    delete scriptContext;
    scriptContext = new VyScriptContext(content, this);
}

// Climbs until a parent is null, so the parent links must not form a cycle.
VyScene* VyScene::getRootScene() {
    VyScene* scene = this;
    while (scene->parentScene)
        scene = scene->parentScene;
    return scene;
}

void VyScene::clearReferenceLinks() {
    referenceLinks.deleteAll();
}

ESceneElement* VyScene::findElement(EInternedString name) const {
    return name ? elements.find(name) : nullptr;
}

ESceneGroup* VyScene::findGroup(EInternedString name) const {
    return name ? groups.find(name) : nullptr;
}

VyInventoryItem* VyScene::findInventoryItem(EInternedString name) {
    if (parentScene)
        return parentScene->findInventoryItem(name);
    return content ? content->findInventoryItem(name) : nullptr;
}
