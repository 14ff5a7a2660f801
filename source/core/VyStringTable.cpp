#include "source/core/VyStringTable.h"

#include <atomic>
#include <cstring>

#include "source/core/VyBuiltInNames.h"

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
    size_t length = std::strlen(text) + 1;
    if (length > static_cast<size_t>(INT32_MAX))
        return nullptr;
    int32_t n = static_cast<int32_t>(length);
    EStringBufferInstance* target = nullptr;
    for (EStringBufferInstance* block : *this) {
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

KSysLock* stringTableLock() {
    static KSysLock* lock = [] {
        auto* made = new KSysLock;
        InitializeCriticalSection(made);
        return made;
    }();
    return lock;
}

VyStringTable::VyStringTable() = default;
VyStringTable::~VyStringTable() = default;

VyStringTableEntry* VyStringTable::findUnlocked(const char* text) const {
    for (VyStringTableEntry* entry = m_buckets[hashName(text) % STRING_TABLE_BUCKETS]; entry; entry = entry->next)
        if (std::strcmp(entry->text, text) == 0)
            return entry;
    return nullptr;
}

void VyStringTable::addUnlocked(const char* text) {
    VyStringTableEntry* entry = m_entries.produce();
    uint32_t bucket = hashName(text) % STRING_TABLE_BUCKETS;
    entry->text = text;
    entry->next = m_buckets[bucket];
    m_buckets[bucket] = entry;
    m_entryCount++;
}

const char* VyStringTable::addString(const char* text) {
    if (!text)
        return nullptr;
    KSysLockAutoRelease guard(stringTableLock());
    addUnlocked(text);
    return text;
}

VyStringTableEntry* VyStringTable::findString(const char* text) {
    if (!text)
        return nullptr;
    KSysLockAutoRelease guard(stringTableLock());
    return findUnlocked(text);
}

EInternedString VyStringTable::internString(const char* text) {
    if (!text)
        return nullptr;
    KSysLockAutoRelease guard(stringTableLock());
    if (VyStringTableEntry* entry = findUnlocked(text); entry && entry->text)
        return entry->text;
    const char* copy = m_buffer.storeString(text);
    if (!copy)
        return nullptr;
    addUnlocked(copy);
    return copy;
}

const char* VyStringTable::storeString(const char* text) {
    KSysLockAutoRelease guard(stringTableLock());
    return m_buffer.storeString(text);
}

void VyStringTable::addBuiltInNames() {
    KSysLockAutoRelease guard(stringTableLock());
    if (m_builtInNamesAdded)
        return;
    for (const char* name : builtInNames)
        addUnlocked(name);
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

VyStringTable* setStringTable(VyStringTable* table) {
    VyStringTable* previous = currentStringTable.exchange(table, std::memory_order_acq_rel);
    return previous ? previous : processStringTable();
}

EInternedString internString(const char* text) {
    return getStringTable()->internString(text);
}

EInternedString findInternedString(const char* text) {
    VyStringTableEntry* entry = getStringTable()->findString(text);
    return entry ? entry->text : nullptr;
}
