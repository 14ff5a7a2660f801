// An item drawn from groups of elements of the content's scene "inventory_scene" instead of a
// picture: the group named like the item (rooted at "<name>_root"), and for a pieces item one
// group per piece ("<name>_NN", rooted at "<name>_root_NN").
#pragma once

#include "source/game/inventory/VyInventoryItem.h"

class VyGroupInventoryItem : public VyInventoryItem {
public:
    VyGroupInventoryItem(VyInventory* owner, const char* itemName);
    ~VyGroupInventoryItem() override;

    void loadImages() override;
    void createFrameElements() override;
    void release() override;
    void update() override;
    void draw(float upscale) override;

    // The content's "inventory_scene", or none.
    VyScene* inventoryScene() const;

    // The main group first, then one group per piece; their roots in the same order.
    EArray<ESceneGroup*> groups{10};
    EArray<ESceneElement*> roots{10};

private:
    // Checks the linking rule of a group and appends it; false (after the report) when broken.
    bool addGroup(ESceneGroup* group, const char* rootName, bool directOnly);
    void setResources(bool acquire);
};
