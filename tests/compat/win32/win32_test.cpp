#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "compat/base/Ascii.h"
#include "compat/base/ByteOrder.h"
#include "compat/win32/Win32.h"
#include "compat/win32/Win32Unicode.h"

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

// Only the thread that set the manual clock moves it: a worker that sleeps in a loop (the sound
// system's stream thread) would otherwise push the time on as fast as it spins, and the frames
// of a test would see seconds pass between them.
TEST(ManualClock, SleepOnAnotherThreadWaitsWithoutMovingTheTime) {
    compat::setManualClock(true);
    const DWORD before = timeGetTime();
    const auto realStart = std::chrono::steady_clock::now();
    std::thread worker([] {
        for (int i = 0; i < 5; i++)
            Sleep(20);
    });
    worker.join();
    EXPECT_EQ(timeGetTime(), before);
    EXPECT_GE(std::chrono::steady_clock::now() - realStart, std::chrono::milliseconds(100));
    // The setting thread's own sleeps still move it.
    Sleep(30);
    EXPECT_EQ(timeGetTime() - before, 30u);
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

// Another thread gets in only after the owner's last leave, however deep it entered.
TEST(CriticalSection, AnotherThreadWaitsForTheOwnersLastLeave) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    auto otherThreadGetsIn = [&section] {
        bool entered = false;
        std::thread other([&] {
            entered = TryEnterCriticalSection(&section) == TRUE;
            if (entered) {
                EXPECT_TRUE(TryEnterCriticalSection(&section));
                LeaveCriticalSection(&section);
                LeaveCriticalSection(&section);
            }
        });
        other.join();
        return entered;
    };
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    EXPECT_FALSE(otherThreadGetsIn());
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    EXPECT_FALSE(otherThreadGetsIn());
    LeaveCriticalSection(&section);
    EXPECT_TRUE(otherThreadGetsIn());
    // And the owner enters again after the other thread left.
    EnterCriticalSection(&section);
    EXPECT_FALSE(otherThreadGetsIn());
    LeaveCriticalSection(&section);
    DeleteCriticalSection(&section);
}

TEST(TextHelpers, Utf16ToUtf8KeepsOrReplacesLoneSurrogates) {
    // A pair, a lone lead and a lone trail: names keep the lone units (they must survive a
    // round trip), texts for the desktop get U+FFFD.
    const char16_t text[] = {u'a', 0xD83D, 0xDE00, 0xD800, u'b', 0xDC00, 0};
    EXPECT_EQ(compat::toUtf8(text),
              "a\xF0\x9F\x98\x80\xED\xA0\x80"
              "b\xED\xB0\x80");
    EXPECT_EQ(compat::toUtf8(text, compat::LoneSurrogate::Replace),
              "a\xF0\x9F\x98\x80\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
}

TEST(TextHelpers, AsciiCaseIgnoresTheLocaleAndStopsAtTheTerminator) {
    EXPECT_EQ(compat::asciiLowered("Data/PICS/\xC9t\xE9.PNG"), "data/pics/\xC9t\xE9.png");
    EXPECT_EQ(compat::asciiUpper('q'), 'Q');
    EXPECT_EQ(compat::asciiCompareIgnoringCase("DATA/x", "data/y", 5), 0);
    EXPECT_LT(compat::asciiCompareIgnoringCase("DATA/x", "data/y", 6), 0);
    EXPECT_GT(compat::asciiCompareIgnoringCase("datab", "data", 10), 0);
    EXPECT_EQ(compat::asciiCompareIgnoringCase("Data", "dATA", 10), 0);
}

TEST(TextHelpers, LittleEndianFieldsRoundTrip) {
    std::uint8_t bytes[8] = {};
    compat::writeU64(bytes, 0x8877665544332211ull);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[7], 0x88);
    EXPECT_EQ(compat::readU16(bytes), 0x2211u);
    EXPECT_EQ(compat::readU32(bytes + 4), 0x88776655u);
    EXPECT_EQ(compat::readS32(bytes + 4), std::int32_t(0x88776655u));
    EXPECT_EQ(compat::readU64(bytes), 0x8877665544332211ull);
}
