/*
 * Gives scene code its settings from the game configuration, and the game's window. A lookup takes
 * the engine's own configuration if it is set, else asks the resource manager for data/game.cfg. A
 * missing engine, manager or key gives null, which the float reader turns into the caller's
 * fallback.
 */
#include "source/SceneObjects/VySceneSettings.h"

#include "platform/game/KGame.h"
#include "source/core/VyConfiguration.h"
#include "source/core/VyEngine.h"
#include "source/core/VyResourceManager.h"

namespace {

VyConfiguration* gameConfiguration() {
    VyEngine* engine = getEngine();
    if (!engine)
        return nullptr;
    if (engine->gameConfiguration)
        return engine->gameConfiguration;
    return engine->resourceManager ? engine->resourceManager->getConfiguration("data/game.cfg", true) : nullptr;
}

}  // namespace

const VyConfigurationValue* sceneConfigurationValue(const char* key) {
    VyConfiguration* configuration = gameConfiguration();
    return configuration && key ? configuration->findValue(key) : nullptr;
}

float sceneConfigurationFloat(const char* key, float fallback) {
    const VyConfigurationValue* value = sceneConfigurationValue(key);
    return value ? value->floatValue : fallback;
}

VyViewRecord sceneViewRecord;

KWindow* sceneWindow() {
    KGame* game = KGame::getGameBase();
    return game ? game->getWindow() : nullptr;
}
