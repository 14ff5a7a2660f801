// The content's logic tick: the steps of one 10 ms tick in their fixed order, the scenes and
// scripts that take part, and the activity flags.
#include <vector>

#include "compat/videokit/TheoraVideoManager.h"
#include "platform/game/KGame.h"
#include "source/script/VyScriptObjectSaveManager.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/game/VyContentHost.h"
#include "source/core/services/VyResourceManager.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/core/base/EValueNumbers.h"
#include "source/SceneObjects/scenes/VySceneValues.h"

namespace {}  // namespace

bool VyContent::isPaused() const {
    return holdsNumber(pausedValue, 1.0f);
}

bool VyContent::showsHud() const {
    return mainScene && mainScene->noHud && !isNonZeroNumber(mainScene->noHud);
}

VyScene* VyContent::newestMiniScene() const {
    for (const EArray<EMiniSceneInfo*>* layer : {&topLayer, &bottomLayer}) {
        for (int i = layer->count() - 1; i >= 0; i--) {
            if ((*layer)[i] && (*layer)[i]->scene)
                return (*layer)[i]->scene;
        }
    }
    return nullptr;
}

bool VyContent::hasBlockingMiniScene() const {
    for (const EArray<EMiniSceneInfo*>* layer : {&bottomLayer, &topLayer}) {
        for (EMiniSceneInfo* record : *layer) {
            if (record && record->scene && record->progress >= 1.0f && !isNonZeroNumber(record->scene->nonBlocking))
                return true;
        }
    }
    return false;
}

void VyContent::runTicks() {
    KGame* game = KGame::getGameBase();
    runFrameTicks(game ? game->getTicks() : 0, game ? game->getLastFrameTime() / 1000.0 : 0.0);
}

void VyContent::runFrameTicks(int gameTicks, double frameSeconds) {
    int count = gameTicks;
    if (forcedTickCount != 0) {
        count = forcedTickCount;
        forcedTickCount = 0;
    }
    contentClock += frameSeconds;
    for (int n = 0; n < count; n++) {
        if (skipTickCount > 0) {
            skipTickCount--;
            continue;
        }
        forEachActiveScene(&VyScene::refreshAll);
        tick();
        // A new content is ready to take over from the faded-out scene: the rest of the
        // frame's ticks are dropped.
        if (engine && transitionState == 2 && engine->nextContent())
            break;
    }
}

void VyContent::whenTickEnds(std::function<void()> work) {
    if (m_ticking)
        m_afterTick.push_back(std::move(work));
    else
        work();
}

void VyContent::tick() {
    m_ticking = true;
    tickCounter++;
    // Video clips move on with the logic tick only.
    if (TheoraVideoManager* videos = getVideoManager())
        videos->update(0.01f);
    // Script objects whose stores the save worker has written learn it now ("is_saved").
    if (VyScriptObjectSaveManager* saves = VyScriptObjectSaveManager::existing())
        saves->deliverFinished();
    stepSceneChange();
    stepMiniScenes();
    updateActiveScene();
    resetElementSoundTargets();
    stepInput();
    // The five script passes, each over every running script before the next begins.
    forEachActiveScript(&VyScriptContext::tickDelayedClosures);
    forEachActiveScript(&VyScriptContext::tickSignals);
    forEachActiveScript(&VyScriptContext::tickWaitingClosures);
    forEachActiveScript(&VyScriptContext::run);
    forEachActiveScript(&VyScriptContext::clearFiredSignals);
    handleMissedUse();
    showSaveFailures();
    tickHud();
    forEachActiveScene(&VyScene::tick);
    scrollInventoryBar();
    stepPointerLights();
    stepElementSounds();
    tickMusic();
    itemDelivered = false;
    fireWheelSignals();
    for (int i = 0; i < tickables.count(); i++) {
        if (tickables[i])
            tickables[i]->tick();
    }
    if (engine) {
        engine->applyDisplayOptions();
        engine->input.rollOver();
        if (engine->resourceManager)
            engine->resourceManager->releaseFinishedSounds();
    }
    if (lazyLoad)
        updateAutosave();
    m_ticking = false;
    // Work that waited for the tick's end, in the order it came (what it queues runs at once).
    std::vector<std::function<void()>> waiting;
    waiting.swap(m_afterTick);
    for (std::function<void()>& work : waiting)
        work();
}

void VyContent::updateActiveScene() {
    busy = activityCount > 0;
    blocked = sceneChangeCount < activityCount || flightCount > 0 || completedTaskCount > 0;
    tasksRunning = completedTaskCount > 0;
    activityCount = 0;
    sceneChangeCount = 0;
    completedTaskCount = 0;
    flightCount = 0;
    if (transitionState != 0) {
        activityCount = 1;
        sceneChangeCount = 1;
    }
    for (const EArray<EMiniSceneInfo*>* layer : {&bottomLayer, &topLayer}) {
        for (EMiniSceneInfo* record : *layer) {
            if (record && record->state != EMiniSceneInfo::OPEN)
                activityCount++;
        }
    }
    VyScene* newest = newestMiniScene();
    VyScene* previous = activeScene;
    activeScene = newest ? newest : mainScene;
    if (previous && activeScene != previous) {
        // A blocking scene over another pauses that scene's videos.
        const EValue* nonBlocking = activeScene ? activeScene->nonBlocking : nullptr;
        if (!(nonBlocking && nonBlocking->type == vtNumber && nonBlocking->payload.number == 1.0f))
            previous->pauseVideos();
        if (activeScene)
            activeScene->resumeVideos();
    }
    if (activeSceneVariable)
        activeSceneVariable->setPointer(vtScene, activeScene);
    if (rootScene) {
        rootScene->fireEvent(busy ? "waiting" : "idle");
        rootScene->fireEvent("always");
    }
}

void VyContent::forEachActiveScene(void (VyScene::*operation)()) {
    auto visit = [operation](VyScene* scene) {
        if (scene)
            (scene->*operation)();
    };
    visit(rootScene);
    if (isPaused()) {
        visit(newestMiniScene());
    } else {
        if (mainScene && !hasBlockingMiniScene()) {
            if (mainScene->fadeToScene && mainScene->fadeToScene == gotoTarget)
                visit(mainScene->fadeToScene);
            visit(mainScene);
        }
        // Each layer's scenes as they are when its turn comes: what a scene's tick runs (an
        // effect's callback) may open a mini-scene, which grows the layer and can move its
        // storage. Scenes live as long as the content; one opened meanwhile ticks from the next
        // tick on.
        auto visitLayer = [&visit](const EArray<EMiniSceneInfo*>& layer) {
            std::vector<VyScene*> listed;
            listed.reserve(static_cast<size_t>(layer.count()));
            for (EMiniSceneInfo* record : layer)
                listed.push_back(record ? record->scene : nullptr);
            for (VyScene* scene : listed)
                visit(scene);
        };
        visitLayer(bottomLayer);
        if (showsHud())
            visit(hudScene);
        visitLayer(topLayer);
    }
    visit(overHudScene);
    visit(systemMessagesScene);
    visit(pointersScene);
    if (transitionFade < 1.0f)
        visit(sceneOf(transitionSceneValue));
}

void VyContent::forEachActiveScript(void (VyScriptContext::*operation)()) {
    auto visit = [operation](VyScene* scene) {
        VyScriptContext* context = scene ? scene->scriptContext : nullptr;
        if (context)
            (context->*operation)();
    };
    visit(rootScene);
    if (mainScene && mainScene != activeScene && activeScene && activeScene->nonBlocking &&
        activeScene->nonBlocking->type == vtNumber && activeScene->nonBlocking->payload.number > 0.0f)
        visit(mainScene);
    visit(activeScene);
    if (showsHud())
        visit(hudScene);
    visit(inventoryScene);
    visit(overHudScene);
    visit(systemMessagesScene);
    visit(pointersScene);
}

void VyContent::fireWheelSignals() {
    if (!activeScene || !engine)
        return;
    if (engine->input.wheelDelta > 0)
        activeScene->fireEvent("mouse_wheel_up");
    else if (engine->input.wheelDelta < 0)
        activeScene->fireEvent("mouse_wheel_down");
}

namespace {

// Runs the operation on every element of the scenes whose element sounds the content steps.
template <class Operation>
void forEachSoundingElement(VyContent* content, Operation operation) {
    auto visit = [&operation](VyScene* scene) {
        if (!scene)
            return;
        for (ESceneElement* element : scene->elementList()) {
            if (element)
                operation(element);
        }
    };
    visit(content->rootScene);
    visit(content->mainScene);
    for (EMiniSceneInfo* record : content->bottomLayer)
        visit(record ? record->scene : nullptr);
    if (content->showsHud())
        visit(content->hudScene);
    visit(content->inventoryScene);
    for (EMiniSceneInfo* record : content->topLayer)
        visit(record ? record->scene : nullptr);
    visit(content->overHudScene);
    visit(content->systemMessagesScene);
    visit(content->pointersScene);
}

}  // namespace

void VyContent::resetElementSoundTargets() {
    forEachSoundingElement(this, [](ESceneElement* element) { element->stopHoverSound(); });
}

void VyContent::stepElementSounds() {
    forEachSoundingElement(this, [](ESceneElement* element) { element->updateHoverSound(); });
}

float VyContent::miniSceneCoverLevel() const {
    float level = 0.0f;
    for (const EArray<EMiniSceneInfo*>* layer : {&bottomLayer, &topLayer}) {
        for (EMiniSceneInfo* record : *layer) {
            if (record && record->scene && record->progress > level)
                level = record->progress;
        }
    }
    return level;
}
