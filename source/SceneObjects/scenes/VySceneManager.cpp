#include "source/SceneObjects/scenes/VySceneManager.h"

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/script/VyInventoryItemBase.h"

VyScene* VySceneManager::findScene(const char* name) const {
    if (!name)
        return nullptr;
    EInternedString interned = findInternedString(name);
    if (!interned)
        return nullptr;
    for (VyScene* scene : scenes) {
        if (scene && scene->fullName == interned)
            return scene;
    }
    return nullptr;
}

VyInventoryItemBase* VySceneManager::findInventoryItem(EInternedString name) const {
    return name ? inventoryItems.find(name) : nullptr;
}
