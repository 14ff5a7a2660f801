#include "compat/win32/Win32.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// A recursive lock kept the way Windows keeps it: the owning thread and its depth beside a
// plain mutex, so that entering again (a locked list whose items lock it once more, a pool
// block built under its list's lock) is a comparison and a count, not a library call.
// Only the owner writes its own id into owner, and clears it before unlocking, so another
// thread never reads its own id there.
struct CriticalSectionState {
    std::mutex mutex;
    std::atomic<std::thread::id> owner{};
    unsigned depth = 0;
};

CriticalSectionState* stateOf(CRITICAL_SECTION* section) {
    return static_cast<CriticalSectionState*>(section->impl);
}

}  // namespace

// The lock operations themselves: the analysis cannot see that the state's mutex and depth are
// the critical section it names.

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    section->impl = new CriticalSectionState();
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
    delete stateOf(section);
    section->impl = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section) VY_NO_THREAD_SAFETY_ANALYSIS {
    CriticalSectionState* state = stateOf(section);
    const std::thread::id self = std::this_thread::get_id();
    if (state->owner.load(std::memory_order_relaxed) == self) {
        state->depth++;
        return;
    }
    state->mutex.lock();
    state->owner.store(self, std::memory_order_relaxed);
    state->depth = 1;
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) VY_NO_THREAD_SAFETY_ANALYSIS {
    CriticalSectionState* state = stateOf(section);
    const std::thread::id self = std::this_thread::get_id();
    if (state->owner.load(std::memory_order_relaxed) == self) {
        state->depth++;
        return TRUE;
    }
    if (!state->mutex.try_lock())
        return FALSE;
    state->owner.store(self, std::memory_order_relaxed);
    state->depth = 1;
    return TRUE;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) VY_NO_THREAD_SAFETY_ANALYSIS {
    CriticalSectionState* state = stateOf(section);
    if (--state->depth > 0)
        return;
    state->owner.store(std::thread::id(), std::memory_order_relaxed);
    state->mutex.unlock();
}

namespace {

HANDLE const currentProcessPseudoHandle = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

struct ThreadObject {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

}  // namespace

HANDLE CreateThread(void*, std::size_t, LPTHREAD_START_ROUTINE start, void* parameter, DWORD, DWORD* threadId) {
    auto* object = new ThreadObject();
    try {
        object->thread = std::thread([object, start, parameter] {
            start(parameter);
            std::lock_guard<std::mutex> guard(object->mutex);
            object->finished = true;
            object->done.notify_all();
        });
    } catch (const std::system_error&) {
        delete object;
        return nullptr;
    }
    if (threadId)
        *threadId = static_cast<DWORD>(std::hash<std::thread::id>()(object->thread.get_id()));
    return object;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto* object = static_cast<ThreadObject*>(handle);
    if (!object || handle == currentProcessPseudoHandle)
        return WAIT_OBJECT_0;
    std::unique_lock<std::mutex> lock(object->mutex);
    if (milliseconds == INFINITE) {
        object->done.wait(lock, [object] { return object->finished; });
    } else if (!object->done.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                      [object] { return object->finished; })) {
        return WAIT_TIMEOUT;
    }
    return WAIT_OBJECT_0;
}

BOOL CloseHandle(HANDLE handle) {
    if (handle == currentProcessPseudoHandle)
        return TRUE;  // the pseudo handle needs no closing
    auto* object = static_cast<ThreadObject*>(handle);
    if (!object)
        return FALSE;
    // A handle closed while its thread still runs leaves the thread running on its own.
    if (object->thread.joinable()) {
        bool finished;
        {
            std::lock_guard<std::mutex> guard(object->mutex);
            finished = object->finished;
        }
        if (finished) {
            object->thread.join();
        } else {
            object->thread.detach();
            return TRUE;  // the detached thread still touches the object; it is left to the process
        }
    }
    delete object;
    return TRUE;
}

DWORD GetCurrentThreadId() {
    return static_cast<DWORD>(std::hash<std::thread::id>()(std::this_thread::get_id()));
}

HANDLE GetCurrentProcess() {
    return currentProcessPseudoHandle;
}

BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask) {
    if (process != currentProcessPseudoHandle || !processMask || !systemMask)
        return FALSE;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return FALSE;
    constexpr int bits = static_cast<int>(sizeof(DWORD_PTR) * 8);
    long online = sysconf(_SC_NPROCESSORS_CONF);
    *processMask = 0;
    *systemMask = 0;
    for (int cpu = 0; cpu < bits; ++cpu) {
        if (CPU_ISSET(cpu, &allowed))
            *processMask |= DWORD_PTR{1} << cpu;
        if (cpu < online)
            *systemMask |= DWORD_PTR{1} << cpu;
    }
    return TRUE;
}

namespace win32 {

namespace {
std::atomic<std::uint32_t> randState{1};
}

int rand() {
    std::uint32_t x = randState.load(std::memory_order_relaxed);
    x = x * 214013u + 2531011u;
    randState.store(x, std::memory_order_relaxed);
    return static_cast<int>((x >> 16) & 0x7FFFu);
}

void srand(unsigned int seed) {
    randState.store(seed, std::memory_order_relaxed);
}

}  // namespace win32
