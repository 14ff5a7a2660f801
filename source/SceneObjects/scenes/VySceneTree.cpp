// Scene trees: the tree load with its fixed phase order, lazy loading, the unload, the
// activation cascade that takes and gives back element resources, the pools, and the
// parent-first update order.
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/effects/VyEffect.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/SceneObjects/scenes/VySceneClosures.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/script/VyScriptContext.h"

namespace {

// How many closures an unload runs before it deletes the rest unrun: a closure that makes a
// new closure of its scene every time it runs would otherwise never let the unload end.
constexpr int UNLOAD_CLOSURE_RUN_LIMIT = 100000;

}  // namespace

// ---- Tree load -------------------------------------------------------------------------------

void VyScene::markForLoad(ETree<VyScene>* node) {
    if (!lazy || loaded)
        return;
    loaded = true;
    ETree<VyScene>* child = node->addChild(this);
    if (!content)
        return;
    for (int i = 0; i < content->scenes.count(); i++) {
        VyScene* scene = content->scenes[i];
        if (scene && scene->parentScene == this)
            scene->markForLoad(child);
    }
}

void VyScene::loadTree() {
    if (content && !content->contentReady)
        return;
    if (parentScene) {
        VyScene* root = getRootScene();
        if (root != this) {
            root->loadTree();
            return;
        }
    }
    ETree<VyScene> gathered;
    markForLoad(&gathered);
    if (gathered.children().isEmpty())
        return;
    VyScene* savedActive = content ? content->activeScene : nullptr;
    VyScene* savedMain = content ? content->mainScene : nullptr;

    gathered.forEach([](VyScene* scene) { scene->scriptContext->loadScripts(); });
    gathered.forEach([](VyScene* scene) { scene->loadContent(); });
    gathered.forEach([](VyScene* scene) { scene->afterContentLoaded(); });
    gathered.forEach([](VyScene* scene) { scene->setUpAfterLoad(); });
    gathered.forEach([](VyScene* scene) { scene->scriptContext->link(); });
    gathered.forEach([](VyScene* scene) { scene->scriptContext->runInitBlocks(); });
    gathered.forEach([](VyScene* scene) { scene->restoreSavedState(); });

    if (content) {
        content->activeScene = savedActive;
        if (content->activeSceneVariable)
            content->activeSceneVariable->setPointer(vtScene, savedActive);
        content->setMainScene(savedMain);
    }
    gathered.forEach([](VyScene* scene) { scene->scriptContext->rebindFunctionReferences(); });
}

void VyScene::restoreSavedState() {
    // Saved XML state exists only in XML save mode with a save archive; the archive comes with
    // the saves.
    if (!content || !content->xmlSaveMode || !content->saveArchive)
        return;
}

// ---- Unload ----------------------------------------------------------------------------------

void VyScene::unloadTree() {
    if (!loaded)
        return;
    if (content) {
        VyScene* root = getRootScene();
        for (int i = 0; i < content->scenes.count(); i++) {
            VyScene* other = content->scenes[i];
            if (other && other->scriptContext && other->getRootScene() != root)
                scriptContext->detachFunctionReferences(&other->scriptContext->topLevelBlock, other);
        }
        for (int i = 0; i < content->scenes.count(); i++) {
            VyScene* child = content->scenes[i];
            if (child && child->parentScene == this && child != this)
                child->unloadTree();
        }
    }
    int runs = 0;
    while (!closures.isEmpty()) {
        VyScriptClosure* closure = closures[0];
        if (runs++ < UNLOAD_CLOSURE_RUN_LIMIT) {
            if (closure->context) {
                closure->context->delayedClosures.remove(closure);
                closure->context->waitingClosures.remove(closure);
            }
            runClosure(closure);
        }
        // The closure may have been deleted while it ran; delete it only when still listed.
        if (closures.indexOf(closure) >= 0)
            deleteClosure(closure);
    }
    releaseScene();
    loaded = false;
    unloadContent();
    contentLoaded = false;
}

void VyScene::unloadContent() {
    // Effects anywhere that drive this scene's values end before those values are freed.
    VyEffect::endEffectsDrivingValuesOf(this);
    // The elements' pending closures go first, while the element list, their context and
    // their tasks exist.
    deleteElementClosures();
    purgeRetiredCopies();
    orderedNames.clear();
    // Particle instances of elements go back to the content with the particles' own work.
    updateOrder.removeAll();
    tracks.removeAll();
    mainGroup.members.removeAll();
    groups.removeAll();
    // Every cached variable reference points into the value pool that is emptied below.
    openTime = closeTime = backgroundMusic = backgroundMusicRandomSeek = nullptr;
    backgroundFade = nonBlocking = inventoryHoWidth = nullptr;
    zoomScale = zoomAlpha = noHud = noPointer = noInventory = layer = forcedPointer = nullptr;
    backgroundRed = backgroundGreen = backgroundBlue = backgroundAlpha = &s_unsetValue;
    punishmentFunction = nullptr;
    // The recorded slots live in the context's pools.
    profileVariableBindings.clear();
    // The context goes before the pools its variables' records come from.
    delete scriptContext;
    scriptContext = nullptr;
    clearPools();
    delete camera;
    camera = nullptr;
    scriptContext = new VyScriptContext(content ? content->asContent() : nullptr, this);
    firstTick = true;
}

void VyScene::clearPools() {
    clonedElements.deleteAll();
    hoInfoPool.clear();
    valuePool.clear();
    groupPool.clear();
    hotspotPool.clear();
    trackPool.clear();
    animatedImagePool.clear();
    imagePool.clear();
    elementPool.clear();
    pointPool.clear();
    floatPool.clear();
    intPool.clear();
}

// ---- Activation ------------------------------------------------------------------------------

bool VyScene::isRuntimeLoadingOn() {
    if (runtimeLoading)
        return true;
    const EValue* value = findSceneVariable(this, "#runtime_loading");
    return value && value->type == vtNumber && value->payload.number == 1.0f;
}

namespace {

// The children that activate and deactivate with their parent: zoom zones and scenes that are
// not gameplay scenes, unless they are locked on open.
template <typename Fn>
void forCascadingChildren(VyScene* parent, Fn&& fn) {
    VySceneManager* content = parent->content;
    if (!content)
        return;
    for (int i = 0; i < content->scenes.count(); i++) {
        VyScene* child = content->scenes[i];
        if (!child || child == parent || child->parentScene != parent)
            continue;
        if (child->isLockedOnOpen())
            continue;
        if (child->isZoomZone || !child->isGameplay)
            fn(child);
    }
}

}  // namespace

void VyScene::activate() {
    if (lazy && !loaded)
        loadTree();
    bool runtime = isRuntimeLoadingOn();
    // A scene whose activation is under way (further up this call chain) is not activated
    // again: two fade targets that name each other, or a child that names its parent, would
    // otherwise activate each other without end.
    activating = true;
    if (const EValue* fade = findSceneVariable(this, "#e_fade_to_scene")) {
        auto* target = fade->type == vtScene ? static_cast<VyScene*>(fade->payload.pointer) : nullptr;
        if (target && target != this && target->isFadeTarget && !target->active && !target->activating) {
            target->activate();
            fadeToScene = target;
        }
    }
    active = true;
    if (!runtime || (content && content->pointersScene == this)) {
        for (ESceneElement* element : mainGroup.members)
            element->acquireResources();
    }
    if (scriptContext)
        scriptContext->topLevelBlock.preloadSounds(scriptContext);
    forCascadingChildren(this, [](VyScene* child) {
        if (!child->activating)
            child->activate();
    });
    activating = false;
}

void VyScene::deactivate() {
    bool runtime = isRuntimeLoadingOn();
    if (active || runtime) {
        for (ESceneElement* element : mainGroup.members) {
            if (!runtime || element->resourcesAcquired)
                element->releaseResources();
            element->resourcesAcquired = false;
        }
        active = false;
        if (scriptContext)
            scriptContext->releaseRuntimeSounds();
    }
    forCascadingChildren(this, [](VyScene* child) { child->deactivate(); });
    if (fadeToScene && fadeToScene->active && (!content || fadeToScene != content->gotoTarget)) {
        VyScene* target = fadeToScene;
        fadeToScene = nullptr;
        target->deactivate();
    }
}

void VyScene::prepare() {
    if (lazy && !loaded)
        loadTree();
    if (!activateWhileShown || prepared) {
        if (isLockedOnOpen())
            activate();
        return;
    }
    activate();
    prepared = true;
}

void VyScene::releaseScene() {
    if (activateWhileShown && prepared) {
        deactivate();
        prepared = false;
        return;
    }
    if (isLockedOnOpen() || isRuntimeLoadingOn())
        deactivate();
}

// ---- Update order ----------------------------------------------------------------------------

void VyScene::buildUpdateOrder() {
    ENamedArray<ESceneElement*>& list = mainGroup.members;
    updateOrder.removeAll();
    for (ESceneElement* element : list)
        element->ordered = false;
    for (ESceneElement* element : list) {
        if (element->parentName) {
            ESceneElement* parent = list.find(element->parentName);
            element->parent = parent == element ? nullptr : parent;
        }
        if (!element->parent) {
            updateOrder.append(element);
            element->ordered = true;
        }
    }
    bool appended = true;
    while (appended) {
        appended = false;
        for (ESceneElement* element : list) {
            if (!element->ordered && element->parent && element->parent->ordered) {
                updateOrder.append(element);
                element->ordered = true;
                appended = true;
            }
        }
    }
    for (ESceneElement* element : list) {
        if (!element->ordered) {
            updateOrder.append(element);
            element->ordered = true;
        }
    }
}

void VyScene::moveSubtreeToOrderEnd(ESceneElement* element) {
    if (!element)
        return;
    // Depth-first with a visited list: a parent loop moves each element once.
    std::vector<ESceneElement*> moved;
    std::vector<ESceneElement*> pending{element};
    while (!pending.empty()) {
        ESceneElement* current = pending.front();
        pending.erase(pending.begin());
        bool seen = false;
        for (ESceneElement* done : moved)
            seen = seen || done == current;
        if (seen)
            continue;
        moved.push_back(current);
        updateOrder.remove(current);
        updateOrder.append(current);
        std::vector<ESceneElement*> children;
        for (ESceneElement* candidate : updateOrder) {
            if (candidate->parent == current && candidate != current)
                children.push_back(candidate);
        }
        pending.insert(pending.begin(), children.begin(), children.end());
    }
}

ESceneElement* VyScene::cloneElement(ESceneElement* source, EInternedString name) {
    if (!source)
        return nullptr;
    auto* clone = new ESceneElement(*source);
    clonedElements.append(clone);
    clone->changed = false;
    clone->noSerializeValue.setNumber(0.0f);
    clone->scene = this;
    clone->name = name;
    // A copy is made by name, not from a record of the scene file: it has no file.
    clone->file = nullptr;
    clone->nameValue.setText(name);
    clone->selfValue.setPointer(vtElement, clone);
    mainGroup.members.append(clone);
    updateOrder.append(clone);
    clone->ordered = true;
    return clone;
}
