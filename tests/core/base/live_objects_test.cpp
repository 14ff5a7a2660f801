// The table of live objects and the slots that read empty once their object has ended.
#include <gtest/gtest.h>

#include <thread>

#include "source/core/base/ELiveObjects.h"

namespace {

struct Thing {
    int value = 0;
};

}  // namespace

TEST(LiveObjects, AnEndedObjectAndANewOneAtItsAddressAreToldApart) {
    Thing storage;
    const std::uint32_t first = ELiveObjects::enter(&storage);
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(ELiveObjects::isLive(&storage, first));
    EXPECT_EQ(ELiveObjects::serialOf(&storage), first);
    // Asked again: the answer found before must not outlive the object.
    ELiveObjects::leave(&storage);
    EXPECT_FALSE(ELiveObjects::isLive(&storage, first));
    EXPECT_EQ(ELiveObjects::serialOf(&storage), 0u);

    const std::uint32_t second = ELiveObjects::enter(&storage);
    EXPECT_NE(second, first);
    EXPECT_TRUE(ELiveObjects::isLive(&storage, second));
    EXPECT_FALSE(ELiveObjects::isLive(&storage, first));
    // Storage reused without an end: the old serial is ended all the same.
    const std::uint32_t third = ELiveObjects::enter(&storage);
    EXPECT_FALSE(ELiveObjects::isLive(&storage, second));
    EXPECT_TRUE(ELiveObjects::isLive(&storage, third));
    ELiveObjects::leave(&storage);
    EXPECT_FALSE(ELiveObjects::isLive(nullptr, third));
    EXPECT_FALSE(ELiveObjects::isLive(&storage, 0));
}

TEST(LiveObjects, AnObjectEndedOnAnotherThreadReadsEndedHere) {
    Thing storage;
    const std::uint32_t serial = ELiveObjects::enter(&storage);
    ASSERT_TRUE(ELiveObjects::isLive(&storage, serial));
    std::thread([&] { ELiveObjects::leave(&storage); }).join();
    EXPECT_FALSE(ELiveObjects::isLive(&storage, serial));
}

TEST(LiveObjects, ASlotReadsEmptyOnceItsObjectEnded) {
    Thing a;
    Thing b;
    ELiveObjects::enter(&a);
    ELiveObjects::enter(&b);
    ELiveRef<Thing> slot = &a;
    ELiveRef<Thing> other = &b;
    EXPECT_EQ(slot.get(), &a);
    EXPECT_TRUE(slot == &a);
    EXPECT_FALSE(slot == other);
    ELiveObjects::leave(&a);
    EXPECT_EQ(slot.get(), nullptr);
    EXPECT_FALSE(slot);
    // Entered again at the same address: a new object, which the old slot does not name.
    ELiveObjects::enter(&a);
    EXPECT_EQ(slot.get(), nullptr);
    slot = &a;
    EXPECT_EQ(slot.get(), &a);
    // An object that was never entered is not held at all.
    Thing unlisted;
    slot = &unlisted;
    EXPECT_EQ(slot.get(), nullptr);
    ELiveObjects::leave(&a);
    ELiveObjects::leave(&b);
}
