// The heap a stretch of code takes: the peak of the bytes allocated and not yet freed since the
// meter started, through the address sanitizer's allocation hooks (the test build's). A cap,
// when set, ends the process at the first allocation past it (exit code ALLOCATION_CAP_EXCEEDED),
// so that a reader that would swell ends at once in the child it runs in, instead of taking the
// memory first.
#pragma once

#include <cstddef>

constexpr int ALLOCATION_CAP_EXCEEDED = 97;

namespace allocationMeter {

// True when the allocations can be watched (a build with the address sanitizer).
bool available();
// Starts counting from zero; cap 0: no cap.
void start(std::size_t cap = 0);
// Stops counting; the peak stays readable.
void stop();
// The most bytes held at once since start.
std::size_t peak();

}  // namespace allocationMeter
