#include "tests/support/AllocationMeter.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// The sanitizer's interface, weak so that a build without it links (the meter is then not
// available).
extern "C" {
__attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                                    void (*)(const volatile void*));
__attribute__((weak)) std::size_t __sanitizer_get_allocated_size(const volatile void*);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<long long> held{0};
std::atomic<long long> highest{0};
std::atomic<long long> limit{0};

void onAllocation(const volatile void*, std::size_t size) {
    if (!counting.load(std::memory_order_relaxed))
        return;
    const long long now = held.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    long long seen = highest.load();
    while (now > seen && !highest.compare_exchange_weak(seen, now)) {
    }
    const long long cap = limit.load();
    if (cap > 0 && now > cap) {
        char line[96];
        const int length =
            std::snprintf(line, sizeof line, "allocation meter: %lld bytes held, past the cap of %lld\n", now, cap);
        if (length > 0)
            (void)!write(2, line, static_cast<std::size_t>(length));
        _exit(ALLOCATION_CAP_EXCEEDED);
    }
}

void onFree(const volatile void* pointer) {
    if (!counting.load(std::memory_order_relaxed) || !pointer)
        return;
    // Blocks made before the start count as freed here too: the peak is never more than held.
    held.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(pointer)));
}

bool installed() {
    static const bool done = __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_allocated_size &&
                             __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree) != 0;
    return done;
}

}  // namespace

namespace allocationMeter {

bool available() {
    return installed();
}

void start(std::size_t cap) {
    if (!installed())
        return;
    counting = false;
    held = 0;
    highest = 0;
    limit = static_cast<long long>(cap);
    counting = true;
}

void stop() {
    counting = false;
}

std::size_t peak() {
    return static_cast<std::size_t>(highest.load());
}

}  // namespace allocationMeter
