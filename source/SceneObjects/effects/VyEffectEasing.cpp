// The easing effect: a script number driven along one of the fixed easing curves, a
// polynomial of given coefficients, or a polynomial through given points.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/effects/VyEffectKinds.h"
#include "source/core/base/EPropertiesArray.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/EMath.h"

namespace {

// A numeric property of a curve settings function, or the fallback when missing or no number.
float settingOf(const VyScriptFunction* function, const char* key, float fallback) {
    if (!function)
        return fallback;
    // The lookup goes by interned name, so a key that has no interned string yields the fallback
    // without the properties being searched.
    EInternedString name = findInternedString(key);
    if (!name)
        return fallback;
    // Passing false asks for a search that adds nothing, so reading a setting through the
    // const_cast leaves the function's properties as they were.
    ENamedValue* entry = const_cast<EPropertiesArray&>(function->properties).findOrAdd(name, false);
    if (!entry || entry->value.type != vtNumber)
        return fallback;
    return entry->value.payload.number;
}

// Takes x as the fraction of the way (0 to 1) and returns the share of the change c covered so
// far, without the start value. Four parabolas of the same steepness join where each reaches c: at
// x = 0.36363637 the first gives 7.5625 * 0.1322 = 1, and the second gives 0.25 + 0.75 = 1. The
// added constants are the low points of the bounces.
double bounceOut(double x, double c) {
    if (x < 0.36363637)
        return c * 7.5625 * x * x;
    if (x < 0.72727275) {
        const double y = x - 0.54545456;
        return c * (7.5625 * y * y + 0.75);
    }
    if (x < 0.9090909090909091) {
        const double y = x - 0.8181818;
        return c * (7.5625 * y * y + 0.9375);
    }
    const double y = x - 0.95454544;
    return c * (7.5625 * y * y + 0.984375);
}

}  // namespace

VyEffectEasing::VyEffectEasing(ESceneElement* carrier, const EValue* curveValue, EValue* value, VyScene* scene,
                               float targetValue, float seconds, bool isBlocking)
    : VyEffectValueDriver(carrier, EFFECT_EASING, value, scene) {
    // At least one tick: the curves divide by the duration.
    duration = ticksAtLeastOne(seconds);
    // Without a number to drive, the effect is born finished. Clearing drivenValue also makes step
    // return before it reaches valueAt, so the fields left unset below are not used.
    if (!drivenValue || drivenValue->type != vtNumber) {
        drivenValue = nullptr;
        finished = true;
        return;
    }
    // The start is taken here, not at the first tick, and valueAt works from it alone. Anything
    // else written to the number while the effect runs is overwritten on the next tick.
    start = drivenValue->payload.number;
    target = targetValue;
    blocking = isBlocking;
    const VyScriptFunction* settings = nullptr;
    // The curve is either a plain number or a function whose "type" property holds the number.
    // Anything else leaves settings null, which gives curve 0 with the fallback settings.
    if (curveValue && curveValue->type == vtNumber) {
        curve = truncateToInt(curveValue->payload.number);
    } else {
        if (curveValue && curveValue->type == vtFunction)
            settings = static_cast<const VyScriptFunction*>(curveValue->payload.pointer);
        curve = truncateToInt(settingOf(settings, "type", 0.0f));
    }
    if (curve == 0 || curve == 99) {
        // The two ends are added to the inner points: point_number 4 gives 6 points. The upper
        // bound 9 is the size of the arrays in valueAt, and the lower bound 3 keeps at least one
        // inner point.
        pointCount = truncateToInt(settingOf(settings, "point_number", 4.0f) + 2.0f, 3, 9);
        for (int i = 0; i < 9; i++) {
            char key[4];
            std::snprintf(key, sizeof key, "a%d", i);
            coefficients[i] = settingOf(settings, key, 0.0f);
        }
    }
}

// Every curve is written with b the start, c the whole change, d the duration and t the tick, in
// doubles until the return. f runs from 0 to 1 over the duration; u runs from 0 to 2, so that u =
// 1 is the midpoint where the two-part curves switch halves.
float VyEffectEasing::valueAt(float tick) const {
    const double b = start;
    const double c = double(target) - start;
    const double d = static_cast<double>(duration);
    const double t = tick;
    const double f = t / d;
    const double u = t / (d / 2.0);
    const double* a = nullptr;
    double coefficient[9];
    for (int i = 0; i < 9; i++)
        coefficient[i] = coefficients[i];
    a = coefficient;
    // A sine whose period is in ticks, shifted back a quarter period so that x = 0 gives -1. The
    // elastic cases rely on that value to meet their start, middle or end.
    auto elastic = [&](double x, double period) { return std::sin((x * d - period / 4.0) * 2.0 * PI_DOUBLE / period); };
    // The bounce played backwards: what is left of c after bounceOut at the mirrored time. Like
    // bounceOut it leaves out b, which the cases add.
    auto bounceIn = [&](double at) { return c - bounceOut((d - at) / d, c); };
    double v;
    switch (curve) {
    case 0: {
        // The polynomial through (0, b), the inner points at equal steps and (d, b + c).
        const int n = pointCount;
        double xs[9], ys[9];
        xs[0] = 0.0;
        ys[0] = b;
        // Each a[i] is a fraction of the change, so 0.5 puts that point halfway. With d = 100 and
        // 6 points, the inner ones lie at ticks 20, 40, 60 and 80.
        for (int i = 1; i <= n - 2; i++) {
            xs[i] = i * d / (n - 1);
            ys[i] = b + c * a[i];
        }
        xs[n - 1] = d;
        ys[n - 1] = b + c;
        v = 0.0;
        // Lagrange interpolation: each term equals its own ys[i] at xs[i] and 0 at the other
        // points. The divisors are never 0, because d is at least 1 and the steps are equal.
        for (int i = 0; i < n; i++) {
            double term = ys[i];
            for (int j = 0; j < n; j++) {
                if (j != i)
                    term *= (t - xs[j]) / (xs[i] - xs[j]);
            }
            v += term;
        }
        break;
    }
    case 2: v = c * f * f + b; break;
    case 3: v = -c * f * (f - 2.0) + b; break;
    // The halves meet at u = 1: with b = 0 and c = 100 the second formula gives -50 * (0 - 1) =
    // 50.
    case 4: v = u < 1.0 ? c / 2.0 * u * u + b : -c / 2.0 * ((u - 1.0) * (u - 3.0) - 1.0) + b; break;
    case 5: v = c * f * f * f + b; break;
    case 6: v = c * (std::pow(f - 1.0, 3) + 1.0) + b; break;
    case 7: v = u < 1.0 ? c / 2.0 * u * u * u + b : c / 2.0 * (std::pow(u - 2.0, 3) + 2.0) + b; break;
    case 8: v = c * std::pow(f, 4) + b; break;
    case 9: v = -c * (std::pow(f - 1.0, 4) - 1.0) + b; break;
    case 10: v = u < 1.0 ? c / 2.0 * std::pow(u, 4) + b : -c / 2.0 * (std::pow(u - 2.0, 4) - 2.0) + b; break;
    case 11: v = c * std::pow(f, 5) + b; break;
    case 12: v = c * (std::pow(f - 1.0, 5) + 1.0) + b; break;
    case 13: v = u < 1.0 ? c / 2.0 * std::pow(u, 5) + b : c / 2.0 * (std::pow(u - 2.0, 5) + 2.0) + b; break;
    case 14: v = c * (1.0 - std::cos(f * PI_DOUBLE / 2.0)) + b; break;
    case 15: v = c * std::sin(f * PI_DOUBLE / 2.0) + b; break;
    case 16: v = -c / 2.0 * (std::cos(PI_DOUBLE * t / d) - 1.0) + b; break;
    case 17: v = c * std::pow(2.0, 10.0 * (f - 1.0)) + b; break;
    // The exponential only approaches its end: at f = 1 it would give c * (1 - 1/1024), or 999.02
    // for a change of 1000. The test for the last tick makes it land exactly on b + c.
    case 18: v = t == d ? b + c : c * (1.0 - std::pow(2.0, -10.0 * f)) + b; break;
    case 19:
        if (t == d)
            v = b + c;
        else if (u < 1.0)
            v = c / 2.0 * std::pow(2.0, 10.0 * (u - 1.0)) + b;
        else
            v = c / 2.0 * (2.0 - std::pow(2.0, -10.0 * (u - 1.0))) + b;
        break;
    // The roots of the circular curves need a tick within 0 to d; beyond d this one would take the
    // root of a negative number and give NaN.
    case 20: v = -c * (std::sqrt(1.0 - f * f) - 1.0) + b; break;
    case 21: v = c * std::sqrt(1.0 - (f - 1.0) * (f - 1.0)) + b; break;
    case 22:
        v = u < 1.0 ? -c / 2.0 * (std::sqrt(1.0 - u * u) - 1.0) + b
                    : c / 2.0 * (std::sqrt(1.0 - (u - 2.0) * (u - 2.0)) + 1.0) + b;
        break;
    case 23: {
        const double p = 0.3 * d;
        v = f == 1.0 ? b + c : -c * std::pow(2.0, 10.0 * (f - 1.0)) * elastic(f - 1.0, p) + b;
        break;
    }
    case 24: {
        const double p = 0.3 * d;
        // Without the f == 1.0 case the sine, being 0.5 there, would leave the value c / 2048 past
        // the target.
        v = f == 1.0 ? b + c : c * std::pow(2.0, -10.0 * f) * elastic(f, p) + c + b;
        break;
    }
    case 25: {
        const double p = 0.45 * d;
        const double g = u - 1.0;
        if (u == 2.0)
            v = b + c;
        else if (u < 1.0)
            v = -c / 2.0 * std::pow(2.0, 10.0 * g) * elastic(g, p) + b;
        else
            v = c / 2.0 * std::pow(2.0, -10.0 * g) * elastic(g, p) + c + b;
        break;
    }
    // Below f = 0.63 the bracket is negative, so the value first moves away from the target. Case
    // 27 mirrors this by overshooting before it settles, and case 28 does both.
    case 26: v = c * f * f * (2.70158 * f - 1.70158) + b; break;
    case 27: v = c * ((f - 1.0) * (f - 1.0) * (2.70158 * (f - 1.0) + 1.70158) + 1.0) + b; break;
    case 28:
        v = u < 1.0 ? c / 2.0 * u * u * (3.5949094 * u - 2.5949094) + b
                    : c / 2.0 * ((u - 2.0) * (u - 2.0) * (3.5949094 * (u - 2.0) + 2.5949094) + 2.0) + b;
        break;
    case 29: v = bounceIn(t) + b; break;
    case 30: v = bounceOut(f, c) + b; break;
    case 31: v = t < d / 2.0 ? bounceIn(2.0 * t) / 2.0 + b : (bounceOut((2.0 * t - d) / d, c) + c) / 2.0 + b; break;
    // In cases 32 to 35 the coefficients add up to 1 (here 33 - 59 + 32 - 5), which is what makes
    // them end on b + c.
    case 32: v = c * (33 * std::pow(f, 5) - 59 * std::pow(f, 4) + 32 * std::pow(f, 3) - 5 * f * f) + b; break;
    case 33: v = c * (56 * std::pow(f, 5) - 105 * std::pow(f, 4) + 60 * std::pow(f, 3) - 10 * f * f) + b; break;
    case 34:
        v = c * (33 * std::pow(f, 5) - 106 * std::pow(f, 4) + 126 * std::pow(f, 3) - 67 * f * f + 15 * f) + b;
        break;
    case 35:
        v = c * (56 * std::pow(f, 5) - 175 * std::pow(f, 4) + 200 * std::pow(f, 3) - 100 * f * f + 20 * f) + b;
        break;
    case 99:
        // Ends on the target only when a1 to a5 add up to 1; with no settings they are all 0 and
        // the number stays at its start.
        v = c * (a[1] * f + a[2] * f * f + a[3] * std::pow(f, 3) + a[4] * std::pow(f, 4) + a[5] * std::pow(f, 5)) + b;
        break;
    default:
        // 1, 36 to 98, above 99 and below 0: linear.
        v = c * f + b;
        break;
    }
    return static_cast<float>(v);
}

void VyEffectEasing::step() {
    // Checked on each tick, since the value can be dropped or given another type while the effect
    // runs; it then ends without writing.
    if (!drivenValue || drivenValue->type != vtNumber) {
        finished = true;
        return;
    }
    if (finished)
        return;
    if (blocking)
        addBusy();
    // The base step has not counted this tick yet, hence the + 1: the first tick writes valueAt(1)
    // and tick N writes valueAt(N), the end value. Writing before the base step lets the step
    // callback see the new number.
    drivenValue->setNumber(valueAt(static_cast<float>(tickCount + 1)));
    VyEffect::step();
}
