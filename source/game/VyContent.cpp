#include "source/game/VyContent.h"

#include "source/SceneObjects/VyScene.h"
#include "source/core/VyStringTable.h"
#include "source/game/VyInventoryItem.h"

VyScene* VyContent::findScene(const char* name) const {
    if (!name)
        return nullptr;
    VyStringTable* table = getStringTable();
    VyStringTableEntry* entry = table ? table->findString(name) : nullptr;
    if (!entry)
        return nullptr;
    EInternedString interned = entry->text;
    for (VyScene* scene : scenes) {
        if (scene && scene->fullName == interned)
            return scene;
    }
    return nullptr;
}

VyInventoryItem* VyContent::findInventoryItem(EInternedString name) const {
    return name ? inventoryItems.find(name) : nullptr;
}
