// Small numeric services: the sine and cosine tables and the square root.
#pragma once

constexpr int SIN_COS_TABLE_SIZE = 65536;

// Sine and cosine of i x 2 pi / 65,536 for i = 0..65,535, filled by buildSinCosTables.
extern float sinTable[SIN_COS_TABLE_SIZE];
extern float cosTable[SIN_COS_TABLE_SIZE];

void buildSinCosTables();

// The table index of an angle in degrees: degrees x 65,536 / 360, wrapped to 0..65,535.
inline unsigned short sinCosIndex(float degrees) {
    return static_cast<unsigned short>(static_cast<int>(degrees * 182.04445f));
}

float sqrtFloat(float x);
