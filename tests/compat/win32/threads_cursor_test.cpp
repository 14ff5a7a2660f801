#include <gtest/gtest.h>

#include <SDL.h>
#include <sched.h>

#include "compat/win32/Win32.h"
#include "compat/win32/Win32Cursor.h"

TEST(Win32Threads, ProcessMaskListsTheAllowedProcessorsAndBindsNothing) {
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
    DWORD_PTR processMask = 0, systemMask = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask));
    int expected = 0;
    for (int cpu = 0; cpu < 64; ++cpu)
        expected += CPU_ISSET(cpu, &before) ? 1 : 0;
    EXPECT_EQ(__builtin_popcountll(processMask), expected);
    EXPECT_EQ(processMask & ~systemMask, 0u);
    cpu_set_t after;
    CPU_ZERO(&after);
    sched_getaffinity(0, sizeof(after), &after);
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
    EXPECT_FALSE(GetProcessAffinityMask(reinterpret_cast<HANDLE>(0x1234), &processMask, &systemMask));
}

TEST(Win32Cursor, DisplayCounterAndSdlVisibility) {
    int base = ShowCursor(TRUE) - 1;
    EXPECT_EQ(ShowCursor(FALSE), base);
    EXPECT_EQ(ShowCursor(FALSE), base - 1);
    EXPECT_EQ(ShowCursor(FALSE), base - 2);
    EXPECT_EQ(ShowCursor(TRUE), base - 1);
    EXPECT_EQ(ShowCursor(TRUE), base);

    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    while (ShowCursor(FALSE) >= 0) {
    }
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
