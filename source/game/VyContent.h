// The loaded content: its registered scenes and the state that scenes and scripts read and
// write. Here: what the scene layer needs of it - the scene list and its lookups, the root,
// main, active, HUD and "pointers" scenes, the lazy-loading switch and the content-ready flag,
// the tick and busy counters, the pointer and its press edge, the slots the hit walk fills,
// what is carried or dragged, and the camera-bounce settings. The game flow (ticks, input
// step, transitions, HUD, inventory) comes with the content's own work.
#pragma once

#include <cstdint>
#include <mutex>

#include "source/core/EArray.h"
#include "source/core/ENamedArray.h"
#include "source/core/EVector2.h"

class ESceneElement;
class VyInventoryItem;
class VySaveArchive;
class VyScene;
struct EValue;
struct VyScriptTask;
struct ZipData;

// Kind flags given to registerScene.
enum VySceneFlag : std::uint32_t {
    SCENE_FLAG_GAMEPLAY = 1u << 0,
    SCENE_FLAG_SYSTEM = 1u << 1,
    SCENE_FLAG_ZOOM_ZONE = 1u << 2,
    SCENE_FLAG_MINIGAME = 1u << 3,
    SCENE_FLAG_CUTSCENE = 1u << 4,
    SCENE_FLAG_DIALOGUE = 1u << 5,
    SCENE_FLAG_FADE_TARGET = 1u << 6,
    SCENE_FLAG_INVENTORY = 1u << 7,
    SCENE_FLAG_ACTIVATE_WHILE_SHOWN = 1u << 8,
    SCENE_FLAG_HIDDEN_OBJECT = 1u << 9,
    SCENE_FLAG_INTERACTIVE_HIDDEN_OBJECT = 1u << 10,
    SCENE_FLAG_KEY_HIDDEN_OBJECT = 1u << 11,
};

class VyContent {
public:
    VyContent() = default;
    // Deletes the scenes still in the scene list, children before their parents.
    ~VyContent();
    VyContent(const VyContent&) = delete;
    VyContent& operator=(const VyContent&) = delete;

    // Makes the scene through the scene-kind resolver, names it (a child's full name is the
    // parent's full name, "_" and the local name), sets its parent, folder and kind flags and
    // appends it to the scene list. Null (and nothing registered) when the resolver refuses.
    VyScene* registerScene(const char* folder, VyScene* parent, const char* localName, std::uint32_t flags);
    // The first registered scene whose full name is the text; the text is looked up without
    // being added, so an unknown text gives null.
    VyScene* findScene(const char* name) const;
    VyInventoryItem* findInventoryItem(EInternedString name) const;
    // Sets the main scene and mirrors it into "##main_scene" and "##root_scene" of the root
    // scene's script.
    void setMainScene(VyScene* scene);
    // True when an element drag is in progress; a drag of an element of that scene ends.
    bool endDragOfScene(VyScene* scene);
    // The inventory bar's arrows (the bar comes with the content's own work).
    void updateInventoryArrows() {}

    // Every registered scene, in registration order.
    EArray<VyScene*> scenes{10};
    // The scene whose script holds the game-wide ("##") state.
    VyScene* rootScene = nullptr;
    // The inventory items (not owned here).
    ENamedArray<VyInventoryItem*> inventoryItems{10};
    VyScene* activeScene = nullptr;
    // The variable that mirrors the active scene, when the content has one.
    EValue* activeSceneVariable = nullptr;
    VyScene* mainScene = nullptr;
    VyScene* hudScene = nullptr;
    VyScene* pointersScene = nullptr;
    // The scene a scene change is going to.
    VyScene* gotoTarget = nullptr;
    bool miniSceneOpen = false;
    // Set by every script error.
    bool scriptError = false;

    // game.cfg "lazy_load", copied into new scenes; tree loads wait for contentReady.
    bool lazyLoad = false;
    bool contentReady = false;
    std::int32_t tickCounter = 0;
    std::int32_t busyCounter = 0;

    // Input: the pointer in game units and the press edge of this tick.
    float pointerX = 0.0f;
    float pointerY = 0.0f;
    bool pressEdge = false;
    bool inputBlocked = false;
    // Slots the hit walk fills, and their pressed twins.
    ESceneElement* hoveredElement = nullptr;
    // The elements the pointer handling marks for the hover overlay (a faint additive copy
    // drawn over their picture).
    ESceneElement* highlightedElements[3] = {};
    ESceneElement* clickedElement = nullptr;
    ESceneElement* lookTarget = nullptr;
    ESceneElement* pickTarget = nullptr;
    ESceneElement* useTarget = nullptr;
    ESceneElement* slideTarget = nullptr;
    ESceneElement* gotoElement = nullptr;
    ESceneElement* moveTarget = nullptr;
    ESceneElement* dropTarget = nullptr;
    ESceneElement* pressedLook = nullptr;
    ESceneElement* pressedPick = nullptr;
    ESceneElement* pressedUse = nullptr;
    ESceneElement* pressedSlide = nullptr;
    ESceneElement* pressedGoto = nullptr;
    ESceneElement* pressedMove = nullptr;
    ESceneElement* pressedDrop = nullptr;
    VyInventoryItem* itemToUse = nullptr;
    EVector2 dragOrigin;
    EVector2 dragOffset;
    // A command event raised by the script command "event" and not yet handled.
    bool pendingCommandEvent = false;
    float hoverTimer = 0.0f;
    float secondHoverTimer = 0.0f;
    bool pressWhileCarrying = false;

    // What is on the pointer.
    VyInventoryItem* carriedItem = nullptr;
    ESceneElement* carriedElement = nullptr;
    ESceneElement* draggedElement = nullptr;
    bool dragging = false;
    // Elements a dragged element may be dropped on.
    EArray<ESceneElement*> dropTargets{10};

    struct CameraBounce {
        float xAmplitude = 0.0f;
        float xDecay = 0.0f;
        float xFrequency = 0.0f;
        float yAmplitude = 0.0f;
        float yDecay = 0.0f;
        float yFrequency = 0.0f;
    };
    CameraBounce cameraBounce;

    // game.cfg "serialization.xml" and the save archive (none until saves exist).
    bool xmlSaveMode = false;
    VySaveArchive* saveArchive = nullptr;

    // XML save files waiting for the save writer, newest last. A record queued for a path
    // already queued gives that record its text instead of joining the queue.
    void queueSaveFile(ZipData* record);
    // Frees every queued record.
    void dropQueuedSaves();
    EArray<ZipData*> saveQueue{10};
    std::mutex saveQueueLock;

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

    // Hint candidates the hint pass's handlers offer: the elements that would react now (no
    // duplicates) and, for elements of the active scene or the HUD, the items to use with
    // them. Route probing comes with the hint logic; here every candidate is direct.
    // Returns 1 when the element was taken, 0 without one.
    int addHintCandidate(ESceneElement* element, VyInventoryItem* item);
    EArray<ESceneElement*> hintCandidates{10};
    EArray<VyInventoryItem*> hintItems{10};

    // Scenes changed since the last save that the autosave after "complete" writes (lazy
    // loading), and its request flag.
    EArray<VyScene*> changedScenes{10};
    bool autosavePending = false;
    // Lists every scene marked changed (each once) and raises the autosave request.
    void queueChangedScenes();
};
