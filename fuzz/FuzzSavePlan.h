// Well-formed binary save records from a fuzzer's bytes: random bytes seldom pass the records'
// checks, so a plan turns each byte into a record (ints, bytes, texts, values and arrays, the
// record letters of profiles and game states, and names the save fixtures know), leaving the
// contents and their order arbitrary. Also: a fresh scratch folder per input, and a count of
// its files, so that a harness can show that no read ever removes one.
#pragma once

#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <string>

#include "fuzz/FuzzScratchFile.h"
#include "source/core/base/VyStringTable.h"
#include "source/save/VySaveStream.h"

inline void writeFuzzSavePlan(VySaveStream& stream, const std::uint8_t* data, size_t size) {
    size_t at = 0;
    auto take = [&](void* out, size_t n) {
        std::memset(out, 0, n);
        const size_t got = size - at < n ? size - at : n;
        std::memcpy(out, data + at, got);
        at += got;
    };
    static const char* const words[] = {"fuzz",    "a",   "b",      "t",    "crop_a", "#v",
                                        "#&a_05",  "#&a", "#&gold", "key",  "lens",   "rope",
                                        "lantern", "gem", "Ann",    "../x", "",       "mg_untangle"};
    static const char letters[] = "VXIKMSERTPAG";
    while (at < size) {
        const std::uint8_t op = data[at++];
        switch (op % 7) {
        case 0: {
            std::int32_t value = 0;
            take(&value, 4);
            stream.serializeInt(value);
            break;
        }
        case 1: {
            std::int32_t value = static_cast<std::int8_t>(op) / 7;
            stream.serializeInt(value);
            break;
        }
        case 2: {
            std::uint8_t letter = static_cast<std::uint8_t>(letters[(op / 7) % (sizeof(letters) - 1)]);
            stream.serializeByte(letter);
            break;
        }
        case 3: {
            EInternedString word = internString(words[(op / 7) % (sizeof(words) / sizeof(words[0]))]);
            stream.serializeString(word);
            break;
        }
        case 4: {
            std::uint8_t length = 0;
            take(&length, 1);
            char text[256] = {};
            take(text, length);
            EInternedString interned = internString(text);
            stream.serializeString(interned);
            break;
        }
        case 5: {
            EValue value;
            value.setNumber(static_cast<float>(op));
            stream.serializeValue(value);
            break;
        }
        default: {
            std::uint8_t value = 0;
            take(&value, 1);
            stream.serializeByte(value);
            break;
        }
        }
    }
}

// An empty folder for one input under the harness's scratch folder.
inline std::string freshFuzzFolder(const char* name) {
    const std::string folder = fuzzScratchFolder() + "/" + name;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

// Regular files in the folder and the folders below it.
inline int countFuzzFiles(const std::string& folder) {
    int count = 0;
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_regular_file(ignored))
            count++;
    }
    return count;
}
