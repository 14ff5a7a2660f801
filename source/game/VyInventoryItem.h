// An inventory item of a content, found by its interned name from scenes, scripts and saves.
#pragma once

#include "source/core/EInternedString.h"
#include "source/core/EValue.h"

class VyInventoryItem {
public:
    explicit VyInventoryItem(EInternedString itemName) : name(itemName) { selfValue.setPointer(vtInventoryItem, this); }
    virtual ~VyInventoryItem() = default;
    VyInventoryItem(const VyInventoryItem&) = delete;
    VyInventoryItem& operator=(const VyInventoryItem&) = delete;

    EInternedString name;
    EValue selfValue;
};
