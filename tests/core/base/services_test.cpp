#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "source/core/base/EMath.h"
#include "source/core/base/ENotificationCenter.h"
#include "source/core/base/EProcessLocks.h"

TEST(SinCosTables, EntriesFollowTheQuarterTurns) {
    buildSinCosTables();
    EXPECT_EQ(sinTable[0], 0.0f);
    EXPECT_EQ(cosTable[0], 1.0f);
    EXPECT_EQ(sinTable[16384], 1.0f);
    EXPECT_EQ(cosTable[32768], -1.0f);
    EXPECT_EQ(sinTable[49152], -1.0f);
    EXPECT_NEAR(sinTable[8192], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(cosTable[65535], 1.0f, 1e-6f);
    // The angle is the float product of the index and the float step, so it rounds near 2 pi.
    EXPECT_NEAR(sinTable[65535], -9.58738e-5f, 5e-7f);
}

TEST(SinCosTables, DegreesMapToWrappedIndices) {
    EXPECT_EQ(sinCosIndex(0.0f), 0);
    EXPECT_EQ(sinCosIndex(90.0f), 16384);
    EXPECT_EQ(sinCosIndex(180.0f), 32768);
    EXPECT_EQ(sinCosIndex(450.0f), 16384);  // wraps past a full turn
    EXPECT_EQ(sinCosIndex(-90.0f), 49152);
    // 12,000,090 degrees is 33,333 turns and 210 degrees (index 38,229); scaled it passes the
    // 32-bit range. Float rounding of the product moves the index by a few hundred at most.
    EXPECT_NEAR(sinCosIndex(12000090.0f), 38229, 512);
    EXPECT_NEAR(sinCosIndex(-12000090.0f), 65536 - 38229, 512);
    EXPECT_EQ(sinCosIndex(std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ(sinCosIndex(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(SqrtFloat, SquareRoot) {
    EXPECT_EQ(sqrtFloat(16.0f), 4.0f);
    EXPECT_EQ(sqrtFloat(0.0f), 0.0f);
}

TEST(ENotificationCenter, PostingWithoutObserversChangesNothing) {
    ENotificationCenter* shared = ENotificationCenter::instance();
    EXPECT_EQ(ENotificationCenter::instance(), shared);
    shared->postNotificationName("data_se_content_loaded");
    ENotification notification("data_se_content_loaded");
    shared->postNotification(&notification);
    shared->postNotification(nullptr);
    shared->postEvent(3, nullptr, nullptr);
    gameEventCenter.postEvent(7, nullptr, nullptr);
    gameEventCenter.postEvent(5, nullptr, nullptr);
    NotificationListner stranger;
    shared->removeObserver(&stranger);
    EXPECT_EQ(shared->observerCount(), 0);
    EXPECT_EQ(shared->keyedListCount(), 0);
    EXPECT_EQ(gameEventCenter.observerCount(), 0);
    ENotificationCenter::releaseInstance();
}

namespace {

std::string calls;
void firstCallback(void* a, void*) {
    calls += std::string("first:") + static_cast<const char*>(a) + " ";
}
void secondCallback(void*, void* b) {
    calls += std::string("second:") + static_cast<const char*>(b) + " ";
}

struct NotingHandler : ENotificationHandler {
    NotingHandler(const char* text, int* deleted) : text(text), deleted(deleted) {}
    ~NotingHandler() override { ++*deleted; }
    void invoke() override { calls += text; }
    const char* text;
    int* deleted;
};

}  // namespace

TEST(ENotificationCenter, CallbacksRunNewestFirstAndObserversInTheirOrderUntilRemoved) {
    int deleted = 0;
    NotificationListner early, late;
    {
        ENotificationCenter center;
        center.addEventCallback(5, firstCallback);
        center.addEventCallback(5, secondCallback);
        center.addEventCallback(6, firstCallback);
        char a[] = "a", b[] = "b";
        center.postEvent(5, a, b);
        EXPECT_EQ(calls, "second:b first:a ");
        calls.clear();
        center.postEvent(4, a, b);
        EXPECT_EQ(calls, "");

        center.addObserver(&early, "lit", new NotingHandler("early ", &deleted));
        center.addObserver(&late, "lit", new NotingHandler("late ", &deleted));
        center.addObserver(&late, "dark", new NotingHandler("late-dark ", &deleted));
        center.postNotificationName("lit");
        EXPECT_EQ(calls, "early late ");
        calls.clear();
        // Removed: its handler of every name goes, the others stay.
        center.removeObserver(&late);
        EXPECT_EQ(deleted, 2);
        EXPECT_TRUE(late.handlers.empty());
        center.postNotificationName("lit");
        center.postNotificationName("dark");
        EXPECT_EQ(calls, "early ");
        calls.clear();
    }
    // The centre going takes the handlers of the observers still registered.
    EXPECT_EQ(deleted, 3);
    EXPECT_TRUE(early.handlers.empty());
}

TEST(ProcessLocks, AreReadyBeforeMainAndReentrant) {
    for (KSysLock* lock : {&configurationLock, &engineLock, &gameSingletonLock, &resourceLock, &fileAccessLock}) {
        ASSERT_NE(lock->impl, nullptr);
        KSysLockAutoRelease outer(lock);
        KSysLockAutoRelease inner(lock);
    }
}
