#include "compat/win32/Win32.h"

#include <atomic>
#include <chrono>
#include <sched.h>
#include <thread>

namespace {

std::atomic<bool> manualClock{false};
std::atomic<std::uint64_t> manualMicroseconds{0};
// The thread that set the manual clock: only its sleeps move the manual time. Other threads
// (the sound system's stream thread, loaders) sleep for real, or a worker sleeping in a loop
// would push the time on as fast as it spins.
std::atomic<std::thread::id> clockThread{};

std::uint64_t nowMicroseconds() {
    if (manualClock.load())
        return manualMicroseconds.load();
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

DWORD timeGetTime() {
    return static_cast<DWORD>(nowMicroseconds() / 1000u);
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency)
        return FALSE;
    frequency->QuadPart = 1000000;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
    if (!counter)
        return FALSE;
    counter->QuadPart = static_cast<LONGLONG>(nowMicroseconds());
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    if (manualClock.load() && std::this_thread::get_id() == clockThread.load()) {
        manualMicroseconds.fetch_add(static_cast<std::uint64_t>(milliseconds) * 1000u);
        return;
    }
    if (milliseconds == 0)
        sched_yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace compat {

void setManualClock(bool enabled) {
    if (enabled && !manualClock.load()) {
        using namespace std::chrono;
        manualMicroseconds.store(
            static_cast<std::uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count()));
    }
    if (enabled)
        clockThread.store(std::this_thread::get_id());
    manualClock.store(enabled);
}

bool isManualClock() {
    return manualClock.load();
}

void advanceManualClock(std::uint64_t microseconds) {
    manualMicroseconds.fetch_add(microseconds);
}

}  // namespace compat
