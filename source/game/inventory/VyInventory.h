// A content's inventory as its items see it: the items themselves (owned, in list order), the
// bar's state that the items read for their layout (which items are on it, the first visible
// slot and the scroll position, the number of visible slots, the slot last removed, the hovered
// item), the HUD elements that place the bar, and the few things an item asks of the bar and
// the content: to be added to or removed from the bar, its tooltip shown, a close-up opened.
//
// The content owns one and fills the bar's state; the HUD's bar steps it. What the bar does of
// its own (scrolling, sliding, taking items onto the pointer) is the HUD's; the defaults below
// keep the bar's list and slots as the items rely on.
#pragma once

#include <cstdint>

#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"
#include "source/core/base/ENamedArray.h"

class ESceneElement;
class VyConfiguration;
class VyInventoryItem;
class VyScene;
class VySceneManager;
class VyScriptFunction;

class VyInventory {
public:
    explicit VyInventory(VySceneManager* owner) : content(owner) {}
    // Deletes the items (they leave the content's list first).
    virtual ~VyInventory();
    VyInventory(const VyInventory&) = delete;
    VyInventory& operator=(const VyInventory&) = delete;

    // Takes ownership; the item joins the content's item list too, and the root variable
    // "#^<name>" refers to it.
    void addItem(VyInventoryItem* item);
    VyInventoryItem* findItem(EInternedString name) const;

    // Makes the items of the inventory list, in its order (lines beginning with ';' are
    // skipped): "<name>:group" a group item, any other "<name>:<text>" an apparatus item, a name
    // with a close-up scene ("<folder>/<inventory folder><base>/<base>.sceneb" or ".scene") a plus
    // item (each "_sNN" line adding state NN to it), any other line a plain item (an apparatus
    // item with "hud.inventory.aparatus_background" = 1). With lazy loading the numbers list
    // gives each item its piece total. folder: the content's folder.
    void loadList(const VyConfiguration* list, const VyConfiguration* numbers, const char* folder);
    // The folder part of the inventory list and plus scenes ("scenes.paths.inventory").
    static const char* listFolder();

    // The item joins the bar (slot at the end); an item already on it, used up or of the
    // interactive kind only lets the pieces items on the bar slide again.
    virtual void addToBar(VyInventoryItem* item);
    // The item leaves the bar, later items moving down one slot.
    virtual void removeFromBar(VyInventoryItem* item);
    // The item's tooltip, shown for ticks (the HUD draws it).
    virtual void showItemTooltip(VyInventoryItem* /*item*/, int /*ticks*/) {}
    // Opens the scene as a mini-scene over the main scene.
    virtual void openMiniScene(VyScene* /*scene*/) {}

    // A function of the root scene's script, or null (not created when missing).
    VyScriptFunction* rootFunction(const char* name) const;
    // Sets the root variable "##inventory_items" to the number of items on the bar.
    void publishBarCount();

    VySceneManager* content;
    // The content's name: the first part of the item picture paths.
    EInternedString contentName = nullptr;
    ENamedArray<VyInventoryItem*> items{10};

    // --- The bar, as the items read it ---
    EArray<VyInventoryItem*> bar{10};
    std::int32_t visibleSlots = 8;
    std::int32_t firstVisibleSlot = 0;
    // The displayed first slot, moving toward the first visible slot as the bar scrolls.
    float scrollPosition = 0.0f;
    // -1 when no item was removed since the slide that followed.
    std::int32_t lastRemovedSlot = -1;
    // The bar item under the pointer, or none.
    VyInventoryItem* hoveredItem = nullptr;
    // "inventory_background" and "_hud_inventory_background" of the HUD scene, or none.
    ESceneElement* barElement = nullptr;
    ESceneElement* hudBackground = nullptr;
    // The bar's left and top ("inventory_background"'s corner at start).
    float barLeft = 0.0f;
    float barTop = 0.0f;
    // Ticks the pointer has rested on an item (its tooltip waits on it).
    float tooltipTimer = 0.0f;
    // The interactive hidden-object scene's slot size and padding (that scene gives them).
    float ihoSlotWidth = 0.0f;
    float ihoSlotHeight = 0.0f;
    float ihoPadding = 0.0f;
    std::int32_t ihoVisibleSlots = 0;
    // Pick-up flights still on their way (the item draws its pieces once none runs).
    std::int32_t runningPickups = 0;
};
