#include "source/SceneObjects/elements/EAnimateTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"

namespace {

// "active" is a non-zero number.
bool isActive(const EValue& value) {
    return value.type == vtNumber && value.payload.number != 0.0f;
}

std::int32_t sceneTick(const ESceneElement* element) {
    return element && element->scene ? static_cast<std::int32_t>(element->scene->tickCount) : 0;
}

// The progress of one cycle at the element's frame time: cycles every 100 / speed seconds. A
// negative speed runs the cycle backwards, still inside [0, 1): a progress below 0 would cut
// the picture past its own edge and turn the quad inside out.
float cycleFraction(float frameTime, float speed) {
    const float f = std::fmod(frameTime * 0.01f / (100.0f / speed), 1.0f);
    return f < 0.0f ? std::min(f + 1.0f, std::nextafter(1.0f, 0.0f)) : f;
}

}  // namespace

EAnimateTexture::EAnimateTexture(ESceneElement* owner) : element(owner) {
    picture = owner ? owner->picture : nullptr;
}

EAnimateTexture::EAnimateTexture(const EAnimateTexture& source, ESceneElement* owner)
    : horizontalSpeed(source.horizontalSpeed),
      verticalSpeed(source.verticalSpeed),
      horizontalReversed(source.horizontalReversed),
      verticalReversed(source.verticalReversed),
      horizontalOn(source.horizontalOn),
      verticalOn(source.verticalOn),
      horizontalPause(source.horizontalPause),
      verticalPause(source.verticalPause),
      horizontalDuration(source.horizontalDuration),
      verticalDuration(source.verticalDuration),
      loop(source.loop),
      horizontalState(source.horizontalState),
      verticalState(source.verticalState),
      picture(source.picture),
      element(owner),
      toggleCount(source.toggleCount),
      lastFraction(source.lastFraction),
      resumeTick(source.resumeTick) {}

void EAnimateTexture::draw(const float quad[8], const float rect[4]) {
    float firstQuad[8];
    float firstRect[4];
    std::memcpy(firstQuad, quad, sizeof firstQuad);
    std::memcpy(firstRect, rect, sizeof firstRect);
    std::memcpy(secondQuad, quad, sizeof secondQuad);
    std::memcpy(secondRect, rect, sizeof secondRect);
    horizontalStep(firstQuad, firstRect);
    horizontalStep(secondQuad, secondRect);
}

void EAnimateTexture::toggleAndPause(float p, bool reversed, std::int32_t pause, std::uint8_t* state) {
    // The progress wrapped: the other piece is shown from now on.
    if (pause > 0 && (reversed ? p > lastFraction : lastFraction > p)) {
        *state = *state ? 0 : 1;
        toggleCount++;
    }
    lastFraction = p;
    if (!element)
        return;
    EValue& active = element->activeValue;
    // Every second toggle stops the element's frame time for the pause.
    if (isActive(active) && pause > 0 && toggleCount != 0 && toggleCount % 2 == 0) {
        // A pause of the most ticks a file can give ends never, rather than wrapping.
        resumeTick = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t(sceneTick(element)) + pause, std::numeric_limits<std::int32_t>::max()));
        active.setNumber(0.0f);
    }
    if (!isActive(active) && resumeTick < sceneTick(element)) {
        active.setNumber(1.0f);
        toggleCount = 0;
    }
}

void EAnimateTexture::horizontalStep(float quad[8], float rect[4]) {
    const float time = element ? element->frameTime : 0.0f;
    if ((horizontalOn && loop) || horizontalDuration > time) {
        const float f = cycleFraction(time, horizontalSpeed);
        const float p = horizontalReversed ? 1.0f - f : f;
        const float q = horizontalReversed ? f : 1.0f - f;
        toggleAndPause(p, horizontalReversed != 0, horizontalPause, &horizontalState);
        const float w = rect[2] - rect[0];
        if (horizontalState) {
            // The start of the picture in the right part of the quad: the left edge moves right.
            rect[2] = rect[0] + w * p;
            quad[0] += (quad[2] - quad[0]) * q;
            quad[6] += (quad[4] - quad[6]) * q;
            if (horizontalPause == 0)
                horizontalState = 0;
        } else {
            // The rest of the picture in the left part: the right edge moves left.
            rect[0] = rect[0] + w * p;
            quad[2] = quad[0] + (quad[2] - quad[0]) * q;
            quad[4] = quad[6] + (quad[4] - quad[6]) * q;
            if (horizontalPause == 0)
                horizontalState = 1;
        }
    }
    if (verticalOn)
        verticalStep(quad, rect);
    if (element)
        element->drawQuad(picture, element->aValue.type == vtNumber ? element->aValue.payload.number : 0.0f, quad,
                          rect);
}

void EAnimateTexture::verticalStep(float quad[8], float rect[4]) {
    const float time = element ? element->frameTime : 0.0f;
    if (!(loop || verticalDuration > time))
        return;
    const float f = cycleFraction(time, verticalSpeed);
    const float p = verticalReversed ? 1.0f - f : f;
    const float q = verticalReversed ? f : 1.0f - f;
    toggleAndPause(p, verticalReversed != 0, verticalPause, &verticalState);
    const float h = rect[3] - rect[1];
    if (verticalState) {
        // The top edge moves down.
        rect[3] = rect[1] + h * p;
        quad[1] += (quad[7] - quad[1]) * q;
        quad[3] += (quad[5] - quad[3]) * q;
        if (verticalPause == 0)
            verticalState = 0;
    } else {
        // The bottom edge moves up.
        rect[1] = rect[1] + h * p;
        quad[7] = quad[1] + (quad[7] - quad[1]) * q;
        quad[5] = quad[3] + (quad[5] - quad[3]) * q;
        if (verticalPause == 0)
            verticalState = 1;
    }
}
