/*
 * Loads scene files and hands out their content as a run of tagged binary records. A ready record
 * file is taken as it is; otherwise the text form is compiled into the same record bytes, so
 * reading is the same for both. One layout table drives the compiler and the reader, through
 * shapes and sizes derived from it at start-up. Reading moves a shared position through the data,
 * and the first bad record ends it until the next load.
 */
#include "source/SceneObjects/loading/ESceneLoader.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/system/KSystem.h"
#include "source/core/services/VyFileData.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/base/VyTokenReader.h"
#include "source/core/base/VyTextChecks.h"
#include "source/core/base/VySafeFileName.h"

// Each entry is a tag character followed by its field types: "s" is a string, "i" an integer, and
// the other letters are floats. A ":" after a field is its delimiter in the text form, and a ","
// starts a second layout to try when the first does not fit, so "Kif,f" is an integer and a float,
// or one float. The empty entry ends the table and must stay last.
const char sceneRecordLayouts[SCENE_RECORD_KINDS + 1][SCENE_RECORD_ENTRY_SIZE] = {
    "Os",        "pfiif",
    "Tiffiffii", "Ps",
    "Is",        "mi",
    "ff",        "si",
    "df",        "wf",
    "hf",        "Wf",
    "Hf",        "Uf",
    "Vf",        "qi",
    "Qi",        "uf",
    "vf",        "Fs",
    "Xi",        "Yi",
    "Zi",        "Ri",
    "Si",        "Ai",
    "Bi",        "ri",
    "gi",        "bi",
    "Ei",        "Kif,f",
    "ts",        "Giifffiifiiii",
    "Cs:i:i,s",  "cs",
    "Ls",        "Diffifffiifffiiffi",
    "Mff",       "aiiiiiiiiffff",
    "yii",       "",
};

namespace {

// The table of fixed sizes has two slots for each tag, so it depends on this value as well.
constexpr int MAX_LAYOUTS = 2;

struct Layout {
    int count = 0;
    char types[SCENE_RECORD_MAX_FIELDS] = {};
    // The text-form delimiter of each field: ':' or a blank.
    char delimiters[SCENE_RECORD_MAX_FIELDS] = {};
};

// A tag without a table entry keeps known false and no layouts.
struct RecordKind {
    bool known = false;
    int layoutCount = 0;
    Layout layouts[MAX_LAYOUTS];
};

// The table parsed once into the layouts of each tag byte.
const std::array<RecordKind, 256>& recordKinds() {
    // Built on the first call, so the tables below can use it during their own start-up
    // initialisation. It lives for the rest of the program, which the type pointers stored in the
    // shapes rely on.
    static const std::array<RecordKind, 256> kinds = [] {
        std::array<RecordKind, 256> table{};
        for (int entry = 0; sceneRecordLayouts[entry][0] != 0; entry++) {
            const char* text = sceneRecordLayouts[entry];
            // The cast keeps a tag byte above 127 from becoming a negative index.
            RecordKind& kind = table[static_cast<unsigned char>(text[0])];
            if (kind.known)
                continue;  // the first entry of a tag wins
            kind.known = true;
            kind.layoutCount = 1;
            for (const char* p = text + 1; *p; p++) {
                if (*p == ',') {
                    if (kind.layoutCount == MAX_LAYOUTS)
                        break;
                    kind.layoutCount++;
                    continue;
                }
                if (*p == ':')
                    continue;
                Layout& layout = kind.layouts[kind.layoutCount - 1];
                if (layout.count == SCENE_RECORD_MAX_FIELDS)
                    continue;
                layout.types[layout.count] = *p;
                // Looks one character ahead: in "Cs:i:i,s" the string and the first integer end at
                // ":", while the last integer is followed by "," and gets a blank.
                layout.delimiters[layout.count] = p[1] == ':' ? ':' : ' ';
                layout.count++;
            }
        }
        return table;
    }();
    return kinds;
}

// A number field starts with a digit, or with "-" and a digit.
bool startsNumber(const char* token) {
    // Texts such as ".5" or "+3" do not count as numbers and make their layout fail.
    return isDigit(token[0]) || (token[0] == '-' && isDigit(token[1]));
}

// An optional "-", then every character above the blank adds (character - '0') to ten times
// the value; wraps around on overflow.
std::int32_t parseRecordInt(const char* token) {
    const char* p = token;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        p++;
    }
    // Unsigned arithmetic makes the wrap-around well defined; overflow of a signed value would not
    // be.
    std::uint32_t value = 0;
    // The signed comparison ends the number at a blank, at the terminator and at bytes of 128 and
    // above.
    for (; static_cast<signed char>(*p) > ' '; p++)
        value = value * 10u + static_cast<std::uint32_t>(static_cast<std::int32_t>(*p - '0'));
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

// Writes the low byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
// getWord is its counterpart.
void putWord(std::vector<unsigned char>* out, std::uint32_t word) {
    for (int i = 0; i < 4; i++)
        out->push_back(static_cast<unsigned char>(word >> (8 * i)));
}

void putInt(std::vector<unsigned char>* out, std::int32_t value) {
    putWord(out, static_cast<std::uint32_t>(value));
}

void putFloat(std::vector<unsigned char>* out, float value) {
    std::uint32_t word = 0;
    // Copies the bits of the float unchanged, so readFloat gets back exactly the same value.
    std::memcpy(&word, &value, 4);
    putWord(out, word);
}

// Length byte, characters, NUL, zero padding to a multiple of 4 from the length byte. A longer
// text is cut to what the signed length byte can say.
void putString(std::vector<unsigned char>* out, const char* text) {
    std::size_t length = std::strlen(text);
    if (length > SCENE_RECORD_MAX_STRING)
        length = SCENE_RECORD_MAX_STRING;
    // The 2 stands for the length byte and the terminator, the 3 rounds up. "door" gives (4 + 5) &
    // ~3 = 8: one length byte, four characters and three zeros. An empty text takes 4 bytes.
    const std::size_t padded = (length + 2 + 3) & ~static_cast<std::size_t>(3);
    out->push_back(static_cast<unsigned char>(length));
    out->insert(out->end(), text, text + length);
    out->insert(out->end(), padded - 1 - length, 0);
}

// Each byte is widened to unsigned before its shift, so the top one cannot run into the sign bit
// of an int.
std::uint32_t getWord(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// One text line's record: the layouts are tried in order; the last one is accepted with its
// failed field and all later ones zero.
void compileLine(char tag, const char* body, std::vector<unsigned char>* out) {
    const RecordKind& kind = recordKinds()[static_cast<unsigned char>(tag)];
    if (!kind.known)
        return;
    // Marks where this line's record begins, so that a layout that fails can be taken back without
    // touching earlier records.
    const std::size_t start = out->size();
    VyTokenReader reader;
    for (int layoutIndex = 0; layoutIndex < kind.layoutCount; layoutIndex++) {
        const Layout& layout = kind.layouts[layoutIndex];
        const bool last = layoutIndex + 1 == kind.layoutCount;
        // Drops what the previous layout wrote before it failed.
        out->resize(start);
        // The tag is byte 0 and the layout number byte 4; nextChecked reads them from the same
        // places.
        const unsigned char header[SCENE_RECORD_HEADER_SIZE] = {static_cast<unsigned char>(tag),         0, 0, 0,
                                                                static_cast<unsigned char>(layoutIndex), 0, 0, 0};
        out->insert(out->end(), header, header + SCENE_RECORD_HEADER_SIZE);
        reader.setLine(body);
        bool ok = true;
        for (int field = 0; field < layout.count; field++) {
            const char type = layout.types[field];
            if (ok) {
                // Set anew for each field, since one layout can mix ":" and blanks.
                reader.setDelimiter(layout.delimiters[field]);
                if (type == 's') {
                    // This tag takes the whole body as its string, blanks included, instead of one
                    // token.
                    if (tag == 'I') {
                        putString(out, body);
                        continue;
                    }
                    if (reader.next()) {
                        putString(out, reader.token());
                        continue;
                    }
                } else if (reader.next() && startsNumber(reader.token())) {
                    if (type == 'i')
                        putInt(out, parseRecordInt(reader.token()));
                    else
                        putFloat(out, textToFloat(reader.token()));
                    continue;
                }
                ok = false;
                // A failed layout is left at once when another can be tried. For "K 5" the first
                // layout finds no second number, so the record is written again with layout 1 and
                // the single float 5. The last layout goes on instead and fills its remaining
                // fields with zeros or empty strings, so the record keeps its full shape.
                if (!last)
                    break;
            }
            if (type == 's')
                putString(out, "");
            else
                putWord(out, 0);
        }
        // Reached without success only when there is another layout to try.
        if (ok || last)
            return;
    }
}

}  // namespace

// Flattens the parsed table into what the reader needs for a tag byte. It is defined before the
// sizes below, which are computed from it in the same start-up pass, so the order of the two must
// stay.
const std::array<ESceneRecordShape, 256> sceneRecordShapes = [] {
    std::array<ESceneRecordShape, 256> shapes{};
    for (int tag = 0; tag < 256; tag++) {
        const RecordKind& kind = recordKinds()[tag];
        ESceneRecordShape& shape = shapes[tag];
        shape.known = kind.known;
        shape.layoutCount = static_cast<std::uint8_t>(kind.layoutCount);
        for (int l = 0; l < MAX_LAYOUTS; l++) {
            const Layout& layout = kind.layouts[l];
            shape.fieldCount[l] = static_cast<std::uint8_t>(layout.count);
            // A string index equal to the field count means that the layout has no string; the
            // loop below replaces it with the first string found.
            shape.stringField[l] = static_cast<std::uint8_t>(layout.count);
            // Points into the parsed table rather than copying, which holds because that table is
            // never destroyed before the program ends.
            shape.types[l] = layout.types;
            for (int field = 0; field < layout.count; field++) {
                if (layout.types[field] == 's') {
                    shape.stringField[l] = static_cast<std::uint8_t>(field);
                    break;
                }
            }
        }
    }
    return shapes;
}();

// Indexed by tag x 2 + layout. Up to four number fields give the whole record size, so "Mff" is
// the header plus 8 bytes; a lone string has its own marker. Every other layout, and each unknown
// tag, stays 0.
const std::array<std::uint8_t, 512> sceneRecordFixedSizes = [] {
    std::array<std::uint8_t, 512> sizes{};
    for (int tag = 0; tag < 256; tag++) {
        const ESceneRecordShape& shape = sceneRecordShapes[tag];
        if (!shape.known)
            continue;
        for (int l = 0; l < shape.layoutCount; l++) {
            const auto index = static_cast<std::size_t>(tag * 2 + l);
            if (shape.stringField[l] == shape.fieldCount[l] && shape.fieldCount[l] <= 4)
                sizes[index] = static_cast<std::uint8_t>(SCENE_RECORD_HEADER_SIZE + 4 * shape.fieldCount[l]);
            else if (shape.fieldCount[l] == 1 && shape.stringField[l] == 0)
                sizes[index] = SCENE_RECORD_STRING_ONLY;
        }
    }
    return sizes;
}();

void VyResourceFile::release() {
    delete[] data;
    data = nullptr;
    size = 0;
    position = 0;
}

// Frees the old data first, so the bytes passed in must not lie inside it.
void VyResourceFile::setData(const void* bytes, std::int32_t byteCount) {
    release();
    if (byteCount < 0)
        byteCount = 0;
    // One byte more than the size holds a closing zero, which is not counted in size.
    data = new unsigned char[static_cast<std::size_t>(byteCount) + 1];
    if (byteCount > 0)
        std::memcpy(data, bytes, static_cast<std::size_t>(byteCount));
    data[byteCount] = 0;
    size = byteCount;
}

// Walks the text one character at a time. The first character of a line that is not a blank is the
// tag, blanks after it are skipped, and the rest is the body, so "w 120" and "w120" compile alike.
// A tag without a body gives no record.
void ESceneLoader::compileText(const unsigned char* text, std::int32_t size, std::vector<unsigned char>* out) {
    enum { LINE_START, AFTER_TAG, IN_BODY } state = LINE_START;
    char tag = 0;
    char body[SCENE_TEXT_MAX_BODY + 1];
    int bodyLength = 0;
    for (std::int32_t i = 0; i < size; i++) {
        const char c = static_cast<char>(text[i]);
        const bool lineEnd = c == '\r' || c == '\n';
        switch (state) {
        case LINE_START:
            // The second half of a "\r\n" pair also arrives here and is passed over like an empty
            // line.
            if (!lineEnd && c != ' ') {
                tag = c;
                state = AFTER_TAG;
            }
            break;
        case AFTER_TAG:
            if (lineEnd) {
                state = LINE_START;
            } else if (c != ' ') {
                body[0] = c;
                bodyLength = 1;
                state = IN_BODY;
            }
            break;
        case IN_BODY:
            if (lineEnd) {
                body[bodyLength] = 0;
                compileLine(tag, body, out);
                // Only the state has to be reset, because the next tag and body overwrite the old
                // ones.
                state = LINE_START;
            } else if (bodyLength < SCENE_TEXT_MAX_BODY) {
                // Characters beyond the limit are dropped and the line is still compiled; the
                // array's extra byte is for the terminator.
                body[bodyLength++] = c;
            }
            break;
        }
    }
    // A last line without a line end is a line all the same.
    if (state == IN_BODY) {
        body[bodyLength] = 0;
        compileLine(tag, body, out);
    }
}

bool ESceneLoader::compile() {
    // Records take about twice the bytes of their lines: room for that at once, so that the
    // records of a large scene are not copied again and again as they grow.
    std::vector<unsigned char> records;
    records.reserve(std::size_t(size) * 2 + 1024);
    compileText(data, size, &records);
    // Frees the text that was just compiled, which is why the records were gathered in a separate
    // buffer. The position is back at 0 afterwards, ready for the first record.
    setData(records.data(), static_cast<std::int32_t>(records.size()));
    return true;
}

// Tries the path with a "b" appended first, so "room.scene" prefers "room.sceneb", which needs no
// compiling. When neither file can be read, the data loaded before stays in place.
bool ESceneLoader::load(const char* filePath) {
    if (!filePath)
        return false;
    m_bad = false;
    char recordPath[PATH_CAPACITY];
    // A record path cut short would name the text file itself.
    const bool recordPathFits = std::snprintf(recordPath, sizeof(recordPath), "%sb", filePath) < PATH_CAPACITY;
    VyFileData file;
    if (recordPathFits && file.load(recordPath)) {
        // The old data goes only after the new file has been read. The loaded buffer then belongs
        // to this object, so the file object must not release it; release also puts the position
        // back to 0.
        release();
        data = file.data;
        size = file.size;
        m_path = recordPath;
        m_recordForm = true;
        return true;
    }
    if (!file.load(filePath))
        return false;
    release();
    data = file.data;
    size = file.size;
    m_path = filePath;
    m_recordForm = false;
    return compile();
}

bool ESceneLoader::openScene(const char* folder, const char* name, EInternedString* outFolder) {
    std::string folderText = folder ? folder : "";
    std::string nameText = name ? name : "";
    // A name with a folder of its own is joined with the given folder and then split again: a
    // joined path "a/b/room.scene" yields the folder "a/b" and the name "room".
    if (nameText.find('/') != std::string::npos) {
        // Scene files load on the content loader's thread too: the result is our own, not
        // the platform's shared path buffer.
        const std::string joined = combineRelativePathString(nameText.c_str(), folderText.c_str());
        const std::size_t slash = joined.rfind('/');
        folderText = joined.substr(0, slash);
        nameText = joined.substr(slash + 1);
        // The extension is cut off because ".scene" is appended again below.
        const std::size_t dot = nameText.rfind('.');
        if (dot != std::string::npos)
            nameText.resize(dot);
    }
    char scenePath[PATH_CAPACITY];
    std::snprintf(scenePath, sizeof(scenePath), "%s/%s.scene", folderText.c_str(), nameText.c_str());
    if (!load(scenePath)) {
        std::snprintf(scenePath, sizeof(scenePath), "data/templates/%s.scene", nameText.c_str());
        if (!load(scenePath))
            return false;
    }
    // After a fall back to the templates this is still the scene's own folder, not the template
    // folder.
    if (outFolder)
        *outFolder = internString(folderText.c_str());
    return true;
}

// Ends the reading for good: the flag and the position at the end both make nextChecked return
// false until load clears the flag. It returns false so that callers can log and leave in one
// statement.
bool ESceneLoader::fail(std::int32_t offset, const char* why) {
    logMessage("Scene file %s: %s in the record at byte %d; the rest of the file is skipped", m_path.c_str(), why,
               static_cast<int>(offset));
    m_bad = true;
    position = size;
    return false;
}

bool ESceneLoader::readInt(std::int32_t* value) {
    // Comparing the bytes left, rather than position + 4, cannot overflow. When too few are left,
    // neither the value nor the position changes.
    if (!data || position < 0 || size - position < 4)
        return false;
    *value = static_cast<std::int32_t>(getWord(data + position));
    position += 4;
    return true;
}

bool ESceneLoader::readFloat(float* value) {
    if (!data || position < 0 || size - position < 4)
        return false;
    const std::uint32_t word = getWord(data + position);
    std::memcpy(value, &word, 4);
    position += 4;
    return true;
}

// Checks a string at the position without moving it. The length byte is signed, so 128 and above
// read as negative and are refused. On success the whole padded string lies inside the data, which
// both string readers depend on.
bool ESceneLoader::measureString(int* length, std::int32_t* padded) const {
    if (!data || position < 0 || size - position < 1)
        return false;
    *length = static_cast<signed char>(data[position]);
    if (*length < 0)
        return false;
    // The length byte, the characters and the terminator, padded to whole words.
    *padded = (*length + 2 + 3) & ~3;
    return size - position >= *padded;
}

// The caller's buffer must hold SCENE_RECORD_MAX_STRING + 1 characters even for a short string,
// because the fast path fills it to that size.
bool ESceneLoader::readString(char* text) {
    int length = 0;
    std::int32_t padded = 0;
    if (!measureString(&length, &padded))
        return false;
    // With the whole text buffer's worth of data left, a fixed-size copy (no library call);
    // the bytes past the string are overwritten by the terminator or never read.
    if (size - position > SCENE_RECORD_MAX_STRING + 1)
        std::memcpy(text, data + position + 1, SCENE_RECORD_MAX_STRING + 1);
    else
        std::memcpy(text, data + position + 1, static_cast<std::size_t>(length));
    text[length] = 0;
    position += padded;
    return true;
}

bool ESceneLoader::readName(EInternedString* name) {
    char text[SCENE_RECORD_MAX_STRING + 1];
    if (!readString(text))
        return false;
    *name = internString(text);
    return true;
}

// The 4-byte fields [first, first + count) from bytes the caller has checked.
template <typename Record>
static void copyWords(Record* record, int first, int count, const unsigned char* bytes) {
    // Word by word: the counts are small, and a fixed 4-byte copy is one load and store.
    for (int i = 0; i < count; i++)
        record->fields[first + i].i = static_cast<std::int32_t>(getWord(bytes + 4 * i));
}

// Most layouts have at most four 4-byte fields before any string: with that much data left
// they are copied in one fixed-size step (the words past the layout's fields are never read).
constexpr int SHORT_LAYOUT_WORDS = 4;
// Reads 16 bytes whatever the layout needs, so the caller makes sure that many are left. On a
// little-endian machine the stored order is already the memory order; on others each word is put
// together by itself.
template <typename Record>
static void copyShortLayout(Record* record, const unsigned char* bytes) {
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(record->fields, bytes, 4 * SHORT_LAYOUT_WORDS);
    else
        copyWords(record, 0, SHORT_LAYOUT_WORDS, bytes);
}

bool ESceneLoader::readStringView(const char** text) {
    int length = 0;
    std::int32_t padded = 0;
    if (!measureString(&length, &padded))
        return false;
    // The terminator's byte lies inside the padded string, so it is always in the data.
    const char* characters = reinterpret_cast<const char*>(data + position + 1);
    // Normally the string is used where it lies, without a copy, so the pointer is good only while
    // the data is loaded. If the terminator is missing, the text goes to a shared member buffer,
    // which the next such string overwrites.
    if (characters[length] == 0) {
        *text = characters;
    } else {
        std::memcpy(m_text, characters, static_cast<std::size_t>(length));
        m_text[length] = 0;
        *text = m_text;
    }
    position += padded;
    return true;
}

// Reads one record for both the copying and the viewing form; they differ only in where the string
// ends up and in the end offset the view keeps. A plain end of data returns false without a
// message, while a broken record goes through fail.
template <typename Record>
bool ESceneLoader::nextChecked(Record* record) {
    constexpr bool VIEW = std::is_same_v<Record, ESceneRecordView>;
    if (m_bad || !data || position < 0 || position >= size)
        return false;
    const std::int32_t offset = position;
    if (size - position < SCENE_RECORD_HEADER_SIZE)
        return fail(offset, "the data ends");
    const unsigned char tag = data[position];
    record->offset = offset;
    record->tag = static_cast<char>(tag);
    record->layout = data[position + 4];
    // Stays 0 until every field has been read, so a record that fails half-way does not claim any
    // fields.
    record->fieldCount = 0;
    if constexpr (VIEW) {
        record->types = "";
        record->text = "";
    } else {
        record->text[0] = 0;
    }
    const ESceneRecordShape& shape = sceneRecordShapes[tag];
    record->known = shape.known;
    position += SCENE_RECORD_HEADER_SIZE;
    if constexpr (VIEW)
        record->end = position;
    // Without a layout the size of the fields cannot be known. Only the header is skipped, and the
    // caller gets a record with known set to false.
    if (!shape.known)
        return true;
    // The layout number comes from the file, so it is checked before it is used as an index.
    if (record->layout >= shape.layoutCount)
        return fail(offset, "an unknown layout");
    record->types = shape.types[record->layout];
    const int fieldCount = shape.fieldCount[record->layout];
    const int stringField = shape.stringField[record->layout];
    // The fields before the string (all of them when there is none) are checked at once.
    const std::int32_t left = size - position;
    // Without a string stringField equals the field count, so this one test covers the whole
    // record.
    if (left < 4 * stringField)
        return fail(offset, "the data ends");
    if (stringField <= SHORT_LAYOUT_WORDS && left >= 4 * SHORT_LAYOUT_WORDS)
        copyShortLayout(record, data + position);
    else
        copyWords(record, 0, stringField, data + position);
    // Moves by the layout's own fields only, even when the short copy above has read further.
    position += 4 * stringField;
    if (stringField < fieldCount) {
        bool read = false;
        if constexpr (VIEW)
            read = readStringView(&record->text);
        else
            read = readString(record->text);
        if (!read)
            return fail(offset, "a bad string");
        // The string keeps its number among the fields, so its slot is zeroed instead of holding
        // an old value.
        record->fields[stringField].i = 0;
        // The fields after the string are 4 bytes each.
        const int after = fieldCount - stringField - 1;
        if (size - position < 4 * after)
            return fail(offset, "the data ends");
        // For "Cs:i:i" the string is field 0 of 3, so two words follow and go to fields 1 and 2.
        copyWords(record, stringField + 1, after, data + position);
        position += 4 * after;
    }
    record->fieldCount = fieldCount;
    if constexpr (VIEW)
        record->end = position;
    return true;
}

// Instantiates the shared template for the copying form, so its body can stay in this source file.
bool ESceneLoader::nextRecordChecked(ESceneRecord* record) {
    return nextChecked(record);
}

bool ESceneLoader::nextViewChecked(ESceneRecordView* view) {
    return nextChecked(view);
}
