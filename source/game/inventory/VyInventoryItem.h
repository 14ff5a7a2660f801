// An inventory item of a content, found by its interned name from scenes, scripts and saves.
#pragma once

#include "source/core/base/EArray.h"
#include "source/core/base/EPropertiesArray.h"

#include "source/core/base/EInternedString.h"
#include "source/core/base/EValue.h"

class ESceneElement;

class VyInventoryItem {
public:
    explicit VyInventoryItem(EInternedString itemName) : name(itemName) { selfValue.setPointer(vtInventoryItem, this); }
    virtual ~VyInventoryItem() = default;
    VyInventoryItem(const VyInventoryItem&) = delete;
    VyInventoryItem& operator=(const VyInventoryItem&) = delete;

    // The item's own value of that name (counts, states), or null; this base keeps none.
    virtual EValue* getValue(EInternedString) { return nullptr; }

    // True when the item's "picked" value is non-zero.
    bool isPicked() const { return picked.type == vtNumber && picked.payload.number != 0.0f; }
    // The item's "count" value rounded half away from zero (0 when it is no number).
    int getCount() const;

    EInternedString name;
    EValue selfValue;
    EValue count;
    EValue picked;
    // The elements the item can be used on or dropped onto.
    EArray<ESceneElement*> targetElements{10};
    // Collected in numbered pieces (its scene elements are named "item_NN").
    bool hasPieces = false;
    // Values scripts store under names the item does not know itself.
    EPropertiesArray customProperties;
};
