// Grid match-three level files ("%s/%s.m3bin"): one or more board tables, each the board size,
// the drop side, a 20 x 20 grid of cell records (flags, starting figure, spawner) and a palette
// of 30 figure kinds. The game only reads them; tools/m3level writes them.
//
// The file is little-endian and read field by field into the records below; a level that does
// not read gives no level, and the scene then plays every board from the default table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "source/core/base/EArray.h"

namespace NSMatch3 {

constexpr std::uint32_t INFO_FILE_MAGIC = 0x4D334900;
// The largest board, and the size of every table's cell grid.
constexpr int INFO_GRID_SIZE = 20;
constexpr int INFO_CELL_COUNT = INFO_GRID_SIZE * INFO_GRID_SIZE;
// Prototype indexes 0..29: palette entries, spawn lists and chances.
constexpr int INFO_FIGURE_COUNT = 30;
// Bytes of one record in the file.
constexpr std::size_t INFO_CELL_BYTES = 264;
constexpr std::size_t INFO_FIGURE_BYTES = 8;
constexpr std::size_t INFO_TABLE_BYTES = 16 + INFO_CELL_COUNT * INFO_CELL_BYTES + INFO_FIGURE_COUNT * INFO_FIGURE_BYTES;
static_assert(INFO_TABLE_BYTES == 105856, "a level table is 105,856 bytes");
// Where the first table starts, by format version.
constexpr std::size_t INFO_V1_TABLES_AT = 48;
constexpr std::size_t INFO_V2_TABLES_AT = 32;
// The bytes of the header the level keeps.
constexpr std::size_t INFO_HEADER_BYTES = 28;

// Cell flag bits.
enum EInfoCellFlag : std::uint8_t {
    CELL_EXISTS = 1 << 0,
    CELL_LOCKED = 1 << 2,
    CELL_NO_FILL = 1 << 3,
    CELL_NO_MATCH = 1 << 6,
};

// A cell record. Its fields are set by the table that holds it (the empty record's values, or
// the file's).
struct EInfoCell {
    std::uint8_t flags;
    // Prototype index of the starting figure; -1 for none.
    std::int32_t figure;
    std::uint8_t hasSpawner;
    // The spawner works for drop side 0, 1, 2, 3 (non-zero: active).
    std::uint8_t directions[4];
    std::uint8_t sequence;
    std::uint8_t loop;
    std::uint8_t unused[6];
    // Prototype indexes in spawn order; -1 for an empty entry.
    std::int32_t spawnList[INFO_FIGURE_COUNT];
    // Spawn chance per prototype index, any scale.
    float chances[INFO_FIGURE_COUNT];

    // The empty record's values: no flags, no figure (-1), no spawner, an empty spawn list.
    void clear();
};

struct EInfoFigure {
    // The value compared when matching.
    std::int32_t kind = -1;
    // 0xRRGGBBAA.
    std::uint32_t colour = 0xFFFFFFFF;

    float red() const { return float((colour >> 24) & 0xFF) / 255.0f; }
    float green() const { return float((colour >> 16) & 0xFF) / 255.0f; }
    float blue() const { return float((colour >> 8) & 0xFF) / 255.0f; }
    float alpha() const { return float(colour & 0xFF) / 255.0f; }
};

// One board table. A new record is the empty record: size 0 x 0, drop side 2, no cell, no
// spawner, every palette entry kind -1 and white.
struct EInfoTable {
    // The empty record.
    EInfoTable() {
        for (EInfoCell& cell : cells)
            cell.clear();
    }
    // A record whose cells the caller fills at once (read() of a whole table).
    struct Unfilled {};
    static constexpr Unfilled UNFILLED{};
    explicit EInfoTable(Unfilled) {}

    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    // Not used by the game.
    float unusedNumber = 0.0f;
    // 0 up, 1 right, 2 down, 3 left.
    std::uint32_t dropSide = 2;
    EInfoCell cells[INFO_CELL_COUNT];
    EInfoFigure palette[INFO_FIGURE_COUNT];

    // The cell of row r, column c (both below 20).
    EInfoCell& cell(int row, int column) { return cells[row * INFO_GRID_SIZE + column]; }
    const EInfoCell& cell(int row, int column) const { return cells[row * INFO_GRID_SIZE + column]; }
    // Reads the record from INFO_TABLE_BYTES bytes.
    void read(const std::uint8_t* bytes);
    // Writes the record as INFO_TABLE_BYTES bytes.
    void write(std::uint8_t* bytes) const;
    // Columns and rows both 1..20.
    bool hasUsableSize() const { return columns >= 1 && columns <= 20 && rows >= 1 && rows <= 20; }
};

// A level in memory: the header it was read with and its tables in file order (owned; a level
// let go keeps a few of its table records for the next level read).
struct EInfoFile {
    EInfoFile() = default;
    ~EInfoFile();
    EInfoFile(const EInfoFile&) = delete;
    EInfoFile& operator=(const EInfoFile&) = delete;

    // The first 28 bytes of the header: magic, version, size, four kept words.
    std::uint32_t magic = INFO_FILE_MAGIC;
    std::uint32_t version = 2;
    std::uint32_t size = 0;
    std::uint32_t keptWords[4] = {};
    EArray<EInfoTable*> tables{10};
};

// The level in the bytes of a whole file, or null when it does not read: wrong magic, a size
// word other than the size, tables that do not fit the bytes or a table whose columns or rows
// lie outside 1..20 (these two with a log line), or no table at all (an unknown version).
EInfoFile* parseInfoFile(const std::uint8_t* bytes, std::size_t size);
// The level file "%s/%s.m3bin" of a folder and a scene name (the path cut at 259 characters),
// read whole through the data-file reader; null when it is missing or does not read.
EInfoFile* loadInfoFile(const char* folder, const char* name);
// The path of the level file of a folder and a name.
void infoFilePath(const char* folder, const char* name, char* path, std::size_t capacity);
// The built-in table every board plays without a level: 9 x 9, spawners around the border
// spawning prototypes 0..4 alike. Made on the first call and kept for the program's life.
const EInfoTable* defaultInfoTable();
// A new table equal to the source.
EInfoTable* copyInfoTable(const EInfoTable& source);

}  // namespace NSMatch3
