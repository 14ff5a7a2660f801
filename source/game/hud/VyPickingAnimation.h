// Pick-up flights: a picked thing's picture flies from its scene element on an arc into its
// slot on the inventory bar (growing and shrinking on the way, the "object_found" particles
// following it), and a landing flash plays on the slot; a journal page flies to the journal
// button; a carried item that was dropped flies back to its slot from the pointer. Records come
// from a pool of 100-record blocks and return to its free list once their first found particle
// has died.
#pragma once

#include <cstdint>

#include "source/core/base/EArray.h"
#include "source/core/base/ELiveObjects.h"
#include "source/core/base/EProducer.h"

class ESceneElement;
class VyConfiguration;
class VyInventoryBar;
class VyInventoryItem;
class VyParticleSystemInstance;
class VySceneManager;
class VyTexture;
struct VyScriptSignal;

struct VyPickingAnimation {
    enum Mode : std::int32_t { NONE = 0, TO_SLOT = 1, TO_JOURNAL = 3, BACK_TO_SLOT = 4 };
    enum Phase : std::int32_t { DONE = 0, FLYING = 1, LANDING = 2 };
    static constexpr int FOUND_PARTICLES = 5;

    VyPickingAnimation* freeLink = nullptr;
    std::int32_t mode = NONE;
    VyInventoryItem* item = nullptr;
    bool itemGotPick = false;
    bool pickupCounted = false;
    VyScriptSignal* endSignal = nullptr;
    // Referenced through the resource manager during the flight.
    VyTexture* picture = nullptr;
    // The picked element, which may end during the flight (its scene unloaded at a scene change):
    // the flight then goes on without it.
    ELiveRef<ESceneElement> element;
    float startX = 0.0f, startY = 0.0f, startWidth = 0.0f, startHeight = 0.0f;
    float startPivotX = 0.0f, startPivotY = 0.0f, startAngle = 0.0f;
    float targetX = 0.0f, targetY = 0.0f, targetWidth = 0.0f, targetHeight = 0.0f;
    float targetPivotX = 0.5f, targetPivotY = 0.5f, targetAngle = 0.0f;
    float startScaleX = 1.0f, startScaleY = 1.0f;
    // The element shrinks before the flight: ticks left and of the whole shrink.
    std::int32_t shrinkTicks = 0;
    std::int32_t shrinkTotal = 0;
    VyParticleSystemInstance* clickParticle = nullptr;
    std::int32_t phase = DONE;
    std::int32_t totalTicks = 0;
    std::int32_t elapsed = 0;
    // "object_found" .. "object_found4", and "iho_start_pick" for a piece-collected item.
    VyParticleSystemInstance* foundParticles[FOUND_PARTICLES] = {};
    std::int32_t emissionMode = 0;
    bool delivered = false;
};

class VyPickingAnimations {
public:
    VyPickingAnimations(VySceneManager* owner, VyInventoryBar* inventoryBar);
    ~VyPickingAnimations();
    VyPickingAnimations(const VyPickingAnimations&) = delete;
    VyPickingAnimations& operator=(const VyPickingAnimations&) = delete;

    // game.cfg "hud.inventory.picking_anim_time" (1.5 s), "inventory.pickup.scale.allowed" (0),
    // "hud_inventory_scale_anim_time" (0.2 s), "journal.pick_to_x" (60), "journal.pick_to_y"
    // (673), and the item's picture folder ("scenes.paths.inventory"). The two times are held to
    // 0 to 10 s, with a log line when a value is clamped.
    void readSettings(const VyConfiguration* game);

    // Starts a flight of the mode from the element (or, in mode 4, from the pointer) for the
    // item; the signal fires when the flight delivers. The record, or null when it ended at
    // once.
    VyPickingAnimation* start(int mode, ESceneElement* element, VyInventoryItem* item, VyScriptSignal* signal);
    // The tick's step of every flight; returns how many are in the air (the content's flight
    // count).
    int tick();
    // Gives the item its pick, once.
    void deliver(VyPickingAnimation* record);
    // Ends a flight; returns "pickup_front".
    ESceneElement* release(VyPickingAnimation* record);
    // Ends every running flight (a scene switch).
    void releaseAll();
    void draw();
    // A flight that carries an item is running.
    bool carriesItem() const;

    VySceneManager* content;
    VyInventoryBar* bar;
    EArray<VyPickingAnimation*> running{10};
    // The landing flash of the HUD scene.
    ESceneElement* pickupBack = nullptr;
    ESceneElement* pickupFront = nullptr;
    // Set when a flight delivered its item this tick (the content clears it).
    bool itemDelivered = false;
    // The content's name: the first part of the item picture paths.
    const char* contentName = "";

    float flightSeconds = 1.5f;
    float scaleAllowed = 0.0f;
    float scaleSeconds = 0.2f;
    float journalX = 60.0f;
    float journalY = 673.0f;

private:
    VyPickingAnimation* take();
    void startFoundParticles(VyPickingAnimation* record);
    void finishFoundParticles(VyPickingAnimation* record);
    void letGoOfEndedElement(VyPickingAnimation* record);
    EProducer<VyPickingAnimation> m_pool;
    VyPickingAnimation* m_free = nullptr;
};
