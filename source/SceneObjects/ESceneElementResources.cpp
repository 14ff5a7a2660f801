// An element's resources: taken when its scene is activated (or when it is drawn with
// acquiring on) and given back when the scene is deactivated or it is drawn invisible. Each is
// a resource of the manager: its first reference loads it, its last release unloads it.
#include "source/SceneObjects/ESceneElement.h"
#include "source/core/VyEngine.h"

void ESceneElement::acquireResources() {
    loadHitMask();
    // The font of a text.
    if ((textKeyValue.type == vtText || fontId > 0) && !fontRetained) {
        if (VyEngine* engine = getEngine()) {
            engine->retainFont(fontId, true);
            fontRetained = true;
        }
    }
    resourcesAcquired = true;
}

void ESceneElement::releaseResources() {
    freeHitMask();
    if (fontRetained) {
        if (VyEngine* engine = getEngine())
            engine->retainFont(fontId, false);
        fontRetained = false;
    }
    resourcesAcquired = false;
}

void ESceneElement::loadHitMask() {
    freeHitMask();
}

void ESceneElement::updateCurrentFrameFromPicture() {}
