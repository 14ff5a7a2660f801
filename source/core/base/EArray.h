// The growable array of the base library. It holds pointers or small plain values and never
// owns its items: owners empty it with the matching delete-all before it dies.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

// T: the element type. ArrayItems: 1 when the items (pointers) were allocated as arrays, which
// only decides how deleteAllArrays frees them.
template <typename T, int ArrayItems = 0>
class EArray {
    static_assert(std::is_trivially_copyable_v<T>, "EArray moves its elements as raw bytes");

public:
    EArray() = default;
    explicit EArray(int growStep) { setGrowStep(growStep); }
    // Frees the storage only, never the items.
    virtual ~EArray() { std::free(m_items); }

    EArray(const EArray&) = delete;
    EArray& operator=(const EArray&) = delete;

    // The step by which the capacity grows; always positive (a step below 1 becomes 1).
    virtual void setGrowStep(int step) { m_growStep = step > 0 ? step : 1; }

    int count() const { return m_count; }
    int capacity() const { return m_capacity; }
    int growStep() const { return m_growStep; }
    bool isEmpty() const { return m_count == 0; }
    T* data() { return m_items; }
    const T* data() const { return m_items; }
    T& operator[](int index) { return m_items[index]; }
    const T& operator[](int index) const { return m_items[index]; }
    T* begin() { return m_items; }
    T* end() { return m_items + m_count; }
    const T* begin() const { return m_items; }
    const T* end() const { return m_items + m_count; }

    // Opens the slot at index: later items move up one slot, and the opened slot keeps its old
    // value until the caller stores into it. An index beyond the end extends the array (the
    // skipped slots are zero from the growth). A negative index does nothing.
    void insertAt(int index) {
        if (index < 0)
            return;
        growTo(index);
        if (index < m_count)
            std::memmove(static_cast<void*>(m_items + index + 1), static_cast<const void*>(m_items + index),
                         sizeof(T) * static_cast<size_t>(m_count - index));
        countOneMore(index);
    }

    // Makes room so that slot index exists and counts one more item, without moving items.
    // With index = count this is a fast append whose slot the caller then fills.
    void growForIndex(int index) {
        if (index < 0)
            return;
        growTo(index);
        countOneMore(index);
    }

    // Appends the item and returns it.
    T append(T item) {
        int index = m_count;
        insertAt(index);
        m_items[m_count - 1] = item;
        return item;
    }

    // Removes the first slot equal to item, keeping the order of the rest; the old last slot
    // keeps its stale value. Returns the item, or a zero value when absent.
    T remove(T item) {
        int index = indexOf(item);
        if (index < 0)
            return T{};
        T found = m_items[index];
        if (index < m_count - 1)
            std::memmove(static_cast<void*>(m_items + index), static_cast<const void*>(m_items + index + 1),
                         sizeof(T) * static_cast<size_t>(m_count - 1 - index));
        m_count--;
        return found;
    }

    // Removes the first slot equal to item by moving the last item into it (order not kept).
    T removeFast(T item) {
        int index = indexOf(item);
        if (index < 0)
            return T{};
        T found = m_items[index];
        if (index != m_count - 1)
            m_items[index] = m_items[m_count - 1];
        m_count--;
        return found;
    }

    // Removes the slot at index by moving the last item into it (order not kept).
    void removeAtFast(int index) {
        if (index < 0 || index >= m_count)
            return;
        if (index != m_count - 1)
            m_items[index] = m_items[m_count - 1];
        m_count--;
    }

    // The index of the first slot equal to item, or -1.
    int indexOf(const T& item) const {
        for (int i = 0; i < m_count; i++) {
            if constexpr (requires(const T& a, const T& b) { a == b; }) {
                if (m_items[i] == item)
                    return i;
            } else if (std::memcmp(static_cast<const void*>(&m_items[i]), static_cast<const void*>(&item), sizeof(T)) ==
                       0) {
                return i;
            }
        }
        return -1;
    }

    // Room for at least capacity items in one allocation, so that appends up to it do not grow
    // the storage; the count and the items are unchanged.
    void reserve(int capacity) {
        if (capacity > m_capacity)
            growStorage(capacity);
    }

    // Keeps the first count items (when fewer are held, nothing changes) and the storage, so a
    // list emptied and filled again in steady use allocates nothing.
    void truncate(int count) {
        if (count >= 0 && count < m_count)
            m_count = count;
    }

    // Frees the storage; count and capacity become 0; the items are untouched.
    void removeAll() {
        std::free(m_items);
        m_items = nullptr;
        m_count = 0;
        m_capacity = 0;
    }

    // Deletes every non-null item with delete and clears its slot, then frees the storage.
    void deleteAll() requires std::is_pointer_v<T> {
        for (int i = 0; i < m_count; i++) {
            delete m_items[i];
            m_items[i] = nullptr;
        }
        removeAll();
    }

    // The same for items that were allocated as arrays.
    void deleteAllArrays() requires(std::is_pointer_v<T>&& ArrayItems == 1) {
        for (int i = 0; i < m_count; i++) {
            delete[] m_items[i];
            m_items[i] = nullptr;
        }
        removeAll();
    }

    // Deletes every non-null item through its virtual destructor, then frees the storage.
    void destroyAll() requires(std::is_pointer_v<T>&& std::has_virtual_destructor_v<std::remove_pointer_t<T>>) {
        for (int i = 0; i < m_count; i++) {
            delete m_items[i];
            m_items[i] = nullptr;
        }
        removeAll();
    }

private:
    // Grows the storage when slot index does not exist or the array is full: by one step, then
    // by more steps while the capacity does not pass index. The new part is zero.
    void growTo(int index) {
        if (index < m_capacity && m_count < m_capacity)
            return;
        int newCapacity = m_capacity + m_growStep;
        while (newCapacity <= index)
            newCapacity += m_growStep;
        growStorage(newCapacity);
    }

    // The storage at a larger capacity; the new part is zero.
    void growStorage(int newCapacity) {
        void* grown = std::realloc(static_cast<void*>(m_items), sizeof(T) * static_cast<size_t>(newCapacity));
        if (!grown)
            throw std::bad_alloc();
        m_items = static_cast<T*>(grown);
        std::memset(static_cast<void*>(m_items + m_capacity), 0,
                    sizeof(T) * static_cast<size_t>(newCapacity - m_capacity));
        m_capacity = newCapacity;
    }

    void countOneMore(int index) {
        m_count++;
        if (index >= m_count)
            m_count = index + 1;
    }

    int32_t m_count = 0;
    int32_t m_growStep = 10;
    int32_t m_capacity = 0;
    T* m_items = nullptr;
};
