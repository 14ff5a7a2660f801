// The loaded content: its registered scenes and the state scripts read and write. Here: the
// scene list, the active and main scenes and the script-error flag.
#pragma once

#include <cstdint>

#include "source/core/EArray.h"
#include "source/core/ENamedArray.h"

class ESceneElement;
class VyInventoryItem;
class VyScene;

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

    // What scene elements read and write each tick.
    // Running blocking animations, fades and pending closures of this tick; waits and saves
    // hold while it is above 0.
    std::int32_t busyCounter = 0;
    // The element under the pointer (its hover highlight rises).
    ESceneElement* hoveredElement = nullptr;
    bool inputBlocked = false;
    // game.cfg "lazy_load": scenes load on first use.
    bool lazyLoad = false;
    // The pointer position in game units.
    float pointerX = 0.0f;
    float pointerY = 0.0f;
};
