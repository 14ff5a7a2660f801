// The absolute placement of a scene element: nine number values that scripts read ("abs_x",
// "abs_y", "w", "h", "abs_angle"), rebuilt from the element's own values and its parent's
// placement at every transform update.
#pragma once

#include "source/core/base/EMath.h"
#include "source/core/base/EValue.h"

struct VyTransform {
    EValue absX;
    EValue absY;
    EValue width;
    EValue height;
    EValue scaleX;
    EValue scaleY;
    EValue pivotX;
    EValue pivotY;
    EValue angle;

    // Position, size and scales 0, both pivots 0.5, angle 0; all nine are numbers.
    constexpr void reset() {
        absX.setNumber(0.0f);
        absY.setNumber(0.0f);
        width.setNumber(0.0f);
        height.setNumber(0.0f);
        scaleX.setNumber(0.0f);
        scaleY.setNumber(0.0f);
        pivotX.setNumber(0.5f);
        pivotY.setNumber(0.5f);
        angle.setNumber(0.0f);
    }

    // The four corners of the placed rectangle as x, y pairs: top-left, top-right,
    // bottom-right, bottom-left. Positive angles turn the rectangle counter-clockwise on
    // screen (y down).
    void getCorners(float corners[8]) const {
        unsigned short index = sinCosIndex(angle.payload.number);
        float s = sinTable[index];
        float c = cosTable[index];
        float x = absX.payload.number;
        float y = absY.payload.number;
        float w = width.payload.number;
        float h = height.payload.number;
        float px = pivotX.payload.number;
        float py = pivotY.payload.number;
        corners[0] = x - px * w * c - py * h * s;
        corners[1] = y - py * h * c + px * w * s;
        corners[2] = corners[0] + w * c;
        corners[3] = corners[1] - w * s;
        corners[4] = corners[0] + w * c + h * s;
        corners[5] = corners[1] + h * c - w * s;
        corners[6] = corners[0] + h * s;
        corners[7] = corners[1] + h * c;
    }
};
