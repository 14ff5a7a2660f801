// The hidden-object state of a scene element and the least of the object-list entry it points
// to. Hidden-object scenes give a record (from their pool) to every element that is an object
// to find, its "picked_" twin and its "target_" drop place; the element's carrying and
// collecting read and write it, and the hidden-object scene's list and found effects play from
// it.
#pragma once

#include <cstdint>

#include "source/core/base/EArray.h"

class ESceneElement;
class VyParticleSystemInstance;
class VyScene;

// One object of the list to find. The hidden-object scene makes and owns these; an element's
// record points at the object it is an instance of.
struct VySceneHOItem {
    // The longest object name kept, terminator included.
    static constexpr int NAME_SIZE = 64;

    VyScene* scene = nullptr;
    // The element name up to its first "|" (cut at a character boundary when longer).
    char name[NAME_SIZE] = {};
    // List slot; -1 until placed.
    std::int32_t Index = -1;
    // The centre of the object's name in the list.
    float x = 0.0f;
    float y = 0.0f;
    // The list slot's size.
    float width = 0.0f;
    float height = 0.0f;
    // The resting list position.
    float baseX = 0.0f;
    float baseY = 0.0f;
    std::int32_t sandTicks = 0;
    // Listed and clickable.
    bool shown = false;
    // The scene elements that are this object; each must be found.
    EArray<ESceneElement*> instances{4};
    // The "sil_" element of the object, or null.
    ESceneElement* silhouette = nullptr;
    // Kept by the selection and in place by the shuffle.
    bool forced = false;
    // The number of the forced-object variable that named it: the sort key of the list order.
    std::int32_t forcedSlot = 0x7fffffff;
    // Hidden while the scene's list is switched off.
    bool disabled = false;
    // An instance must be carried onto a target element.
    bool hasTarget = false;
    // Instances picked so far (each pick takes the next number).
    std::int32_t lastFoundIndex = 0;
    // Instances completely done.
    std::int32_t foundCount = 0;
    // The name was drawn in this frame.
    bool nameDrawn = false;
    // Alpha of the name in the list.
    float alpha = 0.0f;
};

constexpr int HO_DISSOLVE_PARTICLES = 5;
// A found instance's disappear animation: its timer starts here when the instance is picked,
// counts up a tick at a time, and the animation plays once it reaches 0.
constexpr std::int32_t HO_DISAPPEAR_START = -70;

struct VySceneElementHoInfo {
    std::uint8_t found = 0;
    // Set on the record of the element that plays the found animation.
    std::uint8_t disappearing = 0;
    std::uint8_t strikingOut = 0;
    // Set as soon as a collect starts (also for a placement that is not yet a find).
    std::uint8_t foundTriggered = 0;
    // The disappear animation's type; 1 after reset.
    std::int16_t disappearType = 0;
    // Listed in the current (or last) game ("_WasInLastHo"); kept by reset.
    std::uint8_t inThisGame = 0;
    VySceneHOItem* object = nullptr;
    // The number this instance took when picked; 0 before.
    std::int32_t foundIndex = 0;
    // Where a carried instance must be dropped ("target_" element), or null.
    ESceneElement* target = nullptr;
    // On a target element: the element that belongs on it.
    ESceneElement* source = nullptr;
    // The element that plays the found animation ("picked_" twin, else the element itself).
    ESceneElement* picked = nullptr;
    float strikeoutWidth = 0.0f;
    VyParticleSystemInstance* strikeoutParticle = nullptr;
    // Ticks of the disappear animation (it starts below zero).
    std::int32_t disappearTimer = 0;
    float disappearHeight = 0.0f;
    // Bounds of the disappearing picture.
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    VyParticleSystemInstance* dissolveParticles[HO_DISSOLVE_PARTICLES] = {};
    std::uint8_t pickedNext = 0;

    // Clears everything but in-this-game, makes the element its own picked element, the bounds
    // the whole screen and the disappear type 1.
    void reset(ESceneElement* element);
};

// Whether every instance of the object has been found.
inline bool isComplete(const VySceneHOItem* object) {
    return object->foundCount >= object->instances.count();
}
