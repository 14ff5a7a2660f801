// The absolute placement of an element: nine number values that scripts can read (position,
// size, absolute scales, pivots and angle), rebuilt by the element's transform update.
#pragma once

#include "source/core/EVector2.h"
#include "source/core/EValue.h"

struct VyTransform {
    EValue x;
    EValue y;
    EValue width;
    EValue height;
    EValue scaleX;
    EValue scaleY;
    EValue pivotX;
    EValue pivotY;
    // Degrees.
    EValue angle;

    VyTransform() { reset(); }

    // Position, size and scales 0, both pivots 0.5, angle 0; all nine numbers.
    void reset();
    // The four corners of the placed rectangle (top left, top right, bottom right, bottom
    // left before turning), with the table sine and cosine of the angle.
    void getCorners(EVector2 corners[4]) const;
};

// The number of a value, or fallback when it holds no number.
inline float numberOr(const EValue& value, float fallback) {
    return value.type == vtNumber ? value.payload.number : fallback;
}
