// The content's input step: the engine's input of a tick turned into the game's records.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

#include "platform/window/KInput.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyEditText.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyGameInfo.h"
#include "source/game/VyContentHost.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTicks.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/SceneObjects/scenes/VySceneSettings.h"
#include "source/SceneObjects/elements/VyTransform.h"

namespace {

// Turns the pointer, the mouse button and the escape key into the content's interaction record for
// one tick. The step first empties the record, then reads the pointer, lets registered handlers
// cut the step short, takes the press, and passes it through the generic click, the drag, escape,
// and then the scenes and HUD by layer. The over-click count runs last because it must know
// whether the scenes found a target for the click. The parts share the interaction record, above
// all its press edge, which an earlier part may clear for the later ones.
void platformPointer(float* x, float* y) {
    *x = float(getMouseX()) + screenOffsetX;
    *y = float(getMouseY()) + screenOffsetY;
}

// Null without a scene or a script context. The lookup creates a missing entry, so a result that
// is not null does not mean the function has a body; defined() tells that.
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

// The fallback stands in only for a missing key. A value that is present comes back as it is, so
// the caller must hold it to its range.
float configurationFloat(VyConfiguration* configuration, const char* key, float fallback) {
    VyConfigurationValue* value = configuration ? configuration->findValue(key) : nullptr;
    return value ? value->floatValue : fallback;
}

// The over-click settings: the window in which fast clicks count and its longest, the penalty
// and its longest (seconds), and the pointer's line at and below which clicks never count.
constexpr float OVERCLICK_WINDOW_DEFAULT = 0.2f;
constexpr float OVERCLICK_WINDOW_MAX = 5.0f;
constexpr float OVERCLICK_PAUSE_DEFAULT = 20.0f;
constexpr float OVERCLICK_PAUSE_MAX = 60.0f;
constexpr float OVERCLICK_LINE_DEFAULT = 1300.0f;

}  // namespace

// The first target set wins, in the order of the list. The move target comes last, so a press that
// only drags an element still counts as a click on something and not as a miss.
ESceneElement* VyContent::getClickedElement() const {
    for (ESceneElement* element : {interaction.lookTarget, interaction.pickTarget, interaction.clickedElement,
                                   interaction.useTarget, interaction.gotoElement, interaction.moveTarget}) {
        if (element)
            return element;
    }
    return nullptr;
}

void VyContent::stepInput() {
    VyInteractionState& input = interaction;
    // The old hover has to be saved before it is cleared: the end of the step compares the two to
    // find which element was entered and which left, and the generic click uses it too.
    input.previousHoveredElement = input.hoveredElement;
    input.hoveredElement = nullptr;
    input.clickedElement = nullptr;
    // A carried element that ended on the pointer (its copy deleted) gives back its picture.
    if (!input.carriedElement && input.draggedTexture)
        releaseDraggedImage();
    input.enteredElement = nullptr;
    input.leftElement = nullptr;
    input.rotatedElement = nullptr;
    input.lookTarget = input.pickTarget = input.useTarget = input.slideTarget = input.gotoElement = input.moveTarget =
        input.dropTarget = nullptr;
    input.pressedLook = input.pressedPick = input.pressedUse = input.pressedSlide = input.pressedGoto =
        input.pressedDrop = nullptr;
    input.itemToUse = nullptr;
    input.dragStartedElement = nullptr;
    input.dragEndedElement = nullptr;
    input.missedUse = false;
    input.dropTargets.removeAll();
    useHandled = false;
    itemUsableHere = nullptr;

    (pointerReader ? pointerReader : platformPointer)(&input.pointerX, &input.pointerY);
    // Handlers run in the order they were added. One that returns false ends the step here, before
    // the engine's press flag is read or cleared and before scenes, drag or over-clicks are
    // handled.
    for (VyInputHandler* handler = inputHandlers; handler; handler = handler->nextInputHandler) {
        if (!handler->handleInput(this))
            return;
    }
    if (pointerXValue)
        pointerXValue->setNumber(input.pointerX);
    if (pointerYValue)
        pointerYValue->setNumber(input.pointerY);
    stepInventorySlide();

    // The engine's flag is copied and then cleared, so one press gives a press edge in one tick
    // only. Without an engine there is never a press.
    input.pressEdge = engine && engine->input.buttonPressed[0];
    if (engine)
        engine->input.buttonPressed[0] = 0;
    // A click takes the keyboard focus from the field that has it (a click on that field gives
    // it back through the hover).
    if (input.pressEdge && activeScene) {
        if (ESceneElement* focused = activeScene->findFocusedEditElement())
            focused->editField->focused = false;
    }

    // These run before the scenes look at the pointer, so hoveredElement is still null here and
    // the targets are empty, except for what the drag sets itself.
    fireGenericClick();
    stepDrag();
    handleEscape();

    // Scenes of layer 2 and up are asked first, and whatever they consume hides the pointer from
    // the HUD. A lower scene gets it only if neither took it. While the content is busy none of
    // them is asked, and a press just calls on_dummy_click.
    if (!busy) {
        bool consumed = false;
        if (activeScene && activeScene->getLayer() >= 2)
            consumed = activeScene->handlePointer();
        // Then the HUD and the inventory bar, before any scene of the lower layers.
        if (!consumed && showsHud() && activeScene && activeScene->allowsInventory())
            consumed = handleHudInput();
        if (!consumed && activeScene && activeScene->getLayer() < 2)
            activeScene->handlePointer();
    } else if (input.pressEdge) {
        callActiveOrRoot(this, "on_dummy_click");
    }
    // A click made while an element is carried must not reach the over-click count, where it would
    // fire dummy_click or be counted as a miss.
    if (input.carriedElement)
        input.pressEdge = false;
    stepOverClick();
    // This needs the hover found by the pointer handling above. Moving straight from one element
    // to another reports both in the same tick; leaving to empty space gives a null entered
    // element.
    if (input.hoveredElement != input.previousHoveredElement) {
        input.enteredElement = input.hoveredElement;
        input.leftElement = input.previousHoveredElement;
    }
}

// The list runs through the handlers' own links, so a handler can be in one list at a time and
// must outlive its stay there. Null and a handler already present are ignored.
void VyContent::addInputHandler(VyInputHandler* handler) {
    if (!handler)
        return;
    // Walking the address of the link, not the node, lets the append work the same for an empty
    // list and a filled one.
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
    // The link that points at the handler is redirected past it, which covers the head without a
    // special case. A handler that is not in the list changes nothing.
    for (VyInputHandler** link = &inputHandlers; *link; link = &(*link)->nextInputHandler) {
        if (*link == handler) {
            *link = handler->nextInputHandler;
            handler->nextInputHandler = nullptr;
            return;
        }
    }
}

// Tells the root scene of any press, whatever it hits. The carried element comes before the
// hovered one, and the hover is the last tick's, since this tick's is not found yet.
void VyContent::fireGenericClick() {
    if (!interaction.pressEdge || !rootScene)
        return;
    ESceneElement* element =
        interaction.carriedElement ? interaction.carriedElement : interaction.previousHoveredElement;
    VyScriptFunction* generic = function(rootScene, "on_generic_click");
    if (!element) {
        EValue none;
        // With nothing under the pointer the script gets the number -1 in place of an element.
        none.setNumber(-1.0f);
        if (generic)
            generic->callWithValue(&none);
        return;
    }
    // The pointer's shape goes to the element's own scene before the generic click, so that a
    // script can already use it there. The cast makes the byte signed: 255 arrives as -1.
    if (VyScriptFunction* send = function(element->scene, "callback_send_pointer_index")) {
        EValue shape;
        shape.setNumber(float(std::int8_t(element->cursorChoice)));
        send->callWithValue(&shape);
    }
    if (generic)
        generic->callWithValue(&element->selfValue);
}

// Follows the pressed element from tick to tick and decides whether the press is a drag or a turn.
// Returns true in a tick that began with a pressed element, also when the press ends in it.
bool VyContent::stepDrag() {
    VyInteractionState& input = interaction;
    ESceneElement* element = input.pressedMove;
    if (!element) {
        input.dragSeen = nullptr;
        return false;
    }
    // A new press: its counters start over, with a real hold threshold (a press that ends
    // quickly without moving is a turn of the element, not the end of a drag).
    if (element != input.dragSeen) {
        input.dragSeen = element;
        input.dragTicks = 0;
        input.holdThreshold = DRAG_HOLD_THRESHOLD_TICKS;
        input.dragMoved = false;
        input.dragStartedFlag = false;
    }
    // Counted from 1 on the first tick of the press. placeDraggedElement uses the same count as
    // the time base of its easing.
    input.dragTicks++;
    EVector2 pointer{input.pointerX, input.pointerY};
    if (element->scene && element->scene->camera)
        pointer = element->scene->camera->mapPointToScene(pointer);
    // Measured in the scene's space when it has a camera, so dragOrigin must be in that space too.
    // It latches: with an origin x of 100, a pointer at 110 has not moved, one at 111 has, and
    // going back to 100 does not undo it.
    input.dragMoved = input.dragMoved || std::fabs(pointer.x - input.dragOrigin.x) > 10.0f ||
                      std::fabs(pointer.y - input.dragOrigin.y) > 10.0f;
    const bool held = engine && engine->input.buttonIsDown[0];
    if (!held) {
        // A release after the hold threshold ends the drag. A quick release without movement turns
        // the element. A quick release after movement does neither yet: the element stays pressed
        // and the ticks go on until they pass the threshold, when the drag ends.
        if (input.dragTicks > input.holdThreshold) {
            input.dragEndedElement = element;
            input.pressedMove = nullptr;
            itemDelivered = true;
        } else if (!input.dragMoved) {
            input.rotatedElement = element;
            input.pressedMove = nullptr;
        }
        return true;
    }
    if (input.dragTicks >= input.holdThreshold || input.dragMoved) {
        // The start is reported once per press, while moveTarget below is set again in each held
        // tick because the step clears it.
        if (!input.dragStartedFlag) {
            input.dragStartedElement = element;
            input.dragStartedFlag = true;
        }
        input.moveTarget = element;
        if (element->moveBox)
            placeDraggedElement(element);
    }
    return true;
}

namespace {

// A property that is missing or holds something other than a number gives the fallback.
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

// Puts the element where the pointer is in the active scene, held to its move box unless the mode
// says otherwise. The move box is read without a check, so the caller must have made sure there is
// one.
void VyContent::placeDraggedElement(ESceneElement* element) {
    // The element's own offsets from the pointer, eased in over its move time.
    float offsetX = customNumber(element, "offset_x", 0.0f);
    float offsetY = customNumber(element, "offset_y", 0.0f);
    // The element's own move_time comes before the game's setting, and half a second is used when
    // neither is there.
    const float moveTime =
        customNumber(element, "move_time", configurationFloat(gameConfiguration(), "pointer.element.move.time", 0.5f));
    const float easeTicks = moveTime * TICKS_PER_SECOND;
    // A quarter sine wave: halfway through the time the factor is sin(45 degrees), about 0.71, so
    // an offset of 40 stands at about 28. A move time of zero skips this branch, and with it the
    // division.
    if (float(interaction.dragTicks) < easeTicks) {
        const float ease = std::sin(float(interaction.dragTicks) / easeTicks * std::numbers::pi_v<float> / 2.0f);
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
        // The scales are divisors below, so a zero is replaced by 1.
        scaleX = camera->mapScaleX != 0.0f ? camera->mapScaleX : 1.0f;
        scaleY = camera->mapScaleY != 0.0f ? camera->mapScaleY : 1.0f;
    }
    // The pointer is taken relative to the middle of the screen, because the view turns and scales
    // around it; the half sizes are added back afterwards. With a half width of 512, no screen
    // offset, view shift or angle, and a scale of 2, a pointer at 712 gives 200, then 100, then
    // 612 before the drag offsets.
    const float dx = interaction.pointerX - (screenOffsetX + screenHalfWidth) - viewX;
    const float dy = interaction.pointerY - (screenOffsetY + screenHalfHeight) - viewY;
    const float radians = angle * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float gx = interaction.dragOffset.x + (dx * c - dy * s) / scaleX + screenHalfWidth + offsetX;
    const float gy = interaction.dragOffset.y + (dy * c + dx * s) / scaleY + screenHalfHeight + offsetY;

    // The box the element stays in.
    const VyTransform& box = element->moveBox->transform;
    const float boxX = numberOr(box.absX, 0.0f);
    const float boxY = numberOr(box.absY, 0.0f);
    const float boxW = numberOr(box.width, 0.0f);
    const float boxH = numberOr(box.height, 0.0f);
    const float pivotX = numberOr(box.pivotX, 0.5f);
    const float pivotY = numberOr(box.pivotY, 0.5f);
    // The pivot says where in the box its position lies. A box at 400, 200 wide, with pivot 0.5
    // allows 300 to 500; with pivot 0 it allows 400 to 600.
    const float clampedX = clampInto(gx, boxX - boxW * pivotX, boxX + (1.0f - pivotX) * boxW);
    const float clampedY = clampInto(gy, boxY - boxH * pivotY, boxY + (1.0f - pivotY) * boxH);
    const float parentX = element->parent ? numberOr(element->parent->transform.absX, 0.0f) : 0.0f;
    const float parentY = element->parent ? numberOr(element->parent->transform.absY, 0.0f) : 0.0f;

    element->forcedPosition = true;
    // Mode 1 moves along x only and mode 3 along y only, each keeping the element's own value on
    // the other axis and taking off the parent's position. Mode 2 ignores the box.
    switch (element->moveMode) {
    case 1:
        element->forcedX = clampedX - parentX;
        element->forcedY = numberOr(element->yValue, 0.0f);
        break;
    case 2:
        element->forcedX = gx;
        element->forcedY = gy;
        // Stored before the call so that pre_process_move can read the new position from the
        // element.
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
    // While busy, the key's flag is left as it is and not cleared.
    if (busy || !engine || !engine->input.keyPressed[KEY_CODE_ESCAPE])
        return;
    engine->input.keyPressed[KEY_CODE_ESCAPE] = 0;
    // The carried element goes back to its place.
    if (interaction.carriedElement)
        interaction.carriedElement->releaseFromPointer();
    // The hand is emptied before on_escape runs, so the script sees nothing carried.
    interaction.carriedElement = nullptr;
    interaction.carriedItem = nullptr;
    callActiveOrRoot(this, "on_escape");
}

// Counts fast clicks that miss and, at the limit, starts a penalty during which the game stays
// busy. It must run after the pointer handling, which fills the targets it reads.
void VyContent::stepOverClick() {
    VyInteractionState& input = interaction;
    VyConfiguration* game = gameConfiguration();
    // Read every tick, held with one log line each until the setting changes: the window between
    // fast clicks to 0..5 s, the penalty (the game stays busy through it) to 0..60 s, and the
    // line to 0..4096, the tallest screen a game opens (at its top every click on the screen
    // counts, at 0 none).
    static std::uint32_t reportedWindow = std::bit_cast<std::uint32_t>(OVERCLICK_WINDOW_DEFAULT);
    static std::uint32_t reportedPause = std::bit_cast<std::uint32_t>(OVERCLICK_PAUSE_DEFAULT);
    static std::uint32_t reportedLine = std::bit_cast<std::uint32_t>(OVERCLICK_LINE_DEFAULT);
    const int window = roundedTicks(heldSetting(
        configurationFloat(game, "hud.overclick.timeout", OVERCLICK_WINDOW_DEFAULT), OVERCLICK_WINDOW_DEFAULT, 0.0f,
        OVERCLICK_WINDOW_MAX, "over-click", "hud.overclick.timeout", reportedWindow));
    const int pause = roundedTicks(heldSetting(configurationFloat(game, "hud.overclick.pause", OVERCLICK_PAUSE_DEFAULT),
                                               OVERCLICK_PAUSE_DEFAULT, 0.0f, OVERCLICK_PAUSE_MAX, "over-click",
                                               "hud.overclick.pause", reportedPause));
    const float limitY =
        heldSetting(configurationFloat(game, "hud.overclick.limit_y", OVERCLICK_LINE_DEFAULT), OVERCLICK_LINE_DEFAULT,
                    0.0f, VyGameInfo::SCREEN_SIZE_MAX, "over-click", "hud.overclick.limit_y", reportedLine);
    VyScriptVariable* limitVariable = rootScene && rootScene->scriptContext
                                          ? rootScene->scriptContext->findOrCreateVariable("##overclick_limit")
                                          : nullptr;
    // A missing limit gives 0, which acts like 1: the first click that counts reaches it.
    const int limit = truncateToInt(std::round(numberOrZero(limitVariable ? limitVariable->value : nullptr)));

    ESceneElement* clicked = getClickedElement();
    if (input.pressEdge && activeScene && !clicked)
        activeScene->fireEvent("dummy_click");
    VyScriptVariable* singleplay = mainScene && mainScene->scriptContext
                                       ? mainScene->scriptContext->findVariable(internString("#singleplay"))
                                       : nullptr;
    // At exactly 1 the step ends here, so the window, the count and a running penalty all stand
    // still, though dummy_click has already been fired.
    if (singleplay && singleplay->value && singleplay->value->type == vtNumber &&
        singleplay->value->payload.number == 1.0f)
        return;
    if (input.overClickWindow > 0) {
        input.overClickWindow--;
        // Each window that runs out forgets one click and opens another, so a count of 3 takes
        // three quiet windows to reach 0.
        if (input.overClickWindow == 0 && input.overClickCount > 0) {
            input.overClickCount--;
            input.overClickWindow = window;
        }
    }
    // The penalty does not run down while the game is paused. With a pause of 3 ticks, activity is
    // raised in the tick that sets it and in the two after, when 2 and 1 are left.
    if (!(pausedValue && pausedValue->type == vtNumber && pausedValue->payload.number >= 1.0f) &&
        input.overClickPenalty > 0) {
        input.overClickPenalty--;
        if (input.overClickPenalty > 0)
            activityCount++;
    }
    if (busy || !activeScene || !input.pressEdge)
        return;
    VyScriptVariable* hasOverClick =
        activeScene->scriptContext ? activeScene->scriptContext->findVariable(internString("#has_overclick")) : nullptr;
    const bool pressure = activeScene->isHiddenObject || (hasOverClick && numberOrZero(hasOverClick->value) > 0.0f);
    if (!pressure)
        return;
    bool forced = false;
    // A click on an element normally clears the count; force_overclick set to 1 makes it count
    // like a miss.
    if (clicked) {
        ENamedValue* force = clicked->customProperties.findOrAdd(internString("force_overclick"), false);
        forced = force && force->value.type == vtNumber && force->value.payload.number == 1.0f;
    }
    if (!clicked || forced) {
        // The first click finds no open window and only opens one. With a limit of 3, the fourth
        // click in quick succession brings the penalty. A window setting that rounds to 0 ticks
        // therefore never counts a click.
        if (input.overClickWindow > 0 && input.pointerY < limitY) {
            input.overClickCount++;
            if (input.overClickCount >= limit) {
                input.pressEdge = false;
                input.overClickCount = 0;
                input.overClickPenalty = pause;
                if (VyScriptFunction* punish = function(activeScene, "ho_punishment"))
                    punish->call(true, nullptr);
                activityCount++;
            }
        }
        // Reopened even for a click at or below the line, which itself adds nothing.
        input.overClickWindow = window;
    } else {
        input.overClickCount = 0;
    }
}
