// Scene changes (fade out, switch, fade in) and the two mini-scene layers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/game/KGame.h"
#include "platform/sound/KSound.h"
#include "platform/window/KWindow.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyConfiguration.h"
#include "source/game/VyContentHost.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySound.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTicks.h"
#include "source/game/VyContent.h"
#include "source/script/VyInventoryItemBase.h"
#include "source/game/hud/VyPickingAnimation.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/EValueNumbers.h"
#include "source/SceneObjects/scenes/VySceneValues.h"

namespace {

// Whether the scene is the top scene or lies below it.
bool isInTree(const VyScene* scene, const VyScene* top, int depthLimit) {
    // The walk goes up the parent chain and stops after depthLimit steps, so a chain that loops
    // still ends with false. A null scene gives false as well.
    for (int depth = 0; scene && depth <= depthLimit; depth++, scene = scene->parentScene) {
        if (scene == top)
            return true;
    }
    return false;
}

// A record whose scene is already null has finished closing and waits to be deleted, so it cannot
// match here.
EMiniSceneInfo* findRecord(EArray<EMiniSceneInfo*>& layer, VyScene* scene) {
    for (EMiniSceneInfo* record : layer) {
        if (record && record->scene == scene)
            return record;
    }
    return nullptr;
}

// The end of a layer holds the mini-scene opened last, because openMiniScene appends new records
// and moves a reopened one to the end. Records that have lost their scene are passed over; a layer
// without a live one gives null.
EMiniSceneInfo* newestRecord(EArray<EMiniSceneInfo*>& layer) {
    for (int i = layer.count() - 1; i >= 0; i--) {
        if (layer[i] && layer[i]->scene)
            return layer[i];
    }
    return nullptr;
}

}  // namespace

// A missing time, or one that is not a number, gives 50 ticks. The result is at least 1, so the
// fades can divide by a length that comes from here.
int VyContent::timingTicks(const EValue* seconds, const char* name) {
    if (!seconds || seconds->type != vtNumber)
        return 50;
    // Each setting has its own slot in m_reportedSceneTimes: 0 for "#open_time", 1 for any other
    // name passed here; transitionSceneTicks uses slot 2.
    std::uint32_t& reported = m_reportedSceneTimes[std::strcmp(name, "#open_time") == 0 ? 0 : 1];
    const float held =
        heldSetting(seconds->payload.number, 0.5f, 0.0f, SCENE_FADE_SECONDS_MAX, "scene change", name, reported);
    const int ticks = roundedTicks(double(held));
    return ticks < 1 ? 1 : ticks;
}

// Gives 0 when the scene has no numeric time. The switch then waits no countdown ticks, only the
// one call of switchScene that stores the value.
int VyContent::transitionSceneTicks(VyScene* transitionScene) {
    const EValue* time = sceneVariable(transitionScene, "#transition_scene_time");
    if (!time || time->type != vtNumber)
        return 0;
    // A negative time waits no tick: -1 is the switch countdown's idle mark, and a time that
    // came out as -1 would start it over at every tick.
    return truncatedTicks(heldSetting(time->payload.number, 0.0f, 0.0f, TRANSITION_HOLD_SECONDS_MAX, "scene change",
                                      "#transition_scene_time", m_reportedSceneTimes[2]));
}

// ---- Scene changes ---------------------------------------------------------------------------

void VyContent::gotoScene(VyScene* target, ESceneElement* element) {
    // The flag keeps gotoScene from being entered again while it runs: closeMiniScenes below runs
    // scene scripts, and a goto made from there returns at once.
    if (!m_gotoAllowed)
        return;
    m_gotoAllowed = false;
    closeMiniScenes();
    // During the fade-in the change has reached its scene and holds no target any more: a goto
    // then starts a new change, whatever its target (none included).
    if (transitionState != 0 && transitionState != 3 && gotoTarget == target) {
        // The guard has to be lifted on this early return too, or every later goto would be
        // refused. The mini-scenes have been asked to close by now, even though the change itself
        // goes on as before.
        m_gotoAllowed = true;
        return;
    }
    gotoTarget = target;
    sceneChangeSource = element;
    // Without a main scene there is nothing to fade out, so the change starts directly at the
    // switch.
    if (!mainScene) {
        transitionState = 2;
    } else {
        // The elapsed ticks are worked back from the brightness so that it does not jump. With a
        // length of 40 and a fade of 0.25 the result is 40 - 10 = 30, which is the tick at which a
        // fresh fade-out would also stand at 0.25.
        transitionElapsed = 0;
        transitionLength = timingTicks(mainScene->closeTime, "#close_time");
        // A fade under way continues from the current brightness.
        if (transitionFade != 1.0f)
            transitionElapsed = truncateToInt(float(transitionLength) - float(transitionLength) * transitionFade);
        mainScene->leaving();
        hideItemTooltip();
        // A goto during the fade-in skips the fade-out: the next step of stepSceneFadeOut raises
        // the count to the full length and finishes it.
        if (transitionState == 3)
            transitionElapsed = transitionLength - 1;
        VyConfigurationValue* wait =
            gameConfiguration() ? gameConfiguration()->findValue("wait_for_cutscene_music") : nullptr;
        const EValue* skipped = sceneVariable(mainScene, "#e_cutscene_skipped");
        const bool skippedCutscene = skipped && skipped->type == vtNumber && skipped->payload.number == 1.0f;
        // State 5 holds the fade-out back until the music ends. It needs a cutscene, the setting
        // at 1 and a cutscene that was not skipped, and it is not used for a change to the
        // cutscene's own fade-to scene.
        transitionState =
            mainScene->isCutscene && wait && wait->intValue == 1 && !skippedCutscene && target != mainScene->fadeToScene
                ? 5
                : 1;
    }
    // The music is asked to change now, before the fade-out, and not only at the switch. A change
    // without a target leaves it alone here, and switchScene asks again once the scene is known.
    if (target)
        changeMusicForScene(target);
    activityCount++;
    m_gotoAllowed = true;
}

// Runs one tick of the change. The states are 0 idle, 1 fade-out, 2 switch, 3 fade-in, 4
// content-change fade and 5 waiting for cutscene music. The tests are separate and their order
// matters: 5 goes into the fade-out within the same call, and a finished switch takes its first
// fade-in step at once, but a fade-out that ends in state 2 switches only at the next call.
void VyContent::stepSceneChange() {
    if (blocked)
        return;
    if (transitionState == 4)
        stepContentChangeFade();
    // switchScene returns false while the transition scene is still being shown, and nothing else
    // may move on until then.
    if (transitionState == 2 && !switchScene())
        return;
    // Out of a cutscene the change waits until the cutscene's music has played to its end.
    if (transitionState == 5 && !(currentMusic && currentMusic->soundObject && currentMusic->soundObject->isPlaying()))
        transitionState = 1;
    // The fade step comes first because the camera zoom is computed from the transitionFade it has
    // just set.
    if (transitionState == 1) {
        stepSceneFadeOut();
        zoomToSourceElement();
    }
    // With a length of 4 the calls give 0.25, 0.5 and 0.75, and the fourth sets 1 and ends the
    // change. A length of 0 ends it at the first call.
    if (transitionState == 3) {
        transitionElapsed++;
        if (transitionElapsed < transitionLength) {
            transitionFade = float(transitionElapsed) / float(transitionLength);
            return;
        }
        transitionFade = 1.0f;
        if (mainScene)
            mainScene->entered();
        VyConfigurationValue* reopen =
            gameConfiguration() ? gameConfiguration()->findValue("scenes.zoom_zones.reopen") : nullptr;
        // The zoom zone comes back only if it belongs to the scene just reached. A missing setting
        // counts as on; a setting that is there must be 1.
        if (zoomZoneToReopen && zoomZoneToReopen->isZoomZone && zoomZoneToReopen->parentScene == mainScene &&
            (!reopen || reopen->intValue == 1))
            openMiniScene(zoomZoneToReopen, zoomZoneElement, false);
        // Both are cleared even when nothing was reopened, so a remembered zone cannot appear at a
        // later arrival.
        zoomZoneToReopen = nullptr;
        zoomZoneElement = nullptr;
        transitionState = 0;
    }
}

// Runs one tick of the fade-out. With a length of 4 the brightness goes 0.75, 0.5, 0.25, and the
// fourth call leaves the old scene, closes the mini-scenes and hands over to the switch.
void VyContent::stepSceneFadeOut() {
    // The middle test matters: without it a change with no target would match a scene that has no
    // fade-to scene, since both pointers are null.
    const bool fadeToChange = mainScene && mainScene->fadeToScene && mainScene->fadeToScene == gotoTarget;
    if (transitionElapsed == 0 && fadeToChange) {
        // The fade-to scene is active already, so the switch loads nothing for it: the trees
        // its portals lead to are loaded now.
        if (lazyLoad && !singleScene)
            loadPortalTrees(gotoTarget, true);
        if (gotoTarget->scriptContext) {
            VyScriptFunction* function =
                gotoTarget->scriptContext->findOrCreateFunction(internString("e_fun_fade_to_scene"));
            if (function)
                function->call(false, nullptr);
        }
        // A music change the fade-to scene asked for is kept by the switch.
        if (musicChangePending)
            m_fadeToMusicStarted = true;
    }
    transitionElapsed++;
    if (transitionElapsed < transitionLength) {
        transitionFade = 1.0f - float(transitionElapsed) / float(transitionLength);
        return;
    }
    if (mainScene) {
        if (hudScene && !isNonZeroNumber(mainScene->noHud))
            hudScene->leave();
        mainScene->leave();
    }
    // Length 0 makes each mini-scene finish closing at once, and "#e_block_autoclose" is not
    // consulted here, unlike in closeMiniScenes. The records stay in their layers, so the index
    // remains valid during the loop.
    for (EArray<EMiniSceneInfo*>* layer : {&topLayer, &bottomLayer}) {
        for (int i = 0; i < layer->count(); i++) {
            if ((*layer)[i] && (*layer)[i]->scene)
                closeMiniScene((*layer)[i]->scene, 0);
        }
    }
    // A fade-to change does not go to black: the brightness keeps its last value, and the fade-in
    // of length 0 then puts it back to 1.
    if (!fadeToChange)
        transitionFade = 0.0f;
    transitionState = 2;
}

// Returns false while the transition scene is held and true once the new scene is in place. It is
// called again every tick until then, so whatever stands before the countdown runs on each of
// those calls.
bool VyContent::switchScene() {
    releaseTransientEffects();
    // This has to be worked out before setMainScene and before gotoTarget is cleared, because the
    // fade-in length at the end still depends on it.
    const bool fadeToChange = mainScene && mainScene->fadeToScene && mainScene->fadeToScene == gotoTarget;
    VyScene* transitionScene = sceneOf(transitionSceneValue);
    if (!fadeToChange && gotoTarget && transitionScene) {
        // The first call only stores the time, later calls count it down, and the call that finds
        // 0 goes on. A time of 3 is stored by the first call, counted to 0 by the next three, and
        // the fifth call switches.
        if (m_switchCountdown == -1) {
            m_switchCountdown = transitionSceneTicks(transitionScene);
            return false;
        }
        if (m_switchCountdown > 0) {
            m_switchCountdown--;
            return false;
        }
        m_switchCountdown = -1;
    } else if (!fadeToChange) {
        m_switchCountdown = -1;
    }
    // The fallbacks are the start scene and then the scene named by "startup". They come after the
    // countdown, so a change without a target does not wait for the transition scene.
    if (!gotoTarget && startScene)
        gotoTarget = startScene;
    if (!gotoTarget) {
        VyConfiguration* game = gameConfiguration();
        gotoTarget = findScene(game ? game->getText("startup", "") : "");
    }
    // A content still being built finishes before the scenes are swapped.
    if (engine)
        engine->waitForContentLoader();
    if (mainScene) {
        // A system scene stays active with its videos paused; any other is deactivated.
        if (mainScene->isSystem)
            mainScene->pauseVideos();
        else
            mainScene->deactivate();
    }
    VyScene* scene = gotoTarget;
    setMainScene(scene);
    gotoTarget = nullptr;
    // Progress is kept at every arrival in a gameplay scene.
    if (scene && scene->isGameplay && activeScene) {
        // Generated contents skip the game save, but the profile list is saved for them too.
        if (!engine || !engine->findGeneratedContentInfo(contentName))
            saveGame(true);
        saveProfileList();
    }
    resetHudForScene();
    // System scenes and scenes already active, such as a fade-to scene, need no loading or
    // activation here.
    if (scene && !scene->isSystem && !scene->active) {
        // Lazy trees are settled only on arrival in a top-level gameplay scene that is no
        // cutscene, and before activation, so that the scene's own tree is loaded by then.
        if (lazyLoad && !scene->parentScene && scene->isGameplay && !scene->isCutscene)
            settleLazyTrees(scene);
        if (!scene->isCommonNotSystem)
            scene->activate();
        if (lazyLoad && !singleScene)
            loadPortalTrees(scene, false);
    }
    if (scene) {
        scene->resumeVideos();
        if (hudScene && !isNonZeroNumber(scene->noHud))
            hudScene->enter();
        scene->enter();
    }
    // The new main scene's music, unless its fade-to function started one of its own. A goto
    // asks for the target's music too, but a change without a target (the first start, a
    // restart) or to a scene loaded only now would otherwise stay silent.
    if (!m_fadeToMusicStarted)
        changeMusicForScene(scene);
    // The flag counts for this one switch; left set, it would keep the next scene's music from
    // starting.
    m_fadeToMusicStarted = false;
    forcedTickCount = 1;
    KGame* game = KGame::getGameBase();
    KWindow* window = engine && engine->window ? engine->window : nullptr;
    if (!window && game)
        window = game->getWindow();
    if (window)
        window->resetFrameTiming();
    // The time spent switching turns into no burst of ticks.
    if (game)
        game->resetLag();
    transitionState = 3;
    transitionElapsed = 0;
    // A fade-to change gets length 0, so the fade-in ends at its first step.
    transitionLength = fadeToChange ? 0 : timingTicks(scene ? scene->openTime : nullptr, "#open_time");
    return true;
}

// Darkens the picture by a countdown taken from the transition scene's time. With 4 ticks the
// calls set 1, 0.75, 0.5 and 0.25, and the fourth puts the state back to 0. With 0 ticks the first
// call sets 0 and ends it.
void VyContent::stepContentChangeFade() {
    VyScene* transitionScene = sceneOf(transitionSceneValue);
    if (!transitionScene)
        return;
    if (m_contentFadeCountdown <= 0) {
        m_contentFadeTotal = transitionSceneTicks(transitionScene);
        m_contentFadeCountdown = m_contentFadeTotal;
    }
    if (transitionFade > 0.0f) {
        transitionFade = m_contentFadeTotal > 0 ? float(m_contentFadeCountdown) / float(m_contentFadeTotal) : 0.0f;
        const int before = m_contentFadeCountdown--;
        if (before < 2)
            transitionState = 0;
    }
}

// ---- Scene-change camera, clean-up and lazy trees ---------------------------------------------

void VyContent::zoomToSourceElement() {
    // Without a source element the camera is left as it is, so only a change that came from an
    // element zooms.
    if (!mainScene || !sceneChangeSource || !mainScene->camera)
        return;
    VyConfiguration* game = gameConfiguration();
    auto zoomSetting = [game](const char* key) -> const VyConfigurationValue* {
        return game ? game->findValue(key) : nullptr;
    };
    const VyConfigurationValue* plain = zoomSetting("scenes.transition.camera_zoom");
    float zoom = plain ? plain->floatValue : 2.0f;
    // The hidden-object and minigame settings replace the general zoom only when they are
    // positive. The minigame one is read last and wins for a scene that is both.
    if (gotoTarget && gotoTarget->isHiddenObject) {
        const VyConfigurationValue* ho = zoomSetting("scenes.transition_ho.camera_zoom");
        if (ho && ho->floatValue > 0.0f)
            zoom = ho->floatValue;
    }
    if (gotoTarget && gotoTarget->isMiniGame) {
        const VyConfigurationValue* minigame = zoomSetting("scenes.transition_mg.camera_zoom");
        if (minigame && minigame->floatValue > 0.0f)
            zoom = minigame->floatValue;
    }
    // A general zoom of zero or less turns the effect off, unless one of the special settings has
    // replaced it.
    if (zoom <= 0.0f)
        return;

    // p falls from 1 (full brightness, no zoom, screen centre) to 0 (black, full zoom, the
    // element's centre). The centre is kept where the zoomed scene still covers the screen.
    VySceneCamera* camera = mainScene->camera;
    // With a zoom of 2, m is 1 at p = 1, 1.5 at p = 0.5 and 2 at p = 0. For a screen 1000 wide
    // with no offset, m = 1.5 limits x to 250..750; an element at 900 gives (500 - 900) * 0.5 +
    // 900 = 700, which is kept.
    const float p = transitionFade;
    const float cx = numberOr(sceneChangeSource->cxValue, 0.0f);
    const float cy = numberOr(sceneChangeSource->cyValue, 0.0f);
    const float m = (1.0f - zoom) * p + zoom;
    float x = (screenOffsetX + screenHalfWidth - cx) * p + cx;
    x = std::min(x, screenHalfWidth * m + screenOffsetX);
    x = std::max(x, screenWidth - screenHalfWidth * m + screenOffsetX);
    float y = (screenOffsetY + screenHalfHeight - cy) * p + cy;
    y = std::min(y, screenHalfHeight * m + screenOffsetY);
    y = std::max(y, screenHeight - screenHalfHeight * m + screenOffsetY);
    camera->zoom = m;
    camera->centreX = x;
    camera->centreY = y;

    if (cameraBounceOn) {
        // Only a non-zero number in "block_bounce" stops the shake; a missing property or one of
        // another type does not.
        ENamedValue* block = sceneChangeSource->findCustomProperty("block_bounce", false);
        if (!(block && block->value.type == vtNumber && block->value.payload.number != 0.0f))
            camera->applyShake(p);
    }
}

void VyContent::releaseTransientEffects() {
    if (pickingAnimations)
        pickingAnimations->releaseAll();
    releaseRunningParticles();
    if (engine && engine->resourceManager)
        engine->resourceManager->stopLoopingSounds();
}

// stepSceneFadeOut passes true, which leaves out targets marked for unloading; switchScene passes
// false and loads those as well.
void VyContent::loadPortalTrees(VyScene* scene, bool skipMarked) {
    if (!scene)
        return;
    // By index: a tree load leaves this scene's element list as it is, but stays safe if not.
    ENamedArray<ESceneElement*>& list = scene->elementList();
    for (int i = 0; i < list.count(); i++) {
        VyScene* target = list[i] ? list[i]->portalScene : nullptr;
        if (!target || (skipMarked && target->markedForUnload))
            continue;
        target->loadTree();
    }
}

// Works in two steps: the helper list first marks scenes for unloading, then each lazy tree other
// than the reached scene's own is unloaded or loaded by its marks. In single-scene mode the list
// is not read and all those other trees go.
void VyContent::settleLazyTrees(VyScene* scene) {
    if (!scene)
        return;
    if (!singleScene) {
        // The helper lists, for a scene, the scenes to drop once the player has reached it.
        char path[260];
        std::snprintf(path, sizeof(path), "data/%s/unload_helper.cfg", contentFolder.c_str());
        if (VyConfiguration* helper = retainConfiguration(unloadHelper ? unloadHelper->getPath() : path)) {
            for (VyConfigurationValue* line : helper->values()) {
                if (!line || line->name != scene->localName)
                    continue;
                VyScene* marked = findScene(line->getText());
                // A scene whose content is not loaded gets no mark, as it has nothing to drop.
                if (marked && marked->contentLoaded)
                    marked->markedForUnload = true;
            }
        }
    }
    scene->loadTree();
    VyScene* root = scene->getRootScene();
    for (int i = 0; i < scenes.count(); i++) {
        VyScene* other = scenes[i];
        if (!other || !other->lazy || other->getRootScene() == root)
            continue;
        // The unload mark is tested first, so a scene marked both ways is unloaded.
        if (other->markedForUnload || singleScene) {
            if (other->loaded) {
                // The content's own pointers into the tree must be cleared before the unload, or
                // they would be left pointing at elements that are gone.
                forgetElementsOfTree(other);
                other->unloadTree();
            }
        } else if (other->markedForLoad) {
            other->loadTree();
        }
    }
}

void VyContent::forgetElementsOfTree(VyScene* top) {
    if (!top)
        return;
    // A chain of parents cannot be longer than the number of scenes, so this limit cuts off only a
    // chain that loops.
    const int depthLimit = scenes.count();
    auto inTree = [&](const ESceneElement* element) { return element && isInTree(element->scene, top, depthLimit); };
    auto forget = [&](ESceneElement*& slot) {
        if (inTree(slot))
            slot = nullptr;
    };
    auto forgetAll = [&](EArray<ESceneElement*>& list) {
        // Going backwards keeps the remaining indexes right when an entry is removed.
        for (int i = list.count() - 1; i >= 0; i--) {
            if (inTree(list[i]))
                list.remove(list[i]);
        }
    };
    // The dragged image is released while the carried element is still set, and only then is the
    // pointer cleared.
    if (inTree(interaction.carriedElement)) {
        releaseDraggedImage();
        interaction.carriedElement = nullptr;
    }
    forgetAll(interaction.dropTargets);
    forgetAll(hintCandidates);
    // The route lists belong together entry by entry: a portal that goes takes them all.
    const int portalCount = routePortals.count();
    forgetAll(routePortals);
    // forgetAll can only shorten the list, so a different count means that a portal was removed
    // and the three lists no longer match.
    if (routePortals.count() != portalCount) {
        routePortals.removeAll();
        routeLocations.removeAll();
        routeDestinations.removeAll();
    }
    // The routes themselves stay in their lists; only their portal pointer becomes null, so code
    // that reads a route must allow for that.
    for (EArray<ScenePortal*>* routes : {&openRoutes, &pendingRoutes, &visitedRoutes}) {
        for (ScenePortal* route : *routes) {
            if (route)
                forget(route->portal);
        }
    }
    // A mini-scene still opening or closing grows out of its centre instead.
    for (EArray<EMiniSceneInfo*>* layer : {&bottomLayer, &topLayer}) {
        for (EMiniSceneInfo* record : *layer) {
            if (record)
                forget(record->sourceElement);
        }
    }
    for (VyInventoryItemBase* item : inventoryItems) {
        if (item)
            forgetAll(item->targetElements);
    }
}

// ---- Mini-scenes -----------------------------------------------------------------------------

void VyContent::openMiniScene(VyScene* scene, ESceneElement* element, bool transparent) {
    // Nothing opens during the fade-out, whose last step closes both layers.
    if (!scene || transitionState == 1)
        return;
    readZoomZoneBounce();
    // Plus scenes exclude one another and work as a toggle: any that is open is closed first, and
    // if the requested one was among them the call ends there, so asking for it a second time
    // closes it.
    if (scene->isPlus) {
        bool wasOpen = false;
        for (EArray<EMiniSceneInfo*>* layer : {&bottomLayer, &topLayer}) {
            for (int i = 0; i < layer->count(); i++) {
                EMiniSceneInfo* record = (*layer)[i];
                if (record && record->scene && record->scene->isPlus) {
                    wasOpen = wasOpen || record->scene == scene;
                    closeMiniScene(record->scene, -1);
                }
            }
        }
        if (wasOpen)
            return;
    }
    EArray<EMiniSceneInfo*>& layer = scene->getLayer() > 1 ? topLayer : bottomLayer;
    // A scene has one record in its layer. Asking for it again moves that record to the end, where
    // it counts as the newest, and starts no new opening.
    if (EMiniSceneInfo* record = findRecord(layer, scene)) {
        if (layer.count() >= 2) {
            layer.remove(record);
            layer.append(record);
        }
        return;
    }
    // The record belongs to the layer from here on and is deleted in stepMiniScenes once its scene
    // pointer has been cleared.
    auto* record = new EMiniSceneInfo;
    record->scene = scene;
    record->sourceElement = element;
    record->state = EMiniSceneInfo::OPENING;
    record->length = timingTicks(scene->openTime, "#open_time");
    record->transparent = transparent;
    scene->open();
    layer.append(record);
    activityCount++;
}

// A null scene means the newest mini-scene, looked for in the top layer first. A negative length
// takes the scene's own "#close_time", 0 closes at once, and a positive one is used as given.
void VyContent::closeMiniScene(VyScene* scene, int length) {
    EMiniSceneInfo* record = nullptr;
    if (!scene) {
        record = newestRecord(topLayer);
        if (!record)
            record = newestRecord(bottomLayer);
    } else {
        record = findRecord(topLayer, scene);
        if (!record)
            record = findRecord(bottomLayer, scene);
    }
    if (record && record->scene) {
        record->elapsed = 0;
        record->state = EMiniSceneInfo::CLOSING;
        record->length = length >= 0 ? length : timingTicks(record->scene->closeTime, "#close_time");
        record->scene->close();
        // stepMiniScene raises elapsed to 1 before comparing it with the length, so it would never
        // meet a length of 0 and would skip finishClose. That is why it is called here.
        if (record->length == 0)
            record->scene->finishClose();
    }
    activityCount++;
}

void VyContent::closeMiniScenes() {
    for (EArray<EMiniSceneInfo*>* layer : {&bottomLayer, &topLayer}) {
        for (int i = layer->count() - 1; i >= 0; i--) {
            EMiniSceneInfo* record = (*layer)[i];
            VyScene* scene = record ? record->scene : nullptr;
            // A scene can keep itself open by setting "#e_block_autoclose" to a non-zero number.
            if (!scene || isNonZeroNumber(sceneVariable(scene, "#e_block_autoclose")))
                continue;
            closeMiniScene(scene, -1);
            VyScriptContext* context = scene->scriptContext;
            if (!context)
                continue;
            // The scene's scripts get a full pass right away, so they can react to the closing
            // before gotoScene goes on. The fired signals are cleared last, after the run that may
            // need them.
            context->tickDelayedClosures();
            context->tickSignals();
            context->tickWaitingClosures();
            // The flag is up only during this run, which lets code called from the script tell an
            // automatic close from others.
            autoClosing = true;
            context->run();
            autoClosing = false;
            context->clearFiredSignals();
        }
    }
}

// Moves one record on by a tick. Closing with a length of 4 gives 0.75, 0.5, 0.25, then 0 together
// with finishClose; the fifth call clears the scene pointer, which marks the record for deletion.
void VyContent::stepMiniScene(EMiniSceneInfo* record) {
    if (!record || !record->scene)
        return;
    if (record->state == EMiniSceneInfo::OPENING) {
        record->elapsed++;
        if (record->elapsed < record->length) {
            record->progress = std::fmin(1.0f, std::fmax(0.0f, float(record->elapsed) / float(record->length)));
        } else {
            // opened() is called while the record still says OPENING; progress and state change
            // after it.
            record->scene->opened();
            record->progress = 1.0f;
            record->state = EMiniSceneInfo::OPEN;
        }
    } else if (record->state == EMiniSceneInfo::CLOSING) {
        record->elapsed++;
        if (record->elapsed == record->length) {
            record->progress = 0.0f;
            record->scene->finishClose();
        } else if (record->elapsed > record->length) {
            record->scene = nullptr;
            return;
        } else {
            record->progress = std::fmin(1.0f, std::fmax(0.0f, 1.0f - float(record->elapsed) / float(record->length)));
        }
    }
    record->alpha = record->progress;
}

void VyContent::stepMiniScenes() {
    for (EArray<EMiniSceneInfo*>* layer : {&bottomLayer, &topLayer}) {
        for (int i = 0; i < layer->count(); i++)
            stepMiniSceneTransition((*layer)[i]);
    }
    // Deleting is a separate pass after all records have been stepped, so no record disappears
    // while a layer is being stepped.
    for (EArray<EMiniSceneInfo*>* layer : {&topLayer, &bottomLayer}) {
        // The index moves on only when nothing was removed, because the next record slides into
        // the freed place.
        for (int i = 0; i < layer->count();) {
            EMiniSceneInfo* record = (*layer)[i];
            if (record && !record->scene) {
                layer->remove(record);
                delete record;
            } else {
                i++;
            }
        }
    }
}
