/*
 * Shows an item as live scene elements in place of a picture. loadImages collects the item's
 * groups with their roots, createFrameElements and release take and return the elements'
 * resources, update fits the roots to the item's place and size, and draw has the scene paint the
 * main group and those of the picked pieces. groups and roots run in parallel, the main group at
 * index 0 and piece n at index n, and draw depends on that numbering.
 */
#include "source/game/inventory/VyGroupInventoryItem.h"

#include <cstdio>
#include <string>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VyTexture.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/game/inventory/VyInventory.h"
#include "source/core/base/EValueNumbers.h"

namespace {

float depthOf(const ESceneElement* element) {
    return numberOf(element->zValue) + numberOf(element->offsetZValue);
}

}  // namespace

VyGroupInventoryItem::VyGroupInventoryItem(VyInventory* owner, const char* itemName)
    : VyInventoryItem(owner, itemName, ITEM_GROUP) {
    VyConfiguration* game = getGameConfiguration();
    if (VyConfigurationValue* pointer = game ? game->findValue("hud.inventory.item_aparatus.hover_pointer") : nullptr)
        hoverPointerValue.setNumber(pointer->floatValue);
}

// The resources have to go back here, while groups still exists: the base destructor runs after
// this class's arrays are gone.
VyGroupInventoryItem::~VyGroupInventoryItem() {
    if (frameCreated)
        VyGroupInventoryItem::release();
}

VyScene* VyGroupInventoryItem::inventoryScene() const {
    return inventory && inventory->content ? inventory->content->findScene("inventory_scene") : nullptr;
}

bool VyGroupInventoryItem::addGroup(ESceneGroup* group, const char* rootName, bool directOnly) {
    ESceneElement* root = group->members.find(findInternedString(rootName));
    char message[512];
    if (!root) {
        std::snprintf(message, sizeof message, "ERROR: Inventory group item %s: Missing element %s_root in group %s",
                      name, name, name);
        reportEngineMessage(message);
        return false;
    }
    // Every member is checked before anything is appended, so a broken group leaves both lists
    // untouched and equally long. The rule matters because update places only the roots; the other
    // elements depend on their link to them.
    for (ESceneElement* element : group->members) {
        if (!element || element == root)
            continue;
        bool linked = false;
        if (directOnly) {
            linked = element->parent == root;
        } else {
            int steps = 0;
            // A link through other elements counts too: for a member whose parent's parent is the
            // root, the second step finds it. The step limit ends the walk even if the parents
            // form a ring.
            for (ESceneElement* up = element->parent; up && steps < ELEMENT_ANCESTOR_LIMIT; up = up->parent, steps++) {
                if (up == root) {
                    linked = true;
                    break;
                }
            }
        }
        if (!linked) {
            std::snprintf(message, sizeof message,
                          "ERROR: Inventory group item %s: Element %s mora biti linkovan za root element u grupi ili "
                          "neki drugi plen koji je linkovan za root",
                          name, element->name ? element->name : "");
            reportEngineMessage(message);
            return false;
        }
    }
    groups.append(group);
    roots.append(root);
    return true;
}

void VyGroupInventoryItem::loadImages() {
    VyInventoryItem::loadImages();
    VyScene* scene = inventoryScene();
    if (!scene || !name)
        return;
    // The lists are rebuilt from nothing, so loading again does not add the same groups twice.
    groups.removeAll();
    roots.removeAll();
    ESceneGroup* mainGroup = scene->findGroup(name);
    if (!mainGroup)
        return;
    const std::string rootName = std::string(name) + "_root";
    if (!addGroup(mainGroup, rootName.c_str(), false))
        return;
    if (!hasPieces)
        return;
    bool foundPiece = false;
    // Piece numbers start at 1 and have at least two digits: for an item named lamp, piece 3 is
    // the group "lamp_03" with the root "lamp_root_03".
    for (int a = 1; a <= getTotalCount(); a++) {
        char groupName[300];
        char pieceRoot[300];
        std::snprintf(groupName, sizeof groupName, "%s_%.2d", name, a);
        std::snprintf(pieceRoot, sizeof pieceRoot, "%s_root_%.2d", name, a);
        ESceneGroup* group = scene->findGroupByText(groupName);
        // The first missing number ends the search. Skipping it would move later groups down one
        // index, and draw would show them for the wrong pieces.
        if (!group)
            break;
        if (!addGroup(group, pieceRoot, true))
            return;
        foundPiece = true;
    }
    // With no piece groups at all the item goes on as a single main group, and draw stops after
    // that one.
    if (!foundPiece)
        hasPieces = false;
}

// Nothing here checks whether an element already has its resources, so the callers must pair each
// acquire with one release; frameCreated is what they go by.
void VyGroupInventoryItem::setResources(bool acquire) {
    for (ESceneGroup* group : groups) {
        for (ESceneElement* element : group->members) {
            if (!element)
                continue;
            if (acquire)
                element->acquireResources();
            else
                element->releaseResources();
        }
    }
}

void VyGroupInventoryItem::createFrameElements() {
    // Read before the base call, which may change it: a call on a frame that already exists must
    // not acquire a second time.
    const bool had = frameCreated;
    VyInventoryItem::createFrameElements();
    if (!had)
        setResources(true);
}

void VyGroupInventoryItem::release() {
    // Without this test, a call with no frame would release resources that were not taken.
    if (!frameCreated)
        return;
    VyInventoryItem::release();
    setResources(false);
}

void VyGroupInventoryItem::update() {
    VyInventoryItem::update();
    for (ESceneGroup* group : groups) {
        // Stable insertion sort by depth, nearest last.
        ENamedArray<ESceneElement*>& members = group->members;
        // Done on each update because depths can change in between. It reorders the group's own
        // member list, not a copy, so anything else that walks the group sees the new order.
        for (int i = 1; i < members.count(); i++) {
            ESceneElement* moving = members[i];
            int j = i - 1;
            while (j >= 0 && depthOf(members[j]) > depthOf(moving)) {
                members[j + 1] = members[j];
                j--;
            }
            members[j + 1] = moving;
        }
    }
    if (inventoryScene()) {
        VyConfiguration* game = getGameConfiguration();
        VyConfigurationValue* size = game ? game->findValue("hud.inventory.upscale_size") : nullptr;
        const float u = size ? size->floatValue : 0.3f;
        for (ESceneElement* root : roots) {
            root->xValue.setNumber(centreX());
            root->yValue.setNumber(centreY());
            VyTexture* texture = root->picture ? root->picture->currentTexture() : nullptr;
            const float pictureWidth = texture && texture->width > 0.0f ? texture->width : root->baseWidth;
            const float pictureHeight = texture && texture->height > 0.0f ? texture->height : root->baseHeight;
            // Scale is wanted size over picture size, enlarged by hovering: a drawn width of 80
            // over a texture 160 wide gives 0.5, and with hoverFactor 1 and u 0.3 it gives 0.65.
            // If both the texture and the base size are 0, the old scale stays and nothing is
            // divided by zero.
            if (pictureWidth > 0.0f)
                root->sxValue.setNumber(drawnWidth / pictureWidth * (1.0f + hoverFactor * u));
            if (pictureHeight > 0.0f)
                root->syValue.setNumber(drawnHeight / pictureHeight * (1.0f + hoverFactor * u));
        }
    }
    for (ESceneGroup* group : groups) {
        for (ESceneElement* element : group->members) {
            if (element)
                element->hoverLevel = hoverFactor;
        }
    }
}

// The upscale argument is not needed, as update has already put the hover enlargement into the
// roots' scales. The base draw is not called, so the groups stand in for the picture.
void VyGroupInventoryItem::draw(float /*upscale*/) {
    VyScene* scene = inventoryScene();
    if (!scene || groups.isEmpty())
        return;
    const float drawnAlpha = drawAlpha();
    scene->draw(drawnAlpha, groups[0], false);
    if (!hasPieces)
        return;
    // Keeps the index into piecePicked below ITEM_PIECE_LIMIT, however large the total is.
    const int pieces = getTotalCount() < ITEM_PIECE_LIMIT ? getTotalCount() : ITEM_PIECE_LIMIT;
    for (int i = 0; i < pieces; i++) {
        // piecePicked counts from 0 and the piece groups from 1, so piecePicked[0] goes with
        // groups[1]. The count test covers pieces whose group was not loaded.
        if (piecePicked[i] && i + 1 < groups.count())
            scene->draw(drawnAlpha, groups[i + 1], false);
    }
}
