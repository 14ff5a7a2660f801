/*
 * Fills the sine and cosine tables that sinCosIndex gives indexes for; until buildSinCosTables
 * runs, both hold zeros.
 */
#include "source/core/base/EMath.h"

#include <cmath>

float sinTable[SIN_COS_TABLE_SIZE];
float cosTable[SIN_COS_TABLE_SIZE];

void buildSinCosTables() {
    const float step = static_cast<float>(2.0 * M_PI / SIN_COS_TABLE_SIZE);
    for (int i = 0; i < SIN_COS_TABLE_SIZE; i++) {
        // Index 16384 is a quarter turn: sine near 1, cosine near 0.
        float angle = static_cast<float>(i) * step;
        sinTable[i] = static_cast<float>(std::sin(static_cast<double>(angle)));
        cosTable[i] = static_cast<float>(std::cos(static_cast<double>(angle)));
    }
}

float sqrtFloat(float x) {
    return std::sqrt(x);
}
