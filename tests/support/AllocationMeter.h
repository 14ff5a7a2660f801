// The heap a stretch of code takes: the peak of the bytes allocated and not yet freed since the
// meter started, through the address sanitizer's allocation hooks (the test and fuzz builds'). A
// cap, when set, ends the process at the first allocation past it (exit code
// ALLOCATION_CAP_EXCEEDED), so that a reader that would swell ends at once in the child it runs
// in, instead of taking the memory first. Header only, so that the fuzz harnesses use it too.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <unistd.h>

constexpr int ALLOCATION_CAP_EXCEEDED = 97;

// The sanitizer's interface, weak so that a build without it links (the meter is then not
// available).
extern "C" {
__attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                                    void (*)(const volatile void*));
__attribute__((weak)) std::size_t __sanitizer_get_allocated_size(const volatile void*);
}

namespace allocationMeter {

namespace detail {

inline std::atomic<bool> counting{false};
inline std::atomic<long long> held{0};
inline std::atomic<long long> highest{0};
inline std::atomic<long long> limit{0};

inline void onAllocation(const volatile void*, std::size_t size) {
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

inline void onFree(const volatile void* pointer) {
    if (!counting.load(std::memory_order_relaxed) || !pointer)
        return;
    // Blocks made before the start count as freed here too: the peak is never more than held.
    held.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(pointer)));
}

inline bool installed() {
    static const bool done = __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_allocated_size &&
                             __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree) != 0;
    return done;
}

}  // namespace detail

// True when the allocations can be watched (a build with the address sanitizer).
inline bool available() {
    return detail::installed();
}

// Starts counting from zero; cap 0: no cap.
inline void start(std::size_t cap = 0) {
    if (!detail::installed())
        return;
    detail::counting = false;
    detail::held = 0;
    detail::highest = 0;
    detail::limit = static_cast<long long>(cap);
    detail::counting = true;
}

// Stops counting; the peak stays readable.
inline void stop() {
    detail::counting = false;
}

// The most bytes held at once since start.
inline std::size_t peak() {
    return static_cast<std::size_t>(detail::highest.load());
}

}  // namespace allocationMeter
