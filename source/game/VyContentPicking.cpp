// Picking and using: a picked item on its way to the bar, a carried item or element used on
// nothing, and the routes and candidates the hint pass's handlers report.
#include <cctype>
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
#include "source/game/inventory/VyInventoryIhoItem.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

namespace {

// The piece a picked element stands for: the two digits after a final '_' ("book_03" is 3), 0
// when the name does not end so.
int pieceNumber(const ESceneElement* element) {
    const char* name = element ? element->name : nullptr;
    if (!name)
        return 0;
    const std::size_t length = std::strlen(name);
    if (length < 3 || name[length - 3] != '_' || !std::isdigit(static_cast<unsigned char>(name[length - 2])) ||
        !std::isdigit(static_cast<unsigned char>(name[length - 1])))
        return 0;
    return (name[length - 2] - '0') * 10 + (name[length - 1] - '0');
}

bool isNonZeroNumber(const EValue* value) {
    return value && value->type == vtNumber && value->payload.number != 0.0f;
}

}  // namespace

// ---- A picked item on its way ----------------------------------------------------------------

void VyContent::sendPickedItem(int mode, ESceneElement* element, VyInventoryItemBase* item, VyScriptSignal* signal) {
    // The pick-up flight comes with the HUD; until then the thing lands at once, as at the end
    // of its flight: the item gets its pick (a returning item is on the bar already), the
    // signal fires, and the tick knows an item was delivered.
    auto* inventoryItem = dynamic_cast<VyInventoryItem*>(item);
    if (inventoryItem && mode != 4 && !inventoryItem->isUsed()) {
        if (auto* pieces = dynamic_cast<VyInventoryIhoItem*>(inventoryItem))
            pieces->collectPiece(element);
        else
            inventoryItem->picked(1, pieceNumber(element));
    }
    if (signal)
        signal->firePending = true;
    itemDelivered = true;
}

// ---- A use on nothing ------------------------------------------------------------------------

void VyContent::handleMissedUse() {
    VyInteractionState& input = interaction;
    if (!input.missedUse)
        return;
    bool handled = false;
    if (input.carriedElement && input.pressedDrop) {
        input.carriedElement->releaseFromPointer();
        input.carriedElement = nullptr;
        handled = true;
    }
    if (handled || input.pressedLook || input.pressedPick || input.pressedGoto || input.pressedSlide ||
        input.rotatedElement || input.pressedMove || input.pressedDrop ||
        (input.clickedElement && input.carriedElement))
        return;
    // A click on the shown bar is the bar's.
    const bool barShown =
        inventoryBarState == 1 || inventoryBarState == 2 || isNonZeroNumber(overrideInventoryAnimValue);
    if (barShown && inventoryBackground && EVector2{input.pointerX, input.pointerY}.isInViewport() &&
        inventoryBackground->hitTest(input.pointerX, input.pointerY))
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

// ---- Hint routes -----------------------------------------------------------------------------

bool VyContent::addRoute(EArray<ScenePortal*>& routes, ESceneElement* portal, VyScene* scene) {
    for (ScenePortal* route : routes) {
        if (route && route->portal == portal && route->scene == scene)
            return false;
    }
    routes.append(new ScenePortal{portal, scene});
    return true;
}

bool VyContent::hasVisitedRoute(VyScene* scene) const {
    for (ScenePortal* route : visitedRoutes) {
        if (route && route->scene == scene)
            return true;
    }
    return false;
}

void VyContent::clearRoutes() {
    for (EArray<ScenePortal*>* routes : {&openRoutes, &pendingRoutes, &visitedRoutes}) {
        for (ScenePortal* route : *routes)
            delete route;
        routes->removeAll();
    }
    currentRoute = nullptr;
}

void VyContent::checkLocationTasks(EValue* result, VyScene* scene) {
    (void)result;
    logMessage("check_location_tasks: the search for work left in %s is not available yet",
               scene && scene->fullName ? scene->fullName : "(no scene)");
}
