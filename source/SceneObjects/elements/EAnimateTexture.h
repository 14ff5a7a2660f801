// The animated texture of an element (a scene file's "a" record): scrolls or wipes the
// element's picture horizontally and vertically inside its quad, by the element's frame time,
// with optional pauses that stop the element's frame clock (its "active" value) between
// cycles. Every draw draws two quads: with no pause the two pieces of the picture side by side
// (an endless scroll), with a pause the same piece twice (slide in, then slide out).
#pragma once

#include <cstdint>

class ESceneElement;
class VyRenderable;

class EAnimateTexture {
public:
    // Defaults: both directions on, state set, speeds, pauses and durations 0; the picture is
    // the element's current one.
    explicit EAnimateTexture(ESceneElement* owner);
    // A copy of every setting and state field (the picture too) for another element.
    EAnimateTexture(const EAnimateTexture& source, ESceneElement* owner);
    virtual ~EAnimateTexture() = default;
    EAnimateTexture(const EAnimateTexture&) = delete;
    EAnimateTexture& operator=(const EAnimateTexture&) = delete;

    // Draws the picture through the animation. quad: top-left, top-right, bottom-right,
    // bottom-left (x, y pairs); rect: the frame rectangle x0, y0, x1, y1 in texture pixels.
    void draw(const float quad[8], const float rect[4]);

    // Cycles per 100 seconds.
    float horizontalSpeed = 0.0f;
    float verticalSpeed = 0.0f;
    std::uint8_t horizontalReversed = 0;
    std::uint8_t verticalReversed = 0;
    std::uint8_t horizontalOn = 1;
    std::uint8_t verticalOn = 1;
    // Ticks.
    std::int32_t horizontalPause = 0;
    std::int32_t verticalPause = 0;
    float horizontalDuration = 0.0f;
    float verticalDuration = 0.0f;
    std::uint8_t loop = 0;
    // Which of the two pieces the next pass draws (1: the start of the picture).
    std::uint8_t horizontalState = 1;
    std::uint8_t verticalState = 1;
    VyRenderable* picture = nullptr;
    float secondQuad[8] = {};
    float secondRect[4] = {};
    ESceneElement* element = nullptr;
    // Toggles since the last pause (-1 at load for a reversed direction that is on).
    std::int32_t toggleCount = 0;
    // The previous step's progress (shared by both directions).
    float lastFraction = 0.0f;
    // The scene tick at which a pause ends.
    std::int32_t resumeTick = 0;

private:
    // One direction's step on a quad and rectangle; the horizontal one ends with the vertical
    // step and a draw.
    void horizontalStep(float quad[8], float rect[4]);
    void verticalStep(float quad[8], float rect[4]);
    // Toggle and pause bookkeeping shared by the two steps; p the new progress.
    void toggleAndPause(float p, bool reversed, std::int32_t pause, std::uint8_t* state);
};
