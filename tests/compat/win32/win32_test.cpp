#include <gtest/gtest.h>

#include "compat/win32/Win32.h"

TEST(WindowsRand, SequenceAfterSeedOne) {
    win32::srand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int value : expected)
        EXPECT_EQ(win32::rand(), value);
}

TEST(ManualClock, SleepAdvancesTimeWithoutWaiting) {
    compat::setManualClock(true);
    DWORD before = timeGetTime();
    LARGE_INTEGER c0, c1, f;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c0);
    Sleep(1500);
    QueryPerformanceCounter(&c1);
    EXPECT_EQ(timeGetTime() - before, 1500u);
    EXPECT_EQ((c1.QuadPart - c0.QuadPart) * 1000 / f.QuadPart, 1500);
    compat::setManualClock(false);
}

TEST(CriticalSection, IsRecursive) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    DeleteCriticalSection(&section);
}
