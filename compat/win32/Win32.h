// Small stand-in for the Win32 types and calls the engine is written against.
// Only what the engine uses is here; the values are our own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compat/base/ThreadSafety.h"

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using HRESULT = std::int32_t;
using HANDLE = void*;
using HWND = struct HWND__*;
using WCHAR = char16_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef MAX_PATH
#define MAX_PATH 260
#endif
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0u
#define WAIT_TIMEOUT 258u

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

// Critical sections are recursive, as on Windows.
struct VY_CAPABILITY("critical section") CRITICAL_SECTION {
    void* impl = nullptr;
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section) VY_ACQUIRE(section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) VY_TRY_ACQUIRE(TRUE, section);
void LeaveCriticalSection(CRITICAL_SECTION* section) VY_RELEASE(section);

// Time.
DWORD timeGetTime();
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
void Sleep(DWORD milliseconds);  // Sleep(0) yields the rest of the time slice

// Threads. The handle is waited on and closed by its owner.
using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);
HANDLE CreateThread(void* security, std::size_t stackSize, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* threadId);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);
DWORD GetCurrentThreadId();

// The processors the process may run on (first 64), and those the system has. The
// process is only asked; nothing here binds a thread.
using DWORD_PTR = std::uintptr_t;
HANDLE GetCurrentProcess();
BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask);

namespace win32 {

// The C library generator of the original platform: RAND_MAX 32767 and the
// sequence x = x * 214013 + 2531011, result (x >> 16) & 0x7FFF. Per process, seed 1.
constexpr int RAND_MAX_VALUE = 32767;
int rand();
void srand(unsigned int seed);

}  // namespace win32

// Test hooks: a manual clock lets tests decide what time it is. While it is on,
// timeGetTime and the performance counter read the manual time, and Sleep on the thread that
// set it advances it instead of waiting; Sleep on any other thread waits for real and leaves
// the manual time alone.
namespace compat {
void setManualClock(bool enabled);
bool isManualClock();
void advanceManualClock(std::uint64_t microseconds);
}  // namespace compat
