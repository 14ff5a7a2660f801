/*
 * Resets an element's absolute placement and computes the corners of its rectangle, turned about
 * the pivot. A value that holds no number counts as the default reset() gives it.
 */
#include "source/SceneObjects/VyTransform.h"

#include "source/core/EMath.h"

void VyTransform::reset() {
    x.setNumber(0.0f);
    y.setNumber(0.0f);
    width.setNumber(0.0f);
    height.setNumber(0.0f);
    scaleX.setNumber(0.0f);
    scaleY.setNumber(0.0f);
    pivotX.setNumber(0.5f);
    pivotY.setNumber(0.5f);
    angle.setNumber(0.0f);
}

void VyTransform::getCorners(EVector2 corners[4]) const {
    float px = numberOr(x, 0.0f);
    float py = numberOr(y, 0.0f);
    float w = numberOr(width, 0.0f);
    float h = numberOr(height, 0.0f);
    float pivotW = numberOr(pivotX, 0.5f) * w;
    float pivotH = numberOr(pivotY, 0.5f) * h;
    unsigned short index = sinCosIndex(numberOr(angle, 0.0f));
    float s = sinTable[index];
    float c = cosTable[index];
    // The turned pivot offset is taken from the position, then the turned sides are added. With
    // position 100, 100, size 40 by 20, pivots 0.5 and angle 90 (s = 1, c = 0), corner 0 is (100 -
    // 10, 100 + 20) = (90, 120) and corner 1 is (90, 80).
    corners[0] = {px - pivotW * c - pivotH * s, py - pivotH * c + pivotW * s};
    corners[1] = {corners[0].x + w * c, corners[0].y - w * s};
    corners[3] = {corners[0].x + h * s, corners[0].y + h * c};
    corners[2] = {corners[0].x + w * c + h * s, corners[0].y + h * c - w * s};
}
