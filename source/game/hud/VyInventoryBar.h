// The inventory bar of the HUD: the content's inventory with what the bar does of its own. It
// slides in from the bottom when it is wanted (the pointer near the bottom of the screen, a
// flight on its way, a pick-up just landed, the scripts forcing it) and out again a while after
// the pointer left its band; it scrolls by whole slots with its arrows and follows the item
// picked last; and it lets the player take an item onto the pointer or open a plus item's
// close-up.
//
// The content makes one from its inventory list and steps it from its tick: the slide from the
// input step, the HUD's share of a click, the scroll and the item fades.
#pragma once

#include <cstdint>
#include <functional>

#include "source/game/inventory/VyInventory.h"

class ESceneElement;
class VyConfiguration;
class VyInventoryItem;
class VyScene;
struct EValue;

class VyInventoryBar : public VyInventory {
public:
    // The bar's states.
    enum State : std::int32_t { HIDDEN = 0, SLIDING_IN = 1, SHOWN = 2, SLIDING_OUT = 3 };

    explicit VyInventoryBar(VySceneManager* owner) : VyInventory(owner) {}

    // The game configuration's bar settings (the defaults where a key is missing).
    void readSettings(const VyConfiguration* game);
    // Every item loads its pictures; with an inventory scene, its "s_inventory_item_hover",
    // "s_inventory_item_hovering" and "s_inventory_item_mouse_out" become the items' hover
    // callbacks where an item holds no function there yet. Nothing without items.
    void initBar(VyScene* inventoryScene);

    // The item leaves the bar; the later items move down one slot and the bar scrolls back by
    // one when the removed slot was within the visible slots and the bar was scrolled.
    void removeFromBar(VyInventoryItem* item) override;
    void showItemTooltip(VyInventoryItem* item, int ticks) override;
    void openMiniScene(VyScene* scene) override;

    // At a scene switch: the HUD's "_hud_" or "_ho_hud_" elements shown as the new main scene
    // fits, the landing flash hidden, and the bar shown (a hidden-object scene, or forced) or
    // hidden at once.
    void resetForScene();
    // "inventory_background" and "_hud_inventory_background" play their frames from..to.
    void slide(int from, int to);
    // The pointer lies in the band at the bottom of the screen in which the bar is wanted
    // (wider and taller once it is out).
    bool isPointerInRange() const;
    // The slide's step of a tick (from the input step); flying: a pick-up flight carries an item.
    void stepSlide(bool flying);
    // The scroll's step of a tick: follows the item picked last, moves the displayed position
    // toward the first visible slot, updates the bar's items.
    void scroll();
    // The arrows shown only while the bar rests on a scroll position that has more slots to
    // its left or right.
    void updateArrows();
    // Picked, unused items fade in, the others out.
    void fadeItems();
    // The bar's share of a click (the HUD's hit test): hovered and takeable items, taking an
    // item onto the pointer or opening its close-up, the arrows. True when the pointer is on
    // an item.
    bool handleInput(ESceneElement* clickedElement);
    // The HUD's hover growth and the bar's counters and items, drawn by the HUD scene.
    void drawItems();

    // The screen rectangle of a bar slot as an item lying there rests (left, top, width,
    // height, with the bar's scroll position): false for a slot outside 0..bar size, or when
    // no item of the bar tells the slot's size.
    bool slotRectangle(int slot, float* left, float* top, float* width, float* height) const;

    // The "#e_override_inventory_anim" value holds a non-zero number.
    bool animationOverridden() const;
    // The pointer lies on "inventory_background" while the bar is out.
    bool pointerOnBar() const;

    // Opens a plus item's close-up over the main scene (the content's mini-scenes).
    std::function<void(VyScene*)> openCloseUp;
    // Root values the bar reads (kept by the content's globals), or null.
    EValue* overrideAnimationValue = nullptr;
    EValue* forceValue = nullptr;
    EValue* indexValue = nullptr;
    // The arrows.
    ESceneElement* leftArrow = nullptr;
    ESceneElement* rightArrow = nullptr;
    // The landing flash (hidden at scene switches).
    ESceneElement* pickupBack = nullptr;
    ESceneElement* pickupFront = nullptr;

    std::int32_t state = HIDDEN;
    std::int32_t hideCountdown = 0;
    // 200 ticks after a pick-up landed the bar stays.
    std::int32_t pickCountdown = 0;
    std::int32_t slideOutTimer = 0;
    // 0: scroll at the configured speed.
    float scrollStep = 0.0f;
    // The item the bar scrolls to at its next step, then forgotten.
    VyInventoryItem* lastPicked = nullptr;
    // The bar item that a click takes onto the pointer.
    VyInventoryItem* takeableItem = nullptr;
    bool pointerOverItem = false;
    // The item tooltip's item, countdown and typing progress.
    VyInventoryItem* tooltipItem = nullptr;
    float tooltipCountdown = 0.0f;
    std::int32_t tooltipProgress = 0;

    // Settings.
    float scrollSpeed = 0.04f;
    std::int32_t animateFrom = 70;
    std::int32_t animateTo = 0;
    float slideOutTimeout = 1.0f;
    float xRangeIn = 0.0f;
    float xRangeOut = 0.0f;
    float xRange = 150.0f;
    float yRangeIn = 40.0f;
    float yRangeOut = 140.0f;
    float upscaleSize = 0.3f;
    float counterX = 0.0f;
    float counterY = 0.0f;
    std::int32_t counterFont = 0;

private:
    void call(const char* functionName);
    void callWithNumber(const char* functionName, float number);
};
