/*
 * Reads numbers from text, rounds them and holds settings to a range. The readers report no error:
 * "abc" and "0" both give 0. heldSetting keeps its only state in the caller's lastReported.
 */
#include "source/core/base/VyTextNumbers.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/system/KSystem.h"
#include "source/core/base/VyTextChecks.h"

namespace {}  // namespace

std::int32_t textToInt(const char* text) {
    if (!text)
        return 0;
    bool negative = false;
    if (*text == '-') {
        negative = true;
        text++;
    }
    // Unsigned, so overflow wraps; "-2147483648" gathers 2147483648, which negates to itself and
    // casts to INT32_MIN.
    std::uint32_t value = 0;
    for (; isDigit(*text); text++)
        value = value * 10u + static_cast<std::uint32_t>(*text - '0');
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

float textToFloat(const char* text) {
    if (!text)
        return 0.0f;
    bool negative = false;
    if (*text == '-') {
        negative = true;
        text++;
    }
    double value = 0.0;
    for (; isDigit(*text); text++)
        value = value * 10.0 + (*text - '0');
    if (*text == '.') {
        text++;
        double scale = 10.0;
        for (; isDigit(*text); text++) {
            // ".25" adds 2 / 10, then 5 / 100.
            value += (*text - '0') / scale;
            scale *= 10.0;
        }
    }
    return static_cast<float>(negative ? -value : value);
}

std::int32_t roundToInt(float value) {
    if (std::isnan(value))
        return 0;
    // Adding the half in double keeps 0.49999997f below 1, where a float sum would round up to 1.
    // -2.5 becomes trunc(-3.0), so -3.
    double rounded =
        value > 0.0f ? std::trunc(static_cast<double>(value) + 0.5) : std::trunc(static_cast<double>(value) - 0.5);
    if (rounded >= 2147483647.0)
        return INT32_MAX;
    if (rounded <= -2147483648.0)
        return INT32_MIN;
    return static_cast<std::int32_t>(rounded);
}

float heldSetting(float value, float fallback, float lowest, float highest, const char* owner, const char* name,
                  std::uint32_t& lastReported) {
    // NaN fails both comparisons and so goes on to the fallback.
    if (value >= lowest && value <= highest)
        return value;
    const float used = std::isnan(value) ? fallback : std::clamp(value, lowest, highest);
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    // Compares bits because NaN never equals itself and would be logged on every call.
    if (bits != lastReported) {
        lastReported = bits;
        logMessage("Game: %s setting \"%s\" of %g is outside %g to %g, %g used", owner, name, double(value),
                   double(lowest), double(highest), double(used));
    }
    return used;
}
