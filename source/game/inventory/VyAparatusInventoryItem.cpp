/*
 * Layers an item by the order of three calls in draw, back group, the base class's picture, then
 * front group, with both groups given the item's own drawAlpha().
 */
#include "source/game/inventory/VyAparatusInventoryItem.h"

#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyServices.h"
#include "source/game/inventory/VyInventory.h"

VyAparatusInventoryItem::VyAparatusInventoryItem(VyInventory* owner, const char* itemName)
    : VyInventoryItem(owner, itemName, ITEM_APARATUS) {
    VyConfiguration* game = getGameConfiguration();
    // Without a game configuration or this value, hoverPointerValue stays as the base constructor
    // left it.
    if (VyConfigurationValue* pointer = game ? game->findValue("hud.inventory.item_aparatus.hover_pointer") : nullptr)
        hoverPointerValue.setNumber(pointer->floatValue);
}

void VyAparatusInventoryItem::draw(float upscale) {
    VyScene* hud = inventory && inventory->content ? inventory->content->hudScene : nullptr;
    drawGroupAtItem(hud, "inventory_aparatus_back", drawAlpha());
    VyInventoryItem::draw(upscale);
    drawGroupAtItem(hud, "inventory_aparatus_front", drawAlpha());
}
