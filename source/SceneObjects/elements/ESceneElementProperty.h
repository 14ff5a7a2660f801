// Keyframe tracks: one number of one element animated over the element's frame time. Keys are
// integer ticks with a value each; the value between keys is interpolated, held before the
// first key, and the time wraps at the last key so that animations loop. Angle tracks turn the
// shorter way round.
#pragma once

#include <cstdint>

#include "source/core/base/EValue.h"

class ESceneElement;

// A track of a scene, from the scene's track pool (not initialised by the pool: bind sets
// every field). Keys come from the scene's int and float pools and live as long as they do.
class ESceneElementProperty {
public:
    // The element whose frame time drives the track.
    ESceneElement* element;
    // Keys appended so far (at most the capacity given to bind).
    std::int32_t keyCount;
    // Made by a script's curve path ("beizer_animate"): a new path of the element replaces it.
    // Kept beside the count, in the room the pointers' alignment leaves there: a track is 40
    // bytes, not 48 (a scene file makes thousands of them in one go).
    bool scriptPath;
    // Ascending ticks, and one value per tick.
    std::int32_t* keyFrames;
    float* keyValues;
    // The value inside the element that the track writes.
    EValue* target;

    // Binds the track to the element and the target with room for `capacity` keys taken from
    // the element's scene's pools; no keys yet. Returns the target.
    EValue* bind(ESceneElement* trackElement, int capacity, EValue* trackTarget);
    // Writes the value for the element's current frame time into the target.
    void apply();
};

// A track copied into a form that can be replayed on any element: the target is kept as its
// position inside an element, and "y" tracks (and "x" tracks of an element without a parent)
// keep their values relative to the first key.
struct VyPropertyTrackCopy {
    std::int32_t keyCount = 0;
    std::int32_t* keyFrames = nullptr;
    float* keyValues = nullptr;
    // The byte position of the target value inside an element; -1: none.
    std::int32_t targetOffset = -1;

    // Copies the track; the keys are taken from the pools of the track element's scene.
    void assign(const ESceneElementProperty* track);
    // Evaluates the copy at the element's frame time and writes the element's value at the
    // target position; nothing without keys.
    void applyTo(ESceneElement* element) const;
};

// The value of a track of n keys at a frame time, and whether it lies between two keys (only
// then does the element's "current_frame" follow the track). angle: the turn between two keys
// goes the shorter way round.
float evaluateKeyframes(int keyCount, const std::int32_t* keyFrames, const float* keyValues, float frameTime,
                        bool angle, bool* interpolated);
