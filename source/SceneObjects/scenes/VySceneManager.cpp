/*
 * Finds scenes and inventory items by interned name, and cuts the ties other scenes hold to a
 * scene that is going away. Both clean-up passes walk those scenes through forEachElementOutside
 * and change only the holders, not the departing scene. They read the departing scene's elements,
 * so they must run while these still exist.
 */
#include "source/SceneObjects/scenes/VySceneManager.h"

#include <unordered_set>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/script/VyInventoryItemBase.h"

VyScene* VySceneManager::findScene(const char* name) const {
    if (!name)
        return nullptr;
    // Equal texts share one interned string, so the loop can compare handles instead of
    // characters.
    EInternedString interned = findInternedString(name);
    if (!interned)
        return nullptr;
    for (VyScene* scene : scenes) {
        if (scene && scene->fullName == interned)
            return scene;
    }
    return nullptr;
}

VyInventoryItemBase* VySceneManager::findInventoryItem(EInternedString name) const {
    return name ? inventoryItems.find(name) : nullptr;
}

void VySceneManager::forEachElementOutside(const VyScene* scene,
                                           const std::function<void(VyScene*, ESceneElement*)>& visit) {
    for (VyScene* holder : scenes) {
        if (!holder || holder == scene)
            continue;
        // Both lists are walked in place, so a visit must not add or remove entries in them.
        const EArray<ESceneElement*>* lists[] = {&holder->updateOrder, &holder->elementList()};
        for (const EArray<ESceneElement*>* list : lists)
            for (ESceneElement* element : *list)
                if (element)
                    visit(holder, element);
    }
}

void VySceneManager::releaseBorrowedPictures(VyScene* scene) {
    if (!scene)
        return;
    // An element in both lists lets go at the first visit.
    forEachElementOutside(scene, [scene](VyScene* holder, ESceneElement* element) {
        // A copy of one of the scene's elements lets go of what it shares with it; its textures
        // go back when the holder's release would give them back.
        if (element->lenderScene == scene)
            element->dropLenderShares(holder->isRuntimeLoadingOn() ? element->resourcesAcquired : holder->active);
        ESceneElement* source = element->imageElement;
        // A living source from a third scene is not affected by this unload, so that borrowed
        // picture stays.
        if (source && source->scene != scene)
            return;
        // A null source has two meanings: nothing was borrowed, which ends the visit here, or the
        // lender has ended, in which case the element's own picture must still come back.
        if (!source && !element->imageElement.ended())
            return;
        // The textures a scene loading at run time took for the shown picture go back while
        // that picture is still there to give them.
        if (source && element->picture && holder->isRuntimeLoadingOn())
            element->picture->releaseTextures();
        element->restoreOwnPicture();
    });
}

void VySceneManager::forgetLinksInto(VyScene* scene) {
    if (!scene)
        return;
    // Addresses are gathered first, so each link outside costs one set lookup; an element present
    // in both lists is stored once.
    std::unordered_set<const void*> elements;
    std::unordered_set<const void*> records;
    const EArray<ESceneElement*>* lists[] = {&scene->updateOrder, &scene->elementList()};
    for (const EArray<ESceneElement*>* list : lists) {
        for (ESceneElement* element : *list) {
            if (!element)
                continue;
            elements.insert(element);
            if (element->hoInfo)
                records.insert(element->hoInfo);
        }
    }
    if (elements.empty())
        return;
    forEachElementOutside(scene, [&elements, &records](VyScene*, ESceneElement* element) {
        // The table holds the addresses of the fields, so clearing through it changes the element
        // itself.
        ESceneElement** links[] = {&element->forcedBounder, &element->cropElement, &element->maskElement,
                                   &element->useLink, &element->hintCompanion};
        for (ESceneElement** link : links) {
            if (*link && elements.count(*link))
                *link = nullptr;
        }
        if (ESceneElement* box = element->moveBox; box && elements.count(box))
            element->moveBox = nullptr;
        if (element->parent && elements.count(element->parent)) {
            element->parent = nullptr;
            // The value is emptied together with the pointer so that the two stay in step.
            element->parentValue = EValue();
        }
        if (element->hoInfo && records.count(element->hoInfo))
            element->hoInfo = nullptr;
    });
    for (VyScene* holder : scenes) {
        if (!holder || holder == scene)
            continue;
        for (ESceneGroup* group : holder->groups) {
            if (!group)
                continue;
            // Going backwards keeps removals from skipping entries: with members A, X, Y and X, Y
            // leaving, i=2 drops Y, i=1 drops X and i=0 keeps A.
            for (int i = group->members.count() - 1; i >= 0; i--) {
                if (elements.count(group->members[i]))
                    group->members.remove(group->members[i]);
            }
        }
    }
}
