// Hints and skip: the probe pass over the scenes' scripts, the walk along the routes their
// elements open and lead to, the choice of the hint, the glitter hint and the location check.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/game/KRandom.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/game/VyContent.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/game/hints/VyTaskRecordSearch.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/game/inventory/VyPlusInventoryItem.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/EValueNumbers.h"
#include "source/core/base/VyTextChecks.h"
#include "source/SceneObjects/scenes/VySceneValues.h"

namespace {

// A strict test: the text "1" or the number 2 does not pass, and neither does a missing value.
bool isNumberOne(const EValue* value) {
    return value && value->type == vtNumber && value->payload.number == 1.0f;
}

// A custom value of the element, or null.
EValue* elementCustom(ESceneElement* element, const char* name) {
    ENamedValue* property = element ? element->findCustomProperty(name, false) : nullptr;
    return property ? &property->value : nullptr;
}

// The location of a scene: itself when it is a location (or has no parent), else its parent.
VyScene* locationOf(VyScene* scene) {
    // Climbs one step at most: a scene whose parent is not a location itself still gets that
    // parent as the answer.
    if (!scene || scene->isLocation || !scene->parentScene)
        return scene;
    return scene->parentScene;
}

// A scene is not its own ancestor. The limit ends the walk even if the parents formed a ring;
// callers pass the number of scenes, which is enough for a chain without repeats.
bool isAncestorOf(const VyScene* ancestor, const VyScene* scene, int limit) {
    for (const VyScene* s = scene ? scene->parentScene : nullptr; s && limit > 0; s = s->parentScene, limit--) {
        if (s == ancestor)
            return true;
    }
    return false;
}

// Matches "mho" and names such as "mho_attic", but not "mhouse". A scene without a name does not
// match.
bool isMhoScene(const VyScene* scene) {
    const char* name = scene ? static_cast<const char*>(scene->localName) : nullptr;
    return name && std::strncmp(name, "mho", 3) == 0 && (name[3] == '\0' || name[3] == '_');
}

// The element's "cx", "cy" as the player sees them on screen: through its scene's camera,
// whose mapping of screen to scene is affine, inverted from three points.
EVector2 screenPosition(ESceneElement* element) {
    const EVector2 point{numberOr(&element->cxValue, 0.0f), numberOr(&element->cyValue, 0.0f)};
    VySceneCamera* camera = element->scene ? element->scene->camera : nullptr;
    if (!camera)
        return point;
    // The images of the origin and of one step along each axis give the matrix columns (a, c) and
    // (b, d). If the origin maps to (100, 50) at a scale of 2, the point (300, 250) gives u = v =
    // 200, a determinant of 4 and the screen point (100, 100).
    const EVector2 origin = camera->mapPointToScene({0.0f, 0.0f});
    const EVector2 alongX = camera->mapPointToScene({1.0f, 0.0f});
    const EVector2 alongY = camera->mapPointToScene({0.0f, 1.0f});
    const float a = alongX.x - origin.x, c = alongX.y - origin.y;
    const float b = alongY.x - origin.x, d = alongY.y - origin.y;
    const float determinant = a * d - b * c;
    // A mapping that flattens the plane has no inverse, so the scene point is returned unchanged
    // instead of dividing by almost zero.
    if (std::fabs(determinant) < 1e-12f)
        return point;
    const float u = point.x - origin.x, v = point.y - origin.y;
    return {(d * u - b * v) / determinant, (a * v - c * u) / determinant};
}

// The draw of the glitter hint: index int((n - 1 + 0.95) x r) with r in [0, 1).
int randomIndex(int n) {
    // With n = 3 and r = 0.5 the product is 2.95 x 0.5 = 1.475, so the index is 1. The last entry
    // has a slightly smaller share than the others, 0.95 against 1.
    const double r = double(nextRandom()) / 4294967296.0;
    const int index = int((double(n) - 1.0 + 0.95) * r);
    return index < n ? index : n - 1;
}

}  // namespace

// ---- Candidates and routes ---------------------------------------------------------------------

int VyContent::addHintCandidate(ESceneElement* element, VyInventoryItemBase* item) {
    // While a route is being walked, its portal stands in for the element found behind it, since
    // the portal is what the player can click. The result is 0 when there is nothing to offer, 2
    // when the way leads to another location and was filed in the route lists, and 1 otherwise,
    // even if no candidate was added.
    ESceneElement* portal = currentRoute && currentRoute->portal ? currentRoute->portal : element;
    if (!portal)
        return 0;
    VyScene* portalLocation = locationOf(portal->scene);
    VyScene* elementLocation = locationOf(element ? element->scene : currentRoute ? currentRoute->scene : nullptr);
    VyScene* destination = portal->portalScene;
    const bool leadsElsewhere = destination && locationOf(destination) != portalLocation;
    if (leadsElsewhere || portalLocation != elementLocation) {
        // A portal with no destination of its own falls back to its zoom scene, then to the scene
        // of the current route.
        if (!destination)
            destination = portal->zoomScene ? portal->zoomScene : currentRoute ? currentRoute->scene : nullptr;
        // Each of the three lists drops its own repeats, so entries at the same index need not
        // belong together.
        if (routePortals.indexOf(portal) < 0)
            routePortals.append(portal);
        if (elementLocation && routeLocations.indexOf(elementLocation) < 0)
            routeLocations.append(elementLocation);
        if (destination && routeDestinations.indexOf(destination) < 0)
            routeDestinations.append(destination);
        return 2;
    }
    if (portal->scene != activeScene && portal->scene != hudScene) {
        // An element of a closed scene that needs an item the player has not found yet.
        const EValue* named = elementCustom(portal, "inventory_item");
        VyInventoryItemBase* needed = nullptr;
        if (named && named->type == vtInventoryItem)
            needed = static_cast<VyInventoryItemBase*>(named->payload.pointer);
        else if (named && named->type == vtText && named->payload.text)
            needed = findInventoryItem(findInternedString(named->payload.text));
        // The work cannot be done yet, so it is handled without becoming a candidate.
        if (needed && !needed->isPicked())
            return 1;
    }
    if (hintCandidates.indexOf(portal) < 0)
        hintCandidates.append(portal);
    // The candidate may be a portal, but the item is kept just when the element itself lies in the
    // active scene or the HUD, where the item can be used on it now.
    if (item && element && (element->scene == activeScene || element->scene == hudScene) && hintItems.indexOf(item) < 0)
        hintItems.append(item);
    return 1;
}

// The list owns the new record until it is moved to another list or deleted. Portal and scene must
// both match to count as a repeat, so one scene can be queued behind two portals;
// hasVisitedRoute() later lets one of them through.
bool VyContent::addRoute(EArray<ScenePortal*>& routes, ESceneElement* portal, VyScene* scene) {
    for (ScenePortal* route : routes) {
        if (route && route->portal == portal && route->scene == scene)
            return false;
    }
    routes.append(new ScenePortal{portal, scene});
    return true;
}

// Compares the scene alone: a scene reached through a second portal counts as visited.
bool VyContent::hasVisitedRoute(VyScene* scene) const {
    for (ScenePortal* route : visitedRoutes) {
        if (route && route->scene == scene)
            return true;
    }
    return false;
}

// Deletes the records of the three lists, so a route may stand in one of them at a time or it
// would be deleted twice. currentRoute points at one of these records and has to go with them.
void VyContent::clearRoutes() {
    for (EArray<ScenePortal*>* routes : {&openRoutes, &pendingRoutes, &visitedRoutes}) {
        for (ScenePortal* route : *routes)
            delete route;
        routes->removeAll();
    }
    currentRoute = nullptr;
}

// The lists borrow their elements, items and tasks, so nothing is deleted. The routes are left
// alone; callers clear those separately.
void VyContent::clearHintCandidates() {
    hintCandidates.removeAll();
    hintItems.removeAll();
    hintTasks.removeAll();
    routePortals.removeAll();
    routeLocations.removeAll();
    routeDestinations.removeAll();
    routeCount = 0;
}

// ---- Probing scenes ----------------------------------------------------------------------------

void VyContent::runHintProbe(VyScene* scene, bool glitter) {
    // Runs the scene's top-level script block with the hint flags up, so that code reached from it
    // can tell a probe from a normal run. The flags go back to their earlier values, not to false,
    // because a request may arrive while another pass is running.
    VyScriptContext* context = scene ? scene->scriptContext : nullptr;
    if (!context)
        return;
    // The request may come from a script in the middle of a task's block: that task stays
    // current for the rest of it.
    VyScriptTask* callerTask = currentTask;
    const bool wasHintPass = hintPass;
    const bool wasGlitterPass = glitterPass;
    const bool wasPointerPass = pointerPass;
    hintPass = true;
    glitterPass = glitter;
    pointerPass = false;
    context->topLevelBlock.run(context);
    hintPass = wasHintPass;
    glitterPass = wasGlitterPass;
    pointerPass = wasPointerPass;
    context->setCurrentTask(callerTask);
}

// Finds what can be done in one scene. An ordinary scene is first asked through handleSceneClick()
// and probed by script if that does not settle it. A hidden-object scene offers its unfound
// objects, and its script is probed when none are left.
void VyContent::collectSceneHintCandidates(VyScene* scene, bool glitter) {
    if (!scene)
        return;
    auto* ho = scene->isHiddenObject ? dynamic_cast<VySceneHo*>(scene) : nullptr;
    if (!ho) {
        if (scene->handleSceneClick(&routePortals))
            return;
        runHintProbe(scene, glitter);
        return;
    }
    const bool mho = isMhoScene(scene);
    if (mho && scene != activeScene) {
        // A closed scene of this kind is represented by its first element: for a hint while it is
        // running, for a glitter hint while it is not.
        const bool running = ho->started && !ho->finished;
        if ((glitter ? !running : running) && !scene->elements.isEmpty()) {
            addHintCandidate(scene->elements[0], nullptr);
            return;
        }
    }
    // The objects still to find.
    for (ESceneElement* element : scene->elements) {
        VySceneElementHoInfo* record = element ? element->hoInfo : nullptr;
        if (!record || !record->object || !record->object->shown || record->found || record->foundTriggered)
            continue;
        // An invisible object is still offered when its pro-active number is not 0.
        if (!element->visible && numberOr(&element->proActiveValue, 0.0f) == 0.0f)
            continue;
        // The number is rounded first: 0.4 counts as 0 and the object stays, 0.6 counts as 1 and
        // it is passed over. Glitter hints ignore this setting.
        if (!glitter && truncateToInt(std::round(numberOr(&element->noHintValue, 0.0f))) != 0)
            continue;
        // An object whose paired element has already been found is no longer worth pointing at.
        VySceneElementHoInfo* picked = record->picked ? record->picked->hoInfo : nullptr;
        if (picked && (picked->found || picked->foundTriggered))
            continue;
        // The glitter goes to the object's target, the plain hint to the element itself.
        ESceneElement* offered = glitter ? record->target : element;
        if (offered && routePortals.indexOf(offered) < 0)
            routePortals.append(offered);
    }
    if (!routePortals.isEmpty())
        return;
    runHintProbe(scene, glitter);
    if (!mho) {
        // This drops the whole pending list, including routes queued before this scene was probed.
        // The route being walked survives because walkHintRoutes() has already moved it to the
        // visited list.
        for (ScenePortal* route : pendingRoutes)
            delete route;
        pendingRoutes.removeAll();
    }
}

// Lets a closed scene that can be skipped count as work, with its first element standing for it.
// It applies to mini-games and zoom zones, and to plus scenes on request; either skip variable
// being 1 is enough.
bool VyContent::offerSkippableScene(VyScene* scene, bool plusScenesToo) {
    if (!scene || scene == activeScene || scene->elements.isEmpty())
        return false;
    if (!scene->isMiniGame && !scene->isZoomZone && !(plusScenesToo && scene->isPlus))
        return false;
    if (!isNumberOne(sceneVariable(scene, "#skip_started")) && !isNumberOne(sceneVariable(scene, "#skip_enabled")))
        return false;
    addHintCandidate(scene->elements[0], nullptr);
    return true;
}

// Takes routes one at a time, open ones first. Pending ones are used if the caller allows it and
// no candidate has been found so far. The lists are looked at afresh on each turn because probing
// a scene can add routes, and since a scene is probed once the loop comes to an end. The result
// tells whether a skippable scene was met.
bool VyContent::walkHintRoutes(bool glitter, bool pending, bool swap) {
    bool skippable = false;
    for (;;) {
        EArray<ScenePortal*>* from = nullptr;
        if (!openRoutes.isEmpty())
            from = &openRoutes;
        else if (pending && hintCandidates.isEmpty() && !pendingRoutes.isEmpty())
            from = &pendingRoutes;
        else
            break;
        ScenePortal* route = (*from)[0];
        if (swap)
            from->removeAtFast(0);
        else
            from->remove(route);
        // A scene that opens itself, or two scenes that open each other, are probed once.
        if (!route || hasVisitedRoute(route->scene)) {
            delete route;
            continue;
        }
        // Moved before the scene is probed: this marks the scene as visited, and clearRoutes()
        // will delete the record.
        visitedRoutes.append(route);
        currentRoute = route;
        collectSceneHintCandidates(route->scene, glitter);
        if (offerSkippableScene(route->scene, false))
            skippable = true;
        // A route without a portal is a scene the player needs no element to reach, such as the
        // active one. The count of portals at this point lets requestHint() tell direct targets
        // from ways elsewhere.
        if (!route->portal)
            routeCount = routePortals.count();
    }
    currentRoute = nullptr;
    return skippable;
}

// The scene and its inventory item are matched by full name. The scene is ready once the item is
// picked and not yet used, unless the item's disable value is a number other than 0.
bool VyContent::plusSceneReady(VyScene* scene) {
    if (!scene || !scene->isPlus)
        return false;
    auto* item = dynamic_cast<VyPlusInventoryItem*>(findInventoryItem(scene->fullName));
    if (!item)
        return false;
    if (item->disableSceneValue.type == vtNumber && item->disableSceneValue.payload.number != 0.0f)
        return false;
    return item->isPicked() && !item->isUsed();
}

// Expects a scene that is not null. The active scene needs no portal; another one is reached
// through the HUD element that bears its full name, and the portal is null if there is no such
// element.
void VyContent::queueHintScene(VyScene* scene) {
    if (scene == activeScene) {
        addRoute(pendingRoutes, nullptr, scene);
        return;
    }
    ESceneElement* opener = hudScene ? hudScene->findElementByText(scene->fullName) : nullptr;
    addRoute(pendingRoutes, opener, scene);
}

void VyContent::queueReadyPlusScenes() {
    for (VyScene* scene : scenes) {
        if (plusSceneReady(scene))
            queueHintScene(scene);
    }
}

void VyContent::collectHintCandidates() {
    // The old results are wiped even when there is no active scene, so the HUD does not go on
    // showing an earlier hint.
    if (hintShownValue)
        hintShownValue->setNumber(0.0f);
    if (hintForGlitterValue)
        hintForGlitterValue->setNumber(0.0f);
    if (hintElementValue)
        hintElementValue->clear();
    if (hintElementItemValue)
        hintElementItemValue->clear();
    if (EValue* second = sceneVariable(hudScene, "#hint_element_2"))
        second->clear();
    if (!activeScene)
        return;
    clearRoutes();
    // Queued ahead of the others, so work in the active scene is found before the pending walk
    // reaches closed scenes.
    addRoute(pendingRoutes, nullptr, activeScene);
    // In a hidden-object main scene ready plus scenes are not queued; a scene that is forced by
    // its variable still is.
    const bool hiddenObjectMain = mainScene && (mainScene->isHiddenObject || mainScene->isInteractiveHiddenObject);
    for (VyScene* scene : scenes) {
        if (!scene)
            continue;
        if (isNumberOne(sceneVariable(scene, "#is_forced_to_hint_scene")))
            queueHintScene(scene);
        else if (!hiddenObjectMain && plusSceneReady(scene))
            queueHintScene(scene);
    }
    clearHintCandidates();
    walkHintRoutes(false, true, false);
    // Only the route records go; the candidate lists stay filled for requestHint() to choose from.
    clearRoutes();
}

// Follows open routes and leaves pending ones to the caller. The scene argument plays no part.
bool VyContent::exploreHintRoutes(VyScene* scene) {
    (void)scene;
    return walkHintRoutes(false, false, false);
}

// ---- The hint ----------------------------------------------------------------------------------

void VyContent::setDeepHint(const char* sceneName, const char* taskName) {
    // A null name is written as empty text, so two empty strings clear an earlier deep hint.
    VyScriptContext* hud = hudScene ? hudScene->scriptContext : nullptr;
    if (!hud)
        return;
    const char* names[2][2] = {{"#e_deep_hint_scene_name", sceneName}, {"#e_deep_hint_task_name", taskName}};
    for (const auto& entry : names) {
        VyScriptVariable* variable = hud->findOrCreateVariable(entry[0]);
        if (!variable || !variable->value)
            continue;
        variable->value->setText(internString(entry[1] ? entry[1] : ""));
        // Engine-written: never saved with the scene.
        variable->saved = 0;
    }
}

// Collects the candidates and picks one result in a fixed order: a candidate in the active scene
// or the HUD, an item to open, a task, a portal, and last the task records. "#hint_shown" tells
// the HUD the kind: 1 for an element or item, 2 for a way elsewhere, 3 for a task, and 0 when
// nothing was found.
void VyContent::requestHint() {
    collectHintCandidates();
    if (singleScene && xmlSaveMode)
        setDeepHint("", "");
    if (!activeScene)
        return;
    ESceneElement* hint = nullptr;
    VyInventoryItemBase* item = nullptr;
    bool itemOnly = false;
    bool route = false;
    VyScriptTask* task = nullptr;
    if (!hintCandidates.isEmpty()) {
        ESceneElement* first = hintCandidates[0];
        auto* activeHo = dynamic_cast<VySceneHo*>(activeScene);
        // The first candidate can be pointed at directly, since it is in view. Only the first
        // entry of each list is looked at.
        if (first->scene == activeScene || first->scene == hudScene) {
            hint = first;
            item = hintItems.isEmpty() ? nullptr : hintItems[0];
        } else if (!(isMhoScene(activeScene) && activeHo && activeHo->started)) {
            // Work inside an item's close-up: the item to use (open) is the hint.
            VyInventoryItemBase* needed = nullptr;
            // The item comes from the element's "inventory_item", given as an item or as a name.
            // If neither is set, the item named after the element's scene is taken.
            const EValue* named = elementCustom(first, "inventory_item");
            if (named && named->type == vtInventoryItem)
                needed = static_cast<VyInventoryItemBase*>(named->payload.pointer);
            else if (named && named->type == vtText && named->payload.text)
                needed = findInventoryItem(findInternedString(named->payload.text));
            else if (first->scene)
                needed = findInventoryItem(first->scene->fullName);
            auto* plus = dynamic_cast<VyPlusInventoryItem*>(needed);
            if (needed && needed->isPicked() && !(plus && isNumberOne(&plus->disableSceneValue))) {
                item = needed;
                itemOnly = true;
            }
        }
    }
    if (!hint && !itemOnly) {
        if (!hintTasks.isEmpty())
            task = hintTasks[0];
        else if (routeCount > 0)
            hint = routePortals[0];
        else if (!routePortals.isEmpty()) {
            hint = routePortals[0];
            route = true;
        }
    }
    // The value was set to 0 before the walk. Another number here means that it was written during
    // the walk, and that hint must not be overwritten.
    if (!hintShownValue || hintShownValue->type != vtNumber || hintShownValue->payload.number != 0.0f)
        return;
    if (hint) {
        writeElementHint(hint, item, route);
    } else if (itemOnly) {
        hintShownValue->setNumber(1.0f);
        if (hintElementItemValue)
            hintElementItemValue->setPointer(vtInventoryItem, item);
    } else if (task) {
        if (hintElementValue)
            hintElementValue->setPointer(vtTask, task);
        hintShownValue->setNumber(3.0f);
    } else if (!activeScene->isZoomZone) {
        writeRecordHint();
    }
}

// Fills the HUD variables for a hint on an element. A route is shown as one when it leads out of
// the main scene's tree; otherwise the hint is treated as a plain element hint.
void VyContent::writeElementHint(ESceneElement* hint, VyInventoryItemBase* item, bool route) {
    VyScene* location = route && !routeLocations.isEmpty() ? routeLocations[0] : nullptr;
    VyScene* destination = route && !routeDestinations.isEmpty() ? routeDestinations[0] : nullptr;
    const int limit = scenes.count();
    if (route && (startsWith(hint->name, "zz_") || !location || mainScene == location ||
                  isAncestorOf(mainScene, location, limit)))
        route = false;
    // Written before the panning check, which replaces it with the pan element if the hint lies
    // outside the current view.
    if (hintElementValue)
        hintElementValue->setPointer(vtElement, hint);
    if (writePanningHint(hint, route))
        return;
    VyScriptContext* hud = hudScene ? hudScene->scriptContext : nullptr;
    auto hudVariable = [hud](const char* name) {
        VyScriptVariable* variable = hud ? hud->findOrCreateVariable(name) : nullptr;
        return variable ? variable->value : nullptr;
    };
    const EVector2 position = screenPosition(hint);
    if (EValue* x = hudVariable("#hint_x"))
        x->setNumber(position.x);
    if (EValue* y = hudVariable("#hint_y"))
        y->setNumber(position.y);
    if (EValue* second = hudVariable("#hint_element_2")) {
        // The hidden-object target, else the companion a hint target names, else the element
        // that an "on_use" handler links this one to.
        ESceneElement* target = hint->hoInfo ? hint->hoInfo->target : nullptr;
        if (!target && hint->hintTarget)
            target = hint->hintCompanion;
        if (!target)
            target = hint->useLink;
        if (target)
            second->setPointer(vtElement, target);
        else
            second->clear();
    }
    hintShownValue->setNumber(route ? 2.0f : 1.0f);
    if (route) {
        VyScene* top = location->getRootScene();
        // Names the topmost scene of the location, unless that is the active scene itself, which
        // would tell the player nothing; then the location is named.
        VyScene* shown = top == activeScene ? location : top;
        if (EValue* scene = hudVariable("#hint_scene"))
            scene->setPointer(vtScene, shown);
        if (EValue* scene = hudVariable("#hint_scene2")) {
            if (destination)
                scene->setPointer(vtScene, destination);
            else
                scene->clear();
        }
    } else if (item && hintElementItemValue) {
        hintElementItemValue->setPointer(vtInventoryItem, item);
    }
}

// In a panning scene, points at the control that moves the view toward the hint. It returns true
// when it has written the complete hint, and false when the caller should go on with the plain
// one.
bool VyContent::writePanningHint(ESceneElement* hint, bool route) {
    VyScene* scene = hint->scene;
    if (!scene || !isNumberOne(sceneVariable(scene, "#e_is_panning")) ||
        isNumberOne(elementCustom(hint, "ignore_panning")))
        return false;
    const bool zoomZone = scene->isZoomZone;
    ESceneElement* area = scene->findElementByText(zoomZone ? "BACKGROUND" : "BACKDROP");
    // Outside zoom zones a strip of 128 at the left and right of the area is kept clear.
    const float margin = zoomZone ? 0.0f : 128.0f;
    if (!area)
        return false;
    if (area->parent) {
        if (scene->scriptContext)
            scene->scriptContext->reportError("BACKGROUND and BACKDROP mustn't have parent!");
        return false;
    }
    if (route && !routeLocations.isEmpty()) {
        VyScene* location = routeLocations[0];
        VyScene* destination = routeDestinations.isEmpty() ? nullptr : routeDestinations[0];
        // For a route through a visited location, panning is considered when the location is
        // itself the destination. For an unvisited one the scene listed at its "#_pan_index"
        // decides; a missing list or an index out of range does not stop the panning.
        if (isNumberOne(sceneVariable(location, "#_cgp_is_visited"))) {
            if (location != destination)
                return false;
        } else {
            VyScriptContext* root = rootScene ? rootScene->scriptContext : nullptr;
            VyScriptVariable* list = root ? root->findVariable(findInternedString("##pre_scene_list")) : nullptr;
            EArray<EValue*>* entries = list ? EValue::asArray(list->value) : nullptr;
            const int index = truncateToInt(numberOr(sceneVariable(location, "#_pan_index"), 0.0f));
            const EValue* entry = entries && index >= 0 && index < entries->count() ? (*entries)[index] : nullptr;
            VyScene* listed = entry && entry->type == vtScene ? static_cast<VyScene*>(entry->payload.pointer) : nullptr;
            if (listed && isNumberOne(sceneVariable(listed, "#_cgp_is_visited")) && listed != destination &&
                listed != mainScene)
                return false;
        }
    }
    // The pan regions, a row per ten; the current one is the last whose centre lies on the area
    // away from its sides.
    const float areaX = numberOr(&area->cxValue, 0.0f), areaY = numberOr(&area->cyValue, 0.0f);
    const float areaW = numberOr(&area->transform.width, 0.0f), areaH = numberOr(&area->transform.height, 0.0f);
    auto region = [scene](int number) {
        char name[32];
        std::snprintf(name, sizeof(name), "pan_scene_%d", number);
        return scene->findElementByText(name);
    };
    int current = 0;
    // Regions are numbered by row and column, 11 to 14 up to 41 to 44. A region's number plus 1 is
    // its right neighbour and plus 10 the one below. An area centred at 512 with width 2048 and
    // margin 128 accepts centres from -384 to 1408.
    for (int row = 10; row <= 40; row += 10) {
        for (int column = 1; column <= 4; column++) {
            ESceneElement* candidate = region(row + column);
            if (!candidate)
                continue;
            const float x = numberOr(&candidate->cxValue, 0.0f), y = numberOr(&candidate->cyValue, 0.0f);
            if (x >= areaX - areaW / 2.0f + margin && x <= areaX + areaW / 2.0f - margin && y >= areaY - areaH / 2.0f &&
                y <= areaY + areaH / 2.0f)
                current = row + column;
        }
    }
    if (!current) {
        if (scene->scriptContext)
            scene->scriptContext->reportError("pan_scene element not found!");
        return false;
    }
    ESceneElement* currentRegion = region(current);
    // A region exactly as wide as the area means there is nothing to pan sideways, so the whole
    // area counts as visible.
    ESceneElement* bounds = numberOr(&currentRegion->transform.width, 0.0f) == areaW ? area : currentRegion;
    const float left = numberOr(&bounds->cxValue, 0.0f) - numberOr(&bounds->transform.width, 0.0f) / 2.0f;
    const float right = left + numberOr(&bounds->transform.width, 0.0f);
    const float top = numberOr(&bounds->cyValue, 0.0f) - numberOr(&bounds->transform.height, 0.0f) / 2.0f;
    const float bottom = top + numberOr(&bounds->transform.height, 0.0f);
    const float hx = numberOr(&hint->cxValue, 0.0f), hy = numberOr(&hint->cyValue, 0.0f);
    if (hx >= left && hx <= right && hy >= top && hy <= bottom)
        return false;
    // Sideways the margin already counts as outside: with the right edge at 1024 and margin 128, a
    // hint at 900 gives 1. Up and down use the bare edges. From region 12 a hint to the lower
    // right needs region 23 to exist.
    const int across = hx > right - margin ? 1 : hx < left + margin ? -1 : 0;
    const int down = hy > bottom ? 10 : hy < top ? -10 : 0;
    if (!region(current + across + down))
        return false;
    const char* panName = nullptr;
    int pointer = 0;
    // Vertical panning is preferred when the region straight above or below exists, and sideways
    // is tried next. If neither neighbour exists there is no pan element and the plain hint is
    // used.
    if (down != 0 && region(current + down)) {
        panName = down > 0 ? "pan_down" : "pan_up";
        pointer = down > 0 ? 7 : 2;
    } else if (across != 0 && region(current + across)) {
        panName = across > 0 ? "pan_right" : "pan_left";
        pointer = across > 0 ? 3 : 6;
    }
    ESceneElement* pan = panName ? scene->findElementByText(panName) : nullptr;
    if (!pan)
        return false;
    // The property is created if missing, which is why the result is used without a test here.
    pan->findCustomProperty("pointer_index", true)->value.setNumber(float(pointer));
    VyScriptContext* hud = hudScene ? hudScene->scriptContext : nullptr;
    auto hudVariable = [hud](const char* name) {
        VyScriptVariable* variable = hud ? hud->findOrCreateVariable(name) : nullptr;
        return variable ? variable->value : nullptr;
    };
    hintShownValue->setNumber(2.0f);
    if (hintElementValue)
        hintElementValue->setPointer(vtElement, pan);
    if (EValue* second = hudVariable("#hint_element_2"))
        second->clear();
    if (hintElementItemValue)
        hintElementItemValue->clear();
    const EVector2 position = screenPosition(pan);
    if (EValue* x = hudVariable("#hint_x"))
        x->setNumber(position.x);
    if (EValue* y = hudVariable("#hint_y"))
        y->setNumber(position.y);
    return true;
}

// The last resort, when neither candidates nor tasks nor portals were found: searches the task
// records for a scene with work and points at the portal that starts the way there.
void VyContent::writeRecordHint() {
    VyTaskRecordSearch search(&taskSearchCounter);
    VyTaskSearchResult result = search.findHintScene(activeScene);
    if (singleScene && xmlSaveMode && result.deepSceneName)
        setDeepHint(result.deepSceneName, result.deepTaskName);
    if (!result.scene || !result.routeScene)
        return;
    // The way there is the portal of the active scene named after the place to go to first.
    VyScene* first = result.routeScene->getRootScene();
    char name[300];
    // For a first place whose full name is "attic", the element looked for is "portal_attic".
    std::snprintf(name, sizeof(name), "portal_%s", first && first->fullName ? first->fullName : "");
    ESceneElement* portal = activeScene->findElementByText(name);
    // Without that portal there is nothing to point at, so "#hint_shown" stays 0 and the gap is
    // logged.
    if (!portal) {
        logMessage("Hint: work waits in %s, but %s has no element %s", result.scene->fullName, activeScene->fullName,
                   name);
        return;
    }
    hintShownValue->setNumber(2.0f);
    if (hintElementValue)
        hintElementValue->setPointer(vtElement, portal);
    VyScriptContext* hud = hudScene ? hudScene->scriptContext : nullptr;
    // The element is the first step of the way, while this variable names the scene where the work
    // waits.
    if (VyScriptVariable* variable = hud ? hud->findOrCreateVariable("#hint_scene2") : nullptr;
        variable && variable->value)
        variable->value->setPointer(vtScene, result.scene);
}

// ---- The glitter hint --------------------------------------------------------------------------

void VyContent::requestGlitterHint() {
    if (hintForGlitterValue)
        hintForGlitterValue->setNumber(1.0f);
    if (hintGlitterElementValue)
        hintGlitterElementValue->clear();
    if (!activeScene)
        return;
    clearHintCandidates();
    clearRoutes();
    // The active scene is probed directly, with no current route, so its elements stand for
    // themselves and not for a portal.
    collectSceneHintCandidates(activeScene, true);
    walkHintRoutes(true, false, true);
    // Portals are drawn from when there is no candidate at all; the two lists are not mixed.
    EArray<ESceneElement*>& pool = !hintCandidates.isEmpty() ? hintCandidates : routePortals;
    ESceneElement* chosen = nullptr;
    if (!pool.isEmpty()) {
        chosen = pool[randomIndex(pool.count())];
        // Draws again to avoid sparkling on the same element twice running. With a single entry
        // the repeat is accepted, as the loop could not end otherwise.
        while (chosen == lastGlitterElement && pool.count() >= 2)
            chosen = pool[randomIndex(pool.count())];
    }
    clearRoutes();
    // Stored even when it is null, so a request without a result makes the next draw free again.
    lastGlitterElement = chosen;
    if (!chosen)
        return;
    if (hintGlitterElementValue)
        hintGlitterElementValue->setPointer(vtElement, chosen);
    VyScriptContext* hud = hudScene ? hudScene->scriptContext : nullptr;
    const EVector2 position = screenPosition(chosen);
    if (VyScriptVariable* x = hud ? hud->findOrCreateVariable("#hint_glitter_x") : nullptr; x && x->value)
        x->value->setNumber(position.x);
    if (VyScriptVariable* y = hud ? hud->findOrCreateVariable("#hint_glitter_y") : nullptr; y && y->value)
        y->value->setNumber(position.y);
}

// ---- The location check ------------------------------------------------------------------------

void VyContent::checkLocationTasks(EValue* result, VyScene* scene) {
    // Decides whether a location still has work. Given both a result and a scene, it checks that
    // scene; otherwise the location is the one named in "##check_location_name". The answer is 0
    // when work waits and -1 when none was found.
    VyScriptContext* root = rootScene ? rootScene->scriptContext : nullptr;
    VyScene* location = nullptr;
    if (result && scene) {
        location = scene;
    } else if (root) {
        VyScriptVariable* named = root->findVariable(findInternedString("##check_location_name"));
        if (named && named->value && named->value->type == vtText && named->value->payload.text)
            location = findScene(named->value->payload.text);
    }
    clearHintCandidates();
    clearRoutes();
    VyScene* rootLocation = nullptr;
    if (root) {
        VyScriptVariable* variable = root->findVariable(findInternedString("##root_scene"));
        if (variable && variable->value && variable->value->type == vtScene)
            rootLocation = static_cast<VyScene*>(variable->value->payload.pointer);
    }
    // Queues the extra scenes that count for this location: the ready plus scenes when it is the
    // root scene, or the location itself when it is a plus scene that can be skipped.
    auto queuePending = [&]() {
        if (location && location == rootLocation)
            queueReadyPlusScenes();
        else if (location && location->isPlus &&
                 (isNumberOne(sceneVariable(location, "#skip_started")) ||
                  isNumberOne(sceneVariable(location, "#skip_enabled"))))
            addRoute(pendingRoutes, nullptr, location);
    };
    bool work = false;
    if (singleScene && xmlSaveMode) {
        VyTaskRecordSearch search(&taskSearchCounter);
        VyTaskSearchResult found;
        if (activeScene)
            activeScene->taskSearchStamp = search.stamp;
        search.searchScene(found, location, 0, true);
        // The task records settle the question when they find work; the scripts are probed just
        // when they find none.
        if (found.scene) {
            work = true;
        } else {
            queuePending();
            while (!pendingRoutes.isEmpty()) {
                ScenePortal* route = pendingRoutes[0];
                pendingRoutes.removeAtFast(0);
                // A scene may be queued twice behind different portals; the second record is
                // deleted here, as nothing else owns it.
                if (hasVisitedRoute(route->scene)) {
                    delete route;
                    continue;
                }
                visitedRoutes.append(route);
                currentRoute = route;
                collectSceneHintCandidates(route->scene, false);
                currentRoute = nullptr;
            }
            work = !hintCandidates.isEmpty();
        }
    } else if (location) {
        // Marked as visited first, so a route leading back here does not probe the location a
        // second time.
        addRoute(visitedRoutes, nullptr, location);
        collectSceneHintCandidates(location, false);
        bool skippable = exploreHintRoutes(location);
        // What the location leads to elsewhere counts only inside its own tree and the plus
        // scenes.
        EArray<ScenePortal*> elsewhere;
        // Set aside so that the extra scenes are queued ahead of them. Emptying the list deletes
        // no record, and the pointers are put back right after. A scene queued both ways is
        // dropped later by the visited check.
        for (ScenePortal* route : pendingRoutes)
            elsewhere.append(route);
        pendingRoutes.removeAll();
        queuePending();
        for (ScenePortal* route : elsewhere)
            pendingRoutes.append(route);
        const int limit = scenes.count();
        while (hintCandidates.isEmpty() && !pendingRoutes.isEmpty()) {
            ScenePortal* route = pendingRoutes[0];
            pendingRoutes.remove(route);
            VyScene* target = route ? route->scene : nullptr;
            // Work behind an unrelated scene must not keep this location open, so routes outside
            // its tree are deleted unless they lead to a plus scene.
            if (!target || hasVisitedRoute(target) ||
                !(target == location || isAncestorOf(location, target, limit) || target->isPlus)) {
                delete route;
                continue;
            }
            visitedRoutes.append(route);
            currentRoute = route;
            collectSceneHintCandidates(target, false);
            if (offerSkippableScene(target, true))
                skippable = true;
            currentRoute = nullptr;
            // Follows the routes this scene opened before the next pending one is taken.
            if (exploreHintRoutes(target))
                skippable = true;
        }
        // A portal found on the way is enough to say that the location has work.
        if (hintCandidates.isEmpty() && !routePortals.isEmpty())
            hintCandidates.append(routePortals[0]);
        work = !hintCandidates.isEmpty() || skippable;
    }
    clearRoutes();
    EValue* target = result;
    // With no result to fill, the answer goes to the global, which is created if the script has
    // none.
    if (!target && root) {
        VyScriptVariable* state = root->findOrCreateVariable("##location_tasks_state");
        target = state ? state->value : nullptr;
    }
    if (target)
        target->setNumber(work ? 0.0f : -1.0f);
}
