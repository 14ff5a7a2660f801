// Scene files: the text form authors edit ("%s/%s.scene", one record per line) and the record
// form of binary records ("%s/%s.sceneb"). The loader reads the record form when it exists and
// otherwise compiles the text form into records in memory; the scene then walks the records
// (VyScene::loadSceneFile).
//
// Record form, little-endian: tag byte, 3 reserved bytes, layout index byte, 3 reserved bytes,
// then the fields of that layout ("i" and "f" 4 bytes each; a string is a length byte L, the L
// characters, a NUL, zero padding to a multiple of 4 from the length byte). No header, no
// count: a record's size follows from its tag and layout. The walker checks every size against
// the data and stops at the first record that does not fit, with a log line.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "source/core/base/EInternedString.h"

// The files one scene file may include in all, at every depth: includes that fan out (each
// file including the next twice, some dozens deep) would otherwise load without end.
constexpr int SCENE_INCLUDE_FILE_LIMIT = 256;

// The record layouts: each entry is the tag followed by its layouts' type letters ("i" a 32-bit
// integer, "f" a float, "s" a string; a letter followed by ":" ends its text at the next ":"
// instead of the next blank in the text form; "," separates alternative layouts tried in
// order). An entry whose tag is 0 ends the table.
constexpr int SCENE_RECORD_KINDS = 41;
constexpr int SCENE_RECORD_ENTRY_SIZE = 256;
extern const char sceneRecordLayouts[SCENE_RECORD_KINDS + 1][SCENE_RECORD_ENTRY_SIZE];

// The most fields a layout has ("D"), the longest string the record form holds (its length byte
// is read signed), and the body characters a text line keeps.
constexpr int SCENE_RECORD_MAX_FIELDS = 17;
constexpr int SCENE_RECORD_MAX_STRING = 127;
constexpr int SCENE_TEXT_MAX_BODY = 255;
constexpr int SCENE_RECORD_HEADER_SIZE = 8;

// One record as read back from the record form.
struct ESceneRecord {
    char tag = 0;
    // False for a tag the table does not know: such a record is its 8-byte header alone.
    bool known = false;
    std::int32_t layout = 0;
    std::int32_t fieldCount = 0;
    // The type letter of each field ('i', 'f' or 's'): the layout's own letters, which live as
    // long as the program.
    const char* types = "";
    union Field {
        std::int32_t i;
        float f;
    } fields[SCENE_RECORD_MAX_FIELDS] = {};
    // The characters of the layout's string field (a layout has at most one), NUL-terminated.
    char text[SCENE_RECORD_MAX_STRING + 1] = {};
    // Byte offset of the record in the data.
    std::int32_t offset = 0;

    std::int32_t intAt(int index) const { return fields[index].i; }
    float floatAt(int index) const { return fields[index].f; }
};

// The record walker's compact view of each tag byte: whether the table knows it, its layout
// count, and per layout the field count, the string field (the field count when the layout has
// no string; a layout has at most one) and the type letters.
struct ESceneRecordShape {
    std::uint8_t known = 0;
    std::uint8_t layoutCount = 0;
    std::uint8_t fieldCount[2] = {};
    std::uint8_t stringField[2] = {};
    const char* types[2] = {"", ""};
};
extern const std::array<ESceneRecordShape, 256> sceneRecordShapes;
// The size in bytes of a record of each tag byte and layout index (tag * 2 + layout) when that
// layout has no string and at most four fields; 0 for any other (unknown tags included).
// SCENE_RECORD_STRING_ONLY marks a layout of one string alone.
extern const std::array<std::uint8_t, 512> sceneRecordFixedSizes;
constexpr std::uint8_t SCENE_RECORD_STRING_ONLY = 1;

// One record as the scene walks it: like ESceneRecord, but its string is not copied when the
// data holds it whole (see ESceneLoader::nextView).
struct ESceneRecordView {
    char tag = 0;
    bool known = false;
    std::int32_t layout = 0;
    std::int32_t fieldCount = 0;
    const char* types = "";
    ESceneRecord::Field fields[SCENE_RECORD_MAX_FIELDS] = {};
    // The layout's string field, NUL-terminated; "" without one.
    const char* text = "";
    // Byte offsets of the record and of the byte after it.
    std::int32_t offset = 0;
    std::int32_t end = 0;

    std::int32_t intAt(int index) const { return fields[index].i; }
    float floatAt(int index) const { return fields[index].f; }
};

// One record of a short layout (no string and at most four fields, or one string alone) as
// the scene's walk hands it over: its fields are read in place from the data, which has at
// least four fields' worth of bytes after the header. The walk keeps it in registers (nothing
// takes its address), so what apply does not read is never even computed; the general view
// above would be written out to memory for every record.
struct ESceneShortRecord {
    char tag = 0;
    std::int32_t layout = 0;
    std::int32_t fieldCount = 0;
    const char* types = "";
    // The first field's bytes; for a layout of one string alone, zeros (its field reads 0, as
    // the checked path leaves it).
    const unsigned char* fieldBytes = nullptr;
    // The layout's string, NUL-terminated, in the data; "" without one.
    const char* text = "";
    // Byte offsets of the record and of the byte after it.
    std::int32_t offset = 0;
    std::int32_t end = 0;

    std::int32_t intAt(int index) const {
        std::int32_t value = 0;
        std::memcpy(&value, fieldBytes + 4 * index, 4);
        return value;
    }
    float floatAt(int index) const {
        float value = 0.0f;
        std::memcpy(&value, fieldBytes + 4 * index, 4);
        return value;
    }
};

// A loaded data file: its bytes, their count and a read position.
class VyResourceFile {
public:
    VyResourceFile() = default;
    // Frees the data.
    virtual ~VyResourceFile() { release(); }
    VyResourceFile(const VyResourceFile&) = delete;
    VyResourceFile& operator=(const VyResourceFile&) = delete;

    virtual bool load(const char* path) = 0;
    // Writes the data in its compiled form; nothing here stores compiled data.
    virtual bool writeCompiled() { return false; }
    virtual bool compile() { return true; }

    // Frees the data; size and position become 0.
    void release();
    // Takes a copy of the bytes as the data, read from the start.
    void setData(const void* bytes, std::int32_t byteCount);

    std::int32_t size = 0;
    std::int32_t position = 0;
    unsigned char* data = nullptr;
};

class ESceneLoader : public VyResourceFile {
public:
    ESceneLoader() = default;

    // Reads the record form "<path>b" when it exists, else reads the text form at path and
    // compiles it. True when records are in memory.
    bool load(const char* path) override;
    // Replaces the text in memory by its records; always true. Every line is compiled, the
    // last one too when no line end follows it.
    bool compile() override;

    // Finds one scene file: "<folder>/<name>.scene" first, then "data/templates/<name>.scene".
    // A name holding "/" is a path relative to the folder ("../" climbs one folder); then the
    // folder becomes the path's folder and the name its last part without its extension.
    // outFolder (may be null) receives the folder the file's relative paths start from. True
    // when records are in memory.
    bool openScene(const char* folder, const char* name, EInternedString* outFolder);

    // The next record from the read position. False at the end of the data and at a record
    // that does not fit in the data (a length byte below 0, a field or string running past
    // the end, a layout index the tag does not have): that one is logged once and the walk
    // ends there.
    bool nextRecord(ESceneRecord* record) { return takeShortRecord(record) || nextRecordChecked(record); }
    // The same record as a view: its string (if any) is read in place when the data holds its
    // terminator. The view's text lives until the next record is read or the data changes.
    bool nextView(ESceneRecordView* view) { return takeShortRecord(view) || nextViewChecked(view); }
    // Every record from the read position to the end (or to a bad record), each handed to
    // apply in file order, with the read position already past it: a record of a short layout
    // as an ESceneShortRecord, any other as an ESceneRecordView (apply takes both, e.g. as
    // const auto&). apply must not move the read position or change the data.
    template <typename Apply>
    void walkRecords(Apply&& apply) {
        // Nothing to walk without data or from before its start, nor after a bad record (only
        // the checked reader finds one, and then the walk returns): checked once, not per record.
        if (m_bad || !data || position < 0)
            return;
        // The data stays as it is while apply runs, so its place and size stay in registers;
        // so does the read position (it only grows): each record's place depends on the one
        // before, and a round trip through memory would lengthen that chain.
        const unsigned char* const bytes = data;
        const std::int32_t byteCount = size;
        std::int32_t at = position;
        for (;;) {
            ESceneShortRecord record;
            if (readShortRecord(bytes, byteCount, at, true, &record)) {
                at = record.end;
                position = at;
                apply(static_cast<const ESceneShortRecord&>(record));
                continue;
            }
            ESceneRecordView view;
            position = at;
            if (!nextViewChecked(&view))
                return;
            at = position;
            apply(static_cast<const ESceneRecordView&>(view));
        }
    }
    // True when a bad record ended the walk.
    bool stoppedAtBadRecord() const { return m_bad; }
    // True when the data came from a record-form file (not compiled from text).
    bool readRecordForm() const { return m_recordForm; }
    // The path of the file read last (for log lines).
    const char* path() const { return m_path.c_str(); }

    // Checked readers at the read position; false (position unchanged) when the data ends.
    bool readInt(std::int32_t* value);
    bool readFloat(float* value);
    // The string's characters into text (SCENE_RECORD_MAX_STRING + 1 bytes), the position
    // past its padding.
    bool readString(char* text);
    // The same string, interned.
    bool readName(EInternedString* name);

    // The text form of a scene compiled to records, appended to out.
    static void compileText(const unsigned char* text, std::int32_t size, std::vector<unsigned char>* out);

private:
    // The record at a position when its layout is short (no string and at most four fields,
    // or one string alone when strings may be read in place and this one's length is sound
    // and its terminator there) and at least four fields' worth of data follow its header;
    // false for any other, which takes the checked path. The caller has checked that there is
    // data and that the position is not before it.
    static bool readShortRecord(const unsigned char* bytes, std::int32_t byteCount, std::int32_t at,
                                bool stringsInPlace, ESceneShortRecord* record) {
        if constexpr (std::endian::native != std::endian::little)
            return false;
        // A bound on the position: the same for every record of a walk, so worked out once.
        if (at > byteCount - (SCENE_RECORD_HEADER_SIZE + 16))
            return false;
        const unsigned char* const start = bytes + at;
        // The two header bytes used, each read alone: no shifting them out of a wider word.
        const unsigned tag = start[0];
        const unsigned layout = start[4];
        if (layout > 1)
            return false;
        const std::int32_t tableSize = sceneRecordFixedSizes[tag * 2 + layout];
        std::int32_t end = 0;
        record->fieldBytes = start + SCENE_RECORD_HEADER_SIZE;
        record->text = "";
        // The common sizes are added as constants behind a branch: the place of the next record
        // then follows the predicted branch instead of waiting for this table read (the empty
        // asm keeps the compiler from folding the cases back into an add of the table's value).
        // The most common, one field, comes first and falls through.
        if (tableSize == SCENE_RECORD_HEADER_SIZE + 4) [[likely]] {
            end = at + SCENE_RECORD_HEADER_SIZE + 4;
            asm("" : "+r"(end));
        } else if (tableSize == SCENE_RECORD_HEADER_SIZE + 8) {
            end = at + SCENE_RECORD_HEADER_SIZE + 8;
            asm("" : "+r"(end));
        } else if (tableSize == SCENE_RECORD_STRING_ONLY) {
            if (!stringsInPlace)
                return false;
            const int length = static_cast<signed char>(start[SCENE_RECORD_HEADER_SIZE]);
            const std::int32_t recordSize = SCENE_RECORD_HEADER_SIZE + ((length + 2 + 3) & ~3);
            if (length < 0 || byteCount - at < recordSize || start[SCENE_RECORD_HEADER_SIZE + 1 + length] != 0)
                return false;
            record->text = reinterpret_cast<const char*>(start + SCENE_RECORD_HEADER_SIZE + 1);
            record->fieldBytes = noFieldBytes;
            end = at + recordSize;
        } else if (tableSize == 0) {
            return false;
        } else {
            end = at + tableSize;
        }
        record->fieldCount = tableSize == SCENE_RECORD_STRING_ONLY ? 1 : (tableSize - SCENE_RECORD_HEADER_SIZE) / 4;
        record->tag = static_cast<char>(tag);
        record->layout = static_cast<std::int32_t>(layout);
        record->types = sceneRecordShapes[tag].types[layout];
        record->offset = at;
        record->end = end;
        return true;
    }
    // The record at the read position into a copying record or a view (whose string is read
    // in place) when readShortRecord takes it, the position then past it; else false.
    template <typename Record>
    bool takeShortRecord(Record* record) {
        constexpr bool VIEW = std::is_same_v<Record, ESceneRecordView>;
        ESceneShortRecord found;
        if (m_bad || !data || position < 0 || !readShortRecord(data, size, position, VIEW, &found))
            return false;
        record->tag = found.tag;
        record->known = true;
        record->layout = found.layout;
        record->fieldCount = found.fieldCount;
        record->types = found.types;
        std::memcpy(record->fields, found.fieldBytes, 16);
        record->offset = found.offset;
        if constexpr (VIEW) {
            record->text = found.text;
            record->end = found.end;
        } else {
            record->text[0] = 0;
        }
        position = found.end;
        return true;
    }
    // What a short record's fields read when its layout is one string alone.
    static constexpr unsigned char noFieldBytes[16] = {};
    // nextRecord and nextView with every check, for any record.
    bool nextRecordChecked(ESceneRecord* record);
    bool nextViewChecked(ESceneRecordView* view);
    template <typename Record>
    bool nextChecked(Record* record);
    // The string at the read position for a view: in place when its terminator is there, else
    // a terminated copy in m_text; the position past its padding.
    bool readStringView(const char** text);
    // The length of the string at the read position and the bytes it takes with its padding;
    // false when the length byte is negative or the data ends first.
    bool measureString(int* length, std::int32_t* padded) const;
    bool fail(std::int32_t offset, const char* why);

    char m_text[SCENE_RECORD_MAX_STRING + 1] = {};

    std::string m_path;
    bool m_bad = false;
    bool m_recordForm = false;
};
