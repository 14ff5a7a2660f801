/*
 * Interns texts, so that equal texts share one pointer and can be compared by address. Lookups
 * hash the text, try a small cache of recent entries and then walk a bucket chain. New texts are
 * copied into blocks that never move, while entries come from a pool that the bucket array only
 * points into. One lock guards the tables' contents, and the free functions at the end work on the
 * installed table or, failing that, on one kept for the whole run.
 */
#include "source/core/VyStringTable.h"

#include <atomic>
#include <cstring>

#include "source/core/VyBuiltInNames.h"

uint32_t hashName(const char* text) {
    uint32_t length = static_cast<uint32_t>(std::strlen(text));
    uint32_t h = length;
    // Up to 63 characters the step is 1 and the whole text counts. At 64 it becomes 3, so the loop
    // runs 21 times and reads the first 21 characters.
    uint32_t step = (length >> 5) | 1;
    uint32_t remaining = length;
    // Reading signed bytes gives the same hash whether or not the compiler's plain char is signed.
    const signed char* p = reinterpret_cast<const signed char*>(text);
    while (remaining >= step) {
        remaining -= step;
        h ^= (h << 5) + (h >> 2) + static_cast<uint32_t>(static_cast<int32_t>(*p));
        p++;
    }
    return h;
}

EStringBufferInstance::EStringBufferInstance(int32_t size)
    : text(new char[static_cast<size_t>(size)]), capacity(size) {}

EStringBufferInstance::~EStringBufferInstance() {
    delete[] text;
}

// Copies the text with its terminator into the first block with room. It takes no lock itself; the
// string table calls it with the lock held.
const char* EStringBuffer::storeString(const char* text) {
    if (!text)
        return nullptr;
    size_t length = std::strlen(text) + 1;
    if (length > static_cast<size_t>(INT32_MAX))
        return nullptr;
    int32_t n = static_cast<int32_t>(length);
    EStringBufferInstance* target = nullptr;
    for (EStringBufferInstance* block : *this) {
        // The strict comparison leaves at least one byte of a block unused, which is why a block
        // made for one long text gets n + 1 bytes.
        if (block->used + n < block->capacity) {
            target = block;
            break;
        }
    }
    if (!target) {
        // A text that does not fit a normal block gets a block of its own, sized to fit.
        int32_t size = n < STRING_BUFFER_BLOCK_SIZE ? STRING_BUFFER_BLOCK_SIZE : n + 1;
        target = append(new EStringBufferInstance(size));
    }
    char* copy = target->text + target->used;
    std::memcpy(copy, text, static_cast<size_t>(n));
    target->used += n;
    return copy;
}

// One lock serves all tables. It is never deleted, so it can still be used while static objects
// are destroyed at exit.
KSysLock* stringTableLock() {
    static KSysLock* lock = [] {
        auto* made = new KSysLock;
        InitializeCriticalSection(made);
        return made;
    }();
    return lock;
}

namespace {

constexpr uint32_t FIRST_BUCKET_COUNT = 8192;

// The table's own hash: the text read eight bytes at a time, every byte counted.
uint32_t tableHash(const char* text, size_t length) {
    constexpr uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ull;
    uint64_t h = length * MULTIPLIER;
    size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        uint64_t word;
        std::memcpy(&word, text + at, 8);
        h = (h ^ word) * MULTIPLIER;
        h ^= h >> 29;
    }
    // The last 1 to 7 bytes are padded with zeros to a full word: "abc" skips the loop and is
    // hashed here alone.
    if (at < length) {
        uint64_t word = 0;
        std::memcpy(&word, text + at, length - at);
        h = (h ^ word) * MULTIPLIER;
        h ^= h >> 29;
    }
    h *= MULTIPLIER;
    // The upper half of a product depends on more of the input bits than the lower half, and the
    // bucket mask uses the low bits of what is returned.
    return static_cast<uint32_t>(h >> 32);
}

}  // namespace

VyStringTable::VyStringTable()
    : m_buckets(new VyStringTableEntry*[FIRST_BUCKET_COUNT]()), m_bucketMask(FIRST_BUCKET_COUNT - 1) {}

VyStringTable::~VyStringTable() {
    // Only the bucket array is freed here; the entries belong to the pool.
    delete[] m_buckets;
}

// The caller must hold the lock, since even a lookup writes to the recent cache. Hash and length
// are compared first, so memcmp runs only on likely matches.
VyStringTableEntry* VyStringTable::findUnlocked(const char* text, uint32_t hash, uint32_t length) {
    auto same = [text, hash, length](const VyStringTableEntry* entry) {
        return entry->hash == hash && entry->length == length && std::memcmp(entry->text, text, length) == 0;
    };
    VyStringTableEntry*& recent = m_recent[hash % RECENT_SLOTS];
    if (recent && same(recent))
        return recent;
    for (VyStringTableEntry* entry = m_buckets[hash & m_bucketMask]; entry; entry = entry->next) {
        if (same(entry)) {
            recent = entry;
            return entry;
        }
    }
    return nullptr;
}

// Stores the pointer, not a copy, so the text must outlive the table. The caller holds the lock.
// No check for an equal text is made here.
void VyStringTable::addUnlocked(const char* text, uint32_t hash, uint32_t length) {
    // With 8192 buckets this grows before the 8193rd entry is added. It must come before the
    // bucket reference is taken, because growing frees the old array.
    if (static_cast<uint32_t>(m_entryCount) > m_bucketMask)
        growBuckets();
    VyStringTableEntry* entry = m_entries.produce();
    VyStringTableEntry*& head = m_buckets[hash & m_bucketMask];
    entry->text = text;
    entry->hash = hash;
    entry->length = length;
    entry->next = head;
    head = entry;
    m_entryCount++;
    // The newest of equal texts is the one lookups find.
    m_recent[hash % RECENT_SLOTS] = entry;
}

// Doubles the bucket count, keeping it a power of two as the mask requires. Entries stay where
// they are, so the recent cache remains valid.
void VyStringTable::growBuckets() {
    const uint32_t count = (m_bucketMask + 1) * 2;
    delete[] m_buckets;
    m_buckets = new VyStringTableEntry*[count]();
    m_bucketMask = count - 1;
    // The pool hands entries out in the order they were added.
    for (EProducerBuffer<VyStringTableEntry>* block : m_entries.blocks()) {
        for (int i = 0; i < block->count; i++) {
            VyStringTableEntry* entry = &block->items[i];
            // Pushing to the front in order of adding keeps the newest of equal texts first in its
            // chain.
            VyStringTableEntry*& head = m_buckets[entry->hash & m_bucketMask];
            entry->next = head;
            head = entry;
        }
    }
}

const char* VyStringTable::addString(const char* text) {
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    const uint32_t hash = tableHash(text, length);
    KSysLockAutoRelease guard(stringTableLock());
    addUnlocked(text, hash, static_cast<uint32_t>(length));
    return text;
}

VyStringTableEntry* VyStringTable::findString(const char* text) {
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    const uint32_t hash = tableHash(text, length);
    KSysLockAutoRelease guard(stringTableLock());
    return findUnlocked(text, hash, static_cast<uint32_t>(length));
}

// Search and insertion share one lock hold, so two threads interning the same new text get the
// same pointer.
EInternedString VyStringTable::internString(const char* text) {
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    const uint32_t hash = tableHash(text, length);
    KSysLockAutoRelease guard(stringTableLock());
    if (VyStringTableEntry* entry = findUnlocked(text, hash, static_cast<uint32_t>(length)); entry && entry->text)
        return entry->text;
    const char* copy = m_buffer.storeString(text);
    if (!copy)
        return nullptr;
    addUnlocked(copy, hash, static_cast<uint32_t>(length));
    return copy;
}

// The copy gets no entry: lookups cannot find it, and storing an equal text again makes another
// copy.
const char* VyStringTable::storeString(const char* text) {
    KSysLockAutoRelease guard(stringTableLock());
    return m_buffer.storeString(text);
}

// The names are entered without a search, so a name interned earlier would get a second entry and
// later lookups would return the built-in pointer. The flag makes repeated calls do nothing.
void VyStringTable::addBuiltInNames() {
    KSysLockAutoRelease guard(stringTableLock());
    if (m_builtInNamesAdded)
        return;
    for (const char* name : builtInNames) {
        const size_t length = std::strlen(name);
        addUnlocked(name, tableHash(name, length), static_cast<uint32_t>(length));
    }
    m_builtInNamesAdded = true;
}

int VyStringTable::entryCount() {
    KSysLockAutoRelease guard(stringTableLock());
    return m_entryCount;
}

namespace {

std::atomic<VyStringTable*> currentStringTable{nullptr};

VyStringTable* processStringTable() {
    // Kept for the whole run: interned pointers from it stay valid after another table is
    // installed.
    static VyStringTable* table = new VyStringTable;
    return table;
}

}  // namespace

VyStringTable* getStringTable() {
    VyStringTable* table = currentStringTable.load(std::memory_order_acquire);
    return table ? table : processStringTable();
}

// Null switches back to the process table. The previous table is returned, not deleted, so the
// caller can reinstall it.
VyStringTable* setStringTable(VyStringTable* table) {
    VyStringTable* previous = currentStringTable.exchange(table, std::memory_order_acq_rel);
    return previous ? previous : processStringTable();
}

EInternedString internString(const char* text) {
    return getStringTable()->internString(text);
}

// Never adds the text, so null means that it has not been interned in the current table.
EInternedString findInternedString(const char* text) {
    VyStringTableEntry* entry = getStringTable()->findString(text);
    return entry ? entry->text : nullptr;
}
