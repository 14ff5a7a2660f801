// Picking and using: a picked item on its way to the bar, a carried item or element used on
// nothing.
#include <cstdio>
#include <cstring>

#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EVector2.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyLocalization.h"
#include "source/core/services/VyServices.h"
#include "source/game/VyContent.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/EValueNumbers.h"

namespace {}  // namespace

// ---- A picked item on its way ----------------------------------------------------------------

void VyContent::sendPickedItem(int mode, ESceneElement* element, VyInventoryItemBase* item, VyScriptSignal* signal) {
    // The thing flies to its slot (or back to it, or to the journal); the item gets its pick and
    // the signal fires when the flight lands.
    startPickAnimation(mode, element, dynamic_cast<VyInventoryItem*>(item), signal);
}

// ---- A use on nothing ------------------------------------------------------------------------

void VyContent::handleMissedUse() {
    VyInteractionState& input = interaction;
    if (!input.missedUse)
        return;
    // A drop on nothing puts the carried element back; that, like any other handled click, is
    // no missed use.
    if (input.carriedElement && input.pressedDrop) {
        input.carriedElement->releaseFromPointer();
        input.carriedElement = nullptr;
    }
    if (input.pressedLook || input.pressedPick || input.pressedGoto || input.pressedSlide || input.rotatedElement ||
        input.pressedMove || input.pressedDrop || (input.clickedElement && input.carriedElement))
        return;
    // A click on the shown bar is the bar's.
    const bool barShown = (inventoryBar && (inventoryBar->state == VyInventoryBar::SLIDING_IN ||
                                            inventoryBar->state == VyInventoryBar::SHOWN)) ||
                          isNonZeroNumber(overrideInventoryAnimValue);
    if (barShown && inventoryBackground && EVector2{input.pointerX, input.pointerY}.isInViewport() &&
        inventoryBackground->hitTestPointer(input.pointerX, input.pointerY))
        return;
    VyInventoryItemBase* item = input.carriedItem;
    if (item)
        sendPickedItem(4, nullptr, item, nullptr);
    if (VyScriptFunction* invalidUse = rootFunctions[ON_INVALID_USE];
        invalidUse && (invalidUse->definition || invalidUse->nativeCallback)) {
        EValue key;
        if (item && item->name) {
            char buffer[1024];
            VyLocalization* localization = getLocalization();
            ESceneElement* target = input.pressedUse;
            bool found = false;
            if (target && target->name) {
                std::snprintf(buffer, sizeof(buffer), "%s_miss_%s", item->name, target->name);
                found = localization && localization->getLocalizedText(buffer, 1);
            }
            if (!found)
                std::snprintf(buffer, sizeof(buffer), "%s_miss", item->name);
            key.setText(internString(buffer));
        }
        invalidUse->callWithValue(&key);
    }
    input.carriedItem = nullptr;
    if (input.carriedElement) {
        input.carriedElement->releaseFromPointer();
        input.carriedElement = nullptr;
    }
}
