// The element carried on the pointer: its picture reference (the texture stays loaded while it
// is carried, even when its scene gives its resources back) and the click that puts it back.
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/elements/VySceneElementHoInfo.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyTexture.h"
#include "source/game/VyContent.h"

void VyContent::retainDraggedImage() {
    // One reference at a time: a reference still held is dropped first.
    releaseDraggedImage();
    if (!interaction.carriedElement)
        return;
    // In a hidden-object scene the item on the pointer shows its paired element's picture.
    ESceneElement* shown = interaction.carriedElement;
    if (activeScene && activeScene->isHiddenObject && interaction.carriedElement->hoInfo &&
        interaction.carriedElement->hoInfo->picked)
        shown = interaction.carriedElement->hoInfo->picked;
    if (!shown->picture)
        return;
    VyTexture* texture = shown->picture->currentTexture();
    VyResourceManager* manager = getResourceManager();
    if (!texture || !manager)
        return;
    manager->retain(texture);
    interaction.draggedTexture = texture;
}

void VyContent::releaseDraggedImage() {
    if (!interaction.draggedTexture)
        return;
    releaseResourceReference(interaction.draggedTexture);
    interaction.draggedTexture = nullptr;
}

bool VyContent::endDragOfScene(VyScene* scene) {
    if (!interaction.pressEdge || !interaction.carriedElement)
        return false;
    // A hidden-object item also belongs to the scene of the element it is paired with.
    ESceneElement* carried = interaction.carriedElement;
    ESceneElement* paired = carried->hoInfo ? carried->hoInfo->picked : nullptr;
    if (carried->scene == scene || (paired && paired->scene == scene)) {
        carried->releaseFromPointer();
        interaction.carriedElement = nullptr;
        interaction.pressEdge = false;
    }
    // Either way the click was about the carried element: it goes no further.
    return true;
}
