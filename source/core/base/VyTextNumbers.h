// The number readers of every text format of the engine, and its rounding rule.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// A decimal integer: an optional leading '-', then digits up to the first character that is
// not a digit (end, blank, control character, any other byte). "12a" reads 12, "" reads 0.
// Wraps around (never traps) on overflow.
std::int32_t textToInt(const char* text);
// A decimal number: an optional leading '-', integer digits, then after a '.' fraction
// digits, up to the first character that is not a digit. No exponent.
float textToFloat(const char* text);
// Rounds halves away from zero; values beyond the 32-bit range are clamped, NaN gives 0.
std::int32_t roundToInt(float value);
// The one conversion of a number to an integer that scripts, data files and what the game works
// out from them go through (indices, counts, kinds, sizes, ticks): the integer part, toward
// zero, held within [lowest, highest]; NaN gives 0, held likewise. A number to be rounded is
// rounded first (std::round). A number beyond the integer's range does not convert in C++
// (undefined behaviour), and scripts and files give 1e30, infinities and NaN.
inline int truncateToInt(double value, int lowest = std::numeric_limits<int>::min(),
                         int highest = std::numeric_limits<int>::max()) {
    if (std::isnan(value))
        value = 0.0;
    if (value <= static_cast<double>(lowest))
        return lowest;
    if (value >= static_cast<double>(highest))
        return highest;
    return static_cast<int>(value);
}

// A number rounded (std::round: halves away from zero) and held to the int range.
inline int rounded(float value) {
    return truncateToInt(std::round(value));
}

// A setting's number held to [lowest, highest]; NaN gives the fallback (a value in range). A
// value outside is said once in the log, as "Game: <owner> setting "<name>" of <value> is
// outside <lowest> to <highest>, <used> used", until the setting holds another: lastReported
// keeps the bits of the value last said, and starts as the fallback's.
float heldSetting(float value, float fallback, float lowest, float highest, const char* owner, const char* name,
                  std::uint32_t& lastReported);
