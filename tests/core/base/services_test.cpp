#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

TEST(ProcessLocks, AreReadyBeforeMainAndReentrant) {
    for (KSysLock* lock : {&configurationLock, &engineLock, &gameSingletonLock, &resourceLock, &fileAccessLock}) {
        ASSERT_NE(lock->impl, nullptr);
        KSysLockAutoRelease outer(lock);
        KSysLockAutoRelease inner(lock);
    }
}
