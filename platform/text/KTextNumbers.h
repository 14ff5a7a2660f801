// Number conversions of the text face's measuring and layout.
#pragma once

#include <climits>
#include <cmath>

// A measure or a position as int. Widths and line positions come from a font's metrics and
// the caller's coordinates and can leave the range of int: beyond it the nearest end is taken,
// and a NaN gives 0, instead of an undefined conversion.
inline int saturatedInt(float v) {
    if (std::isnan(v))
        return 0;
    if (v >= 2147483648.0f)
        return INT_MAX;
    if (v <= -2147483648.0f)
        return INT_MIN;
    return int(v);
}

// The distance from the integer part of `from` to the integer part of `to`, as the layout
// measures line tops: truncated coordinates, subtracted without an int that could overflow.
inline float truncatedDistance(float from, float to) {
    return float(double(std::trunc(to)) - double(std::trunc(from)));
}
