// An inventory item of a content, found by its interned name from scenes, scripts and saves.
// What scripts and scenes use of it is its base's; the inventory's own state comes here.
#pragma once

#include "source/script/VyInventoryItemBase.h"

class VyInventoryItem : public VyInventoryItemBase {
public:
    explicit VyInventoryItem(EInternedString itemName) : VyInventoryItemBase(itemName) {}
};
