// Text encodings: code-point readers and writers for the six encodings every text operation
// takes, the small editing operations of text-entry fields, and the gathering of a
// language's character set.
#pragma once

#include <cstdint>

// Encoding numbers. -1 stands for the process-wide default (getTextDefaultEncoding).
enum KTextEncodingKind : int {
    K_TEXT_ENCODING_DEFAULT = -1,
    K_TEXT_ENCODING_8BIT = 0,
    K_TEXT_ENCODING_UTF8 = 1,
    K_TEXT_ENCODING_UTF16 = 2,
    K_TEXT_ENCODING_UTF16_ALT = 3,
    K_TEXT_ENCODING_UTF16_SWAPPED = 4,
    K_TEXT_ENCODING_UTF32 = 5,
};

// Size in bytes of a text-edit buffer, terminator included.
constexpr int K_TEXT_EDIT_BUFFER_SIZE = 254;
// Most code points the character-set table keeps.
constexpr int K_TEXT_CHARSET_CAPACITY = 4096;

// The process-wide default encoding: 0 at start, 1 once a character set has been gathered.
int getTextDefaultEncoding();
void setTextDefaultEncoding(int encoding);
// -1 becomes the default encoding; anything else is returned as it is.
int resolveTextEncoding(int encoding);

// The wrap-anywhere flag, set by the engine from the language at start-up. It holds the
// integer of a configuration key for some languages, so it may hold other values than 0 and 1.
int getTextWrapAnywhere();
void setTextWrapAnywhere(int value);
// True when text may break between any two characters: the flag is exactly 1. The multiline
// layout and the wrapped quadrilateral text both ask this, never the flag itself.
bool textWrapsAnywhere();

// Reads the code point at *position (counted in units of the encoding) and moves past it, or,
// backwards, reads the code point ending just before *position and moves to its start.
// An encoding above 5 reads 0; reading backwards from position 0 reads 0.
int textDecodeChar(int encoding, const void* text, int* position, bool forward);
// Writes one code point at *position and advances it. Encodings 0..5.
void textEncodeChar(void* buffer, int* position, int codePoint, int encoding);
// Characters before the terminator.
int textCharCount(const void* text, int encoding);
// Units before the terminator (bytes for 0 and 1, 16-bit units for 2 to 4, 32-bit for 5).
int textUnitLength(const void* text, int encoding);
// Size in bytes of one unit of the encoding (1, 2 or 4).
int textUnitSize(int encoding);

// Inserts a code point before the character at the index of a text-edit buffer; refused
// (false, nothing changed) for a negative index, an index past the text, or when the text
// would no longer fit in K_TEXT_EDIT_BUFFER_SIZE bytes.
bool textInsertChar(int encoding, void* buffer, int index, int codePoint);
// Removes the character at the index; false (nothing changed) when there is none.
bool textDeleteChar(int index, int encoding, void* buffer);

// Gathers the distinct code points of UTF-8 texts (null entries skipped) into the
// character-set table and makes UTF-8 the default encoding. True when every one fitted.
bool collectTextCodePoints(int count, const char* const* texts);
// The table: ascending code points, and the number of distinct 2048-code blocks among them.
const int* getCollectedCodePoints(int* count);
int getCollectedBlockCount();
