// The string table that interns every name of the program: each text becomes one canonical
// pointer, so equal texts have equal pointers. It only ever grows; stored texts are never
// moved or freed before the table itself.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/system/KSystem.h"
#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"
#include "source/core/base/EProducer.h"

constexpr int STRING_BUFFER_BLOCK_SIZE = 65536;

// Hash of a text's bytes read as signed values. Texts of 64 bytes or more hash only a prefix.
uint32_t hashName(const char* text);

// One entry of the table: the older entry of an equal text it hides (addString of a text
// already present), and the interned text itself.
struct VyStringTableEntry {
    VyStringTableEntry* next;
    const char* text;
};

// A block of stored texts, one after the other with their terminators. A normal block has
// 65,536 bytes; a text too long for one gets a block of its own, sized to fit.
struct EStringBufferInstance {
    explicit EStringBufferInstance(int32_t capacity);
    ~EStringBufferInstance();
    EStringBufferInstance(const EStringBufferInstance&) = delete;
    EStringBufferInstance& operator=(const EStringBufferInstance&) = delete;

    char* text;
    int32_t capacity;
    int32_t used = 0;
};

// The blocks of stored texts.
class EStringBuffer : public EArray<EStringBufferInstance*> {
public:
    EStringBuffer() : EArray(10) {}
    // Deletes every block, then frees the list.
    ~EStringBuffer() override { deleteAll(); }

    // Copies the text into the first block with room (a new block when none has) and returns
    // the copy; null for null.
    const char* storeString(const char* text);
    // The same for the first length bytes of a text (none of them a NUL), which need not be
    // terminated there: the copy is.
    const char* storeString(const char* text, size_t length);

private:
    // At least the free bytes of every block but the newest.
    int32_t m_olderRoom = 0;
};

class VyStringTable {
public:
    VyStringTable();
    ~VyStringTable();
    VyStringTable(const VyStringTable&) = delete;
    VyStringTable& operator=(const VyStringTable&) = delete;

    // Enters the text pointer itself (not a copy) at the head of its bucket and returns it.
    // Never checks for an equal text already present.
    const char* addString(const char* text);
    // The newest entry whose text equals the given text, or null; never adds.
    VyStringTableEntry* findString(const char* text);
    // The interned pointer of the text (null for null): the text of an equal entry, else a
    // stored copy entered into the table. One locked step, so threads interning the same new
    // text get one pointer.
    EInternedString internString(const char* text);
    // internString of each of count texts into out: their places in the table are asked for
    // together, so that the memory waits overlap.
    void internStrings(const char* const* texts, int count, EInternedString* out);
    // The same with the texts' lengths known: each text is its first length bytes (none of
    // them a NUL) and need not be terminated there, e.g. a part of a longer text. With dollarTwin,
    // also the interned "$" followed by texts[0] (an element's name gives its script
    // variable's name). A new texts[0] is then stored once with a "$" before it, serving as
    // both texts, so that asking again finds the "$" name without a lookup of its own.
    void internStrings(const char* const* texts, const size_t* lengths, int count, EInternedString* out,
                       EInternedString* dollarTwin = nullptr);
    // Copies a text into the table's buffer without entering it.
    const char* storeString(const char* text);
    // Enters the fixed names, once per table.
    void addBuiltInNames();

    int entryCount();
    bool builtInNamesAdded() const { return m_builtInNamesAdded; }
    const EStringBuffer& buffer() const { return m_buffer; }

private:
    // One slot of the open-addressing index: a text's table hash, length and pointer, read
    // together so that a lookup touches the slot and, on a hash match, the text. The flag
    // tells that the interned "$" + text is the text's own stored copy one byte before it.
    struct Slot {
        uint32_t hash;
        uint32_t length : 31;
        uint32_t dollarTwinBefore : 1;
        const char* text;
    };
    // The slot holding an equal text, else the empty slot where it would go.
    uint32_t probe(const char* text, uint32_t hash, uint32_t length) const;
    VyStringTableEntry* findUnlocked(const char* text, uint32_t hash, uint32_t length);
    EInternedString internUnlocked(const char* text, uint32_t hash, uint32_t length);
    // internUnlocked, and *dollarTwin := the interned "$" + text (see internStrings).
    EInternedString internWithDollarTwin(const char* text, uint32_t hash, uint32_t length, EInternedString* dollarTwin);
    // Enters the text at the slot a probe gave it; returns the slot it holds afterwards (the
    // index may have grown).
    uint32_t addUnlocked(const char* text, uint32_t hash, uint32_t length, uint32_t slot);
    // Doubles the slots and enters every text again.
    void growSlots();

    EStringBuffer m_buffer;
    // The index: a word-at-a-time hash of the whole text (not hashName), linear probing over a
    // power-of-two slot count kept at most half full. m_slotEntries[i] is the entry of slot i:
    // the newest entry of its text.
    Slot* m_slots = nullptr;
    VyStringTableEntry** m_slotEntries = nullptr;
    uint32_t m_slotMask = 0;
    uint32_t m_slotsUsed = 0;
    // The index's place and mask, also readable without the lock: a batch lookup asks for its
    // slots' memory with them before it takes the lock, whose fence would otherwise delay the
    // request. Only ever used for prefetches, which never fault: a place the index has just
    // left (or a mask of the other size) costs a wasted request, nothing else.
    std::atomic<const Slot*> m_prefetchSlots{nullptr};
    std::atomic<uint32_t> m_prefetchMask{0};
    // The texts found or added last, one per slot by table hash, with their index slot: a loader
    // interning a name it met a moment ago (a parent, a picture named like its element) finds
    // it here, in memory still near. Emptied when the index grows (its slots move).
    struct Recent {
        uint32_t hash;
        uint32_t length;
        const char* text;
        uint32_t slot;
    };
    static constexpr uint32_t RECENT_SLOTS = 256;
    Recent m_recent[RECENT_SLOTS] = {};
    // The index slot of an equal recent text, else -1.
    int64_t findRecent(const char* text, uint32_t hash, uint32_t length) const;
    void remember(uint32_t hash, uint32_t length, uint32_t slot) {
        m_recent[hash % RECENT_SLOTS] = {hash, length, m_slots[slot].text, slot};
    }
    int32_t m_entryCount = 0;
    EProducer<VyStringTableEntry> m_entries;
    bool m_builtInNamesAdded = false;
};

// The current string table, which the engine's name lookups use. Until one is installed, a
// process-wide table made on first use serves.
VyStringTable* getStringTable();
// Installs a table as the current one (null: back to the process-wide table); returns the
// previous current table. The caller keeps ownership.
VyStringTable* setStringTable(VyStringTable* table);

// The interned pointer of a text in the current table (null for null).
EInternedString internString(const char* text);
// The interned pointers of count texts in the current table, into out (see
// VyStringTable::internStrings).
void internStrings(const char* const* texts, int count, EInternedString* out);
void internStrings(const char* const* texts, const size_t* lengths, int count, EInternedString* out,
                   EInternedString* dollarTwin = nullptr);
// The interned pointer of a text already in the current table, or null; never adds.
EInternedString findInternedString(const char* text);
