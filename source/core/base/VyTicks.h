// Seconds and logic ticks. The logic runs 100 ticks a second, and a time given in seconds (by a
// script, a scene or description file, the configuration) becomes a whole number of ticks by one
// of two rules, each with its helper:
//   roundedTicks    round(seconds x 100), halves away from zero: delays, fades, signals, scene
//                   timings, the times of particle descriptions and of picture sheets;
//   truncatedTicks  trunc(seconds x 100), the fraction cut off: the durations of effect objects,
//                   path animations and transition scenes.
// The product is formed in the precision of the seconds given: a float multiplies in single
// precision, as scripts and files hand their numbers over (0.07 s is 7 ticks by either rule).
// The result saturates at the ends of the integer type asked for, and NaN gives 0; an unsigned
// type therefore takes every negative time as 0.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

constexpr int TICKS_PER_SECOND = 100;

namespace vy_ticks_detail {

// A whole number of ticks (already rounded or truncated) as Int, saturated.
template <std::integral Int, std::floating_point Real>
Int saturated(Real ticks) {
    if (std::isnan(ticks))
        return 0;
    if (ticks >= static_cast<Real>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    if (ticks <= static_cast<Real>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    return static_cast<Int>(ticks);
}

}  // namespace vy_ticks_detail

// round(seconds x 100), halves away from zero.
template <std::integral Int = std::int32_t, std::floating_point Real>
Int roundedTicks(Real seconds) {
    return vy_ticks_detail::saturated<Int>(std::round(seconds * static_cast<Real>(TICKS_PER_SECOND)));
}

// trunc(seconds x 100), toward zero.
template <std::integral Int = std::int32_t, std::floating_point Real>
Int truncatedTicks(Real seconds) {
    return vy_ticks_detail::saturated<Int>(std::trunc(seconds * static_cast<Real>(TICKS_PER_SECOND)));
}

// The ticks that count frames (or emissions) take at perSecond a second, by the rounding rule:
// round(count x 100 / perSecond). The caller makes sure the rate is above 0.
template <std::integral Int = std::int32_t, std::floating_point Real>
Int roundedTicksAtRate(Real count, Real perSecond) {
    return vy_ticks_detail::saturated<Int>(std::round(count * static_cast<Real>(TICKS_PER_SECOND) / perSecond));
}
