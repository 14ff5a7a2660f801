/*
 * Gives the scene code null-tolerant access to the game configuration and window, and turns a
 * scene's camera into the form hit tests take. Configuration lookups share one helper, so a
 * missing configuration or null key ends as null or the caller's fallback. The hit view is built
 * in storage the caller supplies.
 */
#include "source/SceneObjects/scenes/VySceneSettings.h"

#include "platform/game/KGame.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VyResourceManager.h"

namespace {

VyConfiguration* gameConfiguration() {
    // The configuration already in place wins; the resource manager is asked for the file only
    // when there is none.
    if (VyConfiguration* configuration = getGameConfiguration())
        return configuration;
    VyResourceManager* manager = getResourceManager();
    return manager ? manager->getConfiguration("data/game.cfg", true) : nullptr;
}

}  // namespace

const VyConfigurationValue* sceneConfigurationValue(const char* key) {
    VyConfiguration* configuration = gameConfiguration();
    return configuration && key ? configuration->findValue(key) : nullptr;
}

float sceneConfigurationFloat(const char* key, float fallback) {
    const VyConfigurationValue* value = sceneConfigurationValue(key);
    // A line whose floatValue is 0 gives 0, not the fallback.
    return value ? value->floatValue : fallback;
}

VyViewRecord sceneViewRecord;

KWindow* sceneWindow() {
    KGame* game = KGame::getGameBase();
    return game ? game->getWindow() : nullptr;
}

const VyHitView* sceneHitView(VyScene* scene, VyHitView* storage) {
    const VySceneCamera* camera = scene ? scene->camera : nullptr;
    if (!camera || !storage)
        return nullptr;
    *storage = VyHitView{};
    // Only one set of fields is filled, chosen by oldLogic; the other keeps the defaults from the
    // reset above, even in reused storage.
    if (!camera->oldLogic) {
        storage->panX = camera->mapTranslationX;
        storage->panY = camera->mapTranslationY;
        storage->angle = camera->mapAngle;
        storage->zoomX = camera->mapScaleX;
        storage->zoomY = camera->mapScaleY;
    } else {
        storage->viewFlag = true;
        storage->cameraElement = camera->cameraElement;
        storage->viewX = camera->centreX;
        storage->viewY = camera->centreY;
        storage->zoom = camera->zoom;
    }
    return storage;
}
