// An inventory item as the scripts and the scenes see it: its name and the value that refers to
// it, the values scripts read and write, its free properties, the elements it can be used on or
// dropped onto, and whether it is collected in pieces. The inventory's items derive from it; a
// value of kind vtInventoryItem points to this base.
//
// It sits with the script language, the lowest layer that reads items (scripts hold them as
// values and read their values and properties); the scenes above it mark and hit-test the
// items' use targets through it.
#pragma once

#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"
#include "source/core/base/EPropertiesArray.h"
#include "source/core/base/EValue.h"

class ESceneElement;

class VyInventoryItemBase {
public:
    explicit VyInventoryItemBase(EInternedString itemName) : name(itemName) {
        selfValue.setPointer(vtInventoryItem, this);
    }
    virtual ~VyInventoryItemBase() = default;
    VyInventoryItemBase(const VyInventoryItemBase&) = delete;
    VyInventoryItemBase& operator=(const VyInventoryItemBase&) = delete;

    // The item's own value of that name (counts, states), or null; this base keeps none.
    virtual EValue* getValue(EInternedString) { return nullptr; }

    // True when the item's "picked" value is non-zero.
    bool isPicked() const { return picked.type == vtNumber && picked.payload.number != 0.0f; }
    // The item's "count" value rounded half away from zero (0 when it is no number).
    int getCount() const;
    // An item put together from pieces that still misses some of them (its count is not its
    // piece total); no other item ever does.
    virtual bool missesPieces() const { return false; }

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
