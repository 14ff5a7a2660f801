// The records of the pointer's play with the scenes: where the pointer is and whether it was
// pressed this tick, what the hit walk of the active scene found under it (the hover and click
// slots with their pressed twins), what is carried on the pointer or dragged, and the
// over-click pressure. The content owns one and its input step fills it every tick; scenes,
// elements, the HUD and the script commands read and write it between.
//
// It sits with the services, below the script language and the scenes, because both read it:
// it holds nothing but plain values and pointers to objects that other owners keep. An element
// slot reads empty once its element has ended, whatever ended it (a scene unloaded, a look-effect
// or mahjong copy deleted), so no slot is cleared by hand when elements go.
#pragma once

#include <cstdint>

#include "source/core/base/EArray.h"
#include "source/core/base/ELiveObjects.h"
#include "source/core/base/EVector2.h"

class ESceneElement;
class VyEditText;
class VyInventoryItemBase;
class VyTexture;

struct VyInteractionState {
    // The pointer in game units and the press edge of this tick.
    float pointerX = 0.0f;
    float pointerY = 0.0f;
    bool pressEdge = false;
    bool inputBlocked = false;

    // The text-entry field that last took the keyboard focus: it shows its focus again while
    // the pointer is over it. Only compared, never followed (its scene may have gone).
    const VyEditText* focusedEditField = nullptr;

    // Slots the hit walk fills, and their pressed twins.
    ELiveRef<ESceneElement> hoveredElement;
    // The hovered element of the previous tick.
    ELiveRef<ESceneElement> previousHoveredElement;
    // The elements the pointer handling marks for the hover overlay (a faint additive copy
    // drawn over their picture).
    ELiveRef<ESceneElement> highlightedElements[3];
    ELiveRef<ESceneElement> clickedElement;
    // The element the pointer entered and left this tick, the one a drag turned this tick, and
    // the one whose "on_pressed" ran (until its "on_released").
    ELiveRef<ESceneElement> enteredElement;
    ELiveRef<ESceneElement> leftElement;
    ELiveRef<ESceneElement> rotatedElement;
    ELiveRef<ESceneElement> pressedElement;
    ELiveRef<ESceneElement> lookTarget;
    ELiveRef<ESceneElement> pickTarget;
    ELiveRef<ESceneElement> useTarget;
    ELiveRef<ESceneElement> slideTarget;
    ELiveRef<ESceneElement> gotoElement;
    ELiveRef<ESceneElement> moveTarget;
    ELiveRef<ESceneElement> dropTarget;
    ELiveRef<ESceneElement> pressedLook;
    ELiveRef<ESceneElement> pressedPick;
    ELiveRef<ESceneElement> pressedUse;
    ELiveRef<ESceneElement> pressedSlide;
    ELiveRef<ESceneElement> pressedGoto;
    ELiveRef<ESceneElement> pressedMove;
    ELiveRef<ESceneElement> pressedDrop;
    VyInventoryItemBase* itemToUse = nullptr;
    // Set by a scene's hit test when a click with a carried item or element hit no use target.
    bool missedUse = false;
    // Elements a dragged element may be dropped on.
    EArray<ESceneElement*> dropTargets{10};
    // A command event raised by the script command "event" and not yet handled.
    bool pendingCommandEvent = false;
    float hoverTimer = 0.0f;
    float secondHoverTimer = 0.0f;
    bool pressWhileCarrying = false;

    // What is on the pointer.
    VyInventoryItemBase* carriedItem = nullptr;
    ELiveRef<ESceneElement> carriedElement;
    // The texture the carried element shows, referenced while it is carried.
    VyTexture* draggedTexture = nullptr;
    // Cleared when an element is taken onto the pointer.
    ELiveRef<ESceneElement> pickingTarget;
    // The element whose "on_end_move" handlers run.
    ELiveRef<ESceneElement> movedElement;
    // Called when an element carried on the pointer is put back.
    void (*dropFunction)(ESceneElement* element) = nullptr;
    // Set when a carried hidden-object item reached its use target.
    bool useFlag = false;

    // The drag of a pressed movable element: where the press hit it in the scene and the
    // element's offset from there; the element whose drag started and ended this tick.
    EVector2 dragOrigin;
    EVector2 dragOffset;
    ELiveRef<ESceneElement> dragStartedElement;
    ELiveRef<ESceneElement> dragEndedElement;
    // The pressed element the drag step last saw (a new press restarts the drag's counters),
    // the drag's ticks, whether it has started and moved, and the ticks within which a press
    // released without moving turns the element instead.
    ELiveRef<ESceneElement> dragSeen;
    std::int32_t dragTicks = 0;
    bool dragStartedFlag = false;
    bool dragMoved = false;
    std::int32_t holdThreshold = 0;

    // The over-click pressure: window countdown, click count (the missed clicks, reset when a
    // hidden-object item is picked up), penalty countdown.
    std::int32_t overClickWindow = 0;
    std::int32_t overClickCount = 0;
    std::int32_t overClickPenalty = 0;
};
