#include "source/game/VyContent.h"
#include "source/save/profiles/VyProfileList.h"

#include <string>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/SceneTypeResolver.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyMinigameSceneKinds.h"
#include "source/game/hud/VyPickingAnimation.h"
#include "source/save/VySaveArchive.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/game/hints/VyTaskDataDocument.h"
#include "source/script/VyScriptContext.h"
#include "source/game/hidden_object/VySceneIho.h"

VyContent::~VyContent() {
    // No tree loads while the scenes go.
    contentReady = false;
    stopMusic();
    clearRoutes();
    if (systemScenesActive) {
        for (VyScene* scene : scenes) {
            if (scene && scene->isSystem && !scene->isLockedOnOpen())
                scene->deactivate();
        }
        systemScenesActive = false;
    }
    // The scenes still shown (the main scene, open close-ups, their children) give back what
    // they hold of the resource table, which outlives the content: a video kept loaded would
    // show its last frame in the next content's scene.
    for (VyScene* scene : scenes) {
        if (scene && scene->active && !scene->isLockedOnOpen())
            scene->deactivate();
    }
    destroySystemCursors();
    // The files it queued name its scenes and are the player's progress: all are written first.
    waitForQueuedSaves();
    delete saveArchive;
    saveArchive = nullptr;
    // Items hold frames made of scene elements and hover particles: they go before the
    // running particles and the scenes.
    pickingAnimations.reset();
    for (VyScene* scene : scenes)
        if (auto* interactive = dynamic_cast<VySceneIho*>(scene))
            interactive->releaseObjects();
    delete inventory;
    inventory = nullptr;
    inventoryBar = nullptr;
    releaseRunningParticles();
    for (EArray<EMiniSceneInfo*>* layer : {&bottomLayer, &topLayer}) {
        for (EMiniSceneInfo* record : *layer)
            delete record;
        layer->removeAll();
    }
    // Later registrations are children of earlier ones, so the list is deleted from its end.
    while (!scenes.isEmpty()) {
        VyScene* scene = scenes[scenes.count() - 1];
        scenes.remove(scene);
        delete scene;
    }
    scenes.removeAll();
    releaseConfigurations();
}

VyScene* VyContent::registerScene(const char* folder, VyScene* parent, const char* localName, std::uint32_t flags) {
    if (!localName)
        return nullptr;
    registerMinigameSceneKinds();
    VyScene* scene = SceneTypeResolver::instance()->createScene(localName, this);
    if (!scene)
        return nullptr;
    scene->localName = internString(localName);
    scene->localNameValue.setText(scene->localName);
    std::string full = parent && parent->fullName ? std::string(parent->fullName) + "_" + localName : localName;
    scene->fullName = internString(full.c_str());
    scene->nameValue.setText(scene->fullName);
    scene->parentScene = parent;
    scene->parentSceneValue.setPointer(vtScene, parent);
    scene->folder = folder ? internString(folder) : nullptr;
    scene->isGameplay = (flags & SCENE_FLAG_GAMEPLAY) != 0;
    scene->isSystem = (flags & SCENE_FLAG_SYSTEM) != 0;
    scene->isZoomZone = (flags & SCENE_FLAG_ZOOM_ZONE) != 0;
    scene->isMiniGame = (flags & SCENE_FLAG_MINIGAME) != 0;
    scene->isCutscene = (flags & SCENE_FLAG_CUTSCENE) != 0;
    scene->isDialogue = (flags & SCENE_FLAG_DIALOGUE) != 0;
    scene->isFadeTarget = (flags & SCENE_FLAG_FADE_TARGET) != 0;
    scene->isInventory = (flags & SCENE_FLAG_INVENTORY) != 0;
    scene->activateWhileShown = (flags & SCENE_FLAG_ACTIVATE_WHILE_SHOWN) != 0;
    scene->isHiddenObject = (flags & SCENE_FLAG_HIDDEN_OBJECT) != 0;
    // The interactive hidden-object kind marks itself when it is made.
    scene->isInteractiveHiddenObject =
        scene->isInteractiveHiddenObject || (flags & SCENE_FLAG_INTERACTIVE_HIDDEN_OBJECT) != 0;
    if (auto* interactive = dynamic_cast<VySceneIho*>(scene))
        interactive->inventory = inventory;
    scene->isKeyHiddenObject = (flags & SCENE_FLAG_KEY_HIDDEN_OBJECT) != 0;
    scene->isPlus = (flags & SCENE_FLAG_PLUS) != 0;
    scene->isLocation = (flags & SCENE_FLAG_LOCATION) != 0;
    scene->isCommonNotSystem = (flags & SCENE_FLAG_COMMON_NOT_SYSTEM) != 0;
    scenes.append(scene);
    return scene;
}

void VyContent::setMainScene(VyScene* scene) {
    if (scene != mainScene)
        mainSceneDrawnFrames = 0;
    mainScene = scene;
    VyScriptContext* root = rootScene ? rootScene->scriptContext : nullptr;
    if (!root)
        return;
    // "##root_scene" is the scene's parent (one level up) when it has one.
    VyScene* parent = scene && scene->parentScene ? scene->parentScene : scene;
    if (VyScriptVariable* variable = root->findOrCreateVariable("##main_scene"); variable && variable->value)
        variable->value->setPointer(vtScene, scene);
    if (VyScriptVariable* variable = root->findOrCreateVariable("##root_scene"); variable && variable->value)
        variable->value->setPointer(vtScene, parent);
}

void VyContent::queueChangedScenes() {
    for (VyScene* scene : scenes) {
        if (scene && scene->modified && changedScenes.indexOf(scene) < 0)
            changedScenes.append(scene);
    }
    autosavePending = true;
}
