#include "source/core/base/VyStringTable.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstring>
#include <string>

#include "source/core/base/VyBuiltInNames.h"

uint32_t hashName(const char* text) {
    uint32_t length = static_cast<uint32_t>(std::strlen(text));
    uint32_t h = length;
    uint32_t step = (length >> 5) | 1;
    uint32_t remaining = length;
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

const char* EStringBuffer::storeString(const char* text) {
    if (!text)
        return nullptr;
    return storeString(text, std::strlen(text));
}

const char* EStringBuffer::storeString(const char* text, size_t length) {
    if (!text || length >= static_cast<size_t>(INT32_MAX))
        return nullptr;
    int32_t n = static_cast<int32_t>(length + 1);
    auto roomOf = [](const EStringBufferInstance* block) { return block->capacity - block->used; };
    EStringBufferInstance* target = nullptr;
    // The blocks before the newest are searched only when one of them may have room: a table
    // that interns many names would otherwise walk all of its blocks for every new one. A
    // search that finds none learns their largest room.
    const int newest = count() - 1;
    if (n < m_olderRoom) {
        int32_t largest = 0;
        for (int i = 0; i < newest && !target; i++) {
            if (n < roomOf((*this)[i]))
                target = (*this)[i];
            largest = std::max(largest, roomOf((*this)[i]));
        }
        if (!target)
            m_olderRoom = largest;
    }
    if (!target && newest >= 0 && n < roomOf((*this)[newest]))
        target = (*this)[newest];
    if (!target) {
        // The newest block joins the older ones.
        if (newest >= 0)
            m_olderRoom = std::max(m_olderRoom, roomOf((*this)[newest]));
        // A text that does not fit a normal block gets a block of its own, sized to fit.
        int32_t size = n < STRING_BUFFER_BLOCK_SIZE ? STRING_BUFFER_BLOCK_SIZE : n + 1;
        target = append(new EStringBufferInstance(size));
    }
    char* copy = target->text + target->used;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    target->used += n;
    return copy;
}

namespace {

// The lock of the string tables. A table is held for one hash lookup (rarely a buffer block
// allocation), far shorter than a sleep and wake-up: a thread that finds it taken spins a
// little, then yields.
class TableLock {
public:
    void lock() {
        while (m_taken.exchange(true, std::memory_order_acquire)) {
            for (int spins = 0; m_taken.load(std::memory_order_relaxed); spins++) {
                if (spins >= 64)
                    std::this_thread::yield();
            }
        }
    }
    void unlock() { m_taken.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_taken{false};
};

TableLock tableLock;

struct TableGuard {
    TableGuard() { tableLock.lock(); }
    ~TableGuard() { tableLock.unlock(); }
    TableGuard(const TableGuard&) = delete;
    TableGuard& operator=(const TableGuard&) = delete;
};

}  // namespace

namespace {

constexpr uint32_t FIRST_SLOT_COUNT = 2048;

// Whether two texts hold the same first `length` bytes; both have at least that many. Names
// are short: up to 32 bytes they are compared a word at a time (the last words overlapping the
// first ones), without a call.
inline bool sameBytes(const char* a, const char* b, uint32_t length) {
    auto word = [](const char* text) {
        uint64_t value;
        std::memcpy(&value, text, 8);
        return value;
    };
    if (length >= 8 && length <= 16)
        return ((word(a) ^ word(b)) | (word(a + length - 8) ^ word(b + length - 8))) == 0;
    if (length > 16 && length <= 32) {
        return ((word(a) ^ word(b)) | (word(a + 8) ^ word(b + 8)) | (word(a + length - 16) ^ word(b + length - 16)) |
                (word(a + length - 8) ^ word(b + length - 8))) == 0;
    }
    return std::memcmp(a, b, length) == 0;
}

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
    if (at < length) {
        // The last bytes: the text's last eight (overlapping the words above) when it has
        // eight, else each byte; fixed-size reads, no copy call.
        uint64_t word = 0;
        if (length >= 8) {
            std::memcpy(&word, text + length - 8, 8);
        } else {
            for (size_t i = 0; i < length; i++)
                word |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
        }
        h = (h ^ word) * MULTIPLIER;
        h ^= h >> 29;
    }
    h *= MULTIPLIER;
    return static_cast<uint32_t>(h >> 32);
}

}  // namespace

VyStringTable::VyStringTable()
    : m_slots(new Slot[FIRST_SLOT_COUNT]()),
      m_slotEntries(new VyStringTableEntry*[FIRST_SLOT_COUNT]()),
      m_slotMask(FIRST_SLOT_COUNT - 1),
      m_prefetchSlots(m_slots),
      m_prefetchMask(m_slotMask) {}

VyStringTable::~VyStringTable() {
    delete[] m_slots;
    delete[] m_slotEntries;
}

uint32_t VyStringTable::probe(const char* text, uint32_t hash, uint32_t length) const {
    for (uint32_t at = hash & m_slotMask;; at = (at + 1) & m_slotMask) {
        const Slot& slot = m_slots[at];
        if (!slot.text)
            return at;
        if (slot.hash == hash && slot.length == length && sameBytes(slot.text, text, length))
            return at;
    }
}

int64_t VyStringTable::findRecent(const char* text, uint32_t hash, uint32_t length) const {
    const Recent& recent = m_recent[hash % RECENT_SLOTS];
    if (recent.text && recent.hash == hash && recent.length == length && sameBytes(recent.text, text, length))
        return recent.slot;
    return -1;
}

VyStringTableEntry* VyStringTable::findUnlocked(const char* text, uint32_t hash, uint32_t length) {
    const int64_t recent = findRecent(text, hash, length);
    const uint32_t at = recent >= 0 ? static_cast<uint32_t>(recent) : probe(text, hash, length);
    if (!m_slots[at].text)
        return nullptr;
    remember(hash, length, at);
    return m_slotEntries[at];
}

uint32_t VyStringTable::addUnlocked(const char* text, uint32_t hash, uint32_t length, uint32_t slot) {
    VyStringTableEntry* entry = m_entries.produce();
    entry->text = text;
    // An equal text already present stays behind the new entry; lookups find the newest.
    entry->next = m_slots[slot].text ? m_slotEntries[slot] : nullptr;
    if (m_slots[slot].text) {
        // A newer "$" name is no longer the byte before the name without the "$".
        if (length > 0 && text[0] == '$') {
            const uint32_t base = probe(text + 1, tableHash(text + 1, length - 1), length - 1);
            if (m_slots[base].text)
                m_slots[base].dollarTwinBefore = 0;
        }
    } else {
        m_slotsUsed++;
    }
    m_slots[slot] = {hash, length, 0, text};
    m_slotEntries[slot] = entry;
    m_entryCount++;
    if (m_slotsUsed * 2 > m_slotMask + 1) {
        growSlots();
        slot = probe(text, hash, length);
    }
    remember(hash, length, slot);
    return slot;
}

void VyStringTable::growSlots() {
    const uint32_t count = (m_slotMask + 1) * 2;
    Slot* oldSlots = m_slots;
    VyStringTableEntry** oldEntries = m_slotEntries;
    const uint32_t oldCount = m_slotMask + 1;
    m_slots = new Slot[count]();
    m_slotEntries = new VyStringTableEntry*[count]();
    m_slotMask = count - 1;
    m_prefetchSlots.store(m_slots, std::memory_order_relaxed);
    m_prefetchMask.store(m_slotMask, std::memory_order_relaxed);
    for (uint32_t i = 0; i < oldCount; i++) {
        if (!oldSlots[i].text)
            continue;
        uint32_t at = oldSlots[i].hash & m_slotMask;
        while (m_slots[at].text)
            at = (at + 1) & m_slotMask;
        m_slots[at] = oldSlots[i];
        m_slotEntries[at] = oldEntries[i];
    }
    delete[] oldSlots;
    delete[] oldEntries;
    for (Recent& recent : m_recent)
        recent = {};
}

const char* VyStringTable::addString(const char* text) {
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    const uint32_t hash = tableHash(text, length);
    TableGuard guard;
    addUnlocked(text, hash, static_cast<uint32_t>(length), probe(text, hash, static_cast<uint32_t>(length)));
    return text;
}

VyStringTableEntry* VyStringTable::findString(const char* text) {
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    const uint32_t hash = tableHash(text, length);
    TableGuard guard;
    return findUnlocked(text, hash, static_cast<uint32_t>(length));
}

EInternedString VyStringTable::internString(const char* text) {
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    const uint32_t hash = tableHash(text, length);
    TableGuard guard;
    return internUnlocked(text, hash, static_cast<uint32_t>(length));
}

void VyStringTable::internStrings(const char* const* texts, int count, EInternedString* out) {
    internStrings(texts, nullptr, count, out);
}

void VyStringTable::internStrings(const char* const* texts, const size_t* knownLengths, int count, EInternedString* out,
                                  EInternedString* dollarTwin) {
    if (dollarTwin)
        *dollarTwin = nullptr;
    constexpr int BATCH = 4;
    for (int first = 0; first < count; first += BATCH) {
        const int n = std::min(BATCH, count - first);
        uint32_t hashes[BATCH];
        uint32_t lengths[BATCH];
        for (int i = 0; i < n; i++) {
            const char* text = texts[first + i];
            const size_t length = !text ? 0 : knownLengths ? knownLengths[first + i] : std::strlen(text);
            lengths[i] = static_cast<uint32_t>(length);
            hashes[i] = text ? tableHash(text, length) : 0;
        }
        // The texts' first slots asked for before the lock (see m_prefetchSlots).
        const Slot* const prefetchSlots = m_prefetchSlots.load(std::memory_order_relaxed);
        const uint32_t prefetchMask = m_prefetchMask.load(std::memory_order_relaxed);
        for (int i = 0; i < n; i++)
            __builtin_prefetch(&prefetchSlots[hashes[i] & prefetchMask]);
        TableGuard guard;
        // Then each text's candidate: the first slot of its probe with its hash and length (or
        // the empty slot that ends it), whose stored text is asked for now, so that the
        // comparisons below wait for their texts together rather than one after the other.
        uint32_t candidates[BATCH];
        for (int i = 0; i < n; i++) {
            candidates[i] = 0;
            if (!texts[first + i])
                continue;
            uint32_t at = hashes[i] & m_slotMask;
            for (;; at = (at + 1) & m_slotMask) {
                const Slot& slot = m_slots[at];
                if (!slot.text)
                    break;
                if (slot.hash == hashes[i] && slot.length == lengths[i]) {
                    __builtin_prefetch(slot.text);
                    break;
                }
            }
            candidates[i] = at;
        }
        // A candidate holding the text is its slot, as long as nothing was entered since the
        // candidates were found; anything else takes the full lookup.
        const int32_t entriesBefore = m_entryCount;
        for (int i = 0; i < n; i++) {
            const char* text = texts[first + i];
            const bool twin = first + i == 0 && dollarTwin;
            if (!text) {
                out[first + i] = nullptr;
                continue;
            }
            const Slot& slot = m_slots[candidates[i]];
            if (m_entryCount == entriesBefore && slot.text && sameBytes(slot.text, text, lengths[i]) &&
                (!twin || slot.dollarTwinBefore)) {
                remember(hashes[i], lengths[i], candidates[i]);
                out[first + i] = slot.text;
                if (twin)
                    *dollarTwin = slot.text - 1;
                continue;
            }
            out[first + i] = twin ? internWithDollarTwin(text, hashes[i], lengths[i], dollarTwin)
                                  : internUnlocked(text, hashes[i], lengths[i]);
        }
    }
}

EInternedString VyStringTable::internWithDollarTwin(const char* text, uint32_t hash, uint32_t length,
                                                    EInternedString* dollarTwin) {
    *dollarTwin = nullptr;
    const int64_t recent = findRecent(text, hash, length);
    const uint32_t at = recent >= 0 ? static_cast<uint32_t>(recent) : probe(text, hash, length);
    if (m_slots[at].text && m_slots[at].dollarTwinBefore) {
        remember(hash, length, at);
        *dollarTwin = m_slots[at].text - 1;
        return m_slots[at].text;
    }
    // "$" + text, in a buffer of the usual size or, for a long text, on the heap.
    char shortTwin[128];
    std::string longTwin;
    char* twin = shortTwin;
    if (size_t{length} + 2 > sizeof(shortTwin)) {
        longTwin.resize(size_t{length} + 1);
        twin = longTwin.data();
    }
    twin[0] = '$';
    std::memcpy(twin + 1, text, length);
    twin[length + 1] = '\0';
    const uint32_t twinHash = tableHash(twin, size_t{length} + 1);
    if (m_slots[at].text) {
        // Interned before on its own: the "$" name is looked up as any other.
        remember(hash, length, at);
        *dollarTwin = internUnlocked(twin, twinHash, length + 1);
        return m_slots[at].text;
    }
    const uint32_t twinAt = probe(twin, twinHash, length + 1);
    if (m_slots[twinAt].text) {
        // The "$" name is older than the text: the text is stored on its own.
        *dollarTwin = m_slots[twinAt].text;
        return internUnlocked(text, hash, length);
    }
    // Both new: one stored copy "$text" serves as both, the text one byte into it.
    const char* copy = m_buffer.storeString(twin, size_t{length} + 1);
    if (!copy)
        return nullptr;
    addUnlocked(copy, twinHash, length + 1, twinAt);
    // Entering the "$" name may have taken the text's empty slot or grown the index.
    const uint32_t textAt = addUnlocked(copy + 1, hash, length, probe(copy + 1, hash, length));
    m_slots[textAt].dollarTwinBefore = 1;
    *dollarTwin = copy;
    return copy + 1;
}

EInternedString VyStringTable::internUnlocked(const char* text, uint32_t hash, uint32_t length) {
    const int64_t recent = findRecent(text, hash, length);
    if (recent >= 0)
        return m_recent[hash % RECENT_SLOTS].text;
    const uint32_t at = probe(text, hash, length);
    if (m_slots[at].text) {
        remember(hash, length, at);
        return m_slots[at].text;
    }
    const char* copy = m_buffer.storeString(text, length);
    if (!copy)
        return nullptr;
    addUnlocked(copy, hash, length, at);
    return copy;
}

const char* VyStringTable::storeString(const char* text) {
    TableGuard guard;
    return m_buffer.storeString(text);
}

void VyStringTable::addBuiltInNames() {
    TableGuard guard;
    if (m_builtInNamesAdded)
        return;
    for (const char* name : builtInNames) {
        const uint32_t length = static_cast<uint32_t>(std::strlen(name));
        const uint32_t hash = tableHash(name, length);
        addUnlocked(name, hash, length, probe(name, hash, length));
    }
    m_builtInNamesAdded = true;
}

int VyStringTable::entryCount() {
    TableGuard guard;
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

VyStringTable* setStringTable(VyStringTable* table) {
    VyStringTable* previous = currentStringTable.exchange(table, std::memory_order_acq_rel);
    return previous ? previous : processStringTable();
}

EInternedString internString(const char* text) {
    return getStringTable()->internString(text);
}

void internStrings(const char* const* texts, int count, EInternedString* out) {
    getStringTable()->internStrings(texts, count, out);
}

void internStrings(const char* const* texts, const size_t* lengths, int count, EInternedString* out,
                   EInternedString* dollarTwin) {
    getStringTable()->internStrings(texts, lengths, count, out, dollarTwin);
}

EInternedString findInternedString(const char* text) {
    VyStringTableEntry* entry = getStringTable()->findString(text);
    return entry ? entry->text : nullptr;
}
