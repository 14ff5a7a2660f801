// The sway motion of an element (a scene file's "D" record): it keeps the element gently alive
// by swinging its angle, drifting its position (a cosine, or a quadratic path between random
// way-points), pulsing its scale and pulsing its alpha, each with its own period and optional
// randomisation. Times are ticks; the motion writes the element's "angle", "x", "y", "sx" and
// "sy" and an alpha offset that the element's refresh adds. "disable_wiggler" stops it.
#pragma once

#include <cstdint>

class ESceneElement;

class EWiggler {
public:
    // The "D" record's fields, in order (seconds and percent in the file; ticks and fractions
    // after set-up).
    struct Parameters {
        std::int32_t enabled = 0;  // only 1 sets the motion up; 0 never moves
        float swingPeriod = 0.0f;
        float swingAmplitude = 0.0f;  // degrees
        std::int32_t swingRandomised = 0;
        float scalePeriod = 0.0f;
        float scaleXAmount = 0.0f;
        float scaleYAmount = 0.0f;
        std::int32_t scaleRandomised = 0;
        std::int32_t easedWayPoints = 0;
        float driftPeriod = 0.0f;
        float driftXRange = 0.0f;
        float driftYRange = 0.0f;
        std::int32_t xWayPoints = 0;
        std::int32_t yWayPoints = 0;
        float alphaPeriod = 0.0f;
        float alphaAmount = 0.0f;  // percent
        std::int32_t alphaRandomised = 0;
    };

    explicit EWiggler(ESceneElement* element);

    // Once, after the scene file loaded: the base values from the element's own, the first
    // path and the randomised periods and amounts.
    void setUp();
    // One tick of every channel.
    void tick();
    // The quadratic Bezier point of the drift path at t.
    void pointOnPath(float t, float* x, float* y) const;

    // True when the element's refresh adds the alpha offset.
    bool alphaActive() const { return parameters.enabled != 0 && parameters.alphaPeriod != 0.0f; }

    float pathX[3] = {};
    float pathY[3] = {};
    float pathPositionX = 0.0f;
    float pathPositionY = 0.0f;
    ESceneElement* element = nullptr;
    float swingClock = 0.0f;
    std::int32_t scaleClock = 0;
    std::int32_t driftClock = 0;
    std::int32_t alphaClock = 0;
    float swingStartAngle = 0.0f;
    float swingBaseAmplitude = 0.0f;
    float swingBasePeriod = 0.0f;
    float swingLowerBound = 0.0f;
    float swingUpperBound = 0.0f;
    float driftBaseX = 0.0f;
    float driftBaseY = 0.0f;
    float driftBaseXRange = 0.0f;
    float driftBaseYRange = 0.0f;
    float driftBasePeriod = 0.0f;
    float baseSx = 0.0f;
    float baseSy = 0.0f;
    float scaleBaseXAmount = 0.0f;
    float scaleBaseYAmount = 0.0f;
    float scaleBasePeriod = 0.0f;
    float alphaBaseAmount = 0.0f;
    float alphaBasePeriod = 0.0f;
    float alphaAmplitude = 0.0f;
    // Up when set; starts down.
    bool swingUp = false;
    Parameters parameters;
    // Added to the element's alpha by every refresh.
    float alphaOffset = 0.0f;
    // 1 while "disable_wiggler" rounds below 1.
    std::int32_t running = 0;

private:
    void nextWayPointX();
    void nextWayPointY();
};
