// The content's input step: the engine's input of a tick turned into the game's records.
#include <cmath>
#include <cstdlib>

#include "platform/window/KInput.h"
#include "source/SceneObjects/ESceneElement.h"
#include "source/SceneObjects/VyScene.h"
#include "source/SceneObjects/VySceneCamera.h"
#include "source/core/VyConfiguration.h"
#include "source/core/VyEngine.h"
#include "source/core/VyScreenGlobals.h"
#include "source/core/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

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
    if (pointerXValue)
        pointerXValue->setNumber(pointerX);
    if (pointerYValue)
        pointerYValue->setNumber(pointerY);

    pressEdge = engine && engine->buttonPressed[0];
    if (engine)
        engine->buttonPressed[0] = 0;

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
    const bool held = engine && engine->buttonIsDown[0];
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
    }
    return true;
}

void VyContent::handleEscape() {
    if (busy || !engine || !engine->keyPressed[KEY_CODE_ESCAPE])
        return;
    engine->keyPressed[KEY_CODE_ESCAPE] = 0;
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
