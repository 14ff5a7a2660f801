// A pool that hands out items from blocks of 100 and frees them only all together. Items never
// move; users that recycle items keep their own free list.
#pragma once

#include <cstdint>

#include "source/core/base/EArray.h"

constexpr int PRODUCER_BLOCK_ITEMS = 100;

// One block of a pool: 100 items and the count handed out from it. The items are
// default-initialised when the block is made (plain items stay raw; items with constructors or
// member initialisers are prepared by them) and destroyed with the block.
template <typename T>
struct EProducerBuffer {
    T items[PRODUCER_BLOCK_ITEMS];
    int32_t count;
};

template <typename T>
class EProducer {
public:
    EProducer() {
        m_blocks.setGrowStep(1);
        m_runs.setGrowStep(1);
    }
    // Frees every block and run, destroying their items.
    virtual ~EProducer() { clear(); }
    EProducer(const EProducer&) = delete;
    EProducer& operator=(const EProducer&) = delete;

    // Sets the growth step of the block list.
    virtual void setGrowStep(int step) { m_blocks.setGrowStep(step); }

    // One item.
    T* produce() { return produce(1); }

    // n contiguous items. More than 100 make a run of their own; otherwise the newest block
    // with room hands them out, else a new block.
    T* produce(int n) {
        // The newest block is always asked first, and in a pool filled in order (a scene load)
        // it nearly always has room: that case stays small where it is inlined.
        if (const int newest = m_blocks.count() - 1; newest >= 0 && n >= 1) {
            EProducerBuffer<T>* block = m_blocks[newest];
            if (block->count + n <= PRODUCER_BLOCK_ITEMS) {
                T* items = block->items + block->count;
                block->count += n;
                return items;
            }
        }
        return produceElsewhere(n);
    }

    // Empties the pool: every block and run is freed and its items destroyed; the pool can
    // hand out items again afterwards.
    void clear() {
        m_blocks.deleteAll();
        m_runs.deleteAllArrays();
        m_olderRoom = 0;
    }

    int blockCount() const { return m_blocks.count(); }
    int runCount() const { return m_runs.count(); }
    const EArray<EProducerBuffer<T>*>& blocks() const { return m_blocks; }

private:
    // produce(n) when the newest block has no room for n items (or there is none).
    [[gnu::noinline]] T* produceElsewhere(int n) {
        if (n < 1)
            n = 1;
        if (n > PRODUCER_BLOCK_ITEMS) {
            T* run = new T[static_cast<size_t>(n)];
            appendGrowing(m_runs, run);
            return run;
        }
        const int newest = m_blocks.count() - 1;
        // The older blocks are searched only when one of them may have room: a pool filled in
        // order (a scene load) would otherwise walk all of its blocks for every new one.
        const int first = n <= m_olderRoom ? 0 : newest;
        int largestRoom = 0;
        for (int i = newest; i >= first && i >= 0; i--) {
            EProducerBuffer<T>* block = m_blocks[i];
            if (block->count + n <= PRODUCER_BLOCK_ITEMS) {
                T* items = block->items + block->count;
                block->count += n;
                return items;
            }
            if (i != newest && PRODUCER_BLOCK_ITEMS - block->count > largestRoom)
                largestRoom = PRODUCER_BLOCK_ITEMS - block->count;
        }
        // Every older block was looked at: none has more room than the largest seen.
        if (first == 0)
            m_olderRoom = largestRoom;
        if (newest >= 0 && PRODUCER_BLOCK_ITEMS - m_blocks[newest]->count > m_olderRoom)
            m_olderRoom = PRODUCER_BLOCK_ITEMS - m_blocks[newest]->count;
        auto* block = new EProducerBuffer<T>;
        block->count = n;
        appendGrowing(m_blocks, block);
        return block->items;
    }

    // Appends to a block or run list. A full list grows by its own size at least, so that a
    // pool of thousands of blocks is not copied for every new one; its set step stays for later.
    template <typename List, typename Item>
    static void appendGrowing(List& list, Item item) {
        const int step = list.growStep();
        if (list.count() == list.capacity() && list.count() > step)
            list.setGrowStep(list.count());
        list.append(item);
        list.setGrowStep(step);
    }

    EArray<EProducerBuffer<T>*> m_blocks;
    EArray<T*, 1> m_runs;
    // At least the free items of every block but the newest.
    int m_olderRoom = 0;
};
