/*
 * Evaluates keyframes at an element's frame time and stores the result in one of that element's
 * values. A track is bound first, which empties it and takes its key arrays from the scene's
 * pools; applying it then evaluates whatever keys it holds. A copied track goes through the same
 * evaluation and the same write, but finds its target by byte offset, so it can act on another
 * element. Nothing here frees the key arrays.
 */
#include "source/SceneObjects/elements/ESceneElementProperty.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyTextNumbers.h"

namespace {

// The position of a value inside an element, or -1 when it lies outside it.
std::int32_t offsetInElement(const ESceneElement* element, const EValue* value) {
    if (!element || !value)
        return -1;
    const auto begin = reinterpret_cast<std::uintptr_t>(element);
    const auto at = reinterpret_cast<std::uintptr_t>(value);
    // The whole EValue has to fit, so one that starts inside the element but runs past its end is
    // refused too.
    if (at < begin || at + sizeof(EValue) > begin + sizeof(ESceneElement))
        return -1;
    return static_cast<std::int32_t>(at - begin);
}

// Writes an evaluated value and, when it came from between two keys, the element's position.
void writeTrackValue(ESceneElement* element, EValue* target, float value, bool interpolated) {
    target->setNumber(value);
    if (!interpolated)
        return;
    const float time = element->frameTime;
    // A length of zero cannot be a divisor, so it takes the negative form: at time 250 a length of
    // 200 gives 0.5, no length gives -2.5.
    if (element->trackLength != 0)
        element->currentFrameValue.setNumber(std::fmod(time, float(element->trackLength)) * 0.01f);
    else
        element->currentFrameValue.setNumber(time * -0.01f);
}

}  // namespace

float evaluateKeyframes(int n, const std::int32_t* frames, const float* values, float frameTime, bool angle,
                        bool* interpolated) {
    *interpolated = false;
    if (n <= 0)
        return 0.0f;
    if (n == 1)
        return values[0];
    std::int32_t c = roundToInt(frameTime);
    if (c < frames[0])
        return values[0];
    const std::int32_t last = frames[n - 1];
    if (last < c) {
        // A last tick of zero or less cannot serve as a loop length, so the track holds its final
        // value.
        if (last < 1)
            return values[n - 1];
        // The last tick itself does not wrap, only times beyond it: with a last tick of 100, 100
        // stays and 250 becomes 50.
        c %= last;
    }
    int lo = 0, hi = n - 1;
    while (lo < hi - 1) {
        const int mid = (lo + hi) / 2;
        if (c < frames[mid])
            hi = mid;
        else
            lo = mid;
    }
    // Wrapping can land before the first key: with keys at 10 and 100, time 105 becomes 5 and
    // shows the first value, not interpolated.
    if (lo == 0 && c < frames[0])
        return values[0];
    float a = values[lo], b = values[hi];
    if (angle) {
        // From 10 to 350 the excess is 160, so one full turn is added to the smaller value and the
        // track runs from 370 to 350. Exactly 180 is left alone.
        const float excess = std::fabs(b - a) - 180.0f;
        if (excess > 0.0f) {
            const float turns = (std::floor(excess / 360.0f) + 1.0f) * 360.0f;
            if (a < b)
                a += turns;
            else
                b += turns;
        }
    }
    *interpolated = true;
    // Keys are ascending and distinct as the loader writes them; equal ticks show the later key.
    if (frames[hi] == frames[lo])
        return b;
    // Keys from a file may lie further apart than an int spans: the spans are taken wide.
    const float into = float(std::int64_t(c) - frames[lo]);
    const float span = float(std::int64_t(frames[hi]) - frames[lo]);
    return a + (b - a) * into / span;
}

EValue* ESceneElementProperty::bind(ESceneElement* trackElement, int capacity, EValue* trackTarget) {
    element = trackElement;
    keyCount = 0;
    VyScene* scene = trackElement ? trackElement->scene : nullptr;
    keyFrames = scene ? scene->intPool.produce(capacity) : nullptr;
    keyValues = scene ? scene->floatPool.produce(capacity) : nullptr;
    target = trackTarget;
    scriptPath = false;
    return trackTarget;
}

void ESceneElementProperty::apply() {
    if (!element || !target)
        return;
    // A bound track without keys still writes, putting zero in the target, but leaves the
    // element's current frame value as it was.
    if (keyCount <= 0 || !keyFrames || !keyValues) {
        target->setNumber(0.0f);
        return;
    }
    bool interpolated = false;
    const float value = evaluateKeyframes(keyCount, keyFrames, keyValues, element->frameTime,
                                          target == &element->angleValue, &interpolated);
    writeTrackValue(element, target, value, interpolated);
}

void VyPropertyTrackCopy::assign(const ESceneElementProperty* track) {
    // Cleared first, so a source without an element or scene leaves an empty copy that applyTo
    // ignores.
    keyCount = 0;
    keyFrames = nullptr;
    keyValues = nullptr;
    targetOffset = -1;
    if (!track || !track->element || !track->element->scene)
        return;
    const ESceneElement* element = track->element;
    VyScene* scene = element->scene;
    const int n = track->keyCount > 0 && track->keyFrames && track->keyValues ? track->keyCount : 0;
    keyCount = n;
    keyFrames = scene->intPool.produce(n);
    keyValues = scene->floatPool.produce(n);
    // Relative values 100, 130, 90 are stored as 0, 30, -10.
    const bool relative = track->target == &element->yValue || (track->target == &element->xValue && !element->parent);
    for (int i = 0; i < n; ++i) {
        keyFrames[i] = track->keyFrames[i];
        keyValues[i] = relative ? track->keyValues[i] - track->keyValues[0] : track->keyValues[i];
    }
    targetOffset = offsetInElement(element, track->target);
}

void VyPropertyTrackCopy::applyTo(ESceneElement* element) const {
    if (!element || keyCount <= 0 || targetOffset < 0)
        return;
    // The offset is only meaningful because every target is the same class; the angle test below
    // compares addresses within this element, not the one copied from.
    auto* target = reinterpret_cast<EValue*>(reinterpret_cast<char*>(element) + targetOffset);
    bool interpolated = false;
    const float value = evaluateKeyframes(keyCount, keyFrames, keyValues, element->frameTime,
                                          target == &element->angleValue, &interpolated);
    writeTrackValue(element, target, value, interpolated);
}
