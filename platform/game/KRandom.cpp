/*
 * Produces MT19937 numbers from a block of 624 words: seeding fills it, regenerate renews it whole
 * once it is used up, and nextRandom mixes one word per call into an output.
 */
#include "platform/game/KRandom.h"

#include "platform/system/KSystem.h"

namespace {

constexpr int MT_WORDS = 624;
constexpr int MT_SHIFT = 397;
constexpr uint32_t MT_MATRIX = 0x9908B0DFu;
constexpr uint32_t MT_UPPER = 0x80000000u;
constexpr uint32_t MT_LOWER = 0x7FFFFFFFu;

uint32_t mtWords[MT_WORDS];
int mtIndex = MT_WORDS + 1;
bool mtSeeded = false;

void regenerate() {
    for (int i = 0; i < MT_WORDS; i++) {
        uint32_t y = (mtWords[i] & MT_UPPER) | (mtWords[(i + 1) % MT_WORDS] & MT_LOWER);
        // Works in place: from i = 227 on, the shifted index wraps to words already renewed in
        // this pass.
        mtWords[i] = mtWords[(i + MT_SHIFT) % MT_WORDS] ^ (y >> 1) ^ ((y & 1u) ? MT_MATRIX : 0u);
    }
    mtIndex = 0;
}

}  // namespace

void seedRandom(uint32_t seed) {
    mtWords[0] = seed;
    for (int i = 1; i < MT_WORDS; i++)
        mtWords[i] = 1812433253u * (mtWords[i - 1] ^ (mtWords[i - 1] >> 30)) + static_cast<uint32_t>(i);
    // Marks the block as used up, so seed words are never handed out directly.
    mtIndex = MT_WORDS;
    mtSeeded = true;
}

uint32_t nextRandom() {
    if (!mtSeeded)
        seedRandom(static_cast<uint32_t>(getMilliseconds()));
    if (mtIndex >= MT_WORDS)
        regenerate();
    uint32_t y = mtWords[mtIndex++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}
