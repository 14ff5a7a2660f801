// Level files made by the tests: tables written by the level's own record writer into the file
// layout of either version, with the header words the test wants.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "source/minigames/grid_match3/EInfoFile.h"

namespace m3test {

inline void putU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; i++)
        bytes[at + std::size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

// A file of the tables in version 1 or 2 layout. count and size: the words written (the real
// count and size when negative).
inline std::string levelFile(const std::vector<NSMatch3::EInfoTable>& tables, std::uint32_t version = 2,
                             long long count = -1, long long size = -1) {
    const std::size_t at = version == 1 ? NSMatch3::INFO_V1_TABLES_AT : NSMatch3::INFO_V2_TABLES_AT;
    std::string bytes(at + tables.size() * NSMatch3::INFO_TABLE_BYTES, '\0');
    putU32(bytes, 0, NSMatch3::INFO_FILE_MAGIC);
    putU32(bytes, 4, version);
    putU32(bytes, 8, size < 0 ? std::uint32_t(bytes.size()) : std::uint32_t(size));
    const std::uint32_t written = count < 0 ? std::uint32_t(tables.size()) : std::uint32_t(count);
    putU32(bytes, version == 1 ? 32 : 28, written);
    for (std::size_t i = 0; i < tables.size(); i++)
        tables[i].write(reinterpret_cast<std::uint8_t*>(&bytes[at + i * NSMatch3::INFO_TABLE_BYTES]));
    return bytes;
}

// A table of the size whose cells all exist, each holding the figure of (row + column) modulo
// kinds, with palette entry i of kind i.
inline NSMatch3::EInfoTable filledTable(int columns, int rows, int kinds = 5) {
    NSMatch3::EInfoTable table;
    table.columns = std::uint32_t(columns);
    table.rows = std::uint32_t(rows);
    for (int r = 0; r < NSMatch3::INFO_GRID_SIZE; r++) {
        for (int c = 0; c < NSMatch3::INFO_GRID_SIZE; c++) {
            NSMatch3::EInfoCell& cell = table.cell(r, c);
            cell.flags = NSMatch3::CELL_EXISTS;
            cell.figure = (r + c) % kinds;
        }
    }
    for (int i = 0; i < NSMatch3::INFO_FIGURE_COUNT; i++)
        table.palette[i].kind = i;
    return table;
}

inline NSMatch3::EInfoFile* parse(const std::string& bytes) {
    return NSMatch3::parseInfoFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace m3test
