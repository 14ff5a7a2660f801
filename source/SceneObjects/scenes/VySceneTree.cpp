// Scene trees: the tree load with its fixed phase order, lazy loading, the unload, the
// activation cascade that takes and gives back element resources, the pools, and the
// parent-first update order.
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/effects/VyEffect.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/save/VySaveArchive.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/SceneObjects/scenes/VySceneClosures.h"
#include "source/SceneObjects/scenes/VySceneValues.h"
#include "source/core/base/EPointerMap.h"
#include "source/core/services/VyPicturePrefetch.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyServices.h"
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
    gathered.forEach([](VyScene* scene) {
        scene->scriptContext->runInitBlocks();
        scene->afterInit();
    });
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
    // A document queued or being written is read in its newest text (the writer hands it out),
    // so the read never sees a file half written.
    VySaveArchive* archive = content->saveArchive;
    const VySaveNode previous = archive->currentNode;
    const std::uint8_t wasReading = archive->reading;
    const std::uint8_t wasWriting = archive->writing;
    pugi::xml_document* document = archive->openSceneDocument(fullName);
    archive->currentNode = document->first_child();
    if (archive->currentNode)
        archive->serializeScene(*this);
    document->reset();
    archive->currentNode = previous;
    archive->reading = wasReading;
    archive->writing = wasWriting;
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
    // Particle instances of the elements, and the content's running ones that read from them,
    // go back to the content's pools.
    if (content) {
        content->releaseSceneParticles(this);
        content->releaseBorrowedPictures(this);
        content->forgetLinksInto(this);
    }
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
    scriptContext = new VyScriptContext(content, this);
    firstTick = true;
}

void VyScene::clearPools() {
    clonedElements.deleteAll();
    hoInfoPool.clear();
    valuePool.clear();
    groupPool.clear();
    hotspotPool.clear();
    trackPool.clear();
    customImagePool.clear();
    drawableImagePool.clear();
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
    const EValue* value = sceneVariable(this, "#runtime_loading");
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
    if (const EValue* fade = sceneVariable(this, "#e_fade_to_scene")) {
        auto* target = fade->type == vtScene ? static_cast<VyScene*>(fade->payload.pointer) : nullptr;
        if (target && target != this && target->isFadeTarget && !target->active && !target->activating) {
            target->activate();
            fadeToScene = target;
        }
    }
    active = true;
    if (!runtime || (content && content->pointersScene == this)) {
        // The pictures the elements are about to load are decoded ahead on other threads,
        // unless the loads would wait for the window's focus first.
        VyPicturePrefetch prefetch;
        VyResourceManager* manager = getResourceManager();
        if (manager && manager->hasFocus()) {
            for (ESceneElement* element : mainGroup.members)
                element->prefetchResources(prefetch);
            prefetch.start();
        }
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

void VyScene::buildUpdateOrder(const EPointerMap<EInternedString, int>* firstPlaces) {
    // The order is that of passes over the element list: the roots in list order, then pass by
    // pass every element whose parent was ordered when the pass reached it (earlier in the same
    // pass included), then the rest in list order. It is built here without repeating passes:
    // an element's pass follows from its parent's (the same pass when the parent comes earlier
    // in the list, the next one when later), and the elements are then placed pass by pass,
    // each pass in list order. Every element is listed once (it is appended when it is made).
    // Each element is touched once, in one cache line, the line of those a few places ahead
    // asked for in advance (a large scene's elements are far apart in memory); the work after
    // is on small arrays.
    constexpr int ELEMENTS_AHEAD = 8;
    ENamedArray<ESceneElement*>& list = mainGroup.members;
    const int count = list.count();
    const auto size = static_cast<std::size_t>(count);
    updateOrder.removeAll();

    // The place of the first element of each name (what a search of the list finds), and of
    // each element's parent: a parent name makes it the first element of that name, unless
    // that is the element itself; without one the parent stays as it is. The first element of
    // a name stays the first as the list goes on, so a parent name that names an element met
    // already is resolved at once, while its element is at hand; the others (parents later in
    // the list, or none) once every name is known.
    EPointerMap<EInternedString, int> ownFirstPlaces(firstPlaces ? 0 : size);
    const EPointerMap<EInternedString, int>& firstOfName = firstPlaces ? *firstPlaces : ownFirstPlaces;
    std::vector<ESceneElement*> parents(size);
    std::vector<int> parentPlace(size, -1);
    std::vector<int> laterParents;
    std::vector<int> keptParents;
    for (int i = 0; i < count; i++) {
        // Name, parent, parent name and the flag share a cache line.
        if (i + ELEMENTS_AHEAD < count)
            __builtin_prefetch(&list[i + ELEMENTS_AHEAD]->name, 1);
        const std::size_t at = static_cast<std::size_t>(i);
        ESceneElement* element = list[i];
        if (!firstPlaces)
            ownFirstPlaces.add(element->name, i);
        if (const EInternedString parentName = element->parentName) {
            // A place after this element's is a parent later in the list (a given map knows
            // every name already).
            const int* found = firstOfName.get(parentName);
            if (found && *found <= i) {
                const bool self = *found == i;
                parents[at] = self ? nullptr : list[*found];
                parentPlace[at] = self ? -1 : *found;
                element->parent = parents[at];
            } else {
                laterParents.push_back(i);
            }
        } else if (element->parent) {
            parents[at] = element->parent;
            keptParents.push_back(i);
        }
        element->ordered = true;
    }
    for (int i : laterParents) {
        const std::size_t at = static_cast<std::size_t>(i);
        const int* found = firstOfName.get(list[i]->parentName);
        parents[at] = found ? list[*found] : nullptr;
        parentPlace[at] = found ? *found : -1;
        list[i]->parent = parents[at];
    }
    // Places of kept parents, which may also lie outside the list (-1).
    if (!keptParents.empty()) {
        EPointerMap<const ESceneElement*, int> placeOf(size);
        for (int i = 0; i < count; i++)
            placeOf.add(list[i], i);
        for (int i : keptParents) {
            const int* found = placeOf.get(parents[static_cast<std::size_t>(i)]);
            parentPlace[static_cast<std::size_t>(i)] = found ? *found : -1;
        }
    }

    // The pass of each element: 0 for a root, NEVER when its parent chain reaches no root (a
    // loop, or a parent outside the list that is not ordered).
    constexpr int NEVER = std::numeric_limits<int>::max();
    constexpr int UNKNOWN = -1;
    constexpr int VISITING = -2;
    std::vector<int> pass(size, UNKNOWN);
    std::vector<int> chain;
    for (int i = 0; i < count; i++) {
        // Up the parent chain to an element whose pass is known or follows at once, then down
        // again giving each element on the way its pass.
        int place = i;
        while (pass[static_cast<std::size_t>(place)] == UNKNOWN) {
            const std::size_t at = static_cast<std::size_t>(place);
            if (!parents[at]) {
                pass[at] = 0;
            } else if (parentPlace[at] < 0) {
                // A parent outside the list: ordered before the passes, or never.
                pass[at] = parents[at]->ordered ? 1 : NEVER;
            } else {
                pass[at] = VISITING;
                chain.push_back(place);
                place = parentPlace[at];
            }
        }
        const bool loop = pass[static_cast<std::size_t>(place)] == VISITING;
        while (!chain.empty()) {
            const int below = chain.back();
            chain.pop_back();
            const int up = parentPlace[static_cast<std::size_t>(below)];
            const int parentPass = pass[static_cast<std::size_t>(up)];
            pass[static_cast<std::size_t>(below)] =
                loop || parentPass == NEVER ? NEVER : std::max(1, parentPass + (up > below ? 1 : 0));
        }
    }

    // Placed pass by pass, each pass in list order (a counting sort), the NEVER ones last.
    int lastPass = 0;
    for (int p : pass) {
        if (p != NEVER)
            lastPass = std::max(lastPass, p);
    }
    auto slotOf = [lastPass](int p) { return static_cast<std::size_t>(p == NEVER ? lastPass + 1 : p); };
    std::vector<int> next(static_cast<std::size_t>(lastPass) + 2, 0);
    for (int p : pass)
        next[slotOf(p)]++;
    int first = 0;
    for (int& slot : next) {
        const int passSize = slot;
        slot = first;
        first += passSize;
    }
    // The whole list's room at once.
    if (count > 0)
        updateOrder.growForIndex(count - 1);
    for (int i = 0; i < count; i++)
        updateOrder[next[slotOf(pass[static_cast<std::size_t>(i)])]++] = list[i];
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

void VyScene::takeOwnHitShape(ESceneElement* element) {
    if (element->hotspotCount > 0 && element->hotspots) {
        ESceneElementHotspot* polygons = hotspotPool.produce(element->hotspotCount);
        for (int i = 0; i < element->hotspotCount; i++) {
            const ESceneElementHotspot& from = element->hotspots[i];
            polygons[i].count = from.count;
            polygons[i].points = nullptr;
            if (from.points) {
                // The point after the last is stored too.
                polygons[i].points = reinterpret_cast<float*>(pointPool.produce(from.count + 1));
                std::memcpy(polygons[i].points, from.points, sizeof(float) * 2 * (from.count + 1));
            }
        }
        element->hotspots = polygons;
    } else {
        element->hotspots = nullptr;
        element->hotspotCount = 0;
    }
    EValue** ranges[] = {&element->cropX, &element->cropY};
    for (EValue** range : ranges) {
        if (!*range)
            continue;
        EValue* own = valuePool.produce(2);
        own[0] = (*range)[0];
        own[1] = (*range)[1];
        *range = own;
    }
}

ESceneElement* VyScene::cloneElement(ESceneElement* source, EInternedString name) {
    if (!source)
        return nullptr;
    auto* clone = new ESceneElement(*source);
    clonedElements.append(clone);
    clone->changed = false;
    // Not modified yet: a save holds the copy once a script touches it.
    clone->savedState = false;
    clone->noSerializeValue.setNumber(0.0f);
    clone->scene = this;
    clone->name = name;
    // A copy is made by name, not from a record of the scene file: it has no file.
    clone->file = nullptr;
    clone->nameValue.setText(name);
    clone->selfValue.setPointer(vtElement, clone);
    VyScene* lender = source->lenderScene ? source->lenderScene : source->scene;
    clone->lenderScene = lender != this ? lender : nullptr;
    // The hit polygons and crop ranges live in the source's scene: a copy in another scene
    // takes its own, which last as long as it does.
    if (source->scene != this)
        takeOwnHitShape(clone);
    mainGroup.members.append(clone);
    updateOrder.append(clone);
    clone->ordered = true;
    // The copy takes its own share of the resources while the scene holds its elements'
    // (the scene's release gives back one share per element).
    if (active)
        clone->acquireResources();
    return clone;
}
