// Code-point readers and writers, text-edit operations and the character-set table.
#include "platform/text/KTextEncoding.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Both settings are lone numbers that publish no other data, so relaxed loads and stores are
// enough. A reader gets the old or the new value whole, with no ordering promised against other
// memory such as the table below.
std::atomic<int> defaultEncoding{0};
std::atomic<int> wrapAnywhere{0};

// The character-set table; gathered on the main thread only.
int charsetCodes[K_TEXT_CHARSET_CAPACITY];
// Zero until the first gathering, so an early getCollectedCodePoints reports an empty table.
int charsetCount = 0;
int charsetBlocks = 0;

// 0x1234 becomes 0x3412. The shifts work on a promoted int, and the cast drops the bits pushed
// above the sixteenth. Zero stays zero, so a terminator looks the same in both byte orders.
uint16_t swap16(uint16_t unit) {
    return uint16_t((unit >> 8) | (unit << 8));
}

bool isLead(uint16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isTrail(uint16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Takes the payload bits of the lead byte, then appends six bits from each following byte. E2 82
// AC starts with 2, becomes 0x82, then 0x20AC, and the position moves by 3. The largest possible
// result is 0x1FFFFF, above the last Unicode code point, so a caller that indexes with it has to
// check the range.
int decodeUtf8Forward(const uint8_t* bytes, int* position) {
    int pos = *position;
    uint8_t lead = bytes[pos];
    int more = 0;
    int value = 0;
    // At the terminator the position stays put, so reading again gives 0 again and cannot run past
    // the text.
    if (lead < 0x80) {
        *position = lead ? pos + 1 : pos;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        more = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        more = 2;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        more = 3;
        value = lead & 0x07;
    } else {
        // A stray continuation byte or 0xF8-0xFF stands for itself.
        *position = pos + 1;
        return lead;
    }
    for (int i = 1; i <= more; ++i) {
        // Tested byte by byte before the next one is touched, so a sequence cut short by the
        // terminator causes no read beyond it.
        uint8_t next = bytes[pos + i];
        if (next == 0) {
            // Cut by the end of the text: the end is what is read.
            *position = pos + i;
            return 0;
        }
        value = (value << 6) | (next & 0x3F);
    }
    *position = pos + 1 + more;
    return value;
}

uint16_t readUnit16(const void* text, int index, bool swapped) {
    uint16_t unit;
    // The index counts units, not bytes. Copying through memcpy also works at an odd address,
    // where reading through a uint16_t pointer would be undefined.
    std::memcpy(&unit, static_cast<const uint8_t*>(text) + size_t(index) * 2, 2);
    return swapped ? swap16(unit) : unit;
}

void writeUnit16(void* buffer, int index, uint16_t unit, bool swapped) {
    if (swapped)
        unit = swap16(unit);
    std::memcpy(static_cast<uint8_t*>(buffer) + size_t(index) * 2, &unit, 2);
}

uint32_t readUnit32(const void* text, int index) {
    uint32_t unit;
    std::memcpy(&unit, static_cast<const uint8_t*>(text) + size_t(index) * 4, 4);
    return unit;
}

// Size in bytes of the text, terminator included.
int textByteSize(const void* text, int encoding) {
    // Three UTF-16 units take (3 + 1) * 2 = 8 bytes.
    return (textUnitLength(text, encoding) + 1) * textUnitSize(encoding);
}

// Byte offset of the character at the index, or -1 when the text ends before it.
int charByteOffset(const void* text, int encoding, int index) {
    // Characters vary in length, so the offset is found by decoding from the start. An index equal
    // to the character count gives the offset of the terminator, which lets textInsertChar append.
    // In UTF-8, index 2 of 61 E2 82 AC 62 gives offset 4.
    int position = 0;
    for (int i = 0; i < index; ++i) {
        int before = position;
        if (textDecodeChar(encoding, text, &position, true) == 0 || position == before)
            return -1;
    }
    return position * textUnitSize(encoding);
}

}  // namespace

int getTextDefaultEncoding() {
    return defaultEncoding.load(std::memory_order_relaxed);
}

void setTextDefaultEncoding(int encoding) {
    defaultEncoding.store(encoding, std::memory_order_relaxed);
}

int resolveTextEncoding(int encoding) {
    return encoding == K_TEXT_ENCODING_DEFAULT ? getTextDefaultEncoding() : encoding;
}

int getTextWrapAnywhere() {
    return wrapAnywhere.load(std::memory_order_relaxed);
}

void setTextWrapAnywhere(int value) {
    wrapAnywhere.store(value, std::memory_order_relaxed);
}

bool textWrapsAnywhere() {
    return getTextWrapAnywhere() == 1;
}

int textUnitSize(int encoding) {
    // Numbers outside the list, including -1, count as one byte per unit, so -1 should go through
    // resolveTextEncoding first.
    switch (encoding) {
    case K_TEXT_ENCODING_UTF16:
    case K_TEXT_ENCODING_UTF16_ALT:
    case K_TEXT_ENCODING_UTF16_SWAPPED: return 2;
    case K_TEXT_ENCODING_UTF32: return 4;
    default: return 1;
    }
}

int textDecodeChar(int encoding, const void* text, int* position, bool forward) {
    // -1 is refused here as well: callers resolve the default before they start a loop.
    if (!text || !position || encoding < K_TEXT_ENCODING_8BIT || encoding > K_TEXT_ENCODING_UTF32)
        return 0;
    int pos = *position;
    if (!forward && pos <= 0)
        return 0;
    switch (encoding) {
    case K_TEXT_ENCODING_8BIT: {
        const uint8_t* bytes = static_cast<const uint8_t*>(text);
        if (forward) {
            uint8_t c = bytes[pos];
            if (c)
                *position = pos + 1;
            return c;
        }
        *position = pos - 1;
        return bytes[pos - 1];
    }
    case K_TEXT_ENCODING_UTF8: {
        const uint8_t* bytes = static_cast<const uint8_t*>(text);
        if (forward)
            return decodeUtf8Forward(bytes, position);
        // Steps back over continuation bytes (0x80-0xBF) to the lead byte, then decodes forward
        // from there. With 61 E2 82 AC and position 4, start goes from 3 to 1 and the result is
        // 0x20AC.
        int start = pos - 1;
        while (start > 0 && bytes[start] >= 0x80 && bytes[start] <= 0xBF)
            --start;
        // The decoder advances a copy, because the caller's position must end at the start of the
        // character, not after it.
        int read = start;
        int value = decodeUtf8Forward(bytes, &read);
        *position = start;
        return value;
    }
    case K_TEXT_ENCODING_UTF16:
    case K_TEXT_ENCODING_UTF16_ALT:
    case K_TEXT_ENCODING_UTF16_SWAPPED: {
        bool swapped = encoding == K_TEXT_ENCODING_UTF16_SWAPPED;
        if (forward) {
            uint16_t unit = readUnit16(text, pos, swapped);
            if (unit == 0)
                return 0;
            if (isLead(unit)) {
                // The unit at pos is not the terminator, so pos + 1 is at worst the terminator
                // itself, which is no trail unit.
                uint16_t trail = readUnit16(text, pos + 1, swapped);
                if (isTrail(trail)) {
                    *position = pos + 2;
                    // Each half carries ten bits: 0xD83D 0xDE00 gives (0x3D << 10) | 0x200 =
                    // 0xF600, plus 0x10000 = 0x1F600. A half without its partner is returned as it
                    // stands.
                    return 0x10000 + (((unit - 0xD800) << 10) | (trail - 0xDC00));
                }
            }
            *position = pos + 1;
            return unit;
        }
        uint16_t unit = readUnit16(text, pos - 1, swapped);
        // A pair needs two units before the position; without this test the lead would be read
        // from before the text.
        if (isTrail(unit) && pos >= 2) {
            uint16_t lead = readUnit16(text, pos - 2, swapped);
            if (isLead(lead)) {
                *position = pos - 2;
                return 0x10000 + (((lead - 0xD800) << 10) | (unit - 0xDC00));
            }
        }
        *position = pos - 1;
        return unit;
    }
    case K_TEXT_ENCODING_UTF32: {
        if (forward) {
            uint32_t unit = readUnit32(text, pos);
            if (unit)
                *position = pos + 1;
            return int(unit);
        }
        *position = pos - 1;
        return int(readUnit32(text, pos - 1));
    }
    }
    return 0;
}

void textEncodeChar(void* buffer, int* position, int codePoint, int encoding) {
    // Writes no terminator and knows nothing of the buffer's size. The caller provides room for up
    // to four bytes per code point and ends the text itself.
    if (!buffer || !position)
        return;
    int pos = *position;
    // As unsigned, a negative code point becomes a huge value and takes the '?' branches instead
    // of passing the "less than" tests. UTF-32 stores the value unchanged.
    uint32_t cp = uint32_t(codePoint);
    switch (encoding) {
    case K_TEXT_ENCODING_8BIT: {
        static_cast<uint8_t*>(buffer)[pos] = cp < 256 ? uint8_t(cp) : uint8_t('?');
        *position = pos + 1;
        return;
    }
    case K_TEXT_ENCODING_UTF8: {
        uint8_t* out = static_cast<uint8_t*>(buffer) + pos;
        int n;
        // The ranges pick the shortest form. 0x20AC falls in the three-byte range: 0xE0 | 2, 0x80
        // | 2 and 0x80 | 0x2C give E2 82 AC.
        if (cp < 0x80) {
            out[0] = uint8_t(cp);
            n = 1;
        } else if (cp <= 0x7FF) {
            out[0] = uint8_t(0xC0 | (cp >> 6));
            out[1] = uint8_t(0x80 | (cp & 0x3F));
            n = 2;
        } else if (cp <= 0xFFFF) {
            out[0] = uint8_t(0xE0 | (cp >> 12));
            out[1] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
            out[2] = uint8_t(0x80 | (cp & 0x3F));
            n = 3;
        } else if (cp <= 0x10FFFF) {
            out[0] = uint8_t(0xF0 | (cp >> 18));
            out[1] = uint8_t(0x80 | ((cp >> 12) & 0x3F));
            out[2] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
            out[3] = uint8_t(0x80 | (cp & 0x3F));
            n = 4;
        } else {
            out[0] = '?';
            n = 1;
        }
        *position = pos + n;
        return;
    }
    case K_TEXT_ENCODING_UTF16:
    case K_TEXT_ENCODING_UTF16_ALT:
    case K_TEXT_ENCODING_UTF16_SWAPPED: {
        bool swapped = encoding == K_TEXT_ENCODING_UTF16_SWAPPED;
        if (cp < 0x10000) {
            writeUnit16(buffer, pos, uint16_t(cp), swapped);
            *position = pos + 1;
        } else if (cp <= 0x10FFFF) {
            // 0x1F600 gives 0xF600 >> 10 = 0x3D, so 0xD83D, then 0xDC00 + 0x200 = 0xDE00. The
            // trail needs no subtraction, because the low ten bits of 0x10000 are zero.
            writeUnit16(buffer, pos, uint16_t(0xD800 + ((cp - 0x10000) >> 10)), swapped);
            writeUnit16(buffer, pos + 1, uint16_t(0xDC00 + (cp & 0x3FF)), swapped);
            *position = pos + 2;
        } else {
            writeUnit16(buffer, pos, uint16_t('?'), swapped);
            *position = pos + 1;
        }
        return;
    }
    case K_TEXT_ENCODING_UTF32: {
        std::memcpy(static_cast<uint8_t*>(buffer) + size_t(pos) * 4, &cp, 4);
        *position = pos + 1;
        return;
    }
    default: return;
    }
}

int textUnitLength(const void* text, int encoding) {
    if (!text)
        return 0;
    int n = 0;
    switch (textUnitSize(encoding)) {
    case 1: {
        const uint8_t* bytes = static_cast<const uint8_t*>(text);
        while (bytes[n])
            ++n;
        return n;
    }
    case 2:
        // Read without swapping even for the swapped encoding, since the test for zero has the
        // same outcome in either byte order.
        while (readUnit16(text, n, false))
            ++n;
        return n;
    default:
        while (readUnit32(text, n))
            ++n;
        return n;
    }
}

int textCharCount(const void* text, int encoding) {
    if (!text)
        return 0;
    int count = 0;
    switch (encoding) {
    case K_TEXT_ENCODING_8BIT:
    case K_TEXT_ENCODING_UTF32: return textUnitLength(text, encoding);
    case K_TEXT_ENCODING_UTF8: {
        const uint8_t* bytes = static_cast<const uint8_t*>(text);
        // Counts the bytes that are not continuation bytes, one per character, without decoding.
        for (int i = 0; bytes[i]; ++i)
            if (bytes[i] < 0x80 || bytes[i] > 0xBF)
                ++count;
        return count;
    }
    case K_TEXT_ENCODING_UTF16:
    case K_TEXT_ENCODING_UTF16_ALT:
    case K_TEXT_ENCODING_UTF16_SWAPPED: {
        bool swapped = encoding == K_TEXT_ENCODING_UTF16_SWAPPED;
        for (int i = 0;; ++i) {
            uint16_t unit = readUnit16(text, i, swapped);
            if (unit == 0)
                break;
            // The lead of a pair is passed over and its trail counted, so a pair adds one.
            if (!isLead(unit))
                ++count;
        }
        return count;
    }
    default: return 0;
    }
}

bool textInsertChar(int encoding, void* buffer, int index, int codePoint) {
    if (!buffer || index < 0 || encoding < K_TEXT_ENCODING_8BIT || encoding > K_TEXT_ENCODING_UTF32)
        return false;
    // Index and room are both checked before the first byte moves, so a refusal leaves the buffer
    // as it was.
    int offset = charByteOffset(buffer, encoding, index);
    if (offset < 0)
        return false;
    int size = textByteSize(buffer, encoding);
    uint8_t encoded[8];
    int units = 0;
    textEncodeChar(encoded, &units, codePoint, encoding);
    int encodedSize = units * textUnitSize(encoding);
    // size already includes the terminator: 253 one-byte characters make 254, and one more is
    // refused.
    if (size + encodedSize > K_TEXT_EDIT_BUFFER_SIZE)
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    // The moved tail includes the terminator, so the text stays ended even when appending. Source
    // and destination overlap, which calls for memmove.
    std::memmove(bytes + offset + encodedSize, bytes + offset, size_t(size - offset));
    std::memcpy(bytes + offset, encoded, size_t(encodedSize));
    return true;
}

bool textDeleteChar(int index, int encoding, void* buffer) {
    if (!buffer || index < 0 || encoding < K_TEXT_ENCODING_8BIT || encoding > K_TEXT_ENCODING_UTF32)
        return false;
    int offset = charByteOffset(buffer, encoding, index);
    if (offset < 0)
        return false;
    // Back from bytes to units, as textDecodeChar expects. Decoding one character then leaves the
    // position at the start of the next one, and a result of 0 means the index was at the end.
    int position = offset / textUnitSize(encoding);
    if (textDecodeChar(encoding, buffer, &position, true) == 0)
        return false;
    int next = position * textUnitSize(encoding);
    int size = textByteSize(buffer, encoding);
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    std::memmove(bytes + offset, bytes + next, size_t(size - next));
    return true;
}

bool collectTextCodePoints(int count, const char* const* texts) {
    setTextDefaultEncoding(K_TEXT_ENCODING_UTF8);
    // One bit per Unicode code point, so the duplicate test costs the same however long the texts
    // are.
    std::vector<bool> seen(0x110000, false);
    charsetCount = 0;
    // The replacement character and codes 32 to 127 go in first, 97 entries in all, so they have a
    // place whatever the texts hold.
    charsetCodes[charsetCount++] = 0xFFFD;
    seen[0xFFFD] = true;
    for (int c = 32; c <= 127; ++c) {
        charsetCodes[charsetCount++] = c;
        seen[size_t(c)] = true;
    }
    bool allFitted = true;
    for (int i = 0; texts && i < count; ++i) {
        if (!texts[i])
            continue;
        int position = 0;
        for (;;) {
            int code = textDecodeChar(K_TEXT_ENCODING_UTF8, texts[i], &position, true);
            if (code == 0)
                break;
            // The upper limit also keeps the index inside `seen`. Control codes such as line
            // breaks and the byte order mark get no entry, and 0xFFFD is already there.
            if (code < 32 || code > 0x10FFFF || code == 0xFEFF || code == 0xFFFD || seen[size_t(code)])
                continue;
            if (charsetCount < K_TEXT_CHARSET_CAPACITY)
                charsetCodes[charsetCount++] = code;
            else
                allFitted = false;
            // Marked even when the table was full, so a repeated code is dealt with once.
            seen[size_t(code)] = true;
        }
    }
    // Sorting gives callers ascending codes and brings equal blocks together; the count below
    // looks just at changes between neighbours and would count a block twice in unsorted data.
    std::sort(charsetCodes, charsetCodes + charsetCount);
    charsetBlocks = 0;
    int lastBlock = -1;
    for (int i = 0; i < charsetCount; ++i) {
        // Blocks of 2048 codes, the same split as KTrueText::buildLookup uses. Codes 32 to 127 are
        // in block 0 and 0xFFFD in block 31, so texts that add nothing give 2.
        int block = charsetCodes[i] >> 11;
        if (block != lastBlock) {
            ++charsetBlocks;
            lastBlock = block;
        }
    }
    return allFitted;
}

const int* getCollectedCodePoints(int* count) {
    if (count)
        *count = charsetCount;
    // Points at the table itself, not a copy: the next gathering overwrites what the caller sees.
    return charsetCodes;
}

int getCollectedBlockCount() {
    return charsetBlocks;
}
