// The scene object: construction, script-visible properties, set-up after loading, the
// lifecycle events and the small lookups. The tree load, pools and activation are in
// VySceneTree.cpp; tick, hit test and draw in VySceneTick.cpp.
#include "source/SceneObjects/scenes/VyScene.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/elements/VyEditText.h"
#include "source/SceneObjects/effects/VyEffect.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/SceneObjects/scenes/VySceneClosures.h"
#include "source/SceneObjects/scenes/VySceneValues.h"
#include "source/SceneObjects/scenes/VySceneSettings.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyVideo.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/script/ETaskInfo.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/script/VyInventoryItemBase.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

// The four background pointers of every scene start here, so they can be read before the set-up
// has bound them. It is shared by all scenes and must not be written through those pointers.
EValue VyScene::s_unsetValue;

namespace {

bool isKey(EInternedString key, const char* text) {
    return std::strcmp(key, text) == 0;
}

}  // namespace

VyScene::VyScene(VySceneManager* owner)
    : content(owner),
      backgroundRed(&s_unsetValue),
      backgroundGreen(&s_unsetValue),
      backgroundBlue(&s_unsetValue),
      backgroundAlpha(&s_unsetValue) {
    mainGroup.members.setGrowStep(50);
    mainGroup.init(this, internString("*"));
    scriptContext = new VyScriptContext(owner, this);
    lazy = owner ? owner->lazyLoad : false;
}

VyScene::~VyScene() {
    releaseScene();
    if (content) {
        content->changedScenes.remove(this);
        // Scenes that activated this one as their fade-to scene forget it: they would otherwise
        // deactivate it after it went (the content deletes its scenes one by one).
        for (VyScene* other : content->scenes) {
            if (other && other->fadeToScene == this)
                other->fadeToScene = nullptr;
        }
    }
    VyEffect::endEffectsDrivingValuesOf(this);
    // The context does not list the elements' pending closures, so they are freed here, while both
    // the elements and the context still exist.
    deleteElementClosures();
    purgeRetiredCopies();
    delete scriptContext;
    scriptContext = nullptr;
    delete camera;
    camera = nullptr;
    delete mainMenu;
    mainMenu = nullptr;
    clearReferenceLinks();
    // Closures of other scenes' contexts still listed here (kept for this scene's unload)
    // stay with their contexts; they forget this scene, which goes now.
    for (VyScriptClosure* closure : closures) {
        if (closure && closure->scene == this)
            closure->scene = nullptr;
    }
    closures.removeAll();
    clearPools();
    taskInfos.deleteAll();
    // The head moves on before its hook is deleted, so no link is read from freed memory, and both
    // heads end as null.
    for (DrawHook** list : {&preDrawHooks, &postDrawHooks}) {
        while (DrawHook* hook = *list) {
            *list = hook->next;
            delete hook;
        }
    }
    orderedNames.clear();
    updateOrder.removeAll();
    tracks.removeAll();
    groups.removeAll();
    mainGroup.members.removeAll();
}

// Frees the closures that wait on an element, then the elements' effects, over the main list and
// the clones. Each slot is nulled after its delete, so an element met a second time does no harm.
void VyScene::deleteElementClosures() {
    auto release = [](ESceneElement* element) {
        if (!element)
            return;
        for (VyScriptClosure** pending :
             {&element->framesDoneClosure, &element->afterAnimateClosure, &element->fadeClosure}) {
            // Pending closures are on no context list yet; deleting one takes it off its
            // scene's and its task's lists.
            delete *pending;
            *pending = nullptr;
        }
    };
    for (ESceneElement* element : mainGroup.members)
        release(element);
    for (ESceneElement* element : clonedElements)
        release(element);
    // Effects own closures of this context too; their copies are only retired here (the
    // element list is being walked).
    for (ESceneElement* element : mainGroup.members) {
        if (element)
            element->deleteEffects();
    }
    for (ESceneElement* element : clonedElements) {
        if (element)
            element->deleteEffects();
    }
}

// ---- Properties ------------------------------------------------------------------------------

EValue* VyScene::getProperty(EInternedString key) {
    if (!key)
        return nullptr;
    if (isKey(key, "name"))
        return &nameValue;
    if (isKey(key, "local_name"))
        return &localNameValue;
    if (isKey(key, "parent_scene"))
        return &parentSceneValue;
    if (isKey(key, "main_group"))
        return &mainGroupValue;
    // Null until the set-up has made the camera. Any of the three keys refreshes all three
    // records, and the pointer returned shows the values as of the latest read only.
    if (isKey(key, "scale") || isKey(key, "x") || isKey(key, "y")) {
        if (!camera)
            return nullptr;
        // Copies for reading: the camera never reads these records back.
        camera->scaleValue.setNumber(camera->zoom);
        camera->xValue.setNumber(camera->centreX);
        camera->yValue.setNumber(camera->centreY);
        if (isKey(key, "scale"))
            return &camera->scaleValue;
        return isKey(key, "x") ? &camera->xValue : &camera->yValue;
    }
    if (isKey(key, "z_index"))
        return &zIndexValue;
    // The pointer position is mapped through the camera, so scripts get it in the coordinates of
    // the scene. Without a camera it stays as the content holds it, and without content it starts
    // from a default point. The record is refilled at each read, so a caller that needs the old
    // position must copy it.
    if (isKey(key, "pointer_x") || isKey(key, "pointer_y")) {
        EVector2 point = content ? EVector2{content->interaction.pointerX, content->interaction.pointerY} : EVector2{};
        if (camera)
            point = camera->mapPointToScene(point);
        if (isKey(key, "pointer_x")) {
            pointerXValue.setNumber(point.x);
            return &pointerXValue;
        }
        pointerYValue.setNumber(point.y);
        return &pointerYValue;
    }
    return nullptr;
}

// Only a number of exactly 1 locks: 2, 0.5, a value of another type and a missing variable all
// count as unlocked.
bool VyScene::isLockedOnOpen() {
    const EValue* value = sceneVariable(this, "#lock_on_open");
    return value && value->type == vtNumber && value->payload.number == 1.0f;
}

// ---- Lookups ---------------------------------------------------------------------------------

VyScene* VyScene::getRootScene() {
    VyScene* scene = this;
    // A parent chain is set by the content from its list; the bound keeps a bad chain finite.
    int guard = content ? content->scenes.count() + 1 : 1024;
    while (scene->parentScene && guard-- > 0)
        scene = scene->parentScene;
    return scene;
}

// A null name finds nothing but still loads the tree of a lazy scene; VySavedElementIndex calls it
// that way before it walks the list. Testing the name first would leave that list unloaded.
ESceneElement* VyScene::findElement(EInternedString name) {
    if (lazy && !loaded)
        loadTree();
    return name ? mainGroup.members.find(name) : nullptr;
}

// Elements are looked up by interned name, so the text is first turned into one; a text without an
// interned form can name no element and gives null.
ESceneElement* VyScene::findElementByText(const char* name) {
    if (lazy && !loaded)
        loadTree();
    EInternedString interned = name ? findInternedString(name) : nullptr;
    return interned ? mainGroup.members.find(interned) : nullptr;
}

ESceneElement* VyScene::findFocusedEditElement() {
    for (ESceneElement* element : updateOrder)
        if (element && element->editField && element->editField->focused)
            return element;
    return nullptr;
}

VyTexture* VyScene::findElementTexture(EInternedString name) {
    ESceneElement* element = findElement(name);
    return element && element->picture ? element->picture->currentTexture() : nullptr;
}

ESceneGroup* VyScene::findGroup(EInternedString name) {
    if (lazy && !loaded)
        loadTree();
    return name ? groups.find(name) : nullptr;
}

ESceneGroup* VyScene::findGroupByText(const char* name) {
    if (lazy && !loaded)
        loadTree();
    EInternedString interned = name ? findInternedString(name) : nullptr;
    return interned ? groups.find(interned) : nullptr;
}

// The request climbs the parent chain, so only a scene without a parent asks the content.
VyInventoryItemBase* VyScene::findInventoryItem(EInternedString name) {
    if (parentScene)
        return parentScene->findInventoryItem(name);
    return content ? content->findInventoryItem(name) : nullptr;
}

// The variable is looked up once and its value pointer kept, so later changes by scripts are seen
// without another lookup. Set-up drops the pointer. A value that is not a number gives -1, and a
// fraction is cut off: 2.9 gives 2.
int VyScene::getForcedPointer() {
    if (!forcedPointer && scriptContext) {
        VyScriptVariable* variable = scriptContext->findOrCreateVariable("#e_forced_pointer");
        forcedPointer = variable ? variable->value : nullptr;
    }
    if (!forcedPointer || forcedPointer->type != vtNumber)
        return -1;
    return truncateToInt(forcedPointer->payload.number);
}

// Before the set-up has bound the variable the answer is no. Afterwards any number other than 0
// forbids the inventory, while a value that is not a number allows it.
bool VyScene::allowsInventory() const {
    if (!noInventory)
        return false;
    return !(noInventory->type == vtNumber && noInventory->payload.number != 0.0f);
}

// An unbound layer or one that is not a number counts as 0; fractions are rounded, so 1.6 gives 2.
int VyScene::getLayer() const {
    if (!layer || layer->type != vtNumber)
        return 0;
    return roundToInt(layer->payload.number);
}

// The flag is set only for videos that were playing, so resumeVideos does not start one that had
// already stopped for another reason.
void VyScene::pauseVideos() {
    for (ESceneElement* element : updateOrder) {
        VyVideo* video = element ? element->video : nullptr;
        if (!video || !video->clip || !video->isPlaying())
            continue;
        video->pause();
        element->videoPausedByScene = true;
    }
}

void VyScene::resumeVideos() {
    for (ESceneElement* element : updateOrder) {
        if (!element || !element->video || !element->videoPausedByScene)
            continue;
        const bool isActive =
            element->activeValue.type == vtNumber && roundToInt(element->activeValue.payload.number) > 0;
        // The flag stays set on an inactive element, so a later call can still resume its video
        // once the element is active.
        if (!isActive)
            continue;
        element->videoPausedByScene = false;
        element->video->play();
    }
}

void VyScene::collectDataFiles(std::vector<std::string>* files) {
    // The elements keep their data-file lists themselves.
    (void)files;
    for (ESceneElement* element : mainGroup.members)
        element->collectDataFiles();
}

void VyScene::clearReferenceLinks() {
    referenceLinks.deleteAll();
}

// ---- Set-up after loading --------------------------------------------------------------------

void VyScene::setUpAfterLoad() {
    // Set-up can run again on the same scene, so pointers from an earlier run are dropped first.
    // forcedPointer is not bound below: getForcedPointer looks it up when next asked.
    forcedPointer = nullptr;
    zoomScale = nullptr;
    zoomAlpha = nullptr;
    // Stays true through the element set-up, the first tick, the refresh and the script
    // generation, and is cleared only after them.
    settingUp = true;

    delete camera;
    camera = new VySceneCamera(this);
    camera->bind();
    mainGroupValue.setPointer(vtGroup, &mainGroup);

    for (ESceneElement* element : mainGroup.members)
        element->setUpAfterLoad();
    // Comes after every element's own set-up, so the rules see the elements, and the picture a
    // "mask_" group tests for, as that set-up left them.
    for (ESceneGroup* group : groups)
        group->applyNameRules();

    parallax = false;
    for (ESceneElement* element : mainGroup.members) {
        if (element->parallaxFactor != 0.0f)
            parallax = true;
    }

    // Gives the variable's own value record, not a copy, creating the variable if needed: what a
    // script writes later is read straight through the bound pointer. Without a context the result
    // is null.
    auto bind = [this](const char* name) -> EValue* {
        VyScriptVariable* variable = scriptContext ? scriptContext->findOrCreateVariable(name) : nullptr;
        return variable ? variable->value : nullptr;
    };
    auto setNumber = [](EValue* value, float number) {
        if (value)
            value->setNumber(number);
    };
    zoomScale = bind("#zoom_scale");
    zoomAlpha = bind("#zoom_alpha");
    inventoryHoWidth = bind("#e_inventory_ho_w");
    noInventory = bind("#no_inventory");
    // Variables followed by setNumber are overwritten at each set-up, whatever they held. Those
    // only bound, such as "#zoom_scale" and "#background_music", keep their value.
    setNumber(noInventory, 0.0f);
    noPointer = bind("#no_pointer");
    setNumber(noPointer, 0.0f);
    noHud = bind("#no_hud");
    setNumber(noHud, 0.0f);
    layer = bind("#layer");
    setNumber(layer, 0.0f);
    openTime = bind("#open_time");
    setNumber(openTime, 0.5f);
    closeTime = bind("#close_time");
    setNumber(closeTime, 0.5f);
    backgroundFade = bind("#background_fade");
    EValue* red = bind("#e_background_r");
    EValue* green = bind("#e_background_g");
    EValue* blue = bind("#e_background_b");
    EValue* alpha = bind("#e_background_a");
    // The members fall back to the shared unset value and are never null, while the defaults below
    // go through the local pointers. A failed binding is therefore skipped and does not write into
    // the value all scenes share.
    backgroundRed = red ? red : &s_unsetValue;
    backgroundGreen = green ? green : &s_unsetValue;
    backgroundBlue = blue ? blue : &s_unsetValue;
    backgroundAlpha = alpha ? alpha : &s_unsetValue;
    setNumber(red, sceneConfigurationFloat("mini.scenes.background_r", 0.0f));
    setNumber(green, sceneConfigurationFloat("mini.scenes.background_g", 0.0f));
    setNumber(blue, sceneConfigurationFloat("mini.scenes.background_b", 0.0f));
    // The backdrop's alpha and its fade factor multiply into the alpha it is drawn with: each is
    // held to 0..1 (one log line each, said once until the setting changes), so that alpha never
    // leaves what the drawing takes (the Direct3D side wraps one above 1 round to a faint one).
    static std::uint32_t reportedAlpha = std::bit_cast<std::uint32_t>(0.75f);
    static std::uint32_t reportedFade = std::bit_cast<std::uint32_t>(1.0f);
    // With both settings absent the backdrop is drawn with 0.75 times 1, so 0.75.
    setNumber(alpha, heldSetting(sceneConfigurationFloat("mini.scenes.background_a", 0.75f), 0.75f, 0.0f, 1.0f, "scene",
                                 "mini.scenes.background_a", reportedAlpha));
    setNumber(backgroundFade, heldSetting(sceneConfigurationFloat("scenes.background_fade", 1.0f), 1.0f, 0.0f, 1.0f,
                                          "scene", "scenes.background_fade", reportedFade));
    nonBlocking = bind("#non_blocking");
    setNumber(nonBlocking, 0.0f);
    backgroundMusic = bind("#background_music");
    backgroundMusicRandomSeek = bind("#background_music_random_seek");

    tick();
    refreshAll();

    for (ESceneElement* element : mainGroup.members)
        element->generateScripts();

    settingUp = false;
    punishmentFunction = scriptContext ? scriptContext->findOrCreateFunction(internString("ho_punishment")) : nullptr;
    setUpDone = true;

    // The record is made once and kept when the set-up runs again; the destructor deletes it.
    if (fullName && std::strcmp(fullName, "main_menu") == 0 && !mainMenu)
        mainMenu = new MainMenuRecord{};
    // A child of an interactive hidden-object scene has its piece elements bound by that
    // parent.
    if (parentScene && parentScene->isInteractiveHiddenObject)
        parentScene->bindItemElements(this);
}

// ---- Lifecycle -------------------------------------------------------------------------------

void VyScene::fireEvent(const char* name) {
    if (!scriptContext || !name)
        return;
    // Only marks the signal, creating it if needed; no script runs inside this call. Marking it
    // twice before it is handled leaves a single firing.
    if (VyScriptSignal* signal = scriptContext->findOrCreateSignal(internString(name)))
        signal->firePending = true;
}

namespace {

bool panningSwitch(VyScene* scene) {
    const EValue* value = sceneVariable(scene, "#e_is_panning");
    return value && value->type == vtNumber && value->payload.number > 0.0f;
}

}  // namespace

void VyScene::enter() {
    prepare();
    panning = panningSwitch(this);
    if (camera)
        camera->reset();
    fireEvent("enter");
    for (ESceneElement* element : mainGroup.members) {
        // Sets running frame times back to the start; a negative time is left as it is.
        if (element->frameTime > 0.0f)
            element->frameTime = 0.0f;
        if (element->picture)
            element->hoverLevel = 0.0f;
    }
    if (mainMenu)
        mainMenu->leaving = false;
}

void VyScene::entered() {
    fireEvent("entered");
}

void VyScene::leaving() {
    fireEvent("leaving");
    if (mainMenu)
        mainMenu->leaving = true;
}

// Leaves the scene for good, in contrast to finishClose: closures still waiting on elements are
// deleted without being run. isLeaving is true while the delayed closures are flushed and the
// pending ones settled, so code reached from there can tell.
void VyScene::leave() {
    releaseScene();
    fireEvent("leave");
    isLeaving = true;
    if (scriptContext)
        flushDelayedClosures(scriptContext);
    settlePendingClosures(false);
    isLeaving = false;
    // A drag under way goes no further: the player left the scene it began in.
    if (content && content->interaction.pressedMove) {
        // This state belongs to the content and not to the scene, so it would outlast the leave if
        // it were not reset here.
        VyInteractionState& input = content->interaction;
        input.pressedMove = nullptr;
        input.dragSeen = nullptr;
        input.dragStartedFlag = false;
        input.dragMoved = false;
    }
}

void VyScene::open() {
    panning = panningSwitch(this);
    prepare();
    fireEvent("open");
    for (ESceneElement* element : mainGroup.members) {
        if (element->picture)
            element->hoverLevel = 0.0f;
    }
}

void VyScene::opened() {
    // The key is read and has no further use.
    (void)sceneConfigurationValue("KUI.show.on_open");
    fireEvent("opened");
}

// Only announces the closing; finishClose does the releasing and settles the closures, and has to
// be called afterwards.
void VyScene::close() {
    fireEvent("close");
}

// Here the closures still waiting on elements are run before they are deleted, so work a script
// tied to the end of a fade or an animation still happens when the scene closes first.
void VyScene::finishClose() {
    if (content)
        content->miniSceneOpen = false;
    releaseScene();
    fireEvent("closed");
    isLeaving = true;
    if (scriptContext)
        flushDelayedClosures(scriptContext);
    settlePendingClosures(true);
    isLeaving = false;
}

// Empties the three closure slots of every element, running each closure first when asked to. The
// count is read again on each turn, so elements appended by a running closure are settled as well.
void VyScene::settlePendingClosures(bool run) {
    // By index: a closure that runs may add elements to the list (clones, effect copies).
    for (int i = 0; i < mainGroup.members.count(); i++) {
        ESceneElement* element = mainGroup.members[i];
        if (!element)
            continue;
        for (VyScriptClosure** slot :
             {&element->framesDoneClosure, &element->afterAnimateClosure, &element->fadeClosure}) {
            // The slot is emptied before the closure runs. A closure that puts a new one into the
            // same slot thus keeps it; one put into a later slot of the element is still settled
            // in this pass.
            VyScriptClosure* closure = *slot;
            if (!closure)
                continue;
            *slot = nullptr;
            if (run)
                runClosure(closure);
            deleteClosure(closure);
        }
    }
}

// The active scene itself passes nothing on, which ends the forwarding after one step.
void VyScene::forwardExtensionHook() {
    if (content && content->activeScene && content->activeScene != this)
        content->activeScene->forwardExtensionHook();
}

// Sets marks and clears none. The nearest interactive hidden-object ancestor takes over the whole
// job; without one, two passes follow, over this scene's elements and over the content's items.
void VyScene::markUseTargets() {
    for (VyScene* scene = parentScene; scene; scene = scene->parentScene) {
        if (scene->isInteractiveHiddenObject) {
            scene->markUseTargets();
            return;
        }
        // Ends the walk when a bad parent chain leads back to this scene.
        if (scene == this)
            break;
    }
    // Outside an interactive hidden-object scene, an element bound to one of its objects that
    // still misses pieces is a use target.
    for (ESceneElement* element : elementList()) {
        // The type test must come before the cast: the payload holds an inventory item only for
        // that type.
        if (!element || element->inventoryValue.type != vtInventoryItem)
            continue;
        auto* item = static_cast<VyInventoryItemBase*>(element->inventoryValue.payload.pointer);
        if (item && item->missesPieces())
            element->markUseTarget = true;
    }
    if (!content)
        return;
    // Only items whose count is 0 have their targets marked, and the targets are marked whichever
    // scene they belong to. Those of a picked item get the second mark as well.
    for (VyInventoryItemBase* item : content->inventoryItems) {
        if (!item || item->getCount() != 0)
            continue;
        bool picked = item->isPicked();
        for (ESceneElement* element : item->targetElements) {
            element->markUseTarget = true;
            if (picked)
                element->markUseTargetOfPicked = true;
        }
    }
}

void VyScene::drawInventoryCounters() {
    // The counters of the inventory bar come with the HUD.
}
