// An item drawn between two groups of the HUD scene: "inventory_aparatus_back" behind its
// picture and "inventory_aparatus_front" over it (a lens, a glass case).
#pragma once

#include "source/game/inventory/VyInventoryItem.h"

class VyAparatusInventoryItem : public VyInventoryItem {
public:
    VyAparatusInventoryItem(VyInventory* owner, const char* itemName);
    void draw(float upscale) override;
};
