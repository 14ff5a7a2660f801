// The three passes of a scene: the logic tick, the pointer pass with its hit walk from the
// nearest element, and the draw in depth order through the camera's view.
#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "platform/window/KWindow.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/ESceneElementProperty.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/SceneObjects/scenes/VySceneValues.h"
#include "source/SceneObjects/elements/VySceneElementHoInfo.h"
#include "source/SceneObjects/scenes/VySceneSettings.h"
#include "source/SceneObjects/scenes/VyStencilClip.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VySound.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/script/VyInventoryItemBase.h"
#include "source/script/VyScriptContext.h"

namespace {

// An element counts as active when its "active" value rounds above 0.
bool isActive(const ESceneElement* element) {
    return element->activeValue.type == vtNumber && roundToInt(element->activeValue.payload.number) > 0;
}

// A hidden-object element whose object is listed takes clicks and can be picked.
bool isPickableHiddenObject(const ESceneElement* element) {
    return element->hoInfo && element->hoInfo->object && element->hoInfo->object->shown;
}

// One entry of a draw list.
struct DrawEntry {
    std::int32_t kind;  // 0 element, 1 particle instance
    std::int32_t key;
    void* object;
};

// The draw lists of the draws under way on this thread: one for each draw nested in an
// element's drawing (the HUD's inventory background draws the inventory scene's items while the
// HUD is drawn), kept from frame to frame so that their room is used again.
struct DrawLists {
    // A deque: a list added for a deeper draw leaves the outer draws' lists where they are.
    std::deque<std::vector<DrawEntry>> lists;
    std::size_t depth = 0;
};
thread_local DrawLists drawLists;

// The draw list of one draw, its own until the draw ends.
class DrawListLease {
public:
    DrawListLease() {
        if (drawLists.depth == drawLists.lists.size())
            drawLists.lists.emplace_back();
        m_list = &drawLists.lists[drawLists.depth++];
        m_list->clear();
    }
    ~DrawListLease() {
        m_list->clear();
        drawLists.depth--;
    }
    DrawListLease(const DrawListLease&) = delete;
    DrawListLease& operator=(const DrawListLease&) = delete;
    std::vector<DrawEntry>& entries() { return *m_list; }

private:
    std::vector<DrawEntry>* m_list;
};

void applyView(float x, float y, float angle, float zoom) {
    sceneViewRecord = {x, y, angle, zoom};
    if (KWindow* window = sceneWindow())
        window->setWorldView(x, y, angle, zoom, false);
}

void resetClip() {
    if (KWindow* window = sceneWindow())
        window->setProjectionRect(false, 0.0f, 0.0f, 0.0f, 0.0f);
}

bool runHooks(VyScene* scene, VyScene::DrawHook* hook) {
    for (; hook; hook = hook->next) {
        if (!hook->run(scene, 0))
            return false;
    }
    return true;
}

}  // namespace

// ---- Tick ------------------------------------------------------------------------------------

void VyScene::tick() {
    tickCount++;
    // The walks below run callbacks, some of them other scenes' scripts (an effect's block made
    // by the root scene): while they walk, this scene counts as running its script, so that
    // nothing they call restarts it under the walk.
    VyScriptRunning walking(scriptContext);
    purgeRetiredCopies();
    for (ESceneElement* element : mainGroup.members)
        element->stepFrames();
    if (firstTick) {
        refreshAll();
        firstTick = false;
    }
    refreshProperties(true);
    // Each element's effects are stepped right after it. By index: effects and their callbacks
    // may append element copies to the update order meanwhile (they are updated this tick too).
    for (int i = 0; i < updateOrder.count(); i++) {
        ESceneElement* element = updateOrder[i];
        if (!element)
            continue;
        element->tick();
        element->updateEffects();
    }
    purgeRetiredCopies();
    sortByDepth();
    const EValue* parallaxSwitch = sceneVariable(this, "#e_parallax_enabled");
    if (parallaxSwitch && parallaxSwitch->type == vtNumber)
        parallax = parallaxSwitch->payload.number == 1.0f;
}

void VyScene::refreshProperties(bool dirtyOnly) {
    if (!dirtyOnly && camera && !camera->oldLogic)
        camera->update();
    // Keyframe tracks in file order: every track, or those whose element changed.
    for (ESceneElementProperty* track : tracks) {
        if (track && (!dirtyOnly || (track->element && track->element->changed)))
            track->apply();
    }
    for (ESceneElement* element : updateOrder) {
        if (!dirtyOnly || element->changed) {
            element->refresh();
            element->changed = false;
        }
    }
}

void VyScene::sortByDepth() {
    ESceneElement::sortElementsByDepth(mainGroup.members);
}

void VyScene::sortByArea() {
    ESceneElement::sortElementsByArea(mainGroup.members);
}

// ---- Pointer pass ----------------------------------------------------------------------------

namespace {

// The drop search: an item or element on the pointer finds what it would be dropped on.
bool dropSearch(VyScene* scene) {
    VySceneManager* content = scene->content;
    VyInteractionState& input = content->interaction;
    float px = input.pointerX;
    float py = input.pointerY;
    bool inside = EVector2{px, py}.isInViewport();
    VyHitView storage;
    const VyHitView* view = sceneHitView(scene, &storage);
    if (input.carriedItem && (scene == content->activeScene || scene == content->hudScene) && inside) {
        for (ESceneElement* target : input.carriedItem->targetElements) {
            if (!target || target->scene != scene || !target->hitTest(px, py, nullptr, nullptr, view))
                continue;
            input.dropTarget = target;
            if (input.pressEdge) {
                input.pressedDrop = target;
                input.itemToUse = input.carriedItem;
            }
        }
        return input.dropTarget != nullptr;
    }
    // The element on the pointer.
    ESceneElement* dragged = input.carriedElement;
    if (dragged) {
        // A hidden-object item with a use target can only be dropped there: in the active
        // scene, on its visible target under the pointer. A press there makes the drop.
        ESceneElement* itemTarget = dragged->hoInfo ? dragged->hoInfo->target : nullptr;
        if (scene->isHiddenObject && itemTarget) {
            if (scene != content->activeScene || itemTarget->scene != scene || !inside || !itemTarget->visible ||
                !itemTarget->hitTest(px, py, nullptr, nullptr, view))
                return false;
            input.dropTarget = itemTarget;
            if (input.pressEdge) {
                input.pressedDrop = itemTarget;
                dragged->collect();
            }
            return true;
        }
        if (scene != content->activeScene)
            return true;
        if (!inside)
            return false;
        for (ESceneElement* target : input.dropTargets) {
            if (target && target->hitTest(px, py, nullptr, nullptr, view)) {
                input.dropTarget = target;
                if (input.pressEdge)
                    input.pressedDrop = target;
                return true;
            }
        }
        return false;
    }
    return false;
}

// One element with its click mark: hovered, clicked, and then picked up (a listed
// hidden-object item) or taken onto the pointer (an element with the use mark).
void takeClick(VyScene* scene, VyInteractionState& input, ESceneElement* element) {
    if (isActive(element))
        input.hoveredElement = element;
    const bool pickable = scene->isHiddenObject && isPickableHiddenObject(element);
    if (pickable)
        input.pickTarget = element;
    if (!input.pressEdge)
        return;
    input.clickedElement = element;
    if (pickable) {
        element->pickUp();
    } else if (element->markUse) {
        element->takeToPointer();
        input.hoverTimer = 0.0f;
    }
}

// One element without its click mark: the first mark in priority order decides. False when
// the element has none of them.
bool takeMark(VyScene* scene, VyInteractionState& input, ESceneElement* element) {
    bool pressed = input.pressEdge;
    if (element->markLook) {
        input.lookTarget = element;
        if (pressed)
            input.pressedLook = element;
    } else if (element->markPick) {
        input.pickTarget = element;
        if (pressed)
            input.pressedPick = element;
    } else if (element->markUseTarget) {
        input.hoveredElement = element;
        input.useTarget = element;
        if (pressed)
            input.pressedUse = element;
    } else if (element->markSlide) {
        input.slideTarget = element;
        if (pressed)
            input.pressedSlide = element;
    } else if (element->markGoto) {
        input.hoveredElement = element;
        input.gotoElement = element;
        if (pressed)
            input.pressedGoto = element;
    } else if (element->markMove || element->markRotate) {
        input.hoveredElement = element;
        input.moveTarget = element;
        if (pressed) {
            input.pressedMove = element;
            input.dragOrigin = scene->mappedPointer;
            input.dragOffset = {numberOr(element->transform.absX, 0.0f) - scene->mappedPointer.x,
                                numberOr(element->transform.absY, 0.0f) - scene->mappedPointer.y};
        }
    } else {
        return false;
    }
    return true;
}

void hitWalk(VyScene* scene, bool consumed) {
    VyInteractionState& input = scene->content->interaction;
    float px = input.pointerX;
    float py = input.pointerY;
    if (!EVector2{px, py}.isInViewport())
        return;
    VyHitView storage;
    const VyHitView* view = sceneHitView(scene, &storage);
    // The walk goes on past the element that took the input until the nearest element under
    // the pointer with a hover sound has been found: that sound fades in for it (the content
    // set every element's hover target back to 0 before this pass).
    bool hoverRecorded = false;
    // By index: taking a click may start effects that add element copies to the list.
    ENamedArray<ESceneElement*>& list = scene->elementList();
    for (int i = 0; i < list.count(); i++) {
        if (hoverRecorded && consumed)
            break;
        ESceneElement* element = list[i];
        if (!element)
            continue;
        // Once the input is taken, only an element with a hover sound can still change anything.
        if (consumed && !element->hoverSound)
            continue;
        bool shown = element->visible || (element->proActiveValue.type == vtNumber &&
                                          roundToInt(element->proActiveValue.payload.number) != 0);
        if (!shown || !element->hitTest(px, py, nullptr, nullptr, view))
            continue;
        if (!hoverRecorded && element->hoverSound) {
            element->hoverTargetLevel = 1.0f;
            element->hoverSound->hoverOwner = element;
            hoverRecorded = true;
        }
        if (consumed)
            continue;
        if (element->markClick)
            takeClick(scene, input, element);
        else if (!takeMark(scene, input, element))
            continue;
        consumed = true;
    }
}

}  // namespace

bool VyScene::handlePointer() {
    if (!content)
        return false;
    VyInteractionState& input = content->interaction;
    if (camera)
        mappedPointer = camera->mapPointToScene({input.pointerX, input.pointerY});
    for (ESceneElement* element : mainGroup.members) {
        element->markLook = element->markPick = element->markUse = element->markUseTarget = false;
        element->markUseTargetOfPicked = element->markMove = element->markRotate = false;
        element->markClick = element->markSlide = element->markGoto = false;
        element->cursorChoice = 255;
        if (element->alwaysClickable || isPickableHiddenObject(element))
            element->markClick = true;
    }
    if (scriptContext) {
        content->pointerPass = true;
        scriptContext->topLevelBlock.run(scriptContext);
        content->pointerPass = false;
    }
    if (this == content->hudScene)
        content->updateInventoryArrows();
    markUseTargets();
    bool consumed = dropSearch(this);
    // A click with something on the pointer that found nothing to be used on: the content
    // puts it back after the script passes.
    if (input.pressEdge && (input.carriedItem || input.carriedElement) && !input.pressedDrop)
        input.missedUse = true;
    if (!consumed && content->endDragOfScene(this))
        return true;
    hitWalk(this, consumed);

    if (input.pressedLook || input.pressedPick || input.pressedDrop || input.pressedGoto || input.pressedMove ||
        input.pressedUse) {
        input.hoverTimer = 0.0f;
        input.secondHoverTimer = 0.0f;
    }
    if (this != content->hudScene && (input.carriedItem || input.carriedElement) && input.pressEdge)
        input.pressWhileCarrying = true;

    if (input.lookTarget || input.pickTarget || input.dropTarget || input.gotoElement || input.moveTarget ||
        input.pendingCommandEvent || input.hoveredElement)
        return true;
    if (input.pressEdge && scriptContext && scriptContext->dummyClickFunction)
        scriptContext->dummyClickFunction->call(true, nullptr);
    return false;
}

// ---- Draw ------------------------------------------------------------------------------------

void VyScene::drawDefault(float alpha) {
    draw(alpha, &mainGroup, true);
}

void VyScene::draw(float alpha, ESceneGroup* group, bool setView) {
    drawAlpha = alpha;
    if (!group)
        group = &mainGroup;
    if (camera && camera->oldLogic)
        camera->update();
    bool viewSet = false;
    if (setView && camera) {
        applyView(camera->viewX, -camera->viewY, camera->viewAngle, camera->viewZoom);
        viewSet = true;
    }
    resetClip();
    // A hook that stops the draw leaves no camera view behind for the HUD and pointer drawn
    // next.
    auto restoreView = [&viewSet]() {
        resetClip();
        if (viewSet)
            applyView(0.0f, -0.0f, 0.0f, 1.0f);
    };
    if (!runHooks(this, preDrawHooks)) {
        restoreView();
        return;
    }
    bool runtimeFlag = isRuntimeLoadingOn() && !(content && content->pointersScene == this);

    DrawListLease lease;
    std::vector<DrawEntry>& entries = lease.entries();
    ENamedArray<ESceneElement*>& members = group->members;
    for (int i = members.count() - 1; i >= 0; i--) {
        ESceneElement* element = members[i];
        entries.push_back({0, truncateToInt(element->getDepth()), element});
    }
    // The content's running instances of this scene with a depth of their own join the list;
    // those at -1 are drawn after the list by drawSceneParticles.
    if (content) {
        for (VyParticleSystemInstance* instance : content->particles.running) {
            if (instance->scene == this && instance->tag != -1.0f)
                entries.push_back({1, truncateToInt(instance->tag), instance});
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DrawEntry& a, const DrawEntry& b) { return a.key > b.key; });
    for (const DrawEntry& entry : entries) {
        if (entry.kind == 0)
            static_cast<ESceneElement*>(entry.object)->draw(alpha, runtimeFlag, entry.key != 0);
        else
            static_cast<VyParticleSystemInstance*>(entry.object)->draw(alpha, true);
    }
    entries.clear();
    // The elements' sprites still in the engine's batch are drawn now, under this view.
    endSpriteBatch();

    if (stencilInUse) {
        endStencilClip();
        stencilInUse = false;
    }
    if (content)
        content->drawSceneParticles(this);
    if (!runHooks(this, postDrawHooks)) {
        restoreView();
        return;
    }
    restoreView();
}
