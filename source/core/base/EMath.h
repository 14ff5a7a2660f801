// Small numeric services: the sine and cosine tables and the square root.
#pragma once

#include <cmath>

// Pi in double and in float precision.
constexpr double PI_DOUBLE = 3.14159265358979323846;
constexpr float PI_FLOAT = 3.14159265358979f;
// Degrees per radian: 57.29578f as the minigames' aiming writes it, and 180 / PI_FLOAT (one unit
// in the last place lower) as the script commands work it out; each keeps the figure it has
// always used, which the angles they report depend on.
constexpr float RADIANS_TO_DEGREES = 57.29577951308232f;
constexpr float DEGREES_PER_RADIAN = 180.0f / PI_FLOAT;

// The distance between two points.
inline float distanceBetween(float ax, float ay, float bx, float by) {
    const float dx = ax - bx, dy = ay - by;
    return std::sqrt(dx * dx + dy * dy);
}

constexpr int SIN_COS_TABLE_SIZE = 65536;

// Sine and cosine of i x 2 pi / 65,536 for i = 0..65,535, filled by buildSinCosTables.
extern float sinTable[SIN_COS_TABLE_SIZE];
extern float cosTable[SIN_COS_TABLE_SIZE];

void buildSinCosTables();

// The table index of an angle in degrees: degrees x 65,536 / 360, wrapped to 0..65,535.
// Angles that keep growing (an element turning for hours) pass the 32-bit range of the
// scaled value long before a float loses the turn, so the wrap goes through 64 bits; an
// angle too large for that (or not a number) gives index 0.
inline unsigned short sinCosIndex(float degrees) {
    float scaled = degrees * 182.04445f;
    if (!(scaled > -9.0e18f && scaled < 9.0e18f))
        return 0;
    return static_cast<unsigned short>(static_cast<long long>(scaled));
}

float sqrtFloat(float x);
