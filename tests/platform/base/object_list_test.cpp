/*
 * Checks a list whose objects join it on construction and leave it on destruction. Both tests
 * share one global list, so each must leave it empty for the other's counts to hold.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/KObjectListable.h"

namespace {

KObjectList testList;

struct Item : KObjectListable {
    explicit Item(int v) : KObjectListable(&testList), value(v) {}
    int value;
};

// The downcast is valid because only Item objects are put in these lists.
std::vector<int> values(KObjectList& list) {
    std::vector<int> out;
    list.forEach([&](KObjectListable* o) { out.push_back(static_cast<Item*>(o)->value); });
    return out;
}

}  // namespace

TEST(KObjectList, ConstructorsAppendAndDestructorsUnlink) {
    // Heap objects let the test choose the order of destruction: middle, first, then the sole
    // remaining one.
    auto* a = new Item(1);
    auto* b = new Item(2);
    auto* c = new Item(3);
    EXPECT_EQ(testList.count(), 3);
    EXPECT_EQ(values(testList), (std::vector<int>{1, 2, 3}));
    delete b;  // middle
    EXPECT_EQ(values(testList), (std::vector<int>{1, 3}));
    delete a;  // first
    EXPECT_EQ(testList.first(), c);
    EXPECT_EQ(testList.last(), c);
    delete c;  // last and only
    EXPECT_EQ(testList.count(), 0);
    EXPECT_EQ(testList.first(), nullptr);
    EXPECT_EQ(testList.last(), nullptr);
}

TEST(KObjectList, ObjectsMoveBetweenLists) {
    KObjectList other;
    Item a(1), b(2);
    testList.unlink(&a);
    other.prepend(&a);
    EXPECT_EQ(a.ownerList(), &other);
    other.unlink(&b);  // not in this list: nothing happens
    // The one left is b, which its constructor put here; a was moved to the other list.
    EXPECT_EQ(testList.count(), 1);
    EXPECT_EQ(other.count(), 1);
    // The walk may unlink the object it visits.
    testList.forEach([&](KObjectListable* o) { testList.unlink(o); });
    EXPECT_EQ(testList.count(), 0);
    other.unlink(&a);
}
