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
#include <vector>

#include "source/core/EInternedString.h"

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
    bool nextRecord(ESceneRecord* record) {
        // The common record (no string, at most four fields, well inside the data) is read
        // here, inline in the walking loop; everything else takes the checked path.
        if (m_bad || !data || size - position < SCENE_RECORD_HEADER_SIZE + 16 || position < 0)
            return nextRecordChecked(record);
        const unsigned char* bytes = data + position;
        const ESceneRecordShape& shape = sceneRecordShapes[bytes[0]];
        const int layout = bytes[4];
        if (!shape.known || layout >= shape.layoutCount || shape.stringField[layout] != shape.fieldCount[layout] ||
            shape.fieldCount[layout] > 4)
            return nextRecordChecked(record);
        record->offset = position;
        record->tag = static_cast<char>(bytes[0]);
        record->known = true;
        record->layout = layout;
        record->fieldCount = shape.fieldCount[layout];
        record->types = shape.types[layout];
        record->text[0] = 0;
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(record->fields, bytes + SCENE_RECORD_HEADER_SIZE, 16);
        else
            return nextRecordChecked(record);
        position += SCENE_RECORD_HEADER_SIZE + 4 * record->fieldCount;
        return true;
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
    // nextRecord with every check, for any record.
    bool nextRecordChecked(ESceneRecord* record);
    bool fail(std::int32_t offset, const char* why);

    std::string m_path;
    bool m_bad = false;
    bool m_recordForm = false;
};
