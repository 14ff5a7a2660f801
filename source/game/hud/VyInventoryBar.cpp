#include "source/game/hud/VyInventoryBar.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyTransform.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/base/VyTicks.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "platform/text/KTextFace.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/core/services/VyFontTable.h"
#include "source/core/services/VyLocalization.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTextDrawing.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/game/inventory/VyPlusInventoryItem.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/EValueNumbers.h"
#include "source/core/services/VyConfigurationNumbers.h"
#include "source/SceneObjects/scenes/VySceneValues.h"

namespace {

// Bound and not a non-zero number: the form of the "#no_..." switches that let things happen.
bool boundAndOff(const EValue* value) {
    return value && !isNonZeroNumber(value);
}

bool defined(const VyScriptFunction* function) {
    return function && (function->definition || function->nativeCallback);
}

// The seconds the bar stays after the pointer left its band: at least a tick (at 0 or below the
// bar never comes out at the pointer at all) and at most 10 s, far past a moment's stay (1e30
// seconds kept it out for good).
constexpr float SLIDE_OUT_SECONDS_DEFAULT = 1.0f;
constexpr float SLIDE_OUT_SECONDS_MIN = 0.01f;
constexpr float SLIDE_OUT_SECONDS_MAX = 10.0f;

// The bar's scroll, in slots a tick.
constexpr float SCROLL_SPEED_DEFAULT = 0.04f;
constexpr float SCROLL_SPEED_SLOWEST = 0.001f;

// The frames of the element have stopped (no frame animation runs).
bool framesStopped(const ESceneElement* element) {
    return !element || !element->isAnimating;
}

}  // namespace

void VyInventoryBar::readSettings(const VyConfiguration* game) {
    // Held within 0..a million, so that sums and differences of slots stay in range.
    visibleSlots = std::clamp(configuredInt(game, "hud.inventory.visible_items", 8), 0, 1000000);
    // Slots a tick; 0 or less jumps. A positive speed is held to a thousandth of a slot at least
    // (a slot in 10 s): a smaller step is lost to the scroll position's float and the bar never
    // arrives.
    scrollSpeed = configured(game, "hud.inventory.scroll_speed", SCROLL_SPEED_DEFAULT);
    static std::uint32_t reportedScrollSpeed = std::bit_cast<std::uint32_t>(SCROLL_SPEED_DEFAULT);
    if (scrollSpeed > 0.0f)
        scrollSpeed =
            heldSetting(scrollSpeed, SCROLL_SPEED_DEFAULT, SCROLL_SPEED_SLOWEST, std::numeric_limits<float>::max(),
                        "inventory bar", "hud.inventory.scroll_speed", reportedScrollSpeed);
    // Held within a million either way, so that the slide's negated offsets stay in range.
    animateFrom = std::clamp(configuredInt(game, "hud.inventory.animate_from", 70), -1000000, 1000000);
    animateTo = std::clamp(configuredInt(game, "hud.inventory.animate_to", 0), -1000000, 1000000);
    static std::uint32_t reportedSlideOut = std::bit_cast<std::uint32_t>(SLIDE_OUT_SECONDS_DEFAULT);
    slideOutTimeout = heldSetting(configured(game, "hud.inventory.slideout_timeout", SLIDE_OUT_SECONDS_DEFAULT),
                                  SLIDE_OUT_SECONDS_DEFAULT, SLIDE_OUT_SECONDS_MIN, SLIDE_OUT_SECONDS_MAX,
                                  "inventory bar", "hud.inventory.slideout_timeout", reportedSlideOut);
    xRangeIn = configured(game, "hud.inventory.x_range_in", 0.0f);
    xRangeOut = configured(game, "hud.inventory.x_range_out", 0.0f);
    xRange = configured(game, "hud.inventory.x_range", 150.0f);
    yRangeIn = configured(game, "hud.inventory.y_range_in", 40.0f);
    yRangeOut = configured(game, "hud.inventory.y_range_out", 140.0f);
    upscaleSize = configured(game, "hud.inventory.upscale_size", 0.3f);
    counterX = configured(game, "hud.inventory.num.counter.x", 0.0f);
    counterY = configured(game, "hud.inventory.num.counter.y", 0.0f);
    counterFont = configuredInt(game, "hud.inventory.font", 0);
}

void VyInventoryBar::initBar(VyScene* inventoryScene) {
    if (items.isEmpty())
        return;
    VyScriptFunction* callbacks[3] = {};
    if (inventoryScene && inventoryScene->scriptContext) {
        const char* const names[3] = {"s_inventory_item_hover", "s_inventory_item_hovering",
                                      "s_inventory_item_mouse_out"};
        for (int i = 0; i < 3; i++)
            callbacks[i] = inventoryScene->scriptContext->findOrCreateFunction(internString(names[i]));
    }
    for (VyInventoryItem* item : items) {
        item->loadImages();
        EValue* slots[3] = {&item->onHoverValue, &item->onHoveringValue, &item->onMouseOutValue};
        for (int i = 0; i < 3; i++) {
            if (callbacks[i] && slots[i]->type != vtFunction)
                slots[i]->setPointer(vtFunction, callbacks[i]);
        }
    }
}

void VyInventoryBar::removeFromBar(VyInventoryItem* item) {
    if (takeableItem == item)
        takeableItem = nullptr;
    if (lastPicked == item && item && item->barSlot >= 0)
        lastPicked = nullptr;
    VyInventory::removeFromBar(item);
}

void VyInventoryBar::showItemTooltip(VyInventoryItem* item, int ticks) {
    tooltipItem = item;
    tooltipCountdown = float(ticks);
    tooltipProgress = 0;
}

void VyInventoryBar::openMiniScene(VyScene* scene) {
    if (openCloseUp && scene)
        openCloseUp(scene);
}

bool VyInventoryBar::animationOverridden() const {
    return isNonZeroNumber(overrideAnimationValue);
}

void VyInventoryBar::call(const char* functionName) {
    VyScriptFunction* function = rootFunction(functionName);
    if (defined(function))
        function->call(true, nullptr);
}

void VyInventoryBar::callWithNumber(const char* functionName, float number) {
    VyScriptFunction* function = rootFunction(functionName);
    if (!defined(function))
        return;
    EValue value;
    value.setNumber(number);
    function->callWithValue(&value);
}

void VyInventoryBar::resetForScene() {
    if (!content)
        return;
    VyScene* hud = content->hudScene;
    VyScene* main = content->mainScene;
    if (hud && main) {
        for (ESceneElement* element : hud->elementList()) {
            if (!element || !element->name)
                continue;
            const bool hudElement = std::strncmp(element->name, "_hud_", 5) == 0;
            const bool hoHudElement = std::strncmp(element->name, "_ho_hud_", 8) == 0;
            if (hudElement || hoHudElement)
                element->visible = main->isHiddenObject ? hoHudElement : hudElement;
        }
    }
    for (ESceneElement* flash : {pickupBack, pickupFront}) {
        if (flash)
            flash->visible = false;
    }
    if (animationOverridden())
        return;
    const bool forced = forceValue && forceValue->type == vtNumber && roundToInt(forceValue->payload.number) > 0;
    state = (main && main->isHiddenObject) || forced ? SHOWN : HIDDEN;
    hideCountdown = 0;
    pickCountdown = 0;
    slideOutTimer = 0;
    const int f = state == SHOWN ? -animateTo : -animateFrom;
    slide(f, f);
}

void VyInventoryBar::slide(int from, int to) {
    if (animationOverridden())
        return;
    for (ESceneElement* element : {barElement, hudBackground}) {
        if (element)
            element->playFrames(from, to, 1.0f, true, nullptr);
    }
}

bool VyInventoryBar::isPointerInRange() const {
    if (!content)
        return false;
    const float x = content->interaction.pointerX;
    const float y = content->interaction.pointerY;
    const float margin = xRangeIn > 0.0f && xRangeOut > 0.0f ? (state != HIDDEN ? xRangeOut : xRangeIn) : xRange;
    const float band = state != HIDDEN ? yRangeOut : yRangeIn;
    return margin < x && x <= wideScreenWidth - margin && screenHeight - band <= y && y < screenHeight;
}

void VyInventoryBar::stepSlide(bool flying) {
    for (VyInventoryItem* item : items)
        item->targetElements.removeAll();
    if (animationOverridden())
        return;
    if (pickCountdown > 0)
        pickCountdown--;
    if (slideOutTimer > 0)
        slideOutTimer--;
    VyScene* active = content ? content->activeScene : nullptr;
    if (!active)
        return;
    VyScene* main = content->mainScene;
    const bool inRange = isPointerInRange();
    const EValue* disableValue = sceneVariable(active, "#disable_inventory");
    const bool disabled = disableValue && disableValue->type == vtNumber && disableValue->payload.number > 0.0f;

    bool wanted = false;
    if (main && (main->isHiddenObject || main->isInteractiveHiddenObject)) {
        wanted = true;
    } else {
        const bool allowed = main && boundAndOff(main->noHud) && boundAndOff(active->noInventory) && !disabled;
        if (allowed && !content->busy && inRange)
            slideOutTimer = roundedTicks(slideOutTimeout);
        const bool forced = forceValue && forceValue->type == vtNumber && roundToInt(forceValue->payload.number) > 0;
        wanted = flying || forced || pickCountdown > 0 || (allowed && slideOutTimer > 0);
    }

    if (state == HIDDEN && wanted) {
        state = SLIDING_IN;
        call("on_inventory_slidein");
        if (barElement)
            slide(-animateFrom, -animateTo);
        else
            state = SHOWN;
    } else if (state == SLIDING_IN) {
        if (framesStopped(barElement))
            state = SHOWN;
    }
    if (state == SHOWN && !wanted && hideCountdown == 0)
        hideCountdown = 1;
    if (hideCountdown > 0) {
        if (inRange) {
            hideCountdown = 0;
        } else if (--hideCountdown == 0 && !disabled) {
            state = SLIDING_OUT;
            call("on_inventory_slideout");
            if (barElement)
                slide(-animateTo, -animateFrom);
            else
                state = HIDDEN;
        }
    } else if (state == SLIDING_OUT && framesStopped(barElement)) {
        state = HIDDEN;
    }
}

void VyInventoryBar::scroll() {
    VyScene* main = content ? content->mainScene : nullptr;
    // Only a main scene that is no hidden-object scene has this bar; an interactive
    // hidden-object scene runs its own (that scene's step comes with it).
    if (!main || main->isHiddenObject || main->isInteractiveHiddenObject)
        return;
    if (lastPicked) {
        const int slot = lastPicked->barSlot;
        int first = firstVisibleSlot;
        if (slot >= 0) {
            if (slot < firstVisibleSlot)
                first = slot;
            else if (slot >= firstVisibleSlot + visibleSlots)
                first = slot - visibleSlots + 1;
        }
        if (first != firstVisibleSlot) {
            if (scrollSpeed > 0.0f)
                scrollStep = float(std::abs(first - firstVisibleSlot)) * 0.025f;
            firstVisibleSlot = first;
        }
        VyScriptFunction* picked = rootFunction("on_pick_inventory_item");
        if (defined(picked)) {
            VyScriptContext* root = content->rootScriptContext();
            VyScriptVariable* variable = root ? root->findOrCreateVariable("##picked_inventory") : nullptr;
            if (variable && variable->value)
                variable->value->setPointer(vtInventoryItem, static_cast<VyInventoryItemBase*>(lastPicked));
            EValue position;
            position.setNumber(lastPicked->displayedSlot - float(firstVisibleSlot));
            picked->callWithValue(&position);
            if (variable && variable->value)
                variable->value->clear();
        }
        lastPicked = nullptr;
    }
    const float step = scrollStep > 0.0f ? scrollStep : scrollSpeed;
    if (firstVisibleSlot < 0)
        firstVisibleSlot = 0;
    const float target = float(firstVisibleSlot);
    if (step <= 0.0f)
        scrollPosition = target;
    else if (scrollPosition < target)
        scrollPosition = std::min(scrollPosition + step, target);
    else if (scrollPosition > target)
        scrollPosition = std::max(scrollPosition - step, target);
    if (scrollPosition == target) {
        scrollStep = 0.0f;
    } else {
        callWithNumber("on_inventory_scrolling", scrollPosition);
        if (indexValue)
            indexValue->setNumber(scrollPosition);
    }
    // By index: an item's update runs its hover callbacks, which may pick or use up items and
    // so grow or shrink the bar under the loop.
    for (int i = 0; i < bar.count(); i++)
        bar[i]->update();
}

void VyInventoryBar::updateArrows() {
    for (ESceneElement* arrow : {leftArrow, rightArrow}) {
        if (arrow)
            arrow->activeValue.setNumber(0.0f);
    }
    if (leftArrow)
        call("hide_left_arrow");
    if (rightArrow)
        call("hide_right_arrow");
    VyScene* main = content ? content->mainScene : nullptr;
    if (scrollPosition != float(firstVisibleSlot) || !main || !boundAndOff(main->noHud) || main->isHiddenObject ||
        !main->allowsInventory())
        return;
    if (firstVisibleSlot > 0 && leftArrow) {
        leftArrow->activeValue.setNumber(1.0f);
        call("show_left_arrow");
    }
    if (firstVisibleSlot + visibleSlots < bar.count() && rightArrow) {
        rightArrow->activeValue.setNumber(1.0f);
        call("show_right_arrow");
    }
}

void VyInventoryBar::fadeItems() {
    // 0.02 added fifty times stays a hair below 1 in floats: a step that lands within the
    // rounding of the target takes it, so that a fade takes its 50 ticks.
    constexpr float step = 0.02f;
    constexpr float rounding = 1.0e-4f;
    for (VyInventoryItem* item : items) {
        item->fadeTarget = item->isPicked() && !item->isUsed() ? 1.0f : 0.0f;
        if (item->fadeAlpha < item->fadeTarget)
            item->fadeAlpha =
                item->fadeAlpha + step >= item->fadeTarget - rounding ? item->fadeTarget : item->fadeAlpha + step;
        else if (item->fadeAlpha > item->fadeTarget)
            item->fadeAlpha =
                item->fadeAlpha - step <= item->fadeTarget + rounding ? item->fadeTarget : item->fadeAlpha - step;
    }
}

bool VyInventoryBar::pointerOnBar() const {
    if (!content || !barElement)
        return false;
    if (!(state == SLIDING_IN || state == SHOWN || animationOverridden()))
        return false;
    const float x = content->interaction.pointerX;
    const float y = content->interaction.pointerY;
    if (x < screenOffsetX || x >= screenOffsetX + screenWidth || y < screenOffsetY || y >= screenOffsetY + screenHeight)
        return false;
    return barElement->hitTestPointer(x, y);
}

bool VyInventoryBar::handleInput(ESceneElement* clickedElement) {
    if (!content)
        return false;
    VyInteractionState& input = content->interaction;
    VyScene* main = content->mainScene;
    VyScene* active = content->activeScene;
    hoveredItem = nullptr;
    takeableItem = nullptr;
    pointerOverItem = false;
    if (main && !main->isHiddenObject && !main->isInteractiveHiddenObject && active &&
        !isNonZeroNumber(sceneVariable(active, "#block_inventory_item_input"))) {
        const bool onBar = pointerOnBar();
        if (onBar) {
            for (VyInventoryItem* item : bar) {
                if (input.pointerX >= item->left && input.pointerX < item->left + item->drawnWidth &&
                    input.pointerY >= item->top && input.pointerY < item->top + item->drawnHeight) {
                    if (!item->isUsed() && item->visibility != 0.0f) {
                        hoveredItem = item;
                        pointerOverItem = true;
                        if (item->isPicked() && item->runningPickups <= 0)
                            takeableItem = item;
                    }
                    break;
                }
            }
        }
        if (input.pressEdge && onBar) {
            if (takeableItem && input.carriedItem == takeableItem) {
                input.carriedItem = nullptr;
            } else if (takeableItem) {
                if (input.carriedElement) {
                    input.carriedElement->releaseFromPointer();
                    input.carriedElement = nullptr;
                }
                input.carriedItem = takeableItem;
                VyScriptFunction* take = rootFunction("on_take_inventory_item");
                if (defined(take))
                    take->callWithValue(&takeableItem->selfValue);
                if (auto* plus = dynamic_cast<VyPlusInventoryItem*>(takeableItem);
                    plus && !isNonZeroNumber(&plus->disableSceneValue))
                    plus->openScene();
            } else {
                input.carriedItem = nullptr;
            }
        }
    }
    if (clickedElement && clickedElement == leftArrow) {
        tooltipCountdown = 0.0f;
        call("on_scroll_inventory");
        firstVisibleSlot = std::max(firstVisibleSlot - 1, 0);
        if (firstVisibleSlot == 0)
            call("on_scroll_inventory_begin");
    } else if (clickedElement && clickedElement == rightArrow) {
        tooltipCountdown = 0.0f;
        call("on_scroll_inventory");
        firstVisibleSlot = std::max(std::min(bar.count() - visibleSlots, firstVisibleSlot + 1), 0);
        if (firstVisibleSlot + visibleSlots == bar.count())
            call("on_scroll_inventory_end");
    }
    return hoveredItem != nullptr;
}

bool VyInventoryBar::slotRectangle(int slot, float* left, float* top, float* width, float* height) const {
    if (slot < 0 || slot >= bar.count())
        return false;
    const VyInventoryItemSettings& c = bar[slot]->settings;
    const float w = c.slotWidth - c.bound1 - c.bound2;
    const float h = c.slotHeight - c.bound1 - c.bound2;
    if (left)
        *left = (float(slot) - scrollPosition) * c.slotDistance + barLeft + c.bound1;
    if (top)
        *top = barTop + c.bound1;
    if (width)
        *width = w;
    if (height)
        *height = h;
    return true;
}

void VyInventoryBar::drawItems() {
    endSpriteBatch();
    VyInteractionState* input = content ? &content->interaction : nullptr;
    for (VyInventoryItem* item : bar) {
        if (item->hoverParticle)
            item->hoverParticle->draw(1.0f, false);
    }
    endSpriteBatch();
    KTextFace* font = getFontTable() ? getFontTable()->getTextFace(counterFont) : nullptr;
    for (VyInventoryItem* item : bar) {
        if (input && input->carriedItem == item)
            continue;
        // A pieces item shows once the player holds some of it.
        if (item->hasPieces && roundToInt(numberOf(item->count)) <= 0)
            continue;
        item->draw(upscaleSize);
        // How many are held over how many are needed, for any item held more than once; not
        // for an item out of the visible slots, and fading with the item at the bar's ends.
        const int needed = roundToInt(numberOf(item->maxCount));
        if (font && item->visibility > 0.0f && needed > 1) {
            char text[32];
            std::snprintf(text, sizeof(text), "%d/%d", roundToInt(numberOf(item->count)), needed);
            if (VyTextDrawing* drawing = getTextDrawing())
                drawing->drawString(font, convertUtf8TextForScene(text, font->getDefaultEncoding()),
                                    std::round(item->left + barLeft - 3.0f + counterX),
                                    std::round(item->top + barTop - 23.0f + counterY), 1.0f, 1.0f, 1.0f,
                                    item->drawAlpha());
        }
    }
    endSpriteBatch();
}
