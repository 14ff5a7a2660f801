// The best of several runs of one piece of work, for the benchmarks that time whole operations
// by hand (script, stores, hints) rather than through Google Benchmark's own loop.
#pragma once

#include <algorithm>
#include <chrono>

namespace bench {

// Runs the work `repeats` times and gives the fastest run's wall time in seconds.
template <typename Work>
double bestSeconds(int repeats, Work work) {
    using Clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int i = 0; i < repeats; i++) {
        const Clock::time_point start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace bench
