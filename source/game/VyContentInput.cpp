// The content's input step: the engine's input of a tick turned into the game's records.
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "platform/window/KInput.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/core/services/VyConfiguration.h"
#include "source/game/VyContentHost.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/SceneObjects/scenes/VySceneSettings.h"
#include "source/SceneObjects/elements/VyTransform.h"

namespace {

void platformPointer(float* x, float* y) {
    *x = float(getMouseX()) + screenOffsetX;
    *y = float(getMouseY()) + screenOffsetY;
}

VyScriptFunction* function(VyScene* scene, const char* name) {
    return scene && scene->scriptContext ? scene->scriptContext->findOrCreateFunction(internString(name)) : nullptr;
}

bool defined(VyScriptFunction* f) {
    return f && (f->definition || f->nativeCallback);
}

// Calls the active scene's function when it has a body, else the root scene's.
void callActiveOrRoot(VyContent* content, const char* name) {
    VyScriptFunction* own = function(content->activeScene, name);
    if (defined(own)) {
        own->call(true, nullptr);
        return;
    }
    VyScriptFunction* root = function(content->rootScene, name);
    if (defined(root))
        root->call(true, nullptr);
}

float numberOrZero(const EValue* value) {
    return value && value->type == vtNumber ? value->payload.number : 0.0f;
}

float configurationFloat(VyConfiguration* configuration, const char* key, float fallback) {
    VyConfigurationValue* value = configuration ? configuration->findValue(key) : nullptr;
    return value ? value->floatValue : fallback;
}

}  // namespace

ESceneElement* VyContent::getClickedElement() const {
    for (ESceneElement* element : {lookTarget, pickTarget, clickedElement, useTarget, gotoElement, moveTarget}) {
        if (element)
            return element;
    }
    return nullptr;
}

void VyContent::stepInput() {
    previousHoveredElement = hoveredElement;
    hoveredElement = nullptr;
    clickedElement = nullptr;
    enteredElement = nullptr;
    leftElement = nullptr;
    rotatedElement = nullptr;
    lookTarget = pickTarget = useTarget = slideTarget = gotoElement = moveTarget = dropTarget = nullptr;
    pressedLook = pressedPick = pressedUse = pressedSlide = pressedGoto = pressedDrop = nullptr;
    itemToUse = nullptr;
    dragStartedElement = nullptr;
    dragEndedElement = nullptr;
    missedUse = false;
    dropTargets.removeAll();

    (pointerReader ? pointerReader : platformPointer)(&pointerX, &pointerY);
    for (VyInputHandler* handler = inputHandlers; handler; handler = handler->nextInputHandler) {
        if (!handler->handleInput(this))
            return;
    }
    if (pointerXValue)
        pointerXValue->setNumber(pointerX);
    if (pointerYValue)
        pointerYValue->setNumber(pointerY);

    pressEdge = engine && engine->input.buttonPressed[0];
    if (engine)
        engine->input.buttonPressed[0] = 0;

    fireGenericClick();
    stepDrag();
    handleEscape();

    if (!busy) {
        bool consumed = false;
        if (activeScene && activeScene->getLayer() >= 2)
            consumed = activeScene->handlePointer();
        // The HUD's and the inventory bar's share of a click come with the inventory bar.
        if (!consumed && activeScene && activeScene->getLayer() < 2)
            activeScene->handlePointer();
    } else if (pressEdge) {
        callActiveOrRoot(this, "on_dummy_click");
    }
    if (carriedElement)
        pressEdge = false;
    stepOverClick();
    if (hoveredElement != previousHoveredElement) {
        enteredElement = hoveredElement;
        leftElement = previousHoveredElement;
    }
}

void VyContent::addInputHandler(VyInputHandler* handler) {
    if (!handler)
        return;
    VyInputHandler** link = &inputHandlers;
    while (*link) {
        if (*link == handler)
            return;
        link = &(*link)->nextInputHandler;
    }
    handler->nextInputHandler = nullptr;
    *link = handler;
}

void VyContent::removeInputHandler(VyInputHandler* handler) {
    for (VyInputHandler** link = &inputHandlers; *link; link = &(*link)->nextInputHandler) {
        if (*link == handler) {
            *link = handler->nextInputHandler;
            handler->nextInputHandler = nullptr;
            return;
        }
    }
}

void VyContent::fireGenericClick() {
    if (!pressEdge || !rootScene)
        return;
    ESceneElement* element = carriedElement ? carriedElement : previousHoveredElement;
    VyScriptFunction* generic = function(rootScene, "on_generic_click");
    if (!element) {
        EValue none;
        none.setNumber(-1.0f);
        if (generic)
            generic->callWithValue(&none);
        return;
    }
    if (VyScriptFunction* send = function(element->scene, "callback_send_pointer_index")) {
        EValue shape;
        shape.setNumber(float(std::int8_t(element->cursorChoice)));
        send->callWithValue(&shape);
    }
    if (generic)
        generic->callWithValue(&element->selfValue);
}

bool VyContent::stepDrag() {
    ESceneElement* element = pressedMove;
    if (!element) {
        m_dragSeen = nullptr;
        return false;
    }
    // A new press: its counters start over, with a real hold threshold (a press that ends
    // quickly without moving is a turn of the element, not the end of a drag).
    if (element != m_dragSeen) {
        m_dragSeen = element;
        dragTicks = 0;
        holdThreshold = DRAG_HOLD_THRESHOLD_TICKS;
        dragMoved = false;
        dragStartedFlag = false;
    }
    dragTicks++;
    EVector2 pointer{pointerX, pointerY};
    if (element->scene && element->scene->camera)
        pointer = element->scene->camera->mapPointToScene(pointer);
    dragMoved = dragMoved || std::fabs(pointer.x - dragOrigin.x) > 10.0f || std::fabs(pointer.y - dragOrigin.y) > 10.0f;
    const bool held = engine && engine->input.buttonIsDown[0];
    if (!held) {
        if (dragTicks > holdThreshold) {
            dragEndedElement = element;
            pressedMove = nullptr;
            itemDelivered = true;
        } else if (!dragMoved) {
            rotatedElement = element;
            pressedMove = nullptr;
        }
        return true;
    }
    if (dragTicks >= holdThreshold || dragMoved) {
        if (!dragStartedFlag) {
            dragStartedElement = element;
            dragStartedFlag = true;
        }
        moveTarget = element;
        if (element->moveBox)
            placeDraggedElement(element);
    }
    return true;
}

namespace {

float customNumber(ESceneElement* element, const char* name, float fallback) {
    ENamedValue* property = element->customProperties.findOrAdd(internString(name), false);
    return property && property->value.type == vtNumber ? property->value.payload.number : fallback;
}

void setCustomNumber(ESceneElement* element, const char* name, float number) {
    if (ENamedValue* property = element->customProperties.findOrAdd(internString(name), true))
        property->value.setNumber(number);
}

float clampInto(float value, float low, float high) {
    return value < low ? low : (value > high ? high : value);
}

}  // namespace

void VyContent::placeDraggedElement(ESceneElement* element) {
    // The element's own offsets from the pointer, eased in over its move time.
    float offsetX = customNumber(element, "offset_x", 0.0f);
    float offsetY = customNumber(element, "offset_y", 0.0f);
    const float moveTime =
        customNumber(element, "move_time", configurationFloat(gameConfiguration(), "pointer.element.move.time", 0.5f));
    const float easeTicks = moveTime * 100.0f;
    if (float(dragTicks) < easeTicks) {
        const float ease = std::sin(float(dragTicks) / easeTicks * std::numbers::pi_v<float> / 2.0f);
        offsetX *= ease;
        offsetY *= ease;
    }
    // The pointer in the active scene's space, through its camera's view.
    float viewX = 0.0f, viewY = 0.0f, angle = 0.0f, scaleX = 1.0f, scaleY = 1.0f;
    if (activeScene && activeScene->camera) {
        const VySceneCamera* camera = activeScene->camera;
        viewX = camera->mapTranslationX;
        viewY = camera->mapTranslationY;
        angle = camera->mapAngle;
        scaleX = camera->mapScaleX != 0.0f ? camera->mapScaleX : 1.0f;
        scaleY = camera->mapScaleY != 0.0f ? camera->mapScaleY : 1.0f;
    }
    const float dx = pointerX - (screenOffsetX + screenHalfWidth) - viewX;
    const float dy = pointerY - (screenOffsetY + screenHalfHeight) - viewY;
    const float radians = angle * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float gx = dragOffset.x + (dx * c - dy * s) / scaleX + screenHalfWidth + offsetX;
    const float gy = dragOffset.y + (dy * c + dx * s) / scaleY + screenHalfHeight + offsetY;

    // The box the element stays in.
    const VyTransform& box = element->moveBox->transform;
    const float boxX = numberOr(box.absX, 0.0f);
    const float boxY = numberOr(box.absY, 0.0f);
    const float boxW = numberOr(box.width, 0.0f);
    const float boxH = numberOr(box.height, 0.0f);
    const float pivotX = numberOr(box.pivotX, 0.5f);
    const float pivotY = numberOr(box.pivotY, 0.5f);
    const float clampedX = clampInto(gx, boxX - boxW * pivotX, boxX + (1.0f - pivotX) * boxW);
    const float clampedY = clampInto(gy, boxY - boxH * pivotY, boxY + (1.0f - pivotY) * boxH);
    const float parentX = element->parent ? numberOr(element->parent->transform.absX, 0.0f) : 0.0f;
    const float parentY = element->parent ? numberOr(element->parent->transform.absY, 0.0f) : 0.0f;

    element->forcedPosition = true;
    switch (element->moveMode) {
    case 1:
        element->forcedX = clampedX - parentX;
        element->forcedY = numberOr(element->yValue, 0.0f);
        break;
    case 2:
        element->forcedX = gx;
        element->forcedY = gy;
        setCustomNumber(element, "forced_x", gx);
        setCustomNumber(element, "forced_y", gy);
        if (VyScriptFunction* before = function(element->scene, "pre_process_move"))
            before->callWithValue(&element->selfValue);
        break;
    case 3:
        element->forcedX = numberOr(element->xValue, 0.0f);
        element->forcedY = clampedY - parentY;
        break;
    default:
        element->forcedX = clampedX;
        element->forcedY = clampedY;
        break;
    }
}

void VyContent::handleEscape() {
    if (busy || !engine || !engine->input.keyPressed[KEY_CODE_ESCAPE])
        return;
    engine->input.keyPressed[KEY_CODE_ESCAPE] = 0;
    // The carried element goes back to its place.
    if (carriedElement)
        carriedElement->releaseFromPointer();
    carriedElement = nullptr;
    carriedItem = nullptr;
    callActiveOrRoot(this, "on_escape");
}

void VyContent::stepOverClick() {
    VyConfiguration* game = gameConfiguration();
    const int window = int(std::round(configurationFloat(game, "hud.overclick.timeout", 0.2f) * 100.0f));
    const int pause = int(std::round(configurationFloat(game, "hud.overclick.pause", 20.0f) * 100.0f));
    const float limitY = configurationFloat(game, "hud.overclick.limit_y", 1300.0f);
    VyScriptVariable* limitVariable =
        rootScene && rootScene->scriptContext ? rootScene->scriptContext->findOrCreateVariable("##overclick_limit") : nullptr;
    const int limit = int(std::round(numberOrZero(limitVariable ? limitVariable->value : nullptr)));

    ESceneElement* clicked = getClickedElement();
    if (pressEdge && activeScene && !clicked)
        activeScene->fireEvent("dummy_click");
    VyScriptVariable* singleplay = mainScene && mainScene->scriptContext
                                       ? mainScene->scriptContext->findVariable(internString("#singleplay"))
                                       : nullptr;
    if (singleplay && singleplay->value && singleplay->value->type == vtNumber && singleplay->value->payload.number == 1.0f)
        return;
    if (overClickWindow > 0) {
        overClickWindow--;
        if (overClickWindow == 0 && overClickCount > 0) {
            overClickCount--;
            overClickWindow = window;
        }
    }
    if (!(pausedValue && pausedValue->type == vtNumber && pausedValue->payload.number >= 1.0f) && overClickPenalty > 0) {
        overClickPenalty--;
        if (overClickPenalty > 0)
            activityCount++;
    }
    if (busy || !activeScene || !pressEdge)
        return;
    VyScriptVariable* hasOverClick = activeScene->scriptContext
                                         ? activeScene->scriptContext->findVariable(internString("#has_overclick"))
                                         : nullptr;
    const bool pressure = activeScene->isHiddenObject ||
                          (hasOverClick && numberOrZero(hasOverClick->value) > 0.0f);
    if (!pressure)
        return;
    bool forced = false;
    if (clicked) {
        ENamedValue* force = clicked->customProperties.findOrAdd(internString("force_overclick"), false);
        forced = force && force->value.type == vtNumber && force->value.payload.number == 1.0f;
    }
    if (!clicked || forced) {
        if (overClickWindow > 0 && pointerY < limitY) {
            overClickCount++;
            if (overClickCount >= limit) {
                pressEdge = false;
                overClickCount = 0;
                overClickPenalty = pause;
                if (VyScriptFunction* punish = function(activeScene, "ho_punishment"))
                    punish->call(true, nullptr);
                activityCount++;
            }
        }
        overClickWindow = window;
    } else {
        overClickCount = 0;
    }
}
