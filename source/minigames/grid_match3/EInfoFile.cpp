/*
 * Reads level files into table records, writes single records back to bytes, and builds the table
 * used when there is no level. Loading goes from path to file bytes to parseInfoFile(), which
 * checks the header before it touches any table and then fills one record per table. Those records
 * come from a small stock shared by all levels, and a level's destructor hands them back, so a
 * record may arrive with old contents and has to be filled completely. Fields are moved one by one
 * at fixed offsets, which keeps the file format independent of how the compiler lays out the
 * structs.
 */
#include "source/minigames/grid_match3/EInfoFile.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/system/KSystem.h"
#include "source/core/services/VyFileData.h"

namespace NSMatch3 {

namespace {

std::uint32_t readU32(const std::uint8_t* at) {
    // Lowest byte first: 01 02 00 00 reads as 513. Each byte is widened to unsigned before the
    // shift, since shifting a high byte by 24 as a signed int could overflow.
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

std::int32_t readI32(const std::uint8_t* at) {
    return static_cast<std::int32_t>(readU32(at));
}

float readF32(const std::uint8_t* at) {
    const std::uint32_t bits = readU32(at);
    float value;
    // Copies the bit pattern; reading the integer through a float pointer would be undefined
    // behaviour.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// count little-endian 32-bit values into out (int32 or float): one copy on a little-endian
// machine, value by value elsewhere.
template <typename T>
void readArray32(const std::uint8_t* at, T* out, int count) {
    static_assert(sizeof(T) == 4);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, at, 4 * std::size_t(count));
    } else {
        for (int i = 0; i < count; i++) {
            const std::uint32_t bits = readU32(at + 4 * std::size_t(i));
            std::memcpy(&out[i], &bits, 4);
        }
    }
}

void writeU32(std::uint8_t* at, std::uint32_t value) {
    at[0] = std::uint8_t(value);
    at[1] = std::uint8_t(value >> 8);
    at[2] = std::uint8_t(value >> 16);
    at[3] = std::uint8_t(value >> 24);
}

void writeF32(std::uint8_t* at, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeU32(at, bits);
}

// Cell record offsets.
constexpr std::size_t CELL_FIGURE = 4;
// Bytes of a cell record that no offset covers, such as 1 to 3 after the flags, are skipped on
// reading and written as 0.
constexpr std::size_t CELL_SPAWNER = 8;
constexpr std::size_t CELL_DIRECTIONS = 12;
constexpr std::size_t CELL_SEQUENCE = 16;
constexpr std::size_t CELL_LOOP = 17;
constexpr std::size_t CELL_UNUSED = 18;
constexpr std::size_t CELL_SPAWN_LIST = 24;
// The spawn list takes 30 * 4 = 120 bytes from 24, so the chances start at 144 and end at 264, the
// size of a cell record.
constexpr std::size_t CELL_CHANCES = 144;
// Table record offsets.
constexpr std::size_t TABLE_CELLS = 16;
// 16 + 400 * 264 = 105616; the palette's 30 * 8 = 240 bytes then end at 105856, the table size.
constexpr std::size_t TABLE_PALETTE = TABLE_CELLS + INFO_CELL_COUNT * INFO_CELL_BYTES;

// Table records of levels let go, kept for the next level read. A record is 106 KB: memory
// fresh from the system is paged in on first touch, which costs several times the reading of
// the table, and a level read and freed at once (every scene set-up) would take fresh memory
// each time. Levels are read on the loader thread and freed on the main thread: one lock.
constexpr int KEPT_TABLES = 4;
// Guards both the array and the count. Entries below g_keptCount are owned by the stock; slots
// from there up hold stale pointers.
std::mutex g_keptLock;
EInfoTable* g_keptTables[KEPT_TABLES] = {};
int g_keptCount = 0;

// A table record whose fields the caller fills at once.
EInfoTable* takeTable() {
    {
        std::lock_guard<std::mutex> lock(g_keptLock);
        // Hands out the record kept last, still holding the values of its former level.
        if (g_keptCount > 0)
            return g_keptTables[--g_keptCount];
    }
    return new EInfoTable(EInfoTable::UNFILLED);
}

// Takes ownership of the record. When the stock is full it is deleted, after the lock has been let
// go so that the other thread does not wait for it.
void keepTable(EInfoTable* table) {
    {
        std::lock_guard<std::mutex> lock(g_keptLock);
        if (g_keptCount < KEPT_TABLES) {
            g_keptTables[g_keptCount++] = table;
            return;
        }
    }
    delete table;
}

}  // namespace

void EInfoCell::clear() {
    flags = 0;
    figure = -1;
    hasSpawner = 0;
    std::memset(directions, 0, sizeof directions);
    sequence = 0;
    loop = 0;
    std::memset(unused, 0, sizeof unused);
    // Empty is -1 and not 0, because 0 is a valid prototype index.
    for (std::int32_t& entry : spawnList)
        entry = -1;
    for (float& chance : chances)
        chance = 0.0f;
}

// Does no bounds check: the caller must supply INFO_TABLE_BYTES readable bytes, which
// parseInfoFile() establishes from the file size. Every field is set, as reused records require.
void EInfoTable::read(const std::uint8_t* bytes) {
    columns = readU32(bytes);
    rows = readU32(bytes + 4);
    unusedNumber = readF32(bytes + 8);
    dropSide = readU32(bytes + 12);
    for (int i = 0; i < INFO_CELL_COUNT; i++) {
        // Cells lie row by row, always 20 to a row whatever the board size: row 1, column 2 is
        // cell 22, at byte 16 + 22 * 264 = 5824.
        const std::uint8_t* at = bytes + TABLE_CELLS + std::size_t(i) * INFO_CELL_BYTES;
        EInfoCell& c = cells[i];
        c.flags = at[0];
        c.figure = readI32(at + CELL_FIGURE);
        c.hasSpawner = at[CELL_SPAWNER];
        std::memcpy(c.directions, at + CELL_DIRECTIONS, 4);
        c.sequence = at[CELL_SEQUENCE];
        c.loop = at[CELL_LOOP];
        // Carried along so that a table read and written again keeps these bytes.
        std::memcpy(c.unused, at + CELL_UNUSED, 6);
        readArray32(at + CELL_SPAWN_LIST, c.spawnList, INFO_FIGURE_COUNT);
        readArray32(at + CELL_CHANCES, c.chances, INFO_FIGURE_COUNT);
    }
    for (int i = 0; i < INFO_FIGURE_COUNT; i++) {
        const std::uint8_t* at = bytes + TABLE_PALETTE + std::size_t(i) * INFO_FIGURE_BYTES;
        palette[i].kind = readI32(at);
        palette[i].colour = readU32(at + 4);
    }
}

void EInfoTable::write(std::uint8_t* bytes) const {
    // Clears the gaps between fields too, so equal tables give equal bytes.
    std::memset(bytes, 0, INFO_TABLE_BYTES);
    writeU32(bytes, columns);
    writeU32(bytes + 4, rows);
    writeF32(bytes + 8, unusedNumber);
    writeU32(bytes + 12, dropSide);
    for (int i = 0; i < INFO_CELL_COUNT; i++) {
        std::uint8_t* at = bytes + TABLE_CELLS + std::size_t(i) * INFO_CELL_BYTES;
        const EInfoCell& c = cells[i];
        at[0] = c.flags;
        writeU32(at + CELL_FIGURE, std::uint32_t(c.figure));
        at[CELL_SPAWNER] = c.hasSpawner;
        std::memcpy(at + CELL_DIRECTIONS, c.directions, 4);
        at[CELL_SEQUENCE] = c.sequence;
        at[CELL_LOOP] = c.loop;
        std::memcpy(at + CELL_UNUSED, c.unused, 6);
        for (int k = 0; k < INFO_FIGURE_COUNT; k++) {
            writeU32(at + CELL_SPAWN_LIST + 4 * std::size_t(k), std::uint32_t(c.spawnList[k]));
            writeF32(at + CELL_CHANCES + 4 * std::size_t(k), c.chances[k]);
        }
    }
    for (int i = 0; i < INFO_FIGURE_COUNT; i++) {
        std::uint8_t* at = bytes + TABLE_PALETTE + std::size_t(i) * INFO_FIGURE_BYTES;
        writeU32(at, std::uint32_t(palette[i].kind));
        writeU32(at + 4, palette[i].colour);
    }
}

EInfoFile::~EInfoFile() {
    // Records go back to the stock rather than being deleted; the list is emptied afterwards
    // because it no longer owns them.
    for (EInfoTable* table : tables)
        if (table)
            keepTable(table);
    tables.removeAll();
}

EInfoFile* parseInfoFile(const std::uint8_t* bytes, std::size_t size) {
    // The size test has to come first: it guarantees 32 bytes, enough for every header read below
    // except the version 1 table count.
    if (!bytes || size < INFO_V2_TABLES_AT || readU32(bytes) != INFO_FILE_MAGIC)
        return nullptr;
    const std::uint32_t version = readU32(bytes + 4);
    std::uint64_t count = 0;
    std::size_t tablesAt = 0;
    if (version == 1) {
        if (size < INFO_V1_TABLES_AT)
            return nullptr;
        // Version 1 has its count at byte 32, past the 32 bytes checked so far, hence the extra
        // size test above.
        count = readU32(bytes + 32);
        tablesAt = INFO_V1_TABLES_AT;
    } else if (version == 2) {
        count = readU32(bytes + 28);
        tablesAt = INFO_V2_TABLES_AT;
    }
    // The header states the whole file's size, so a file cut short or with bytes added is refused
    // here.
    if (readU32(bytes + 8) != size)
        return nullptr;
    // A level without tables leaves the boards nothing to copy: it counts as no level.
    if (count == 0)
        return nullptr;
    // Dividing the space left avoids a product that could overflow. A version 2 file of 105888
    // bytes has room for (105888 - 32) / 105856 = 1 table, so a count of 2 is refused.
    if (count > (size - tablesAt) / INFO_TABLE_BYTES) {
        logMessage("Match-three level: %llu tables do not fit in %zu bytes", static_cast<unsigned long long>(count),
                   size);
        return nullptr;
    }
    auto* level = new EInfoFile;
    level->magic = INFO_FILE_MAGIC;
    level->version = version;
    level->size = readU32(bytes + 8);
    // The four words at bytes 12 to 27. In version 2 the table count follows directly at 28.
    for (int i = 0; i < 4; i++)
        level->keptWords[i] = readU32(bytes + 12 + 4 * std::size_t(i));
    for (std::uint64_t i = 0; i < count; i++) {
        // Every field is read from the file: no defaults first.
        EInfoTable* table = takeTable();
        table->read(bytes + tablesAt + i * INFO_TABLE_BYTES);
        // Appended before its size is checked, so that deleting the level on failure also gives
        // this record back.
        level->tables.append(table);
        // The cell grid and the rules' lists hold 20 lines at most.
        if (!table->hasUsableSize()) {
            logMessage("Match-three level: table %llu is %u x %u, outside 1..20", static_cast<unsigned long long>(i),
                       table->columns, table->rows);
            // One unusable table refuses the whole level; the destructor returns the tables read
            // so far to the stock.
            delete level;
            return nullptr;
        }
    }
    return level;
}

void infoFilePath(const char* folder, const char* name, char* path, std::size_t capacity) {
    // With no room even for the terminating zero, nothing is written.
    if (!path || capacity == 0)
        return;
    char full[260];
    // A null folder or name counts as empty text. Folder "levels" and name "a" give
    // "levels/a.m3bin"; a longer path is cut to 259 characters even if the caller's buffer is
    // larger.
    std::snprintf(full, sizeof full, "%s/%s.m3bin", folder ? folder : "", name ? name : "");
    std::snprintf(path, capacity, "%s", full);
}

EInfoFile* loadInfoFile(const char* folder, const char* name) {
    char path[260];
    infoFilePath(folder, name, path, sizeof path);
    VyFileData data;
    if (!data.load(path))
        return nullptr;
    // A size of 0 or less is passed on as 0, which the parser refuses.
    EInfoFile* level = parseInfoFile(data.data, data.size > 0 ? std::size_t(data.size) : 0);
    // The bytes can go now: the tables hold copies of their fields and no pointers into the file.
    data.release();
    return level;
}

const EInfoTable* defaultInfoTable() {
    // A function-local static is initialised once even when several threads make the first call,
    // and later calls return the same table.
    static const EInfoTable* table = [] {
        auto* made = new EInfoTable;
        made->columns = 9;
        made->rows = 9;
        made->unusedNumber = 3.0f;
        made->dropSide = 2;
        // Sets all 400 cells of the grid, though only the 9 x 9 corner is part of the board.
        for (EInfoCell& cell : made->cells)
            cell.flags = CELL_EXISTS;
        for (int row = 0; row < 9; row++) {
            for (int column = 0; column < 9; column++) {
                EInfoCell& cell = made->cell(row, column);
                const bool top = row == 0, bottom = row == 8, left = column == 0, right = column == 8;
                if (!(top || bottom || left || right))
                    continue;
                cell.hasSpawner = 1;
                // Chances are relative: five of 100 add up to 500, which the spawner normalises to
                // 20 percent each.
                for (int k = 0; k < 5; k++)
                    cell.chances[k] = 100.0f;
                // The border the figures enter from for each drop side.
                cell.directions[2] = top ? 1 : 0;
                // A corner serves two drop sides: row 0, column 0 spawns for side 2 (down) as part
                // of the top row and for side 1 (right) as part of the left column.
                cell.directions[0] = bottom ? 1 : 0;
                cell.directions[1] = left ? 1 : 0;
                cell.directions[3] = right ? 1 : 0;
            }
        }
        // Magenta, green, blue and yellow, all opaque. Prototype 4 also spawns and gets the white
        // of the remaining entries.
        const std::uint32_t colours[4] = {0xFF00FFFF, 0x00FF00FF, 0x0000FFFF, 0xFFFF00FF};
        for (int i = 0; i < INFO_FIGURE_COUNT; i++) {
            // Each prototype has a kind of its own, so figures match only with others of the same
            // prototype.
            made->palette[i].kind = i;
            made->palette[i].colour = i < 4 ? colours[i] : 0xFFFFFFFF;
        }
        return made;
    }();
    return table;
}

EInfoTable* copyInfoTable(const EInfoTable& source) {
    // Member-wise copy, cells and palette included. The caller owns it and can change it without
    // affecting the source, which matters for the shared default table.
    return new EInfoTable(source);
}

}  // namespace NSMatch3
