#include "source/core/base/VyTextNumbers.h"

#include <cmath>

namespace {

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::int32_t textToInt(const char* text) {
    if (!text)
        return 0;
    bool negative = false;
    if (*text == '-') {
        negative = true;
        text++;
    }
    std::uint32_t value = 0;
    for (; isDigit(*text); text++)
        value = value * 10u + static_cast<std::uint32_t>(*text - '0');
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

float textToFloat(const char* text) {
    if (!text)
        return 0.0f;
    bool negative = false;
    if (*text == '-') {
        negative = true;
        text++;
    }
    double value = 0.0;
    for (; isDigit(*text); text++)
        value = value * 10.0 + (*text - '0');
    if (*text == '.') {
        text++;
        double scale = 10.0;
        for (; isDigit(*text); text++) {
            value += (*text - '0') / scale;
            scale *= 10.0;
        }
    }
    return static_cast<float>(negative ? -value : value);
}

std::int32_t roundToInt(float value) {
    if (std::isnan(value))
        return 0;
    double rounded =
        value > 0.0f ? std::trunc(static_cast<double>(value) + 0.5) : std::trunc(static_cast<double>(value) - 0.5);
    if (rounded >= 2147483647.0)
        return INT32_MAX;
    if (rounded <= -2147483648.0)
        return INT32_MIN;
    return static_cast<std::int32_t>(rounded);
}
