/*
 * Sways a scene element over time by writing its angle, position and scale, and by keeping an
 * alpha offset that the element's refresh adds to its drawn alpha. setUp has to run before tick:
 * it turns periods into ticks and stores the starting values as bases. tick then drives four
 * motions, each with its own clock. While a clock is below its period the motion advances; the
 * tick after that writes no new value but resets the clock and, where asked, draws new settings.
 * Draws overwrite the working parameters, so they start from the bases to keep changes from piling
 * up.
 */
#include "source/SceneObjects/elements/EWiggler.h"

#include <algorithm>
#include <cmath>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/base/VyTicks.h"
#include "source/core/base/EValueNumbers.h"
#include "source/core/base/EMath.h"

namespace {

// A fresh draw between lo and hi.
float rnd(float lo, float hi) {
    return lo + randomUnit() * (hi - lo);
}

}  // namespace

EWiggler::EWiggler(ESceneElement* owner) : element(owner) {
    pointOnPath(0.0f, &pathPositionX, &pathPositionY);
}

// Quadratic curve through repeated interpolation. t = 0 gives the first point and t = 1 the third,
// while the middle one only pulls the curve: points 0, 10, 0 give 5 at t = 0.5. Both axes are
// written even if the caller uses one.
void EWiggler::pointOnPath(float t, float* x, float* y) const {
    const float ax = pathX[0] + (pathX[1] - pathX[0]) * t;
    const float ay = pathY[0] + (pathY[1] - pathY[0]) * t;
    const float bx = pathX[1] + (pathX[2] - pathX[1]) * t;
    const float by = pathY[1] + (pathY[2] - pathY[1]) * t;
    *x = ax + (bx - ax) * t;
    *y = ay + (by - ay) * t;
}

// Converts periods and scale amounts in place, so a second call on the same parameters would
// multiply them again. Does nothing unless enabled is exactly 1.
void EWiggler::setUp() {
    if (parameters.enabled != 1 || !element)
        return;
    Parameters& p = parameters;
    ESceneElement& e = *element;
    // 1. Swing: from "angle" - amplitude, downward first.
    if (p.swingPeriod > 0.0f) {
        const float angle = numberOf(e.angleValue);
        swingStartAngle = angle;
        swingUpperBound = angle + p.swingAmplitude;
        swingLowerBound = angle - p.swingAmplitude;
        e.angleValue.setNumber(swingStartAngle - p.swingAmplitude);
        swingBaseAmplitude = p.swingAmplitude;
        swingUp = false;
        p.swingPeriod *= static_cast<float>(TICKS_PER_SECOND);
        swingBasePeriod = p.swingPeriod;
    }
    // 2. Drift: a first path around the element's place.
    p.driftPeriod *= static_cast<float>(TICKS_PER_SECOND);
    driftBasePeriod = p.driftPeriod;
    const float x = numberOf(e.xValue);
    const float y = numberOf(e.yValue);
    driftBaseX = x;
    driftBaseY = y;
    driftBaseXRange = p.driftXRange;
    driftBaseYRange = p.driftYRange;
    {
        const float rx = driftBaseXRange;
        pathX[0] = x;
        // The middle point lies on one side of x and the end on the other: x = 100 with a range of
        // 10 gives a middle in 105 to 115 and an end in 85 to 95.
        pathX[1] = x + rnd(0.5f * rx, 1.5f * rx);
        pathX[2] = x - rnd(0.5f * rx, 1.5f * rx);
        const float draw = rnd(0.5f * rx, 1.5f * rx);
        pathPositionX = x + 0.5f * draw;
        // From here on the range is the drawn value, which the cosine drift in tick uses as its
        // amplitude. A base range of 0 draws 0, which leaves this axis still.
        p.driftXRange = draw;
        const float ry = driftBaseYRange;
        pathY[0] = y;
        pathY[1] = y + rnd(0.5f * ry, 1.5f * ry);
        pathY[2] = y - rnd(0.5f * ry, 1.5f * ry);
        const float drawY = rnd(0.5f * ry, 1.5f * ry);
        pathPositionY = y + 0.5f * drawY;
        p.driftYRange = drawY;
    }
    // 3. Scale.
    if (numberOf(e.sxValue) != 0.0f) {
        // sy is recorded only together with a non-zero sx; otherwise both bases keep their earlier
        // values.
        baseSx = numberOf(e.sxValue);
        baseSy = numberOf(e.syValue);
    }
    // Percent to fraction: 10 becomes 0.1, added to or taken from the base scale at the wave's
    // peaks.
    p.scaleXAmount *= 0.01f;
    p.scaleYAmount *= 0.01f;
    scaleBaseXAmount = p.scaleXAmount;
    scaleBaseYAmount = p.scaleYAmount;
    p.scalePeriod *= static_cast<float>(TICKS_PER_SECOND);
    scaleBasePeriod = p.scalePeriod;
    // 4. Alpha.
    alphaAmplitude = p.alphaAmount * 0.01f;
    alphaBaseAmount = p.alphaAmount;
    p.alphaPeriod *= static_cast<float>(TICKS_PER_SECOND);
    alphaBasePeriod = p.alphaPeriod;
    // 5-10. Randomised periods and amounts, way-points.
    if (p.swingRandomised) {
        // Whole ticks let the clock land exactly on the period, where the cosine reaches -1 and
        // the half swing has its full span.
        p.swingPeriod = std::floor(rnd(0.8f * swingBasePeriod, 1.2f * swingBasePeriod));
        p.swingAmplitude = 2.0f * swingBaseAmplitude / 3.0f - randomUnit() * swingBaseAmplitude / 3.0f;
    }
    if (p.xWayPoints || p.yWayPoints)
        p.driftPeriod = rnd(0.8f * driftBasePeriod, driftBasePeriod);
    // Replaces the first path drawn above, but still builds its middle point from that path's end.
    if (p.xWayPoints)
        nextWayPointX();
    if (p.yWayPoints)
        nextWayPointY();
    if (p.scaleRandomised) {
        // The factor runs from 50 to 120 and is brought back by the 0.01 below: a base of 0.1 with
        // a factor of 80 gives 0.08.
        const float f = 50.0f + 70.0f * randomUnit();
        p.scaleXAmount = scaleBaseXAmount * f;
        p.scaleYAmount = scaleBaseYAmount * f;
        p.scalePeriod = rnd(0.8f * scaleBasePeriod, 1.2f * scaleBasePeriod);
        p.scaleXAmount *= 0.01f;
        p.scaleYAmount *= 0.01f;
    }
    if (p.alphaRandomised) {
        p.alphaPeriod = rnd(0.8f * alphaBasePeriod, 1.2f * alphaBasePeriod);
        alphaAmplitude = randomUnit() * alphaBaseAmount * 0.01f;
    }
}

// Starts the next path at the element's current x, so the motion continues without a jump. The
// middle point is set from the old end, so it must be computed before pathX[2] is overwritten.
void EWiggler::nextWayPointX() {
    const float x = numberOf(element->xValue);
    const float r = rnd(0.5f * driftBaseXRange, driftBaseXRange);
    parameters.driftXRange = r;
    pathX[0] = x;
    if (randomInRange(-1, 1) > 0) {
        pathX[1] = pathX[2] + r / 2.0f;
        // Beyond half a range above the base the path turns back. With base 100 and r = 20, x =
        // 115 ends at 95, while x = 105 goes on to 125.
        pathX[2] = x + r / 2.0f > driftBaseX + r ? x - r : x + r;
    } else {
        pathX[1] = pathX[2] - r / 2.0f;
        // The mirrored rule below the base: with base 100 and r = 20, x = 85 ends at 105, while x
        // = 95 goes on to 75.
        pathX[2] = driftBaseX - r > x - r / 2.0f ? x + r : x - r;
    }
}

void EWiggler::nextWayPointY() {
    const float y = numberOf(element->yValue);
    const float r = rnd(0.5f * driftBaseYRange, driftBaseYRange);
    parameters.driftYRange = r;
    pathY[0] = y;
    if (randomInRange(-1, 1) > 0) {
        pathY[1] = pathY[2] + r / 2.0f;
        pathY[2] = y + r / 2.0f > driftBaseY + r ? y - r : y + r;
    } else {
        pathY[1] = pathY[2] - r / 2.0f;
        pathY[2] = driftBaseY - r > y - r / 2.0f ? y + r : y - r;
    }
}

void EWiggler::tick() {
    Parameters& p = parameters;
    if (p.enabled == 0 || !element)
        return;
    ESceneElement& e = *element;
    // Returning here leaves all clocks untouched, so a motion resumes at the phase where it was
    // disabled.
    running = roundToInt(numberOf(e.disableWigglerValue)) < 1 ? 1 : 0;
    if (!running)
        return;
    // The values written below take effect at the element's next refresh.
    e.markChanged();

    // Swing: half swings between the bounds, eased by a cosine.
    if (p.swingAmplitude != 0.0f) {
        if (p.swingPeriod > 0.0f && swingClock < p.swingPeriod) {
            swingClock += 1.0f;
            const float s = swingUp ? 1.0f : -1.0f;
            // One half swing covers twice the amplitude: from 30 downward with amplitude 5, the
            // angle is 25 halfway and 20 at the end.
            e.angleValue.setNumber(swingStartAngle +
                                   s * (1.0f - std::cos(PI_FLOAT * swingClock / p.swingPeriod)) * p.swingAmplitude);
        } else {
            if (p.swingRandomised) {
                p.swingPeriod = std::floor(rnd(0.8f * swingBasePeriod, 1.2f * swingBasePeriod));
                p.swingAmplitude = rnd(2.0f * swingBaseAmplitude / 3.0f, swingBaseAmplitude);
            }
            const float angle = numberOf(e.angleValue);
            // The distance the next half swing would cover. swingUp still holds the finished
            // direction here, so the checks must come before it is flipped.
            const float m = 2.0f * p.swingAmplitude;
            if (swingUp && swingLowerBound > angle - m)
                p.swingAmplitude = std::fabs(std::fabs(angle) - std::fabs(swingLowerBound)) / 2.0f;
            else if (!swingUp && angle + m > swingUpperBound)
                p.swingAmplitude = std::fabs(std::fabs(angle) - std::fabs(swingUpperBound)) / 2.0f;
            swingUp = !swingUp;
            swingStartAngle = angle;
            swingClock = 0.0f;
        }
    }

    // Drift.
    if (p.driftXRange != 0.0f || p.driftYRange != 0.0f) {
        if (p.driftPeriod > 0.0f && static_cast<float>(driftClock) < p.driftPeriod) {
            driftClock++;
            const float c = static_cast<float>(driftClock);
            // Easing slows both ends of the path: a quarter of the way through the period, t is
            // about 0.15 instead of 0.25.
            const float t = p.easedWayPoints ? 0.5f - 0.5f * std::cos(PI_FLOAT * c / p.driftPeriod) : c / p.driftPeriod;
            if (p.driftXRange != 0.0f) {
                if (p.xWayPoints) {
                    pointOnPath(t, &pathPositionX, &pathPositionY);
                    e.xValue.setNumber(pathPositionX);
                } else {
                    // A full cosine cycle around the base, beginning and ending near base + range.
                    // Both axes share clock and period, so without way-points they move together
                    // along a straight line.
                    e.xValue.setNumber(std::cos(2.0f * PI_FLOAT * c / p.driftPeriod) * p.driftXRange + driftBaseX);
                }
            }
            if (p.driftYRange != 0.0f) {
                if (p.yWayPoints) {
                    pointOnPath(t, &pathPositionX, &pathPositionY);
                    e.yValue.setNumber(pathPositionY);
                } else {
                    e.yValue.setNumber(std::cos(2.0f * PI_FLOAT * c / p.driftPeriod) * p.driftYRange + driftBaseY);
                }
            }
        } else {
            // Both axes share this period, so it is drawn once, before either path is renewed. It
            // is never longer than the base period.
            if (p.xWayPoints || p.yWayPoints)
                p.driftPeriod = rnd(0.8f * driftBasePeriod, driftBasePeriod);
            if (p.xWayPoints)
                nextWayPointX();
            if (p.yWayPoints)
                nextWayPointY();
            driftClock = 0;
        }
    }

    // Scale pulse.
    if (p.scalePeriod > 0.0f && static_cast<float>(scaleClock) < p.scalePeriod) {
        scaleClock++;
        // Computed from the stored base scale, not the current one, so the pulse does not
        // accumulate. The maximum with 0 below keeps a large amount from turning the scale
        // negative.
        const float wave = std::sin((2.0f * PI_FLOAT * static_cast<float>(scaleClock) + PI_FLOAT) / p.scalePeriod);
        if (p.scaleXAmount != 0.0f)
            e.sxValue.setNumber(std::max(0.0f, wave * p.scaleXAmount + baseSx));
        if (p.scaleYAmount != 0.0f)
            e.syValue.setNumber(std::max(0.0f, wave * p.scaleYAmount + baseSy));
    } else {
        if (p.scaleRandomised) {
            const float f = 50.0f + 70.0f * randomUnit();
            if (scaleBaseXAmount != 0.0f)
                p.scaleXAmount = scaleBaseXAmount * f;
            if (scaleBaseYAmount != 0.0f)
                p.scaleYAmount = scaleBaseYAmount * f;
            p.scalePeriod = rnd(0.8f * scaleBasePeriod, 1.2f * scaleBasePeriod);
            p.scaleXAmount *= 0.01f;
            p.scaleYAmount *= 0.01f;
        }
        scaleClock = 0;
    }

    // Alpha pulse.
    if (p.alphaPeriod > 0.0f && static_cast<float>(alphaClock) < p.alphaPeriod) {
        alphaClock++;
        // A negative amount leaves alphaOffset at its last value while the clock still runs.
        if (p.alphaAmount >= 0.0f)
            alphaOffset =
                std::sin((2.0f * PI_FLOAT * static_cast<float>(alphaClock) - PI_FLOAT / 2.0f) / p.alphaPeriod) *
                alphaAmplitude;
    } else {
        if (p.alphaRandomised) {
            p.alphaPeriod = rnd(0.8f * alphaBasePeriod, 1.2f * alphaBasePeriod);
            // The new amplitude lies between 0 and the base amount as a fraction: an amount of 20
            // gives at most 0.2.
            alphaAmplitude = randomUnit() * alphaBaseAmount * 0.01f;
        }
        alphaClock = 0;
    }
}
