#include "source/save/VySaveStream.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <sys/stat.h>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/game/KRandom.h"
#include "platform/system/KSafeFile.h"
#include "platform/system/KSystem.h"
#include "source/core/services/VySound.h"
#include "source/core/base/VyStringTable.h"
#include "source/save/VySaveLookups.h"
#include "source/save/VySaveResolver.h"

namespace {

// The key of the byte at file position q is (q + A) x M: the scrambling of a byte depends on
// its position alone, so a whole run of records is scrambled in one pass and only the check
// bytes (which are not scrambled) need the record boundaries. The pair is fixed for good:
// every save ever written depends on it.
constexpr std::uint32_t KEY_MULTIPLIER = 0x2C1B3C6Du;
constexpr std::uint32_t KEY_OFFSET = 0x297A2D39u;
std::uint8_t xorOfBytes(std::uint32_t word) {
    return static_cast<std::uint8_t>(word ^ (word >> 8) ^ (word >> 16) ^ (word >> 24));
}

// A mask of a word's first n bytes (all of them from 8 on).
std::uint64_t lowBytes(std::uint32_t n) {
    return n >= 8 ? ~std::uint64_t{0} : n == 0 ? 0 : ~std::uint64_t{0} >> (64 - 8 * n);
}

std::uint32_t keyAt(std::uint64_t position) {
    return (static_cast<std::uint32_t>(position) + KEY_OFFSET) * KEY_MULTIPLIER;
}

// The key byte c of a key; the byte is combined with c and turned left by (c ^ c >> 4) & 7.
template <bool Unscramble>
std::uint8_t scrambleByte(std::uint8_t byte, std::uint32_t key) {
    const unsigned c = xorOfBytes(key);
    const unsigned shift = (c ^ (c >> 4)) & 7u;
    if (Unscramble)
        return static_cast<std::uint8_t>((((byte >> shift) | (byte << (8 - shift))) ^ c) & 0xFFu);
    const unsigned t = byte ^ c;
    return static_cast<std::uint8_t>(((t << shift) | (t >> (8 - shift))) & 0xFFu);
}

// Scrambles (or restores) n bytes at file positions position.. from in to out (which may be
// the same bytes), byte by byte.
template <bool Unscramble>
std::uint32_t scrambleBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t n, std::uint32_t key) {
    for (std::size_t i = 0; i < n; i++) {
        out[i] = scrambleByte<Unscramble>(in[i], key);
        key += KEY_MULTIPLIER;
    }
    return key;
}

#if defined(__GNUC__) && defined(__x86_64__)
// The same, eight bytes at a time: one 32-bit lane per byte, with its key, key byte and turn
// computed side by side. The bytes are exactly those of the byte-by-byte form.
[[gnu::target("avx2")]] void scrambleRunWide(const std::uint8_t* in, std::uint8_t* out, std::size_t n,
                                             std::uint64_t position, bool unscramble) {
    std::uint32_t key = keyAt(position);
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i keys = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(key)),
                                    _mm256_mullo_epi32(steps, _mm256_set1_epi32(static_cast<int>(KEY_MULTIPLIER))));
    const __m256i stride = _mm256_set1_epi32(static_cast<int>(8u * KEY_MULTIPLIER));
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256i seven = _mm256_set1_epi32(7);
    const __m256i eight = _mm256_set1_epi32(8);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i c = _mm256_xor_si256(_mm256_xor_si256(keys, _mm256_srli_epi32(keys, 8)),
                                     _mm256_xor_si256(_mm256_srli_epi32(keys, 16), _mm256_srli_epi32(keys, 24)));
        c = _mm256_and_si256(c, low);
        const __m256i shift = _mm256_and_si256(_mm256_xor_si256(c, _mm256_srli_epi32(c, 4)), seven);
        const __m256i back = _mm256_sub_epi32(eight, shift);
        const __m256i x = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i)));
        __m256i y;
        if (unscramble) {
            y = _mm256_or_si256(_mm256_srlv_epi32(x, shift), _mm256_sllv_epi32(x, back));
            y = _mm256_and_si256(_mm256_xor_si256(y, c), low);
        } else {
            const __m256i t = _mm256_xor_si256(x, c);
            y = _mm256_and_si256(_mm256_or_si256(_mm256_sllv_epi32(t, shift), _mm256_srlv_epi32(t, back)), low);
        }
        const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
        keys = _mm256_add_epi32(keys, stride);
    }
    key += static_cast<std::uint32_t>(i) * KEY_MULTIPLIER;
    if (unscramble)
        scrambleBytes<true>(in + i, out + i, n - i, key);
    else
        scrambleBytes<false>(in + i, out + i, n - i, key);
}

// GCC 12 takes the undefined lanes its own 512-bit intrinsics start from for uninitialized values
// (clang has no such warning).
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The keys of thirty-two positions one after another, in 16-bit lanes, where the processor has
// the 512-bit byte and word forms. Each lane keeps its key as two halves: the low half steps
// with a carry into the high one. The key byte is the exclusive or of the two halves' bytes, and
// a byte is turned inside a word that holds it twice, so the turned byte is the word's low byte.
struct KeyLanes {
    __m512i lows;
    __m512i highs;
};

// The lanes of the keys of key's position and the 31 after it.
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline KeyLanes keyLanes(std::uint32_t key) {
    alignas(64) std::uint16_t lowHalves[32];
    alignas(64) std::uint16_t highHalves[32];
    for (int i = 0; i < 32; i++) {
        const std::uint32_t laneKey = key + static_cast<std::uint32_t>(i) * KEY_MULTIPLIER;
        lowHalves[i] = static_cast<std::uint16_t>(laneKey);
        highHalves[i] = static_cast<std::uint16_t>(laneKey >> 16);
    }
    return {_mm512_load_si512(lowHalves), _mm512_load_si512(highHalves)};
}

// Every lane's key moved on by positions places.
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline void stepKeyLanes(KeyLanes& keys,
                                                                                 std::uint32_t positions) {
    const std::uint32_t stride = positions * KEY_MULTIPLIER;
    const __m512i lowStride = _mm512_set1_epi16(static_cast<short>(stride & 0xFFFFu));
    keys.lows = _mm512_add_epi16(keys.lows, lowStride);
    const __mmask32 carries = _mm512_cmplt_epu16_mask(keys.lows, lowStride);
    keys.highs = _mm512_add_epi16(keys.highs, _mm512_set1_epi16(static_cast<short>(stride >> 16)));
    keys.highs = _mm512_mask_add_epi16(keys.highs, carries, keys.highs, _mm512_set1_epi16(1));
}

// Thirty-two bytes, one to a lane, scrambled (or restored) with the lanes' keys.
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline __m512i scrambleKeyLanes(__m512i x, const KeyLanes& keys,
                                                                                        bool unscramble) {
    __m512i c = _mm512_xor_si512(keys.lows, keys.highs);
    c = _mm512_xor_si512(c, _mm512_srli_epi16(c, 8));
    const __m512i shift = _mm512_and_si512(_mm512_xor_si512(c, _mm512_srli_epi16(c, 4)), _mm512_set1_epi16(7));
    if (unscramble) {
        x = _mm512_or_si512(x, _mm512_slli_epi16(x, 8));
        return _mm512_xor_si512(_mm512_srlv_epi16(x, shift), c);
    }
    __m512i t = _mm512_and_si512(_mm512_xor_si512(x, c), _mm512_set1_epi16(0xFF));
    t = _mm512_or_si512(t, _mm512_slli_epi16(t, 8));
    return _mm512_srlv_epi16(t, _mm512_sub_epi16(_mm512_set1_epi16(8), shift));
}

// The same as scrambleRunWide, thirty-two bytes at a time in the key lanes.
[[gnu::target("avx512f,avx512bw")]] void scrambleRunWords(const std::uint8_t* in, std::uint8_t* out, std::size_t n,
                                                          std::uint64_t position, bool unscramble) {
    constexpr int LANES = 32;
    std::uint32_t key = keyAt(position);
    KeyLanes keys = keyLanes(key);
    std::size_t i = 0;
    for (; i + LANES <= n; i += LANES) {
        const __m512i x = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)));
        const __m512i y = scrambleKeyLanes(x, keys, unscramble);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm512_cvtepi16_epi8(y));
        stepKeyLanes(keys, LANES);
    }
    key += static_cast<std::uint32_t>(i) * KEY_MULTIPLIER;
    if (unscramble)
        scrambleBytes<true>(in + i, out + i, n - i, key);
    else
        scrambleBytes<false>(in + i, out + i, n - i, key);
}
#pragma GCC diagnostic pop
#endif

std::atomic<int> scrambleLaneLimit{32};

void scrambleRun(const std::uint8_t* in, std::uint8_t* out, std::size_t n, std::uint64_t position, bool unscramble) {
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool words = __builtin_cpu_supports("avx512bw");
    static const bool wide = __builtin_cpu_supports("avx2");
    const int limit = scrambleLaneLimit.load(std::memory_order_relaxed);
    if (words && limit >= 32) {
        scrambleRunWords(in, out, n, position, unscramble);
        return;
    }
    if (wide && limit >= 8) {
        scrambleRunWide(in, out, n, position, unscramble);
        return;
    }
#endif
    if (unscramble)
        scrambleBytes<true>(in, out, n, keyAt(position));
    else
        scrambleBytes<false>(in, out, n, keyAt(position));
}

// The check byte of a record at position whose n scrambled bytes are these.
std::uint8_t checkOf(const std::uint8_t* scrambled, std::size_t n, std::uint64_t position) {
    std::uint8_t check = xorOfBytes(static_cast<std::uint32_t>(position));
    std::size_t i = 0;
    if (n >= 8) {
        std::uint64_t folded = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, scrambled + i, 8);
            folded ^= word;
        }
        folded ^= folded >> 32;
        folded ^= folded >> 16;
        folded ^= folded >> 8;
        check ^= static_cast<std::uint8_t>(folded);
    }
    for (; i < n; i++)
        check ^= scrambled[i];
    return check;
}

// Folds n scrambled bytes from their start: folds[i] = the exclusive or of in[0..i), for i
// from 0 to n. A record's check byte then takes two lookups whatever its length.
std::uint8_t foldBytes(const std::uint8_t* in, std::size_t n, std::uint8_t* folds, std::uint8_t carry) {
    for (std::size_t i = 0; i < n; i++) {
        carry ^= in[i];
        folds[i + 1] = carry;
    }
    return carry;
}

#if defined(__GNUC__) && defined(__x86_64__)
// The same, sixteen bytes at a time: each block folded within itself in four shifted steps,
// then joined to the bytes before it; only that join runs from block to block.
[[gnu::target("ssse3")]] void foldRunWide(const std::uint8_t* in, std::size_t n, std::uint8_t* folds) {
    folds[0] = 0;
    const __m128i last = _mm_set1_epi8(15);
    __m128i carry = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        block = _mm_xor_si128(block, _mm_slli_si128(block, 1));
        block = _mm_xor_si128(block, _mm_slli_si128(block, 2));
        block = _mm_xor_si128(block, _mm_slli_si128(block, 4));
        block = _mm_xor_si128(block, _mm_slli_si128(block, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(folds + i + 1), _mm_xor_si128(block, carry));
        carry = _mm_xor_si128(carry, _mm_shuffle_epi8(block, last));
    }
    foldBytes(in + i, n - i, folds + i, static_cast<std::uint8_t>(_mm_cvtsi128_si32(carry)));
}

// GCC takes the undefined lanes its 512-bit intrinsics start from for uninitialized values, as
// above; GCC 12 even reports the cast of the carry to its low 128 bits as a certain use (GCC
// bug 105593).
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
// The same, sixty-four bytes at a time where the processor has the 512-bit byte forms: each
// 16-byte lane folded within itself as above, the lanes' totals folded across the four lanes
// and joined to them, and the block's total carried to the next block.
[[gnu::target("avx512f,avx512bw")]] void foldRunWords(const std::uint8_t* in, std::size_t n, std::uint8_t* folds) {
    folds[0] = 0;
    const __m512i zero = _mm512_setzero_si512();
    const __m512i lastOfLane = _mm512_set1_epi8(15);
    // Every byte holds the exclusive or of all bytes before the block.
    __m512i carry = zero;
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        __m512i block = _mm512_loadu_si512(in + i);
        block = _mm512_xor_si512(block, _mm512_bslli_epi128(block, 1));
        block = _mm512_xor_si512(block, _mm512_bslli_epi128(block, 2));
        block = _mm512_xor_si512(block, _mm512_bslli_epi128(block, 4));
        block = _mm512_xor_si512(block, _mm512_bslli_epi128(block, 8));
        // Each lane filled with its own total, then folded across the lanes (a lane moved up
        // by one is the vector shifted by two 64-bit words, zeros coming in).
        __m512i totals = _mm512_shuffle_epi8(block, lastOfLane);
        totals = _mm512_xor_si512(totals, _mm512_alignr_epi64(totals, zero, 6));
        totals = _mm512_xor_si512(totals, _mm512_alignr_epi64(totals, zero, 4));
        const __m512i before = _mm512_alignr_epi64(totals, zero, 6);
        _mm512_storeu_si512(folds + i + 1, _mm512_xor_si512(_mm512_xor_si512(block, before), carry));
        // The last lane's folded total is the block's.
        carry = _mm512_xor_si512(carry, _mm512_shuffle_i64x2(totals, totals, 0xFF));
    }
    foldBytes(in + i, n - i, folds + i, static_cast<std::uint8_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(carry))));
}
#pragma GCC diagnostic pop
#endif

// Capped with the scrambling (limitSaveScrambleLanes), so that tests check every form.
void foldRun(const std::uint8_t* in, std::size_t n, std::uint8_t* folds) {
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool words = __builtin_cpu_supports("avx512bw");
    static const bool wide = __builtin_cpu_supports("ssse3");
    const int limit = scrambleLaneLimit.load(std::memory_order_relaxed);
    if (words && limit >= 32) {
        foldRunWords(in, n, folds);
        return;
    }
    if (wide && limit >= 8) {
        foldRunWide(in, n, folds);
        return;
    }
#endif
    folds[0] = 0;
    foldBytes(in, n, folds, 0);
}

// Beside the folds, for each place j of a run at file position base: folds[j] ^ the check
// share of position base + j (the exclusive or of its bytes). A record starting at j and
// checked at q then has the check byte folds[q] ^ heads[j].
void foldHeads(const std::uint8_t* folds, std::size_t n, std::uint32_t base, std::uint8_t* heads) {
    std::size_t j = 0;
#if defined(__GNUC__) && defined(__x86_64__)
    if (scrambleLaneLimit.load(std::memory_order_relaxed) >= 8) {
        // Sixteen places from a multiple of 16 on share every byte of their position but the
        // low one, which is the first's with the place's index in its low four bits.
        for (; j <= n && ((base + j) & 15u) != 0; j++)
            heads[j] = folds[j] ^ xorOfBytes(base + static_cast<std::uint32_t>(j));
        const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        for (; j + 16 <= n + 1; j += 16) {
            const auto share = static_cast<char>(xorOfBytes(base + static_cast<std::uint32_t>(j)));
            const __m128i shares = _mm_xor_si128(_mm_set1_epi8(share), index);
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(folds + j));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(heads + j), _mm_xor_si128(block, shares));
        }
    }
#endif
    for (; j <= n; j++)
        heads[j] = folds[j] ^ xorOfBytes(base + static_cast<std::uint32_t>(j));
}

// A read's folds of a piece of the file at position base, folded from the piece's start
// (folds[0..n]): joined to the fold at its start (carry), and beside each the fold with the
// check share of its position, as foldHeads makes them.
void joinFoldsBytes(std::uint8_t* folds, std::size_t from, std::size_t n, std::uint8_t carry, std::uint32_t base,
                    std::uint8_t* heads) {
    for (std::size_t j = from; j <= n; j++) {
        folds[j] ^= carry;
        heads[j] = folds[j] ^ xorOfBytes(base + static_cast<std::uint32_t>(j));
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
// The places of a 64-byte block, 0 to 63, as one vector's bytes.
alignas(64) constexpr std::uint8_t PLACE_INDEX[64] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                      16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                                                      32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
                                                      48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

// joinFoldsBytes, sixty-four places at a time from a position that is a multiple of 64: such places
// share every byte of their position but the low one, which is the first's with the place's
// index in its low six bits.
[[gnu::target("avx512f,avx512bw")]] void joinFoldsWords(std::uint8_t* folds, std::size_t n, std::uint8_t carry,
                                                        std::uint32_t base, std::uint8_t* heads) {
    std::size_t j = 0;
    for (; j <= n && ((base + j) & 63u) != 0; j++) {
        folds[j] ^= carry;
        heads[j] = folds[j] ^ xorOfBytes(base + static_cast<std::uint32_t>(j));
    }
    const __m512i index = _mm512_load_si512(PLACE_INDEX);
    const __m512i carries = _mm512_set1_epi8(static_cast<char>(carry));
    for (; j + 64 <= n + 1; j += 64) {
        const auto share = static_cast<char>(xorOfBytes(base + static_cast<std::uint32_t>(j)));
        const __m512i joined = _mm512_xor_si512(_mm512_loadu_si512(folds + j), carries);
        _mm512_storeu_si512(folds + j, joined);
        _mm512_storeu_si512(heads + j, _mm512_xor_si512(joined, _mm512_xor_si512(_mm512_set1_epi8(share), index)));
    }
    joinFoldsBytes(folds, j, n, carry, base, heads);
}
#endif

// Capped with the scrambling (limitSaveScrambleLanes), so that tests check every form.
void joinFolds(std::uint8_t* folds, std::size_t n, std::uint8_t carry, std::uint32_t base, std::uint8_t* heads) {
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool words = __builtin_cpu_supports("avx512bw");
    if (words && scrambleLaneLimit.load(std::memory_order_relaxed) >= 32) {
        joinFoldsWords(folds, n, carry, base, heads);
        return;
    }
    if (scrambleLaneLimit.load(std::memory_order_relaxed) >= 8) {
        // The folds joined in a loop the compiler widens, the heads as a write's.
        for (std::size_t j = 0; j <= n; j++)
            folds[j] ^= carry;
        foldHeads(folds, n, base, heads);
        return;
    }
#endif
    joinFoldsBytes(folds, 0, n, carry, base, heads);
}

#if defined(__GNUC__) && defined(__x86_64__)
// GCC takes the undefined lanes its 512-bit intrinsics start from for uninitialized values, as
// above.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// A written run's records scrambled and checked in one pass, 64 buffer positions at a time from
// bitBase (a multiple of 64, at most 63 before base), the bytes outside base..end untouched. A
// block's bytes are scrambled as scrambleRunWords does; each record's check byte is then the
// exclusive or of its scrambled bytes and its start's position share, which a scan over the
// block gathers: every byte takes the bytes before it back to its record's start (each check
// byte ends a record, the byte after it starts the next), in six doubling steps, and the bytes
// before the block's first start take the total carried from the block before.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] void scrambleCheckedBlocks(std::uint8_t* buffer, std::size_t base,
                                                                          std::size_t end,
                                                                          const unsigned long long* bits,
                                                                          std::size_t bitBase) {
    // The keys of the two halves of the first block.
    const std::uint32_t key = keyAt(bitBase);
    KeyLanes keys[2] = {keyLanes(key), keyLanes(key + 32u * KEY_MULTIPLIER)};
    const __m512i index = _mm512_load_si512(PLACE_INDEX);
    // The byte d places before each byte (the permute's zeroing mask drops the first d).
    const __m512i back[6] = {
        _mm512_sub_epi8(index, _mm512_set1_epi8(1)),  _mm512_sub_epi8(index, _mm512_set1_epi8(2)),
        _mm512_sub_epi8(index, _mm512_set1_epi8(4)),  _mm512_sub_epi8(index, _mm512_set1_epi8(8)),
        _mm512_sub_epi8(index, _mm512_set1_epi8(16)), _mm512_sub_epi8(index, _mm512_set1_epi8(32)),
    };
    // The block before ended with a check byte: this block's first byte starts a record. The
    // run's first record starts at base.
    std::uint64_t startsCarried = std::uint64_t{1} << (base - bitBase);
    std::uint8_t carry = 0;
    for (std::size_t at = bitBase, w = 0; at < end; at += 64, w++) {
        const std::uint64_t first = at < base ? base - at : 0;
        const std::uint64_t last = end - at >= 64 ? 64 : end - at;
        const std::uint64_t valid =
            (last == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << last) - 1) & ~((std::uint64_t{1} << first) - 1);
        const __m512i plain = _mm512_maskz_loadu_epi8(valid, buffer + at);
        __m256i halves[2];
        for (int h = 0; h < 2; h++) {
            const __m256i half = h == 0 ? _mm512_castsi512_si256(plain) : _mm512_extracti64x4_epi64(plain, 1);
            halves[h] = _mm512_cvtepi16_epi8(scrambleKeyLanes(_mm512_cvtepu8_epi16(half), keys[h], false));
            stepKeyLanes(keys[h], 64);
        }
        const __m512i scrambled = _mm512_inserti64x4(_mm512_castsi256_si512(halves[0]), halves[1], 1);
        const std::uint64_t checks = bits[w] & valid;
        const std::uint64_t starts = ((checks << 1) | startsCarried) & valid;
        startsCarried = checks >> 63;
        // Positions at..at+63 share every byte but the low six bits.
        const __m512i shares =
            _mm512_xor_si512(_mm512_set1_epi8(static_cast<char>(xorOfBytes(static_cast<std::uint32_t>(at)))), index);
        __m512i sum =
            _mm512_xor_si512(_mm512_maskz_mov_epi8(valid & ~checks, scrambled), _mm512_maskz_mov_epi8(starts, shares));
        std::uint64_t reached = starts;
        // A step is left out once every byte has reached its record's start (most records are
        // a few bytes long, so the last steps mostly have nothing to add).
        for (int step = 0; step < 6; step++) {
            const int d = 1 << step;
            const std::uint64_t open = ~reached & (~std::uint64_t{0} << d);
            if (step >= 3 && !open)
                break;
            sum = _mm512_xor_si512(sum, _mm512_maskz_permutexvar_epi8(open, back[step], sum));
            reached |= reached << d;
        }
        const std::uint64_t beforeStart = starts ? (starts & (0 - starts)) - 1 : ~std::uint64_t{0};
        sum = _mm512_xor_si512(sum, _mm512_maskz_set1_epi8(beforeStart, static_cast<char>(carry)));
        carry = static_cast<std::uint8_t>(_mm_extract_epi8(_mm512_extracti32x4_epi32(sum, 3), 15));
        _mm512_mask_storeu_epi8(buffer + at, valid, _mm512_mask_blend_epi8(checks, scrambled, sum));
    }
}
#pragma GCC diagnostic pop
#endif

}  // namespace

bool saveScrambleLanesAvailable(int lanes) {
#if defined(__GNUC__) && defined(__x86_64__)
    if (lanes >= 32)
        return lanes == 32 && __builtin_cpu_supports("avx512bw");
    if (lanes >= 8)
        return lanes == 8 && __builtin_cpu_supports("avx2");
#endif
    return lanes == 1;
}

void limitSaveScrambleLanes(int lanes) {
    scrambleLaneLimit.store(lanes, std::memory_order_relaxed);
}

VySaveStream::VySaveStream(VySaveResolver* owner)
    : content(owner), m_scratch(new std::uint8_t[SAVE_RECORD_LIMIT + 1]) {}

VySaveStream::~VySaveStream() {
    std::free(m_buffer);
}

bool VySaveStream::openRead(const char* path) {
    if (m_reading || m_writing || !path)
        return false;
    // The whole file is read at once (saves are small): records are then taken from memory,
    // one copy each, without a call into the C library per record.
    // The whole path, of any length, as the writer takes it (a cut one would be another file).
    std::FILE* file = openAnyFileUtf8(makeDataPathString(path).c_str(), "rb");
    if (!file)
        return false;
    // One read into a buffer of the file's size (and a byte to spare, to see the end without
    // growing it); a file that grows meanwhile is read to its end.
    struct stat info {};
    std::size_t capacity = ::fstat(fileno(file), &info) == 0 && info.st_size > 0
                               ? static_cast<std::size_t>(info.st_size) + 1
                               : std::size_t{65536};
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[capacity]);
    std::size_t size = 0;
    for (;;) {
        if (size == capacity) {
            std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[capacity * 2]);
            std::memcpy(grown.get(), bytes.get(), size);
            bytes = std::move(grown);
            capacity *= 2;
        }
        const std::size_t got = std::fread(bytes.get() + size, 1, capacity - size, file);
        if (got == 0)
            break;
        size += got;
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return false;
    m_file = std::move(bytes);
    m_fileSize = size;
    // The restored bytes, with zeros after the file's end so that a short text can be taken in
    // whole words wherever it lies.
    m_plain.reset(new std::uint8_t[size + TEXT_HEAD_BYTES]);
    std::memset(m_plain.get() + size, 0, TEXT_HEAD_BYTES);
    if (!m_readFoldBlock) {
        constexpr std::size_t stride = READ_FOLD_SPAN + READ_FOLD_SPARE;
        m_readFoldBlock.reset(new std::uint8_t[2 * stride]);
        m_readFolds = m_readFoldBlock.get();
        m_readHeads = m_readFoldBlock.get() + stride;
    }
    // Position 0: nothing before it, and a check share of 0.
    m_readFolds[0] = 0;
    m_readHeads[0] = 0;
    m_restored = 0;
    m_reading = true;
    m_readPosition = 0;
    m_claimedBytes = 0;
    resolving = true;
    m_readCache = content ? content->makeReadCache() : nullptr;
    std::int32_t first = 0;
    std::int32_t second = 0;
    if (!serializeInt(first) || !serializeInt(second) || first != second || !serializeInt(version)) {
        close();
        return false;
    }
    return true;
}

bool VySaveStream::beginWrite(std::int32_t fileVersion) {
    if (m_reading || m_writing)
        return false;
    m_writing = true;
    m_buffered = true;
    resolving = false;
    m_length = 0;
    m_scrambled = 0;
    if (!m_runBits) {
        m_runBits.reset(new MarkWord[RUN_BIT_WORDS]);
        m_runFolds.reset(new std::uint8_t[WRITE_RUN + 1]);
        m_runHeads.reset(new std::uint8_t[WRITE_RUN + 1]);
    }
    m_closedRuns.clear();
    m_closedBits.clear();
    startRun();
    version = fileVersion;
    std::int32_t header = static_cast<std::int32_t>(nextRandom() & 0x7FFFFFFFu);
    std::int32_t copy = header;
    return serializeInt(header) && serializeInt(copy) && serializeInt(version);
}

bool VySaveStream::openWrite(const char* path) {
    if (m_writer)
        return true;
    if (!path)
        return false;
    auto writer = std::make_unique<KSafeFileWriter>();
    if (!writer->open(makeDataPathString(path).c_str()))
        return false;
    m_writer = std::move(writer);
    m_writing = true;
    m_writePosition = 0;
    return true;
}

bool VySaveStream::close(bool syncFolder) {
    if (m_reading) {
        m_reading = false;
        m_file.reset();
        m_plain.reset();
        m_fileSize = 0;
        m_readPosition = 0;
        m_claimedBytes = 0;
        m_restored = 0;
        resolving = false;
        m_readCache.reset();
        m_internedTexts.reset();
        return true;
    }
    if (!m_writer)
        return false;
    bool written = !m_buffered || flushBuffer();
    written = written && m_writer->commit(syncFolder);
    if (!written)
        m_writer->abandon();
    m_writer.reset();
    m_writing = false;
    m_buffered = false;
    m_deferred = false;
    m_closedRuns.clear();
    m_closedBits.clear();
    updateWriteLimit();
    return written;
}

const std::uint8_t* VySaveStream::finishedBytes(std::size_t& size) {
    size = 0;
    if (!m_writing || !m_buffered)
        return nullptr;
    // The runs a deferred write closed unscrambled, in order, then the open one.
    for (const ClosedRun& run : m_closedRuns)
        scrambleRecords(run.start, run.end, m_closedBits.data() + run.bitsAt, run.bitBase);
    m_closedRuns.clear();
    m_closedBits.clear();
    scramblePending();
    size = m_length;
    return m_buffer;
}

std::vector<std::uint16_t> VySaveStream::deferredRecordSizes() const {
    static_assert(SAVE_RECORD_LIMIT - 1 <= UINT16_MAX, "a record's size fits in 16 bits");
    std::vector<std::uint16_t> sizes;
    if (!m_writing || !m_buffered || !m_deferred)
        return sizes;
    std::size_t start = 0;
    const auto walk = [&](std::size_t base, std::size_t end, const MarkWord* bits, std::size_t bitBase) {
        // A gap before a run is one record longer than a run, scrambled on its own.
        if (base > start)
            sizes.push_back(static_cast<std::uint16_t>(base - start - 1));
        start = base;
        for (std::size_t place = base; place < end; place++) {
            const std::size_t bit = place - bitBase;
            if ((bits[bit >> 6] >> (bit & 63)) & 1) {
                sizes.push_back(static_cast<std::uint16_t>(place - start));
                start = place + 1;
            }
        }
    };
    for (const ClosedRun& run : m_closedRuns)
        walk(run.start, run.end, m_closedBits.data() + run.bitsAt, run.bitBase);
    walk(m_scrambled, m_length, m_runBits.get(), m_bitBase);
    return sizes;
}

bool VySaveStream::flushBuffer() {
    std::size_t size = 0;
    const std::uint8_t* bytes = finishedBytes(size);
    for (std::size_t done = 0; done < size;) {
        const std::size_t piece = std::min(SAVE_BUFFER_STEP, size - done);
        if (!m_writer->write(bytes + done, piece))
            return false;
        done += piece;
    }
    return true;
}

bool VySaveStream::reserve(std::size_t n) {
    if (m_capacity >= m_length + n + 1)
        return true;
    const std::size_t capacity = m_capacity + std::max(SAVE_BUFFER_STEP, n + 1);
    auto* grown = static_cast<std::uint8_t*>(std::malloc(capacity));
    if (!grown)
        return false;
    if (m_length)
        std::memcpy(grown, m_buffer, m_length);
    std::free(m_buffer);
    m_buffer = grown;
    m_capacity = capacity;
    updateWriteLimit();
    return true;
}

void VySaveStream::updateWriteLimit() {
    // A record in line needs its bytes and one to spare in the buffer, as reserve does.
    m_writeLimit = m_buffered && m_capacity > 0 ? std::min(m_scrambled + WRITE_RUN, m_capacity - 1) : 0;
}

void VySaveStream::deferScrambling() {
    m_deferred = true;
}

void VySaveStream::startRun() {
    m_bitBase = m_scrambled & ~std::size_t{63};
    std::memset(m_runBits.get(), 0, RUN_BIT_WORDS * sizeof(MarkWord));
    updateWriteLimit();
}

// Closes the run written since the last one: scrambled now, or, in a deferred write, kept
// plain with a copy of its marks until the buffer is written.
void VySaveStream::closeRun() {
    if (!m_deferred) {
        scramblePending();
        return;
    }
    if (m_scrambled >= m_length)
        return;
    const std::size_t words = (m_length - m_bitBase + 63) / 64;
    m_closedRuns.push_back({m_scrambled, m_length, m_bitBase, m_closedBits.size()});
    m_closedBits.insert(m_closedBits.end(), m_runBits.get(), m_runBits.get() + words);
    m_scrambled = m_length;
    startRun();
}

// Scrambles the open run.
void VySaveStream::scramblePending() {
    if (m_scrambled < m_length)
        scrambleRecords(m_scrambled, m_length, m_runBits.get(), m_bitBase);
    m_scrambled = m_length;
    startRun();
}

// The records of buffer positions base..end, plain, with their check bytes marked in bits
// (bit i for position bitBase + i): their bytes scrambled and each record's check byte put in
// place. Where the processor has the 512-bit byte permutes, in one pass of 64 bytes at a time
// (scrambleCheckedBlocks). Else the bytes are scrambled in one pass (the check places with
// them, then overwritten), folded, and each record's check byte taken from the folds at its
// two ends: the bytes between them, and (with the fold at its start) the record's position.
void VySaveStream::scrambleRecords(std::size_t base, std::size_t end, const unsigned long long* bits,
                                   std::size_t bitBase) {
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool permutes = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    if (permutes && scrambleLaneLimit.load(std::memory_order_relaxed) >= 32) {
        scrambleCheckedBlocks(m_buffer, base, end, bits, bitBase);
        return;
    }
#endif
    const std::size_t n = end - base;
    std::uint8_t* run = m_buffer + base;
    scrambleRun(run, run, n, base, false);
    const auto runStart = static_cast<std::uint32_t>(base);
    std::uint8_t* folds = m_runFolds.get();
    std::uint8_t* heads = m_runHeads.get();
    foldRun(run, n, folds);
    foldHeads(folds, n, runStart, heads);
    std::size_t start = 0;
    const std::size_t words = (end - bitBase + 63) / 64;
    for (std::size_t w = 0; w < words; w++) {
        for (std::uint64_t word = bits[w]; word; word &= word - 1) {
            const std::size_t check = bitBase + 64 * w + static_cast<std::size_t>(__builtin_ctzll(word)) - base;
            run[check] = folds[check] ^ heads[start];
            start = check + 1;
        }
    }
}

bool VySaveStream::serializeRecord(void* bytes, int n) {
    if (n < 0 || n >= SAVE_RECORD_LIMIT || (n > 0 && !bytes))
        return false;
    return m_writing ? writeRecord(static_cast<const std::uint8_t*>(bytes), n)
                     : readRecord(static_cast<std::uint8_t*>(bytes), n);
}

bool VySaveStream::writeRecord(const std::uint8_t* bytes, int n) {
    const std::size_t size = static_cast<std::size_t>(n) + 1;
    if (m_buffered) {
        // The plain bytes go into the buffer, which holds the file from its first byte; they
        // are scrambled a run of records at a time. A record that would take the run past its
        // length starts the next run.
        if (m_length + size - m_scrambled > WRITE_RUN)
            closeRun();
        if (!reserve(size))
            return false;
        std::uint8_t* out = m_buffer + m_length;
        if (n > 0)
            std::memcpy(out, bytes, static_cast<std::size_t>(n));
        if (size > WRITE_RUN) {
            // Longer than a run: scrambled and checked on its own.
            scrambleRun(out, out, static_cast<std::size_t>(n), m_length, false);
            out[n] = checkOf(out, static_cast<std::size_t>(n), m_length);
            m_length += size;
            m_scrambled = m_length;
            startRun();
        } else {
            out[n] = 0;
            markCheck(m_length + static_cast<std::size_t>(n));
            m_length += size;
            updateWriteLimit();
        }
        return true;
    }
    if (!m_writer)
        return false;
    std::uint8_t* scratch = m_scratch.get();
    const auto position = static_cast<std::uint64_t>(m_writePosition);
    scrambleRun(bytes, scratch, static_cast<std::size_t>(n), position, false);
    scratch[n] = checkOf(scratch, static_cast<std::size_t>(n), position);
    if (!m_writer->write(scratch, size))
        return false;
    m_writePosition += static_cast<std::int64_t>(size);
    return true;
}

bool VySaveStream::skipRecords(const std::uint16_t* sizes, std::size_t count) {
    for (std::size_t i = 0; i < count; i++) {
        const std::size_t n = sizes[i];
        const std::size_t at = m_readPosition;
        // As takeSmall, for records that lie among the restored bytes.
        if (at + n + 1 <= m_restored && n < READ_FOLD_SPARE) {
            if (!restoredRecordChecks(at, n))
                return false;
            m_readPosition = at + n + 1;
        } else if (!takeRecord(static_cast<int>(n))) {
            return false;
        }
    }
    return true;
}

const std::uint8_t* VySaveStream::takeRecord(int n) {
    if (!m_reading)
        return nullptr;
    const std::size_t at = m_readPosition;
    const std::size_t wanted = static_cast<std::size_t>(n) + 1;
    if (m_fileSize - at < wanted)
        return nullptr;
    const std::uint8_t* raw = m_file.get() + at;
    if (checkOf(raw, static_cast<std::size_t>(n), at) != raw[n])
        return nullptr;
    // The file is restored a run ahead of the records read: one pass for many records.
    const std::size_t end = std::min(m_fileSize, at + std::max(static_cast<std::size_t>(n), TEXT_HEAD_BYTES));
    if (end > m_restored)
        restoreTo(std::min(m_fileSize, std::max(end, m_restored + SCRAMBLE_RUN)));
    m_readPosition = at + wanted;
    return m_plain.get() + at;
}

void VySaveStream::restoreTo(std::size_t to) {
    const std::size_t from = m_restored;
    scrambleRun(m_file.get() + from, m_plain.get() + from, to - from, from, true);
    // The folds of the new bytes, in pieces that end at the span's end: each folded from its
    // start, then joined to the fold at its start (which the piece before left there).
    std::uint8_t carry = m_readFolds[from & READ_FOLD_MASK];
    for (std::size_t start = from; start < to;) {
        const std::size_t index = start & READ_FOLD_MASK;
        const std::size_t n = std::min(to - start, READ_FOLD_SPAN - index);
        std::uint8_t* folds = m_readFolds + index;
        foldRun(m_file.get() + start, n, folds);
        joinFolds(folds, n, carry, static_cast<std::uint32_t>(start), m_readHeads + index);
        carry = folds[n];
        start += n;
    }
    // A piece ending at the span's end leaves the folds of position to after the span: they
    // belong at its start too.
    const std::size_t last = to & READ_FOLD_MASK;
    m_readFolds[last] = carry;
    m_readHeads[last] = static_cast<std::uint8_t>(carry ^ positionCheck(to));
    std::memcpy(m_readFolds + READ_FOLD_SPAN, m_readFolds, READ_FOLD_SPARE);
    std::memcpy(m_readHeads + READ_FOLD_SPAN, m_readHeads, READ_FOLD_SPARE);
    m_restored = to;
}

const std::uint8_t* VySaveStream::takeShortRecord(int n) {
    const std::size_t at = m_readPosition;
    const auto size = static_cast<std::size_t>(n);
    // As in takeSmall: the record of at most TEXT_HEAD_BYTES and its check byte lie in the
    // file and are restored.
    if (at + TEXT_HEAD_BYTES + 1 > m_restored)
        return takeRecord(n);
    const std::size_t index = at & READ_FOLD_MASK;
    if (m_readHeads[index] != m_readFolds[index + size + 1])
        return nullptr;
    m_readPosition = at + size + 1;
    return m_plain.get() + at;
}

bool VySaveStream::readRecord(std::uint8_t* bytes, int n) {
    const std::uint8_t* plain = takeRecord(n);
    if (!plain)
        return false;
    if (n <= 8) {
        for (int i = 0; i < n; i++)
            bytes[i] = plain[i];
    } else {
        std::memcpy(bytes, plain, static_cast<std::size_t>(n));
    }
    return true;
}

std::int64_t VySaveStream::remainingBytes() const {
    return m_reading ? static_cast<std::int64_t>(m_fileSize - m_readPosition) : 0;
}

bool VySaveStream::serializeTime(std::int64_t& value) {
    std::uint8_t bytes[8];
    const auto word = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; i++)
        bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
    if (m_writing)
        return putSmall<8>(bytes);
    if (!serializeRecord(bytes, 8))
        return false;
    std::uint64_t read = 0;
    for (int i = 0; i < 8; i++)
        read |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    value = static_cast<std::int64_t>(read);
    return true;
}

bool VySaveStream::serializeString(EInternedString& text) {
    if (m_writing) {
        const std::size_t size = text ? std::strlen(text) : 0;
        if (text && size < SAVE_RECORD_LIMIT && m_length + size + 6 <= m_writeLimit)
            return putText(text, size);
        std::int32_t length = !text ? -1 : size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(size);
        if (!serializeInt(length))
            return false;
        if (length < 0)
            return true;
        if (length >= SAVE_RECORD_LIMIT)
            return false;
        return writeRecord(reinterpret_cast<const std::uint8_t*>(text), length);
    }
    std::int32_t length = 0;
    if (!serializeInt(length) || length >= SAVE_RECORD_LIMIT)
        return false;
    if (length < 0) {
        text = nullptr;
        return true;
    }
    // The text is interned straight from the restored bytes.
    const std::uint8_t* bytes =
        length <= static_cast<std::int32_t>(TEXT_HEAD_BYTES) ? takeShortRecord(length) : takeRecord(length);
    if (!bytes)
        return false;
    text = internText(reinterpret_cast<const char*>(bytes), static_cast<std::uint32_t>(length));
    return true;
}

// The length record (four bytes, little-endian) and the text's record, both within the run.
bool VySaveStream::putText(const char* text, std::size_t length) {
    const std::size_t at = m_length;
    std::uint8_t* out = m_buffer + at;
    const auto word = static_cast<std::uint32_t>(length);
    for (int i = 0; i < 4; i++)
        out[i] = static_cast<std::uint8_t>(word >> (8 * i));
    out[4] = 0;
    std::memcpy(out + 5, text, length);
    out[5 + length] = 0;
    markCheck(at + 4);
    markCheck(at + 5 + length);
    m_length = at + length + 6;
    return true;
}

namespace {

std::uint32_t textHash(const char* text, std::uint32_t length) {
    constexpr std::uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = (length + 1) * MULTIPLIER;
    std::uint32_t at = 0;
    for (; at + 8 <= length; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + at, 8);
        h = (h ^ word) * MULTIPLIER;
        h ^= h >> 29;
    }
    std::uint64_t word = 0;
    for (std::uint32_t i = at; i < length; i++)
        word |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * (i - at));
    h = (h ^ word) * MULTIPLIER;
    return static_cast<std::uint32_t>(h >> 32);
}

// The same for a text of at most 16 bytes held in two words, zero past its end.
std::uint32_t shortTextHash(const std::uint64_t head[2], std::uint32_t length) {
    constexpr std::uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = (head[0] ^ ((length + 1) * MULTIPLIER)) * MULTIPLIER;
    h = ((h ^ (h >> 29)) ^ head[1]) * MULTIPLIER;
    return static_cast<std::uint32_t>(h >> 32);
}

// The word's zero bytes marked by their top bit; the lowest mark is exact.
std::uint64_t zeroBytes(std::uint64_t word) {
    return (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
}

}  // namespace

EInternedString VySaveStream::internText(const char* text, std::uint32_t length) {
    if (!m_internedTexts)
        m_internedTexts.reset(new InternedPair[INTERNED_TEXT_PAIRS]());
    // The text ends at its first NUL (a damaged file may hold one). A short text is taken as
    // two words (the bytes after it are readable, see takeRecord) and compared as such.
    std::uint32_t size = length;
    std::uint64_t head[2] = {0, 0};
    if (length <= TEXT_HEAD_BYTES) {
        std::memcpy(head, text, sizeof(head));
        for (std::uint32_t w = 0; w < 2; w++) {
            const std::uint64_t mask = lowBytes(length > 8 * w ? length - 8 * w : 0);
            const std::uint64_t zeros = zeroBytes(head[w] | ~mask);
            if (zeros && size == length)
                size = 8 * w + static_cast<std::uint32_t>(__builtin_ctzll(zeros)) / 8;
            head[w] &= mask;
        }
        if (size != length) {
            head[0] &= lowBytes(size);
            head[1] &= lowBytes(size > 8 ? size - 8 : 0);
        }
    } else if (const void* nul = std::memchr(text, 0, length)) {
        size = static_cast<std::uint32_t>(static_cast<const char*>(nul) - text);
        if (size <= TEXT_HEAD_BYTES)
            std::memcpy(head, text, size);
    }
    const bool isShort = size <= TEXT_HEAD_BYTES;
    const std::uint32_t hash = isShort ? shortTextHash(head, size) : textHash(text, size);
    InternedText* slots = m_internedTexts[hash & (INTERNED_TEXT_PAIRS - 1)].slots;
    const auto holds = [&](const InternedText& slot) {
        return slot.text && slot.hash == hash && slot.length == size &&
               (isShort ? slot.head[0] == head[0] && slot.head[1] == head[1] : std::memcmp(slot.text, text, size) == 0);
    };
    if (holds(slots[0]))
        return slots[0].text;
    if (holds(slots[1])) {
        std::swap(slots[0], slots[1]);
        return slots[0].text;
    }
    const char* texts[1] = {text};
    const std::size_t lengths[1] = {size};
    EInternedString interned = nullptr;
    internStrings(texts, lengths, 1, &interned);
    // The text met longest ago leaves the pair.
    slots[1] = slots[0];
    slots[0] = {hash, size, interned, {head[0], head[1]}};
    return interned;
}

bool VySaveStream::serializeNamePair(EInternedString& sceneName, EInternedString& name) {
    // A null reference's two null texts are two lengths of -1.
    if (m_writing && !sceneName && !name)
        return putTwoWords(0xFFFFFFFFu, 0xFFFFFFFFu);
    return serializeString(sceneName) && serializeString(name);
}

bool VySaveStream::serializeElementRef(ESceneElement*& element) {
    // Most elements a read meets name no element here: two null names, taken as one run.
    if (!m_writing) {
        if (const std::uint8_t* plain = peekRun<4, 4>();
            plain && wordAt(plain) == 0xFFFFFFFFu && wordAt(plain + 5) == 0xFFFFFFFFu) {
            element = nullptr;
            skipRun<4, 4>();
            return true;
        }
    }
    VySaveResolver::Names names;
    // A null reference names nothing: no lookup for the many that are.
    if (m_writing && content && element)
        names = content->namesOf(element);
    if (!m_writing)
        element = nullptr;
    if (!serializeNamePair(names.scene, names.name))
        return false;
    if (resolving && content && names.scene && names.name)
        element = content->findSavedElementCached(names.scene, names.name, m_readCache.get());
    return true;
}

bool VySaveStream::serializeGroupRef(ESceneGroup*& group) {
    VySaveResolver::Names names;
    if (m_writing && content && group)
        names = content->namesOf(group);
    if (!m_writing)
        group = nullptr;
    if (!serializeNamePair(names.scene, names.name))
        return false;
    if (resolving && content && names.scene && names.name)
        group = content->findSavedGroup(names.scene, names.name);
    return true;
}

bool VySaveStream::serializeSceneRef(VyScene*& scene) {
    EInternedString name = m_writing && content ? content->nameOf(scene) : nullptr;
    if (!m_writing)
        scene = nullptr;
    if (!serializeString(name))
        return false;
    if (resolving && content && name)
        scene = content->findSavedScene(name);
    return true;
}

bool VySaveStream::serializeInventoryItemRef(VyInventoryItemBase*& item) {
    EInternedString name = m_writing && content ? content->nameOf(item) : nullptr;
    if (!m_writing)
        item = nullptr;
    if (!serializeString(name))
        return false;
    if (resolving && content && name)
        item = content->findSavedInventoryItem(name);
    return true;
}

bool VySaveStream::serializeSoundRef(VySound*& sound) {
    EInternedString name = m_writing && sound ? sound->name : nullptr;
    if (!m_writing)
        sound = nullptr;
    if (!serializeString(name))
        return false;
    if (resolving)
        sound = findSavedSound(name);
    return true;
}

bool VySaveStream::serializeFunctionRef(VyScriptFunction*& function) {
    VySaveResolver::Names names;
    if (m_writing && content && function)
        names = content->namesOf(function);
    if (!m_writing)
        function = nullptr;
    if (!serializeNamePair(names.scene, names.name))
        return false;
    if (resolving && content && names.scene && names.name)
        function = content->findSavedFunction(names.scene, names.name);
    return true;
}

bool VySaveStream::serializeTaskRef(VyScriptTask*& task) {
    VySaveResolver::Names names;
    if (m_writing && content && task)
        names = content->namesOf(task);
    if (!m_writing)
        task = nullptr;
    if (!serializeNamePair(names.scene, names.name))
        return false;
    if (resolving && content && names.scene && names.name)
        task = content->findSavedTask(names.scene, names.name);
    return true;
}

bool VySaveStream::serializeSignalRef(VyScriptSignal*& signal) {
    VySaveResolver::Names names;
    if (m_writing && content && signal)
        names = content->namesOf(signal);
    if (!m_writing)
        signal = nullptr;
    if (!serializeNamePair(names.scene, names.name))
        return false;
    if (resolving && content && names.scene && names.name)
        signal = content->findSavedSignal(names.scene, names.name);
    return true;
}

namespace {}  // namespace

bool VySaveStream::writeTwoWords(std::uint32_t first, std::uint32_t second) {
    std::uint8_t bytes[8];
    for (int i = 0; i < 4; i++) {
        bytes[i] = static_cast<std::uint8_t>(first >> (8 * i));
        bytes[4 + i] = static_cast<std::uint8_t>(second >> (8 * i));
    }
    return writeRecord(bytes, 4) && writeRecord(bytes + 4, 4);
}

bool VySaveStream::serializeValue(EValue& value, int depth) {
    if (depth >= SAVE_VALUE_DEPTH_LIMIT)
        return false;
    if (m_writing && value.type == vtNumber) {
        // The most common value: its kind and its number together.
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value.payload.number, 4);
        return putTwoWords(vtNumber, bits);
    }
    // An element, group, function, task or signal that has ended is saved as no value.
    if (m_writing)
        value.forgetEndedObject();
    // A read does not load the kind it is about to replace (see VyStreamSerializer).
    std::int32_t kind = m_writing ? static_cast<std::int32_t>(value.type) : 0;
    if (!serializeInt(kind))
        return false;
    if (!m_writing) {
        // A kind whose payload is a pointer that cannot travel reads as none.
        value.payload.word = 0;
        value.type = isSavedValueKind(kind) ? static_cast<EValueType>(kind) : vtNone;
    }
    switch (kind) {
    case vtNumber: return serializeFloat(value.payload.number);
    case vtText: return serializeString(value.payload.text);
    case vtElement: {
        const bool done = serializeElementRef(pointerOf<ESceneElement>(value));
        if (!m_writing)
            value.setPointer(vtElement, value.payload.pointer);
        return done;
    }
    case vtGroup: return serializeGroupRef(pointerOf<ESceneGroup>(value));
    case vtScene: return serializeSceneRef(pointerOf<VyScene>(value));
    case vtInventoryItem: return serializeInventoryItemRef(pointerOf<VyInventoryItemBase>(value));
    case vtSound: return serializeSoundRef(pointerOf<VySound>(value));
    case vtFunction: return serializeFunctionRef(pointerOf<VyScriptFunction>(value));
    case vtTask: return serializeTaskRef(pointerOf<VyScriptTask>(value));
    case vtSignal: return serializeSignalRef(pointerOf<VyScriptSignal>(value));
    case vtTime: return serializeTime(value.payload.time);
    case vtArray: {
        if (!m_writing) {
            EArray<EValue*>* fresh = newSavedArray(content);
            if (!fresh)
                return false;
            value.payload.pointer = fresh;
        }
        auto* array = static_cast<EArray<EValue*>*>(value.payload.pointer);
        if (array)
            return serializeArray(*array, depth + 1);
        // A writer's array value without an array writes an empty array.
        std::int32_t count = 0;
        return serializeInt(count);
    }
    default: return true;
    }
}

bool VySaveStream::serializeArray(EArray<EValue*>& array, int depth) {
    if (depth >= SAVE_VALUE_DEPTH_LIMIT)
        return false;
    std::int32_t count = array.count();
    if (!serializeInt(count))
        return false;
    // The bytes the arrays this one lies in claim for their entries still to come, as they
    // were before it (given back whichever way it ends).
    struct ClaimScope {
        std::int64_t& claimed;
        const std::int64_t before = claimed;
        ~ClaimScope() { claimed = before; }
    } claim{m_claimedBytes};
    if (!m_writing) {
        // Every entry takes at least its presence record (two bytes): a count the rest of the
        // file cannot hold is damage, refused before anything grows. The entries still to come
        // of the arrays around this one have claimed their bytes already: checked against the
        // same bytes at every level, nested counts could each claim them again, and the memory
        // of a read would grow with the nesting instead of with the file.
        if (count < 0 || count > (remainingBytes() - m_claimedBytes) / 2)
            return false;
        if (count > array.count())
            storeArrayEntry(&array, count - 1, nullptr);
        m_claimedBytes += 2 * static_cast<std::int64_t>(count);
    }
    for (int i = 0; i < count; i++) {
        // This entry's presence record is read now: its claim is the bytes it takes.
        if (!m_writing)
            m_claimedBytes -= 2;
        std::uint8_t present = array[i] ? 1 : 0;
        if (!serializeByte(present))
            return false;
        if (!present)
            continue;
        if (!m_writing && !array[i]) {
            array[i] = newSavedValue(content);
            if (!array[i])
                return false;
        }
        if (!serializeValue(*array[i], depth))
            return false;
    }
    return true;
}
