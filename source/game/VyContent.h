// The loaded content: its registered scenes and the state scripts read and write. Here: the
// scene list, the active and main scenes and the script-error flag.
#pragma once

#include <cstdint>

#include "source/core/EArray.h"
#include "source/core/ENamedArray.h"

class ESceneElement;
class VyInventoryItem;
class VyScene;
struct VyScriptTask;

class VyContent {
public:
    VyContent() = default;
    VyContent(const VyContent&) = delete;
    VyContent& operator=(const VyContent&) = delete;

    // The first registered scene whose full name is the text; the text is looked up without
    // being added, so an unknown text gives null.
    VyScene* findScene(const char* name) const;
    VyInventoryItem* findInventoryItem(EInternedString name) const;

    // Every registered scene, in registration order (the content does not own them here).
    EArray<VyScene*> scenes{10};
    // The scene whose script holds the game-wide ("##") state.
    VyScene* rootScene = nullptr;
    // The inventory items (not owned here).
    ENamedArray<VyInventoryItem*> inventoryItems{10};
    VyScene* activeScene = nullptr;
    VyScene* mainScene = nullptr;
    // Set by every script error.
    bool scriptError = false;

    // Script state of the tick. The task whose block the script pass is in (scripts see it as
    // "#@" and its element as "#$").
    VyScriptTask* currentTask = nullptr;
    // Which run of the scripts this is: the marking (pointer) pass, the hint pass, or neither.
    bool pointerPass = false;
    bool hintPass = false;
    // Computed at the start of a tick from the previous tick's counters: handler rows and
    // other commands of the script pass wait while busy.
    bool busy = false;
    // Counters the passes feed during a tick: pending blocking work, tasks in state 4.
    int activityCount = 0;
    int completedTaskCount = 0;
    // Set when a task's state changed in a way the task-state records follow.
    bool taskChanged = false;
    // game.cfg "lazy_load": scenes load when first needed.
    bool lazyLoad = false;
    // The element the player clicked in this tick, or null.
    ESceneElement* clickedElement = nullptr;

    // What scene elements read and write each tick.
    // The element under the pointer (its hover highlight rises).
    ESceneElement* hoveredElement = nullptr;
    bool inputBlocked = false;
    // The pointer position in game units.
    float pointerX = 0.0f;
    float pointerY = 0.0f;
};
