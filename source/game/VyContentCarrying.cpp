// The picture reference of the element carried on the pointer: its texture stays loaded while
// it is carried, even when its scene gives its resources back.
#include "source/SceneObjects/ESceneElement.h"
#include "source/SceneObjects/VyRenderable.h"
#include "source/SceneObjects/VyScene.h"
#include "source/SceneObjects/VySceneElementHoInfo.h"
#include "source/core/VyEngine.h"
#include "source/core/VyResourceManager.h"
#include "source/core/VyTexture.h"
#include "source/game/VyContent.h"

void VyContent::retainDraggedImage() {
    // One reference at a time: a reference still held is dropped first.
    releaseDraggedImage();
    if (!carriedElement)
        return;
    // In a hidden-object scene the item on the pointer shows its paired element's picture.
    ESceneElement* shown = carriedElement;
    if (activeScene && activeScene->isHiddenObject && carriedElement->hoInfo && carriedElement->hoInfo->picked)
        shown = carriedElement->hoInfo->picked;
    if (!shown->picture)
        return;
    VyTexture* texture = shown->picture->currentTexture();
    VyEngine* engine = getEngine();
    if (!texture || !engine || !engine->resourceManager)
        return;
    engine->resourceManager->retain(texture);
    draggedTexture = texture;
}

void VyContent::releaseDraggedImage() {
    if (!draggedTexture)
        return;
    releaseResourceReference(draggedTexture);
    draggedTexture = nullptr;
}
