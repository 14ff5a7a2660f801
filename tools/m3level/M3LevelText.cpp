#include "tools/m3level/M3LevelText.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include "source/minigames/grid_match3/EInfoFile.h"

using NSMatch3::EInfoCell;
using NSMatch3::EInfoTable;

namespace {

void putU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; i++)
        bytes[at + std::size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

bool parseInt(const std::string& word, long low, long high, long* out) {
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end || value < low || value > high)
        return false;
    *out = value;
    return true;
}

// Comma-separated numbers.
bool parseList(const std::string& word, std::vector<double>* out) {
    std::stringstream in(word);
    std::string item;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        const double value = std::strtod(item.c_str(), &end);
        if (item.empty() || *end)
            return false;
        out->push_back(value);
    }
    return !out->empty();
}

// One cell word of a grid line.
bool parseCell(const std::string& word, EInfoCell* cell) {
    if (word == ".") {
        cell->flags = 0;
        return true;
    }
    std::size_t at = 0;
    cell->flags = NSMatch3::CELL_EXISTS;
    if (word[0] == '-') {
        at = 1;
    } else {
        long figure = 0;
        while (at < word.size() && word[at] >= '0' && word[at] <= '9')
            at++;
        if (at == 0 || !parseInt(word.substr(0, at), 0, 29, &figure))
            return false;
        cell->figure = int(figure);
    }
    for (; at < word.size(); at++) {
        switch (word[at]) {
        case 'L': cell->flags |= NSMatch3::CELL_LOCKED; break;
        case 'F': cell->flags |= NSMatch3::CELL_NO_FILL; break;
        case 'M': cell->flags |= NSMatch3::CELL_NO_MATCH; break;
        default: return false;
        }
    }
    return true;
}

}  // namespace

bool buildLevelFile(const std::string& text, std::string* bytes, std::string* error) {
    std::vector<std::unique_ptr<EInfoTable>> tables;
    long version = 2;
    int gridRowsLeft = 0;
    int gridRow = 0;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        lineNumber++;
        if (const std::size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        EInfoTable* table = tables.empty() ? nullptr : tables.back().get();
        if (gridRowsLeft > 0) {
            if (int(w.size()) != int(table->columns))
                return fail("a grid line needs " + std::to_string(table->columns) + " cells");
            for (std::size_t c = 0; c < w.size(); c++) {
                if (!parseCell(w[c], &table->cell(gridRow, int(c))))
                    return fail("unknown cell \"" + w[c] + "\"");
            }
            gridRow++;
            gridRowsLeft--;
            continue;
        }
        const std::string& keyword = w[0];
        if (keyword == "version") {
            if (w.size() != 2 || !parseInt(w[1], 1, 2, &version))
                return fail("version is 1 or 2");
            continue;
        }
        if (keyword == "table") {
            tables.push_back(std::make_unique<EInfoTable>());
            for (int i = 0; i < NSMatch3::INFO_FIGURE_COUNT; i++)
                tables.back()->palette[i].kind = i;
            continue;
        }
        if (!table)
            return fail("\"" + keyword + "\" before the first \"table\"");
        long a = 0, b = 0;
        if (keyword == "size") {
            if (w.size() != 3 || !parseInt(w[1], 1, 20, &a) || !parseInt(w[2], 1, 20, &b))
                return fail("size takes columns and rows, 1..20 each");
            table->columns = std::uint32_t(a);
            table->rows = std::uint32_t(b);
        } else if (keyword == "drop") {
            if (w.size() != 2 || !parseInt(w[1], 0, 3, &a))
                return fail("drop is 0..3");
            table->dropSide = std::uint32_t(a);
        } else if (keyword == "kind") {
            if (w.size() != 3 || !parseInt(w[1], 0, 29, &a) || !parseInt(w[2], -1000000, 1000000, &b))
                return fail("kind takes an entry 0..29 and a kind");
            table->palette[a].kind = std::int32_t(b);
        } else if (keyword == "colour") {
            char* end = nullptr;
            if (w.size() != 3 || !parseInt(w[1], 0, 29, &a) || w[2].size() != 8)
                return fail("colour takes an entry 0..29 and RRGGBBAA");
            const unsigned long colour = std::strtoul(w[2].c_str(), &end, 16);
            if (*end)
                return fail("colour takes an entry 0..29 and RRGGBBAA");
            table->palette[a].colour = std::uint32_t(colour);
        } else if (keyword == "grid") {
            if (table->rows == 0)
                return fail("grid before size");
            gridRowsLeft = int(table->rows);
            gridRow = 0;
        } else if (keyword == "spawn") {
            if (w.size() < 3 || !parseInt(w[1], 0, 19, &a) || !parseInt(w[2], 0, 19, &b))
                return fail("spawn takes a column and a row");
            EInfoCell& cell = table->cell(int(b), int(a));
            cell.hasSpawner = 1;
            for (int side = 0; side < 4; side++)
                cell.directions[side] = 1;
            for (std::size_t i = 3; i < w.size(); i++) {
                std::vector<double> values;
                if (w[i] == "loop") {
                    cell.loop = 1;
                } else if (w[i] == "sides" && i + 1 < w.size()) {
                    for (std::uint8_t& direction : cell.directions)
                        direction = 0;
                    for (char digit : w[++i]) {
                        if (digit < '0' || digit > '3')
                            return fail("sides are digits 0..3");
                        cell.directions[digit - '0'] = 1;
                    }
                } else if (w[i] == "chances" && i + 1 < w.size() && parseList(w[++i], &values)) {
                    if (values.size() > 30)
                        return fail("at most 30 chances");
                    for (std::size_t k = 0; k < values.size(); k++)
                        cell.chances[k] = float(values[k]);
                } else if (w[i] == "sequence" && i + 1 < w.size() && parseList(w[++i], &values)) {
                    if (values.size() > 30)
                        return fail("at most 30 entries in a sequence");
                    // Each entry is a prototype or -1 (none), checked before it becomes an int:
                    // a number past the int range has no int.
                    for (const double entry : values)
                        if (!(entry >= -1.0 && entry <= 29.0) || entry != double(long(entry)))
                            return fail("sequence entries are prototypes 0..29 or -1");
                    cell.sequence = 1;
                    for (std::size_t k = 0; k < values.size(); k++)
                        cell.spawnList[k] = int(values[k]);
                } else {
                    return fail("unknown spawner setting \"" + w[i] + "\"");
                }
            }
        } else {
            return fail("unknown keyword \"" + keyword + "\"");
        }
    }
    if (gridRowsLeft > 0)
        return fail("the grid ends early");
    if (tables.empty())
        return fail("no table");
    // The file, laid out as the game reads it.
    const std::size_t at = version == 1 ? NSMatch3::INFO_V1_TABLES_AT : NSMatch3::INFO_V2_TABLES_AT;
    bytes->assign(at + tables.size() * NSMatch3::INFO_TABLE_BYTES, '\0');
    putU32(*bytes, 0, NSMatch3::INFO_FILE_MAGIC);
    putU32(*bytes, 4, std::uint32_t(version));
    putU32(*bytes, 8, std::uint32_t(bytes->size()));
    putU32(*bytes, version == 1 ? 32 : 28, std::uint32_t(tables.size()));
    for (std::size_t i = 0; i < tables.size(); i++)
        tables[i]->write(reinterpret_cast<std::uint8_t*>(&(*bytes)[at + i * NSMatch3::INFO_TABLE_BYTES]));
    // What the game would not read is not written.
    std::unique_ptr<NSMatch3::EInfoFile> check(
        NSMatch3::parseInfoFile(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!check) {
        lineNumber = 0;
        *error = "the game would not read this level (every table needs a size)";
        return false;
    }
    return true;
}
