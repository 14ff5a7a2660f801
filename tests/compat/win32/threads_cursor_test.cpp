#include <gtest/gtest.h>

#include <SDL.h>
#include <sched.h>

#include "compat/win32/Win32.h"
#include "compat/win32/Win32Cursor.h"

namespace {

DWORD recordMaskCount(void* result) {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    sched_getaffinity(0, sizeof(mask), &mask);
    *static_cast<int*>(result) = CPU_COUNT(&mask);
    return 0;
}

}  // namespace

TEST(Win32Threads, NewThreadsDoNotInheritTheMainThreadBinding) {
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(sched_getaffinity(0, sizeof(original), &original), 0);
    if (CPU_COUNT(&original) < 2 || !CPU_ISSET(0, &original))
        GTEST_SKIP() << "needs processor 0 and at least one other";

    DWORD_PTR previous = SetThreadAffinityMask(GetCurrentThread(), 1);
    ASSERT_NE(previous, 0u);
    EXPECT_EQ(previous & 1u, 1u);
    cpu_set_t bound;
    CPU_ZERO(&bound);
    sched_getaffinity(0, sizeof(bound), &bound);
    EXPECT_EQ(CPU_COUNT(&bound), 1);
    EXPECT_TRUE(CPU_ISSET(0, &bound));

    int count = 0;
    HANDLE thread = CreateThread(nullptr, 0, &recordMaskCount, &count, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(count, CPU_COUNT(&original));

    EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), previous), 1u);
    EXPECT_EQ(SetThreadAffinityMask(reinterpret_cast<HANDLE>(0x1234), 1), 0u);  // other threads: not supported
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
