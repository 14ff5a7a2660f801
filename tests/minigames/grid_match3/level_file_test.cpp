/*
 * Checks the level format from bytes to tables. Tests fill EInfoTable records, levelFile packs
 * them into a byte string, and parse turns that into an EInfoFile holding the tables in file
 * order, or gives null when it refuses the bytes. Both header versions and a range of malformed
 * files go through this path. The remaining tests look at the records themselves: the built-in
 * default table, the byte order of colours and a blank record. No scene or engine is started.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tests/minigames/grid_match3/LevelBytes.h"

using namespace NSMatch3;
using m3test::filledTable;
using m3test::levelFile;
using m3test::parse;

TEST(LevelFile, VersionTwoWithTwoTablesLoadsBothInOrder) {
    EInfoTable first = filledTable(7, 5);
    first.dropSide = 1;
    first.unusedNumber = 2.5f;
    // cell takes the row first, so (4, 6) is the last cell in use of this table of 7 columns and 5
    // rows.
    first.cell(4, 6).flags = CELL_EXISTS | CELL_LOCKED | CELL_NO_MATCH;
    first.cell(0, 0).hasSpawner = 1;
    first.cell(0, 0).directions[2] = 1;
    first.cell(0, 0).sequence = 1;
    first.cell(0, 0).loop = 1;
    first.cell(0, 0).spawnList[0] = 3;
    first.cell(0, 0).chances[29] = 12.5f;
    first.palette[29] = {7, 0x11223344};
    EInfoTable second = filledTable(20, 20);
    const std::string bytes = levelFile({first, second});
    // Every table takes 105856 bytes whatever its columns and rows, here 7 x 5 and 20 x 20: 32
    // header bytes + 2 x 105856 = 211744.
    ASSERT_EQ(bytes.size(), 211744u);
    std::unique_ptr<EInfoFile> level(parse(bytes));
    ASSERT_TRUE(level);
    EXPECT_EQ(level->version, 2u);
    EXPECT_EQ(level->size, 211744u);
    ASSERT_EQ(level->tables.count(), 2);
    const EInfoTable& read = *level->tables[0];
    EXPECT_EQ(read.columns, 7u);
    EXPECT_EQ(read.rows, 5u);
    EXPECT_EQ(read.dropSide, 1u);
    EXPECT_FLOAT_EQ(read.unusedNumber, 2.5f);
    EXPECT_EQ(read.cell(4, 6).flags, CELL_EXISTS | CELL_LOCKED | CELL_NO_MATCH);
    EXPECT_EQ(read.cell(4, 6).figure, (4 + 6) % 5);
    EXPECT_EQ(read.cell(0, 0).hasSpawner, 1);
    EXPECT_EQ(read.cell(0, 0).directions[2], 1);
    EXPECT_EQ(read.cell(0, 0).sequence, 1);
    EXPECT_EQ(read.cell(0, 0).loop, 1);
    EXPECT_EQ(read.cell(0, 0).spawnList[0], 3);
    // Only entry 0 was written above, so its neighbour must still hold the -1 of an empty entry.
    EXPECT_EQ(read.cell(0, 0).spawnList[1], -1);
    EXPECT_FLOAT_EQ(read.cell(0, 0).chances[29], 12.5f);
    EXPECT_EQ(read.palette[29].kind, 7);
    EXPECT_EQ(read.palette[29].colour, 0x11223344u);
    EXPECT_EQ(level->tables[1]->columns, 20u);
}

// The longer header moves the first table from byte 32 to byte 48. Three tables of different sizes
// show a wrong start or stride as wrong columns or rows.
TEST(LevelFile, VersionOneKeepsItsCountAtThirtyTwoAndTablesAtFortyEight) {
    const std::string bytes = levelFile({filledTable(3, 4), filledTable(5, 6), filledTable(9, 9)}, 1);
    ASSERT_EQ(bytes.size(), 48u + 3u * 105856u);
    std::unique_ptr<EInfoFile> level(parse(bytes));
    ASSERT_TRUE(level);
    ASSERT_EQ(level->tables.count(), 3);
    EXPECT_EQ(level->tables[0]->columns, 3u);
    EXPECT_EQ(level->tables[1]->rows, 6u);
    EXPECT_EQ(level->tables[2]->columns, 9u);
}

// One bad table refuses the whole file, even behind a good one. The version 1 header cut to 40
// bytes carries a matching size word of 40, so comparing sizes cannot be what rejects it.
TEST(LevelFile, RejectedFilesGiveNoLevel) {
    const std::vector<EInfoTable> two = {filledTable(9, 9), filledTable(9, 9)};
    std::string wrongMagic = levelFile(two);
    wrongMagic[0] = 1;
    EInfoTable wide = filledTable(9, 9);
    // Changed after filling, so the record keeps its normal length and just the column count is
    // out of range: the grid holds at most 20.
    wide.columns = 21;
    EInfoTable flat = filledTable(9, 9);
    flat.rows = 0;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"size word one off", levelFile(two, 2, -1, 211745)},
        {"wrong magic", wrongMagic},
        {"unknown version (no tables)", levelFile(two, 3)},
        {"count of zero", levelFile(two, 2, 0)},
        {"count past the end", levelFile(two, 2, 3)},
        {"huge count", levelFile(two, 2, 0xFFFFFFFF)},
        {"a 21-column table", levelFile({filledTable(9, 9), wide})},
        {"a table of no rows", levelFile({flat})},
        {"a header cut short", std::string(levelFile(two).substr(0, 20))},
        {"a version 1 header cut short", levelFile({}, 1, 0, 40).substr(0, 40)},
    };
    for (const auto& c : cases) {
        std::unique_ptr<EInfoFile> level(parse(c.bytes));
        EXPECT_FALSE(level) << c.what;
    }
}

TEST(LevelFile, DefaultTableIsNineByNineWithSpawnersRoundTheBorder) {
    const EInfoTable& table = *defaultInfoTable();
    // Repeated calls give the same shared object, so a caller that wants to alter the table needs
    // its own from copyInfoTable.
    EXPECT_EQ(defaultInfoTable(), &table);
    EXPECT_EQ(table.columns, 9u);
    EXPECT_EQ(table.rows, 9u);
    EXPECT_FLOAT_EQ(table.unusedNumber, 3.0f);
    EXPECT_EQ(table.dropSide, 2u);
    // Cells outside the 9 x 9 area exist too, up to the grid's last one, but (9, 9) below has no
    // spawner.
    EXPECT_EQ(table.cell(19, 19).flags, CELL_EXISTS);
    // Corner cells spawn for both of their borders: top-left for sides 2 and 1.
    const EInfoCell& topLeft = table.cell(0, 0);
    EXPECT_EQ(topLeft.hasSpawner, 1);
    EXPECT_EQ(topLeft.directions[0], 0);
    EXPECT_EQ(topLeft.directions[1], 1);
    EXPECT_EQ(topLeft.directions[2], 1);
    EXPECT_EQ(topLeft.directions[3], 0);
    const EInfoCell& bottomRight = table.cell(8, 8);
    EXPECT_EQ(bottomRight.directions[0], 1);
    EXPECT_EQ(bottomRight.directions[3], 1);
    EXPECT_EQ(bottomRight.directions[1] + bottomRight.directions[2], 0);
    EXPECT_EQ(table.cell(4, 4).hasSpawner, 0);
    EXPECT_EQ(table.cell(9, 9).hasSpawner, 0);
    // These are weights, not percentages: a spawner scales them to a sum of 100 when it loads, as
    // 1, 1, 2 become 25, 25, 50.
    EXPECT_FLOAT_EQ(topLeft.chances[0], 100.0f);
    EXPECT_FLOAT_EQ(topLeft.chances[4], 100.0f);
    EXPECT_FLOAT_EQ(topLeft.chances[5], 0.0f);
    EXPECT_EQ(topLeft.sequence + topLeft.loop, 0);
    EXPECT_EQ(table.palette[12].kind, 12);
    EXPECT_EQ(table.palette[0].colour, 0xFF00FFFFu);
    EXPECT_EQ(table.palette[4].colour, 0xFFFFFFFFu);
    // 0x00FF00FF is opaque green.
    const EInfoFigure& green = table.palette[1];
    // Red is the highest byte and alpha the lowest: 00, FF, 00, FF reads as red 0, green 1, blue
    // 0, alpha 1.
    EXPECT_EQ(green.colour, 0x00FF00FFu);
    EXPECT_FLOAT_EQ(green.red(), 0.0f);
    EXPECT_FLOAT_EQ(green.green(), 1.0f);
    EXPECT_FLOAT_EQ(green.blue(), 0.0f);
    EXPECT_FLOAT_EQ(green.alpha(), 1.0f);
}

TEST(LevelFile, ColourBytesAreAlphaBlueGreenRedInTheFile) {
    EInfoTable table = filledTable(2, 2);
    table.palette[0].colour = 0x00FF00FF;
    std::string bytes = levelFile({table});
    // The palette follows the table's 16 leading bytes and its cells; the final 4 skips the first
    // entry's kind to reach its colour.
    const std::size_t at = INFO_V2_TABLES_AT + 16 + INFO_CELL_COUNT * INFO_CELL_BYTES + 4;
    EXPECT_EQ(std::uint8_t(bytes[at]), 0xFF);
    EXPECT_EQ(std::uint8_t(bytes[at + 1]), 0x00);
    EXPECT_EQ(std::uint8_t(bytes[at + 2]), 0xFF);
    EXPECT_EQ(std::uint8_t(bytes[at + 3]), 0x00);
}

// A record of zero columns and rows still has its full cell storage, so cell (3, 3) can be read
// and shows the empty values.
TEST(LevelFile, AnEmptyRecordHasNoCellsAndWhitePalette) {
    const EInfoTable table;
    EXPECT_EQ(table.columns + table.rows, 0u);
    EXPECT_EQ(table.dropSide, 2u);
    EXPECT_EQ(table.cell(3, 3).figure, -1);
    EXPECT_EQ(table.cell(3, 3).spawnList[29], -1);
    EXPECT_EQ(table.palette[0].kind, -1);
    EXPECT_EQ(table.palette[0].colour, 0xFFFFFFFFu);
    // The copy belongs to the caller, hence the unique_ptr; the default table itself must not be
    // deleted.
    std::unique_ptr<EInfoTable> copy(copyInfoTable(*defaultInfoTable()));
    EXPECT_EQ(copy->cell(0, 0).directions[1], 1);
}
