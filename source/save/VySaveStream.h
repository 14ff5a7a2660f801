// The binary save format: one object reads and writes it, so that the same sequence of typed
// calls that writes a file reads it back. Every item travels as records whose bytes are
// scrambled under a key taken from the record's file position and followed by a check byte,
// so a damaged file, a file of another format or a record read out of order fails at its
// first bad record.
//
// A write is assembled in memory (beginWrite, the body, openWrite, close); close writes it to
// a temporary file that replaces the target only when it was written whole. A read takes the
// whole file into memory and goes record by record through it (openRead, the body, close).
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"
#include "source/core/base/EValue.h"
#include "source/save/VySaveResolver.h"

class ESceneElement;
class ESceneGroup;
class KSafeFileWriter;
class VyInventoryItemBase;
class VyScene;
class VySound;
class VyScriptFunction;
struct VyScriptSignal;
struct VyScriptTask;

// The small records' calls are made in line wherever they are used: a save is mostly such
// records, and the call around a few bytes would cost more than the bytes.
#if defined(__GNUC__)
#define VY_SAVE_INLINE [[gnu::always_inline]] inline
#else
#define VY_SAVE_INLINE inline
#endif

// The format version written; readers gate their fields on the file's version.
constexpr std::int32_t SAVE_STREAM_VERSION = 37;
// A record holds fewer data bytes than this.
constexpr int SAVE_RECORD_LIMIT = 65536;
// The memory buffer of a write grows in steps of this many bytes, and is written to the file
// in pieces of at most this size.
constexpr std::size_t SAVE_BUFFER_STEP = 4194304;
// How deeply arrays may nest inside values; a deeper one fails the read or write.
constexpr int SAVE_VALUE_DEPTH_LIMIT = 64;
// The heap a read takes stays below this many times the bytes of its file, plus a fixed part
// (the stream's own buffers and caches), however its arrays nest: the file is held twice, an
// array's entries are claimed from the bytes its file has left (two a presence record), and the
// most a record makes is a script task that a reference names and the scene lacks (some 18
// times the bytes of that reference).
constexpr std::size_t SAVE_READ_MEMORY_MULTIPLE = 24;
constexpr std::size_t SAVE_READ_MEMORY_FIXED = 1024 * 1024;

// The scrambling runs 32 or 8 bytes side by side where the processor can, else byte by byte;
// every width gives the same bytes. Tests cap the width so that each one a machine has is
// checked against the others: whether this machine has that many lanes, and the cap (1, 8 or
// 32; the cap never adds a width the processor lacks).
bool saveScrambleLanesAvailable(int lanes);
void limitSaveScrambleLanes(int lanes);

class VySaveStream {
public:
    explicit VySaveStream(VySaveResolver* owner);
    ~VySaveStream();
    VySaveStream(const VySaveStream&) = delete;
    VySaveStream& operator=(const VySaveStream&) = delete;

    // Opens the file (a data path) for reading and reads the header: the two copies of the
    // header number, which must agree, and the version. False, with the file closed, when any
    // of that fails.
    bool openRead(const char* path);
    // Starts a write in memory with a fresh header of the current version.
    bool beginWrite() { return beginWrite(SAVE_STREAM_VERSION); }
    // The same, stating another version in the header (files of older versions in tests).
    bool beginWrite(std::int32_t fileVersion);
    // Opens the file the write goes to; true at once when one is open.
    bool openWrite(const char* path);
    // A write: the buffer goes to the file, which then replaces the target whole. False when
    // any of that failed (the target then keeps its previous contents). Without syncFolder the
    // caller syncs the target's folder itself, once after its last rename. A read: closes the
    // file.
    bool close(bool syncFolder = true);
    // A write built on one thread and written on another (the save writer's): its records are
    // scrambled and checked when the buffer is written, by close, instead of a run at a time as
    // they are made, so that the thread building it does only the records. The bytes are the
    // same. Holds until close.
    void deferScrambling();
    // A buffered write's whole file as close writes it, every record scrambled and checked
    // (null, size 0, when no buffered write is under way): for a caller that puts the bytes
    // somewhere else. Records written after it are scrambled in their turn.
    const std::uint8_t* finishedBytes(std::size_t& size);
    // The data sizes of a deferred write's records so far (each below SAVE_RECORD_LIMIT), in
    // file order, header included (empty unless deferScrambling holds; valid until
    // finishedBytes): for a tool that walks the records of the file the write makes.
    std::vector<std::uint16_t> deferredRecordSizes() const;

    // One record of n data bytes: written from, or read into, bytes.
    bool serializeRecord(void* bytes, int n);
    // A read's next records, of these data sizes, each checked and taken without handing out
    // its bytes: what any read of them costs at least. False at the first that fails.
    bool skipRecords(const std::uint16_t* sizes, std::size_t count);

    VY_SAVE_INLINE bool serializeByte(std::uint8_t& value) {
        return m_writing ? putSmall<1>(&value) : takeSmall<1>(&value);
    }
    // Numbers travel little-endian whatever the host.
    VY_SAVE_INLINE bool serializeInt(std::int32_t& value) {
        std::uint8_t bytes[4];
        if (!m_writing) {
            // Taken as one word (turned on a big-endian host), not assembled byte by byte.
            std::uint32_t read = 0;
            if (!takeSmall<4>(reinterpret_cast<std::uint8_t*>(&read)))
                return false;
            if constexpr (std::endian::native == std::endian::big)
                read = __builtin_bswap32(read);
            value = static_cast<std::int32_t>(read);
            return true;
        }
        const auto word = static_cast<std::uint32_t>(value);
        for (int i = 0; i < 4; i++)
            bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
        return putSmall<4>(bytes);
    }
    VY_SAVE_INLINE bool serializeFloat(float& value) {
        static_assert(sizeof(float) == 4, "floats travel as IEEE singles");
        std::int32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        if (!serializeInt(bits))
            return false;
        std::memcpy(&value, &bits, 4);
        return true;
    }
    // A read's run of small records (1 to 8 data bytes each) checked in one go: every record's
    // check byte is verified, with one test for them all. Returns the run's restored bytes
    // (each record at the sum of the sizes before it, plus one check byte each) without taking
    // them (skipRun does), or null when the run does not lie whole among the restored bytes or
    // any check fails: the caller then reads the records one by one, which stops at the exact
    // record that fails, as the run's own records would.
    template <int... Sizes>
    VY_SAVE_INLINE const std::uint8_t* peekRun() const {
        static_assert(((Sizes >= 1 && Sizes <= 8) && ...), "a run holds small records");
        constexpr std::size_t total = ((static_cast<std::size_t>(Sizes) + 1) + ...);
        static_assert(total <= READ_FOLD_SPARE, "a run lies whole past any fold it starts at");
        const std::size_t at = m_readPosition;
        if (at + total > m_restored)
            return nullptr;
        const std::size_t index = at & READ_FOLD_MASK;
        const std::uint8_t* heads = m_readHeads + index;
        const std::uint8_t* folds = m_readFolds + index;
        unsigned mismatch = 0;
        std::size_t offset = 0;
        ((mismatch |= static_cast<unsigned>(heads[offset] ^ folds[offset + Sizes + 1]), offset += Sizes + 1), ...);
        return mismatch ? nullptr : m_plain.get() + at;
    }
    // Takes the run peekRun returned.
    template <int... Sizes>
    VY_SAVE_INLINE void skipRun() {
        m_readPosition += ((static_cast<std::size_t>(Sizes) + 1) + ...);
    }
    // A write's run of small records (1 or 4 data bytes each, one word each: a record of one
    // byte takes the word's low byte, one of four the word little-endian) under one test for
    // room, their check places marked with one change of the marks. False, with nothing
    // written, when the open run has no room for them all: the caller then writes them one by
    // one, which goes on to the next run.
    template <int... Sizes, typename... Words>
    VY_SAVE_INLINE bool tryPutRun(Words... words) {
        static_assert(sizeof...(Sizes) == sizeof...(Words), "one word per record");
        static_assert(((Sizes == 1 || Sizes == 4) && ...), "a run written holds records of one or four bytes");
        constexpr std::size_t total = ((static_cast<std::size_t>(Sizes) + 1) + ...);
        constexpr int sizes[] = {Sizes...};
        static_assert(total - sizes[0] <= 32, "the run's check places lie within 32 places");
        const std::size_t at = m_length;
        if (at + total > m_writeLimit)
            return false;
        auto* out = reinterpret_cast<PlainByte*>(m_buffer + at);
        std::size_t offset = 0;
        ((putWord<Sizes>(out + offset, static_cast<std::uint32_t>(words)), offset += Sizes + 1), ...);
        markChecks(at + sizes[0], runChecks<Sizes...>());
        m_length = at + total;
        return true;
    }
    // A little-endian number of four bytes of a run.
    VY_SAVE_INLINE static std::uint32_t wordAt(const std::uint8_t* bytes) {
        std::uint32_t word;
        std::memcpy(&word, bytes, 4);
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap32(word);
        return word;
    }

    bool serializeTime(std::int64_t& value);
    // Null (length -1) and empty texts differ; read texts are interned.
    bool serializeString(EInternedString& text);
    bool serializeElementRef(ESceneElement*& element);
    bool serializeGroupRef(ESceneGroup*& group);
    bool serializeSceneRef(VyScene*& scene);
    bool serializeInventoryItemRef(VyInventoryItemBase*& item);
    bool serializeSoundRef(VySound*& sound);
    bool serializeFunctionRef(VyScriptFunction*& function);
    bool serializeTaskRef(VyScriptTask*& task);
    bool serializeSignalRef(VyScriptSignal*& signal);
    VY_SAVE_INLINE bool serializeValue(EValue& value) {
        // The most common value, a number: its kind and its number as one run.
        if (m_writing) {
            if (value.type == vtNumber) {
                std::uint32_t bits = 0;
                std::memcpy(&bits, &value.payload.number, 4);
                return putTwoWords(vtNumber, bits);
            }
        } else {
            if (const std::uint8_t* plain = peekRun<4, 4>(); plain && wordAt(plain) == vtNumber) {
                const std::uint32_t bits = wordAt(plain + 5);
                value.payload.word = 0;
                std::memcpy(&value.payload.number, &bits, 4);
                value.type = vtNumber;
                skipRun<4, 4>();
                return true;
            }
        }
        return serializeValue(value, 0);
    }
    bool serializeArray(EArray<EValue*>& array) { return serializeArray(array, 0); }

    bool isWriting() const { return m_writing; }
    // Bytes left in the file being read: what a count read from the file must fit in (an
    // array's count, also beyond what the arrays around it claim for their own entries).
    std::int64_t remainingBytes() const;
    bool isReading() const { return m_reading; }
    // What the content keeps from one record of the read in progress to the next (see
    // VySaveResolver::makeReadCache); null while writing, or when the content keeps nothing.
    VySaveResolver::ReadCache* readCache() const { return m_readCache.get(); }

    // The content it works for: references are named and resolved through it.
    VySaveResolver* content;
    // True while a file is read: references are then looked up by name.
    bool resolving = false;
    // The current version after beginWrite, the file's after openRead.
    std::int32_t version = 0;

private:
    // A write scrambles its records once this many bytes wait; a read restores this many bytes
    // ahead at a time. Small enough to stay in the cache between the record calls and the pass.
    static constexpr std::size_t SCRAMBLE_RUN = 32768;

    VY_SAVE_INLINE static std::uint8_t positionCheck(std::size_t position) {
        const auto word = static_cast<std::uint32_t>(position);
        return static_cast<std::uint8_t>(word ^ (word >> 8) ^ (word >> 16) ^ (word >> 24));
    }

    // A write gathers its records plain, a run at a time, and scrambles the run in one pass
    // once its next record would not fit (see scramblePending). Small enough for the run and
    // its pass to stay in the nearest cache.
    static constexpr std::size_t WRITE_RUN = 8192;
    // Words of 64 check marks (see m_runBits); the type is not the one of std::size_t, so that
    // marking a check byte cannot be taken for a store to the stream's counters (see putBytes).
    using MarkWord = unsigned long long;
    static_assert(sizeof(MarkWord) == 8);

    // The records of a few bytes that make most of a save, in line: a write that has room and
    // a read of restored bytes; everything else goes through writeRecord and readRecord. One
    // comparison stands for every reason to leave the line (no memory buffer, a full run, a
    // full buffer): m_writeLimit is zero unless a buffered write has room.
    template <int N>
    VY_SAVE_INLINE bool putSmall(const std::uint8_t* bytes) {
        constexpr std::size_t size = N + 1;
        const std::size_t at = m_length;
        if (at + size > m_writeLimit)
            return writeRecord(bytes, N);
        putBytes<N>(m_buffer + at, bytes);
        markCheck(at + N);
        m_length = at + size;
        return true;
    }
    // A record's N bytes and its check place (zero) put into the buffer at out. The stores go
    // through types that cannot be the stream's own counters and pointers (a character type
    // could be any of them): the compiler then keeps those in registers from one record in
    // line to the next, instead of taking each back from the store just made.
    using PlainByte = char8_t;
    using PlainWord [[gnu::aligned(1)]] = std::uint32_t;
    using PlainLong [[gnu::aligned(1)]] = unsigned long long;
    template <int N>
    VY_SAVE_INLINE static void putBytes(std::uint8_t* at, const std::uint8_t* bytes) {
        auto* out = reinterpret_cast<PlainByte*>(at);
        if constexpr (N == 4) {
            PlainWord word;
            std::memcpy(&word, bytes, 4);
            *reinterpret_cast<PlainWord*>(out) = word;
        } else if constexpr (N == 8) {
            PlainLong word;
            std::memcpy(&word, bytes, 8);
            *reinterpret_cast<PlainLong*>(out) = word;
        } else {
            for (int i = 0; i < N; i++)
                out[i] = static_cast<PlainByte>(bytes[i]);
        }
        out[N] = 0;
    }
    // A record of N bytes (1 or 4) of tryPutRun, from its word, and its check place.
    template <int N>
    VY_SAVE_INLINE static void putWord(PlainByte* out, std::uint32_t word) {
        if constexpr (N == 4) {
            if constexpr (std::endian::native == std::endian::big)
                word = __builtin_bswap32(word);
            *reinterpret_cast<PlainWord*>(out) = word;
        } else {
            out[0] = static_cast<PlainByte>(word);
        }
        out[N] = 0;
    }
    // The check places of a run of records of these sizes, from its first record's: bit i
    // for the place i after it.
    template <int... Sizes>
    static constexpr MarkWord runChecks() {
        constexpr int sizes[] = {Sizes...};
        MarkWord pattern = 0;
        int end = 0;
        for (int size : sizes) {
            end += size + 1;
            pattern |= MarkWord{1} << (end - 1 - sizes[0]);
        }
        return pattern;
    }
    // Marks the check byte at buffer position place in the open run.
    VY_SAVE_INLINE void markCheck(std::size_t place) {
        const std::size_t bit = place - m_bitBase;
        m_runBits[bit >> 6] |= MarkWord{1} << (bit & 63);
    }
    // The same for check bytes at place and after it, the pattern's bits (its low bit place,
    // within 32 places): one change of the marks when they lie in one word.
    VY_SAVE_INLINE void markChecks(std::size_t place, MarkWord pattern) {
        const std::size_t bit = place - m_bitBase;
        const unsigned shift = bit & 63;
        MarkWord* word = m_runBits.get() + (bit >> 6);
        word[0] |= pattern << shift;
        if (shift > 32)
            word[1] |= pattern >> (64 - shift);
    }
    // Whether the record of n data bytes (n below READ_FOLD_SPARE) at position at, lying whole
    // among the restored bytes, has its check byte right.
    VY_SAVE_INLINE bool restoredRecordChecks(std::size_t at, std::size_t n) const {
        const std::size_t index = at & READ_FOLD_MASK;
        return m_readHeads[index] == m_readFolds[index + n + 1];
    }
    template <int N>
    VY_SAVE_INLINE bool takeSmall(std::uint8_t* bytes) {
        const std::size_t at = m_readPosition;
        // The restored bytes end within the file and are none unless a file is read: one
        // comparison says the record, check byte included, is in the file and restored.
        if (at + N + 1 > m_restored)
            return readRecord(bytes, N);
        if (!restoredRecordChecks(at, N))
            return false;
        std::memcpy(bytes, m_plain.get() + at, N);
        m_readPosition = at + N + 1;
        return true;
    }

    bool writeRecord(const std::uint8_t* bytes, int n);
    bool readRecord(std::uint8_t* bytes, int n);
    // Restores the file's bytes up to position to, and folds them for the checks.
    void restoreTo(std::size_t to);
    // A read's record of n bytes, checked and restored: its bytes among the restored ones (at
    // least TEXT_HEAD_BYTES of which can be read from there), or null when it fails.
    const std::uint8_t* takeRecord(int n);
    // The same for a record of at most TEXT_HEAD_BYTES (a name, mostly), its check folded from
    // two words instead of byte by byte.
    const std::uint8_t* takeShortRecord(int n);
    // Makes room in the memory buffer for n more bytes (and one to spare), in whole steps.
    bool reserve(std::size_t n);
    bool flushBuffer();
    void closeRun();
    void scramblePending();
    void scrambleRecords(std::size_t base, std::size_t end, const MarkWord* bits, std::size_t bitBase);
    // Starts the open run at m_scrambled, with no check bytes marked.
    void startRun();
    // Where the in-line records must stop: the end of the run or of the buffer's room.
    void updateWriteLimit();
    // A text's length record and its bytes in one go when the run has room for both.
    bool putText(const char* text, std::size_t length);
    // Two records of four bytes each (little-endian) under one test for room.
    VY_SAVE_INLINE bool putTwoWords(std::uint32_t first, std::uint32_t second) {
        return tryPutRun<4, 4>(first, second) || writeTwoWords(first, second);
    }
    // The same a record at a time, when the open run has no room for both.
    bool writeTwoWords(std::uint32_t first, std::uint32_t second);
    // The scene and the name of a two-name reference; false when a record failed.
    bool serializeNamePair(EInternedString& sceneName, EInternedString& name);
    bool serializeValue(EValue& value, int depth);
    bool serializeArray(EArray<EValue*>& array, int depth);

    bool m_writing = false;
    bool m_buffered = false;
    // A read: the whole file, and the position of the next record in it.
    bool m_reading = false;
    // A read: the bytes still to come that the arrays being read claim for the presence
    // records of their entries not yet read (two bytes each). A nested array's count must fit
    // in the bytes left beyond them, so the entries of all arrays a read makes fit in its file.
    std::int64_t m_claimedBytes = 0;
    std::unique_ptr<std::uint8_t[]> m_file;
    std::size_t m_fileSize = 0;
    std::size_t m_readPosition = 0;
    // The file's bytes restored, up to m_restored (the check places hold nothing); never past
    // the file's end, and 0 unless a file is read.
    std::unique_ptr<std::uint8_t[]> m_plain;
    std::size_t m_restored = 0;
    // A read checks a restored record from two folds of the file's scrambled bytes, whatever
    // its length. For each position q: the exclusive or of all bytes before q (m_readFolds),
    // and the same with the check share of q (the exclusive or of its bytes; m_readHeads). A
    // record starting at q whose check byte comes just before position r is whole when
    // heads[q] equals folds[r]. Both are kept for the last READ_FOLD_SPAN positions up to the
    // restored end, at the position modulo the span, the first READ_FOLD_SPARE places repeated
    // after the span so that a record's folds lie one after another wherever it starts. The
    // records read in line lie within the span: a read restores at most a run (or a record's
    // length) ahead of its position, and the span is twice a run.
    static constexpr std::size_t READ_FOLD_SPAN = 2 * SCRAMBLE_RUN;
    static constexpr std::size_t READ_FOLD_MASK = READ_FOLD_SPAN - 1;
    static constexpr std::size_t READ_FOLD_SPARE = 64;
    std::unique_ptr<std::uint8_t[]> m_readFoldBlock;
    std::uint8_t* m_readFolds = nullptr;
    std::uint8_t* m_readHeads = nullptr;
    std::unique_ptr<KSafeFileWriter> m_writer;
    // File position of the next record of an unbuffered write.
    std::int64_t m_writePosition = 0;
    std::uint8_t* m_buffer = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_length = 0;
    // The runs before m_scrambled are closed: scrambled, or kept plain by a deferred write
    // (m_closedRuns). The open run of records after it is plain, its check bytes marked in
    // m_runBits: bit i stands for buffer position m_bitBase + i, m_bitBase being m_scrambled
    // rounded down to a multiple of 64. A run holds at most WRITE_RUN bytes.
    std::size_t m_scrambled = 0;
    std::size_t m_writeLimit = 0;
    static constexpr std::size_t RUN_BIT_WORDS = WRITE_RUN / 64 + 2;
    std::unique_ptr<MarkWord[]> m_runBits;
    std::size_t m_bitBase = 0;
    // A deferred write (deferScrambling) keeps its closed runs plain until its finished bytes
    // are asked for (finishedBytes, which close's flushBuffer calls too): each run's bytes and
    // a copy of its marks (from word bitsAt of m_closedBits on).
    bool m_deferred = false;
    struct ClosedRun {
        std::size_t start;
        std::size_t end;
        std::size_t bitBase;
        std::size_t bitsAt;
    };
    std::vector<ClosedRun> m_closedRuns;
    std::vector<MarkWord> m_closedBits;
    // The run's scrambled bytes folded from its start: entry i is the exclusive or of its
    // first i bytes.
    std::unique_ptr<std::uint8_t[]> m_runFolds;
    // Each fold with the check share of its place's file position: what a record starting there
    // adds to its check byte.
    std::unique_ptr<std::uint8_t[]> m_runHeads;
    // Scratch space of this stream's unbuffered records.
    std::unique_ptr<std::uint8_t[]> m_scratch;
    // The content's lookups kept for the read in progress (none while writing).
    std::unique_ptr<VySaveResolver::ReadCache> m_readCache;
    // The texts a read interned, by a hash of their bytes: a save repeats a few hundred names
    // and texts many times over, each then interned once instead of going through the string
    // table's lock and index again and again. A hash picks a pair of slots in one cache line,
    // the text last met first: two texts whose hashes meet there both stay (with one slot a
    // hash, such a pair, read in turn, would push each other out at every record).
    struct InternedText {
        std::uint32_t hash;
        std::uint32_t length;
        EInternedString text;
        // A short text's bytes, zero past its end.
        std::uint64_t head[2];
    };
    struct alignas(64) InternedPair {
        InternedText slots[2];
    };
    static constexpr std::size_t INTERNED_TEXT_PAIRS = 2048;
    // Texts up to this length are hashed and compared as two words.
    static constexpr std::size_t TEXT_HEAD_BYTES = 16;
    std::unique_ptr<InternedPair[]> m_internedTexts;
    EInternedString internText(const char* text, std::uint32_t length);
};
