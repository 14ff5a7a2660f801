// An inventory item of a content, found by its interned name from scenes, scripts and saves.
#pragma once

#include "source/core/EPropertiesArray.h"

#include "source/core/EInternedString.h"
#include "source/core/EValue.h"

class VyInventoryItem {
public:
    explicit VyInventoryItem(EInternedString itemName) : name(itemName) { selfValue.setPointer(vtInventoryItem, this); }
    virtual ~VyInventoryItem() = default;
    VyInventoryItem(const VyInventoryItem&) = delete;
    VyInventoryItem& operator=(const VyInventoryItem&) = delete;

    // The item's own value of that name (counts, states), or null; this base keeps none.
    virtual EValue* getValue(EInternedString) { return nullptr; }

    EInternedString name;
    EValue selfValue;
    // Collected in numbered pieces (its scene elements are named "item_NN").
    bool hasPieces = false;
    // Values scripts store under names the item does not know itself.
    EPropertiesArray customProperties;
};
