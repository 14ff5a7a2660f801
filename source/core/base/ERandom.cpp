#include "source/core/base/ERandom.h"

#include <cmath>
#include <cstdint>

#include "platform/game/KRandom.h"

int randomInt(int min, int max) {
    uint32_t r = nextRandom();
    float f = static_cast<float>(r) * (1.0f / 4294967296.0f);
    float range = static_cast<float>(static_cast<int64_t>(max) - static_cast<int64_t>(min));
    double value = static_cast<double>(f) * (range + 0.95) + min;
    // Rounding down rather than toward zero keeps ranges that reach below 0 even: toward zero
    // would make 0 twice as likely and min nearly impossible. Both agree for min >= 0.
    value = std::floor(value);
    // Float rounding of very wide ranges can step just past the bounds.
    double low = min < max ? min : max;
    double high = min < max ? max : min;
    if (value < low)
        value = low;
    if (value > high)
        value = high;
    return static_cast<int>(value);
}
