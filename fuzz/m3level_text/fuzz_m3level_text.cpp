// Level texts of the level tool (tools/m3level): the input as a level text, built into a level
// file as the tool builds it. A file the tool builds is one the game reads, holding one table for
// each table of the file, and every table the game reads writes back as the bytes the tool wrote.
// What the game then does with a level (boards set up and played) is the m3bin harness's part.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "source/minigames/grid_match3/EInfoFile.h"
#include "tools/m3level/M3LevelText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string bytes;
    std::string error;
    if (!buildLevelFile(text, &bytes, &error)) {
        if (error.empty())
            __builtin_trap();  // a refusal always says why
        return 0;
    }
    const auto* file = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::unique_ptr<NSMatch3::EInfoFile> level(NSMatch3::parseInfoFile(file, bytes.size()));
    if (!level)
        __builtin_trap();
    const std::size_t at = level->version == 1 ? NSMatch3::INFO_V1_TABLES_AT : NSMatch3::INFO_V2_TABLES_AT;
    if (bytes.size() < at || (bytes.size() - at) % NSMatch3::INFO_TABLE_BYTES != 0 ||
        std::size_t(level->tables.count()) != (bytes.size() - at) / NSMatch3::INFO_TABLE_BYTES)
        __builtin_trap();
    std::unique_ptr<std::uint8_t[]> written(new std::uint8_t[NSMatch3::INFO_TABLE_BYTES]);
    for (int i = 0; i < level->tables.count(); i++) {
        const NSMatch3::EInfoTable* table = level->tables[i];
        if (!table->hasUsableSize())
            __builtin_trap();
        table->write(written.get());
        if (std::memcmp(written.get(), file + at + std::size_t(i) * NSMatch3::INFO_TABLE_BYTES,
                        NSMatch3::INFO_TABLE_BYTES) != 0)
            __builtin_trap();
    }
    return 0;
}
