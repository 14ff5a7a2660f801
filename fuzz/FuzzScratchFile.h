// The archive readers open packs by name: each harness writes its input to one scratch file
// of its own process and reads it back through the engine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

inline const std::string& fuzzScratchFolder() {
    static const std::string folder = [] {
        std::string pattern = "/tmp/vy_fuzz_XXXXXX";
        char* made = mkdtemp(pattern.data());
        if (!made)
            std::abort();
        return std::string(made);
    }();
    return folder;
}

inline std::string writeFuzzScratch(const char* name, const std::uint8_t* data, size_t size) {
    std::string path = fuzzScratchFolder() + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path;
}
