/*
 * Owns the items and keeps the bar, an ordered list of those on show. addItem makes an item known
 * to the content and its script; addToBar and removeFromBar then move it on and off the bar
 * without changing who owns it. Both keep barSlot equal to the item's index in bar, or -1 off it,
 * set the slide flags of the other items and publish the new count to the script.
 */
#include "source/game/inventory/VyInventory.h"

#include <string>

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

VyInventory::~VyInventory() {
    // Frames go first, while every item is there to be asked (a plus item counts the picked
    // plus items before it lets the shared frame scene go).
    for (VyInventoryItem* item : items)
        item->release();
    for (VyInventoryItem* item : items) {
        if (content)
            content->inventoryItems.remove(item);
        delete item;
    }
    items.removeAll();
    bar.removeAll();
}

void VyInventory::addItem(VyInventoryItem* item) {
    if (!item)
        return;
    items.append(item);
    if (!content)
        return;
    content->inventoryItems.append(item);
    if (VyScriptContext* root = content->rootScriptContext(); root && item->name) {
        const std::string variableName = std::string("#^") + item->name;
        if (VyScriptVariable* variable = root->findOrCreateVariable(variableName.c_str()); variable && variable->value)
            variable->value->setPointer(vtInventoryItem, static_cast<VyInventoryItemBase*>(item));
    }
}

VyInventoryItem* VyInventory::findItem(EInternedString name) const {
    return items.find(name);
}

VyScriptFunction* VyInventory::rootFunction(const char* name) const {
    VyScriptContext* root = content ? content->rootScriptContext() : nullptr;
    // A name without an interned string gives null here and the function list is not searched.
    EInternedString interned = findInternedString(name);
    return root && interned ? root->functions.find(interned) : nullptr;
}

void VyInventory::publishBarCount() {
    VyScriptContext* root = content ? content->rootScriptContext() : nullptr;
    if (VyScriptVariable* variable = root ? root->findOrCreateVariable("##inventory_items") : nullptr;
        variable && variable->value)
        variable->value->setNumber(float(bar.count()));
}

void VyInventory::addToBar(VyInventoryItem* item) {
    if (!item)
        return;
    // The bar does not change on this path, so no count is published.
    if (item->barSlot >= 0 || item->isUsed() || item->kind == ITEM_PIECES_COLLECTED) {
        for (VyInventoryItem* other : bar) {
            if (other->hasPieces && other->getTotalCount() > 0) {
                other->restartSlide = false;
                other->noSlide = false;
            }
        }
        return;
    }
    bar.append(item);
    item->barSlot = bar.count() - 1;
    // The displayed slot starts equal to the real one, so a new item has no distance to cover.
    item->displayedSlot = float(item->barSlot);
    for (VyInventoryItem* other : bar) {
        if (other == item)
            continue;
        other->restartSlide = true;
        other->noSlide = false;
    }
    // Only a pieces item with a total of at least 1 may slide; a plain item is held still.
    item->noSlide = item->hasPieces ? item->getTotalCount() < 1 : true;
    item->update();
    publishBarCount();
}

void VyInventory::removeFromBar(VyInventoryItem* item) {
    if (!item || item->barSlot < 0)
        return;
    const int slot = item->barSlot;
    bar.remove(item);
    lastRemovedSlot = slot;
    // Closes the gap: after slot 2 goes, the item from slot 3 gets 2, and so on.
    for (int i = 0; i < bar.count(); i++)
        bar[i]->barSlot = i;
    // Scrolls back by one when the removed slot lay before the end of the visible range. With 8
    // visible slots from slot 2, removing slot 9 moves the start to 1, while removing slot 10
    // leaves it; a start of 0 never goes below 0.
    if (firstVisibleSlot + visibleSlots >= slot + 1 && firstVisibleSlot > 0)
        firstVisibleSlot--;
    item->barSlot = -1;
    for (VyInventoryItem* other : bar) {
        other->restartSlide = true;
        other->noSlide = false;
    }
    if (hoveredItem == item)
        hoveredItem = nullptr;
    publishBarCount();
}
