// An element's resources: taken when its scene is activated (or when it is drawn with
// acquiring on) and given back when the scene is deactivated or it is drawn invisible.
#include "source/SceneObjects/ESceneElement.h"

void ESceneElement::acquireResources() {
    loadHitMask();
    resourcesAcquired = true;
}

void ESceneElement::releaseResources() {
    freeHitMask();
    resourcesAcquired = false;
}

void ESceneElement::loadHitMask() {
    freeHitMask();
}

void ESceneElement::updateCurrentFrameFromPicture() {}
