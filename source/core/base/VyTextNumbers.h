// The number readers of every text format of the engine, and its rounding rule.
#pragma once

#include <cstdint>

// A decimal integer: an optional leading '-', then digits up to the first character that is
// not a digit (end, blank, control character, any other byte). "12a" reads 12, "" reads 0.
// Wraps around (never traps) on overflow.
std::int32_t textToInt(const char* text);
// A decimal number: an optional leading '-', integer digits, then after a '.' fraction
// digits, up to the first character that is not a digit. No exponent.
float textToFloat(const char* text);
// Rounds halves away from zero; values beyond the 32-bit range are clamped, NaN gives 0.
std::int32_t roundToInt(float value);
