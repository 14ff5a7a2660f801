/*
 * Holds the shared screen measures, all zero until set except the text scale.
 */
#include "source/core/base/VyScreenGlobals.h"

float screenWidth = 0.0f;
float screenHeight = 0.0f;
float screenOffsetX = 0.0f;
float screenOffsetY = 0.0f;
float screenHalfWidth = 0.0f;
float screenHalfHeight = 0.0f;
float wideScreenWidth = 0.0f;
bool screenPortrait = false;
float textScale = 1.0f;
