#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/core/base/EArray.h"
#include "source/core/base/EPointerMap.h"
#include "source/core/base/ENamedArray.h"
#include "source/core/base/EProducer.h"
#include "source/core/base/ETree.h"

namespace {

std::vector<int> contents(const EArray<int>& array) {
    return std::vector<int>(array.begin(), array.end());
}

std::vector<int> slots(const EArray<int>& array, int from, int to) {
    return std::vector<int>(array.data() + from, array.data() + to);
}

}  // namespace

TEST(EArray, InsertBeyondEndOfEmptyArrayExtendsWithZeroSlots) {
    EArray<int> array;
    array.insertAt(5);
    EXPECT_EQ(array.capacity(), 10);
    EXPECT_EQ(array.count(), 6);
    EXPECT_EQ(slots(array, 0, 10), (std::vector<int>(10, 0)));
    array.insertAt(-1);
    EXPECT_EQ(array.count(), 6);
}

TEST(EArray, InsertFarBeyondCapacityGrowsBySeveralSteps) {
    EArray<int> array(4);
    array.insertAt(9);  // 4 -> 8 -> 12
    EXPECT_EQ(array.capacity(), 12);
    EXPECT_EQ(array.count(), 10);
    array.insertAt(12);  // slot 12 does not exist: one step to 16
    EXPECT_EQ(array.capacity(), 16);
    EXPECT_EQ(array.count(), 13);
    array.insertAt(20);  // one step reaches 20, which is still no slot 20: another step
    EXPECT_EQ(array.capacity(), 24);
    EXPECT_EQ(array.count(), 21);
    array[20] = 7;
}

TEST(EArray, InsertInsideKeepsOldItemInOpenedSlot) {
    EArray<int> array;
    for (int v : {10, 11, 12, 13})
        array.append(v);
    array.insertAt(2);
    EXPECT_EQ(contents(array), (std::vector<int>{10, 11, 12, 12, 13}));
    array[2] = 99;
    EXPECT_EQ(contents(array), (std::vector<int>{10, 11, 99, 12, 13}));
}

TEST(EArray, FullArrayGrowsByExactlyOneStepAndZeroFillsNewPart) {
    EArray<int> array(3);
    for (int v : {1, 2, 3})
        array.append(v);
    ASSERT_EQ(array.capacity(), 3);
    array.append(4);
    EXPECT_EQ(array.capacity(), 6);
    EXPECT_EQ(slots(array, 0, 6), (std::vector<int>{1, 2, 3, 4, 0, 0}));
    array.setGrowStep(0);  // steps stay positive
    EXPECT_EQ(array.growStep(), 1);
}

TEST(EArray, ReserveMakesExactRoomAndKeepsTheItems) {
    EArray<int> array(10);
    array.reserve(4);
    EXPECT_EQ(array.capacity(), 4);
    EXPECT_EQ(array.count(), 0);
    const int* storage = array.data();
    for (int v : {7, 8, 9, 10})
        array.append(v);
    // Appends up to the reserved room stay in place; a smaller reserve changes nothing.
    EXPECT_EQ(array.data(), storage);
    array.reserve(2);
    EXPECT_EQ(array.capacity(), 4);
    array.reserve(6);
    EXPECT_EQ(array.capacity(), 6);
    EXPECT_EQ(slots(array, 0, 6), (std::vector<int>{7, 8, 9, 10, 0, 0}));
    array.append(11);
    array.append(12);
    array.append(13);
    EXPECT_EQ(array.capacity(), 16);
    EXPECT_EQ(contents(array), (std::vector<int>{7, 8, 9, 10, 11, 12, 13}));
}

TEST(EArray, GrowForIndexCountsWithoutMovingItems) {
    EArray<int> array;
    for (int v : {1, 2, 3})
        array.append(v);
    array.growForIndex(1);  // no move: the last slot is counted, still zero
    EXPECT_EQ(contents(array), (std::vector<int>{1, 2, 3, 0}));
    array.growForIndex(array.count());
    array[array.count() - 1] = 7;
    EXPECT_EQ(contents(array), (std::vector<int>{1, 2, 3, 0, 7}));
    array.growForIndex(7);
    EXPECT_EQ(array.count(), 8);
}

TEST(EArray, RemoveKeepsOrderAndLeavesStaleLastSlot) {
    EArray<int> array;
    for (int v : {5, 6, 7, 6, 8})
        array.append(v);
    EXPECT_EQ(array.remove(6), 6);
    EXPECT_EQ(contents(array), (std::vector<int>{5, 7, 6, 8}));
    EXPECT_EQ(array.data()[4], 8);  // stale value left behind
    EXPECT_EQ(array.remove(42), 0);
    EXPECT_EQ(array.count(), 4);
}

TEST(EArray, RemoveFastMovesLastItemIntoHole) {
    EArray<int> array;
    for (int v : {5, 6, 7, 8})
        array.append(v);
    EXPECT_EQ(array.removeFast(5), 5);
    EXPECT_EQ(contents(array), (std::vector<int>{8, 6, 7}));
    EXPECT_EQ(array.removeFast(7), 7);  // last slot: nothing moves
    EXPECT_EQ(contents(array), (std::vector<int>{8, 6}));
    EXPECT_EQ(array.removeFast(1), 0);
}

TEST(EArray, RemoveAllFreesStorageAndDeleteAllFreesItems) {
    static int destroyed = 0;
    struct Item {
        ~Item() { destroyed++; }
    };
    EArray<Item*> array;
    array.append(new Item);
    array.append(nullptr);
    array.append(new Item);
    array.deleteAll();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(array.capacity(), 0);
    EXPECT_EQ(array.data(), nullptr);

    EArray<int*, 1> arrays;
    arrays.append(new int[4]);
    arrays.deleteAllArrays();
    EXPECT_EQ(arrays.count(), 0);
}

TEST(EArray, DestroyAllUsesVirtualDestructor) {
    static int derivedDestroyed = 0;
    struct Base {
        virtual ~Base() = default;
    };
    struct Derived : Base {
        ~Derived() override { derivedDestroyed++; }
    };
    EArray<Base*> array;
    array.append(new Derived);
    array.append(new Derived);
    array.destroyAll();
    EXPECT_EQ(derivedDestroyed, 2);
}

namespace {
struct NamedRecord {
    const char* name;
    int value;
};
}  // namespace

TEST(ENamedArray, FindComparesPointersAndFirstMatchWins) {
    static const char alpha[] = "alpha";
    std::string otherAlpha = "alpha";
    NamedRecord a{alpha, 1}, b{alpha, 2}, c{"beta", 3};
    ENamedArray<NamedRecord*> array;
    array.append(&c);
    array.append(&a);
    array.append(&b);
    EXPECT_EQ(array.find(alpha), &a);
    EXPECT_EQ(array.find(otherAlpha.c_str()), nullptr);  // equal text, other pointer
    EXPECT_EQ(array.find(nullptr), nullptr);
}

namespace {
struct Counted {
    static int made;
    static int destroyed;
    Counted() { made++; }
    ~Counted() { destroyed++; }
    int payload = 0;
};
int Counted::made = 0;
int Counted::destroyed = 0;
}  // namespace

TEST(EProducer, RunsOfMoreThanHundredAreSeparate) {
    EProducer<int> pool;
    int* hundred = pool.produce(100);
    EXPECT_EQ(pool.blockCount(), 1);
    EXPECT_EQ(pool.runCount(), 0);
    int* run = pool.produce(101);
    EXPECT_EQ(pool.blockCount(), 1);
    EXPECT_EQ(pool.runCount(), 1);
    EXPECT_NE(run, hundred);
    run[100] = 1;  // the whole run is usable
    hundred[99] = 1;
}

TEST(EProducer, NewestBlockWithRoomServesAndFullBlocksAreNeverReused) {
    EProducer<int> pool;
    int* first = pool.produce();
    int* second = pool.produce();
    EXPECT_EQ(second, first + 1);
    int* big = pool.produce(100);  // 2 + 100 > 100: a new block
    EXPECT_EQ(pool.blockCount(), 2);
    EXPECT_NE(big, first + 2);
    int* next = pool.produce();  // the newest block is full, the oldest has room
    EXPECT_EQ(next, first + 2);
    int* fill = pool.produce(97);
    EXPECT_EQ(fill, first + 3);
    int* after = pool.produce();  // both full now
    EXPECT_EQ(pool.blockCount(), 3);
    EXPECT_EQ(pool.blocks()[2]->items, after);
}

TEST(EProducer, ItemsComeFromTheNewestBlockWithRoomWhateverTheOrder) {
    // A plain model of the rule (every block, newest first) against the pool, over requests
    // that leave gaps of every size behind and fill them again later.
    EProducer<int> pool;
    std::vector<int> used;
    std::uint32_t seed = 12345;
    for (int step = 0; step < 3000; step++) {
        seed = seed * 1103515245u + 12345u;
        const int n = step % 7 == 0 ? 1 + static_cast<int>((seed >> 16) % 100) : 1 + static_cast<int>((seed >> 16) % 9);
        int expectedBlock = -1;
        for (int i = static_cast<int>(used.size()) - 1; i >= 0; i--) {
            if (used[i] + n <= PRODUCER_BLOCK_ITEMS) {
                expectedBlock = i;
                break;
            }
        }
        int expectedOffset = 0;
        if (expectedBlock < 0) {
            used.push_back(n);
            expectedBlock = static_cast<int>(used.size()) - 1;
        } else {
            expectedOffset = used[expectedBlock];
            used[expectedBlock] += n;
        }
        int* items = pool.produce(n);
        ASSERT_EQ(pool.blockCount(), static_cast<int>(used.size())) << "step " << step;
        ASSERT_EQ(items, pool.blocks()[expectedBlock]->items + expectedOffset) << "step " << step;
    }
    pool.clear();
    int* again = pool.produce(5);
    ASSERT_EQ(pool.blockCount(), 1);
    EXPECT_EQ(again, pool.blocks()[0]->items);
}

TEST(EProducer, BlockItemsAreConstructedWithBlockAndDestroyedWithPool) {
    Counted::made = Counted::destroyed = 0;
    {
        EProducer<Counted> pool;
        Counted* item = pool.produce();
        EXPECT_EQ(Counted::made, 100);
        EXPECT_EQ(item->payload, 0);
        pool.produce(150);
        EXPECT_EQ(Counted::made, 250);
    }
    EXPECT_EQ(Counted::destroyed, 250);
}

TEST(ETree, ForEachWalksValueThenChildrenDepthFirst) {
    int values[6] = {0, 1, 2, 3, 4, 5};
    ETree<int> root;  // no value: skipped
    ETree<int>* a = root.addChild(&values[1]);
    a->addChild(&values[2]);
    a->addChild(&values[3])->addChild(&values[4]);
    root.addChild(&values[5]);
    EXPECT_EQ(a->children().growStep(), 10);
    std::vector<int> walked;
    root.forEach([&](int* v) { walked.push_back(*v); });
    EXPECT_EQ(walked, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(EPointerMap, KeepsTheFirstValueAcrossGrowthAndForgetsAllOnClear) {
    std::vector<int> keys(300);
    EPointerMap<const int*, int> map;
    map.reserve(20);
    for (int i = 0; i < 300; i++)
        map.add(&keys[static_cast<size_t>(i)], i);
    map.add(&keys[5], 99);
    map.add(nullptr, 1);
    EXPECT_EQ(map.size(), 300u);
    for (int i = 0; i < 300; i++) {
        const int* value = map.get(&keys[static_cast<size_t>(i)]);
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(*value, i);
    }
    EXPECT_EQ(map.get(nullptr), nullptr);
    map.clear();
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.get(&keys[5]), nullptr);
    map.add(&keys[5], 42);
    ASSERT_NE(map.get(&keys[5]), nullptr);
    EXPECT_EQ(*map.get(&keys[5]), 42);
}
