// The process-wide Mersenne Twister (MT19937) random generator. One shared state and no lock:
// callers on other threads must not use it at the same time as the main thread.
#pragma once

#include <cstdint>

// The next 32-bit output. The first call seeds the generator with the millisecond clock.
uint32_t nextRandom();

// Seeds the generator explicitly (tests, replays); later calls continue from this seed.
void seedRandom(uint32_t seed);
