// The content's HUD: the inventory bar, the message, the pointer with its tooltips and the
// pick-up flights, each kept by its own object of the HUD and stepped and drawn from here in
// the tick's and the frame's order.
#include <algorithm>
#include <cstring>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyGameServices.h"
#include "source/core/services/VyServices.h"
#include "source/game/VyContent.h"
#include "source/game/VyContentHost.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/game/hud/VyPickingAnimation.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/game/hidden_object/VySceneIho.h"

namespace {

// A scene variable's value is the number 1 (never created).
bool sceneVariableIsOne(VyScene* scene, const char* name) {
    // A missing scene, or one without a script context, counts as not set, so callers may pass
    // scenes that are null.
    if (!scene || !scene->scriptContext)
        return false;
    // When the lookup gives no interned string, the variable search is skipped and the answer is
    // false.
    EInternedString interned = findInternedString(name);
    VyScriptVariable* variable = interned ? scene->scriptContext->findVariable(interned) : nullptr;
    // The type is tested before the number is read, so a value of another type never passes. The
    // match is exact: 1 passes, 2 or 0.5 does not.
    return variable && variable->value && variable->value->type == vtNumber && variable->value->payload.number == 1.0f;
}

// Unlike sceneVariableIsOne, this creates the variable when it is absent, so that the HUD can hold
// on to its value from the start. The result is null without a root scene or its script context.
EValue* rootValue(VyScene* root, const char* name) {
    VyScriptVariable* variable =
        root && root->scriptContext ? root->scriptContext->findOrCreateVariable(name) : nullptr;
    return variable ? variable->value : nullptr;
}

// "inventory_background"'s draw hook: its own picture, then the bar's counters and items and
// the flights over it.
void drawInventoryBackground(VyScene* scene) {
    VyContent* content = scene && scene->content ? scene->content->asContent() : nullptr;
    if (!content)
        return;
    if (content->inventoryBackground && content->inventoryBackground->picture)
        content->inventoryBackground->drawPicture(1.0f);
    content->drawInventoryCounters();
}

}  // namespace

// Hands the content's HUD elements, pictures and script values to the message, the pointer and the
// bar. They are copied as they are now, so they must be set before this call, and a later change
// to the content's fields does not reach the copies made here.
void VyContent::initInventoryBar() {
    VyConfiguration* game = gameConfiguration();
    hudMessage.readSettings(game);
    hudMessage.bind(hudScene);
    pointer.readSettings(game);
    pointer.bar = inventoryBar;
    pointer.pointersPicture = pointersPicture;
    for (int i = 0; i < POINTER_COUNT; i++) {
        pointer.shapeElements[i] = pointerElements[i];
        pointer.lightElements[i] = pointerLightElements[i];
        pointer.cursors[i] = systemCursors[i];
    }
    for (int set = 0; set < 2; set++) {
        for (int i = 0; i < 3; i++)
            pointer.plates[set][i] = tooltipPlates[set][i];
    }
    pointer.pausedValue = pausedValue;
    pointer.pointerTakeValue = rootValue(rootScene, "##pointer_take");
    pointer.pointersDisabledValue = rootValue(rootScene, "##pointers_disabled");
    pointer.hardwareCursorValue = rootValue(rootScene, "##hardware_cursor");
    if (inventoryBackground)
        inventoryBackground->customDraw = drawInventoryBackground;
    // The message, the pointer and the background hook are set up by now and work without a bar.
    // The flights are not created on this path; startPickAnimation makes them when first needed.
    if (!inventoryBar)
        return;
    inventoryBar->readSettings(game);
    inventoryBar->overrideAnimationValue = overrideInventoryAnimValue;
    inventoryBar->forceValue = forceInventoryValue;
    inventoryBar->indexValue = inventoryIndexValue;
    inventoryBar->leftArrow = hudInventoryLeft;
    inventoryBar->rightArrow = hudInventoryRight;
    inventoryBar->pickupBack = pickupBack;
    inventoryBar->pickupFront = pickupFront;
    // The callback captures this content, so it must not be called after the content is gone.
    inventoryBar->openCloseUp = [this](VyScene* scene) { openMiniScene(scene, nullptr, false); };
    // The bar is initialised only after its settings, script values, arrows and callback are in
    // place.
    inventoryBar->initBar(inventoryScene);
    pickingAnimations = std::make_unique<VyPickingAnimations>(this, inventoryBar);
    pickingAnimations->readSettings(game);
    pickingAnimations->pickupBack = pickupBack;
    pickingAnimations->pickupFront = pickupFront;
    pickingAnimations->contentName = contentFolder.c_str();
}

void VyContent::addToInventoryBar(VyInventoryItem* item) {
    if (inventoryBar)
        inventoryBar->addToBar(item);
}

void VyContent::removeFromInventoryBar(VyInventoryItem* item) {
    if (inventoryBar)
        inventoryBar->removeFromBar(item);
}

void VyContent::resetHudForScene() {
    if (inventoryBar) {
        inventoryBar->resetForScene();
        inventoryBar->tooltipCountdown = 0.0f;
    }
}

// Tells the bar whether a flight is carrying an item at this moment; without a flights object the
// answer is false.
void VyContent::stepInventorySlide() {
    if (inventoryBar)
        inventoryBar->stepSlide(pickingAnimations && pickingAnimations->carriesItem());
}

void VyContent::scrollInventoryBar() {
    // An interactive hidden-object main scene runs its own bar instead.
    if (auto* interactive = dynamic_cast<VySceneIho*>(mainScene))
        interactive->stepBar();
    else if (inventoryBar)
        inventoryBar->scroll();
    // The scene is refreshed and ticked after the bar has moved, so it works with this tick's
    // positions. This happens for both kinds of bar, and even with none.
    if (inventoryScene) {
        inventoryScene->refreshAll();
        inventoryScene->tick();
    }
}

void VyContent::slideInventory(int from, int to) {
    if (inventoryBar)
        inventoryBar->slide(from, to);
}

void VyContent::fadeInventoryItems() {
    if (inventoryBar)
        inventoryBar->fadeItems();
}

bool VyContent::isPointerInInventoryRange() const {
    return inventoryBar && inventoryBar->isPointerInRange();
}

void VyContent::updateInventoryArrows() {
    if (inventoryBar)
        inventoryBar->updateArrows();
}

// Without a bar this returns false and leaves the four outputs untouched, so the result must be
// checked before they are read.
bool VyContent::inventorySlotRectangle(int slot, float* left, float* top, float* width, float* height) const {
    return inventoryBar && inventoryBar->slotRectangle(slot, left, top, width, height);
}

// Returns true when the HUD or a target found in the interaction state has a claim on the pointer.
bool VyContent::handleHudInput() {
    // Either scene can switch the HUD's input off. The early return also skips the right-click
    // drop below, so whatever is carried stays carried.
    if (sceneVariableIsOne(mainScene, "#no_hud_input") || sceneVariableIsOne(activeScene, "#no_hud_input"))
        return false;
    for (VyScene* scene : {overHudScene, hudScene}) {
        if (scene)
            scene->handlePointer();
    }
    VyInteractionState& input = interaction;
    VyInputState* engineInput = getInputState();
    if ((input.carriedItem || input.carriedElement) && engineInput && engineInput->buttonPressed[1]) {
        // A carried item is dropped by clearing the field alone, while a carried element must also
        // be released from the pointer. The script function is called only for an element.
        input.carriedItem = nullptr;
        if (ESceneElement* carried = input.carriedElement) {
            // The call comes before the release, while carriedElement is still set. The local copy
            // keeps the element reachable for the release even if the field changes during the
            // call. An entry with neither a definition nor a native callback is passed over.
            if (VyScriptFunction* rightClick = rootFunctions[ON_GENERIC_RIGHT_CLICK];
                rightClick && (rightClick->definition || rightClick->nativeCallback))
                rightClick->call(true, nullptr);
            carried->releaseFromPointer();
            input.carriedElement = nullptr;
        }
    }
    // Run on its own line ahead of the test below, so the bar gets its input even when another
    // target would already make the result true.
    const bool onItem = inventoryBar && inventoryBar->handleInput(input.clickedElement);
    return onItem || input.hoveredElement || input.lookTarget || input.pickTarget || input.useTarget ||
           input.gotoElement || input.slideTarget || input.moveTarget || input.clickedElement;
}

void VyContent::showMessage(const char* text, int ticks, bool top) {
    messageShown = text ? text : "";
    messageTicks = ticks;
    messageOnTop = top;
    hudMessage.show(text, ticks, top);
}

void VyContent::tickMessage() {
    hudMessage.tick();
}

void VyContent::startPickAnimation(int mode, ESceneElement* element, VyInventoryItem* item, VyScriptSignal* signal) {
    if (!pickingAnimations) {
        pickingAnimations = std::make_unique<VyPickingAnimations>(this, inventoryBar);
        pickingAnimations->readSettings(gameConfiguration());
        pickingAnimations->contentName = contentFolder.c_str();
    }
    // Only a flight that really started is counted.
    if (pickingAnimations->start(mode, element, item, signal))
        flightCount++;
}

void VyContent::tickPickingAnimations() {
    if (!pickingAnimations)
        return;
    // The flights' tick returns a change to the count, not a total: with 3 in flight, a result of
    // -1 leaves 2.
    flightCount += pickingAnimations->tick();
    // The flag is moved to the content and cleared at its source, so one delivery is not reported
    // again on the next tick.
    if (pickingAnimations->itemDelivered) {
        itemDelivered = true;
        pickingAnimations->itemDelivered = false;
    }
}

void VyContent::deliverPickedItem(VyPickingAnimation* record) {
    if (pickingAnimations && record)
        pickingAnimations->deliver(record);
}

// Without flights or a record the pickup front element is returned instead.
ESceneElement* VyContent::releasePickingAnimation(VyPickingAnimation* record) {
    return pickingAnimations && record ? pickingAnimations->release(record) : pickupFront;
}

void VyContent::drawPickingAnimations() {
    if (pickingAnimations)
        pickingAnimations->draw();
}

void VyContent::drawInventoryCounters() {
    endSpriteBatch();
    // A hidden-object main scene draws its list of things to find instead of the items.
    if (mainScene && (mainScene->isHiddenObject || mainScene->isInteractiveHiddenObject)) {
        // The scene flags choose this branch, but the casts decide what is drawn: a flagged scene
        // of neither class draws no list.
        if (auto* hiddenObject = dynamic_cast<VySceneHo*>(mainScene))
            hiddenObject->drawItemList();
        if (auto* interactive = dynamic_cast<VySceneIho*>(mainScene))
            interactive->drawItems();
        // Flights are drawn after the items so that they lie over them; a hidden-object scene that
        // is not interactive draws none here.
        if (mainScene->isInteractiveHiddenObject)
            drawPickingAnimations();
        return;
    }
    if (inventoryBar)
        inventoryBar->drawItems();
    drawPickingAnimations();
}

// A pause stops the fades, flights, message, penalty particles and emitters. A hidden HUD stops
// only the first three.
void VyContent::tickHud() {
    if (!isPaused()) {
        if (showsHud()) {
            if (activeScene) {
                // In a hidden-object main scene the bar's items do not fade, but the flights still
                // advance.
                if (!mainScene->isHiddenObject)
                    fadeInventoryItems();
                tickPickingAnimations();
            }
            tickMessage();
        }
        tickPenaltyParticle();
        updateEmitters();
    }
    // Outside the pause test, so tooltips keep ticking while the game is paused.
    pointer.tickTooltips();
}

void VyContent::tickPenaltyParticle() {
    if (!penaltyParticle)
        return;
    penaltyParticle->emitterX = interaction.pointerX;
    penaltyParticle->emitterY = interaction.pointerY;
    // The update runs on each call, penalty or not; only its argument changes: a penalty of 5
    // passes 2, a penalty of 0 passes 0.
    penaltyParticle->update(interaction.overClickPenalty > 0 ? 2 : 0);
}

void VyContent::hideItemTooltip() {
    if (inventoryBar)
        inventoryBar->tooltipCountdown = 0.0f;
}

void VyContent::stepPointerLights() {
    pointer.stepLights();
}

void VyContent::drawPointer() {
    // The over-click penalty's particles hang at the pointer, in screen units, under it.
    if (penaltyParticle) {
        // The view is set before the particles are drawn; without game services they are drawn
        // with whatever view is current.
        if (VyGameServices* game = findGameServices())
            game->setWorldView(0.0f, 0.0f, 0.0f, 1.0f);
        penaltyParticle->draw(1.0f, false);
    }
    pointer.draw(transitionState != 0);
}

void VyContent::drawTooltip(float x, float y, float offsetX, const char* text, float offsetY, int progress, int fade) {
    pointer.drawTooltip(x, y, offsetX, text, offsetY, progress, fade, 0);
}

// The name serves only as a filter: the tooltip is drawn when the bar's current tooltip item bears
// it, and otherwise nothing happens.
void VyContent::drawItemTooltip(const char* itemName) {
    if (!inventoryBar || !itemName)
        return;
    // Names are compared by their text, not by address, so the caller's string need not be the
    // interned one.
    if (!inventoryBar->tooltipItem || !inventoryBar->tooltipItem->name ||
        std::strcmp(inventoryBar->tooltipItem->name, itemName) != 0)
        return;
    pointer.drawItemTooltip();
}
