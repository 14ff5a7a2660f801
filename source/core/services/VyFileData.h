// A data file read whole through the resource layer (packs first, then loose files).
#pragma once

#include <cstdint>

struct VyFileData {
    std::int32_t size = 0;
    std::int32_t position = 0;      // for callers that walk the data
    unsigned char* data = nullptr;  // size + 1 bytes, the last one zero; or none

    // Reads the data file (a path relative to the data folder, or absolute) whole.
    // False when it is in no pack and no folder, or cannot be read whole.
    bool load(const char* name);
    // Frees the data; size and position become 0.
    void release();
};
