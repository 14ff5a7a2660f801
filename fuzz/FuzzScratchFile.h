// The archive readers open packs by name: each harness writes its input to one scratch file
// of its own process and reads it back through the engine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

inline char fuzzScratchPath[] = "/tmp/vy_fuzz_XXXXXX";

// Removes the scratch folder when the fuzzer ends.
inline void removeFuzzScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(fuzzScratchPath, ignored);
}

inline const std::string& fuzzScratchFolder() {
    static const std::string folder = [] {
        if (!mkdtemp(fuzzScratchPath))
            std::abort();
        std::atexit(removeFuzzScratch);
        return std::string(fuzzScratchPath);
    }();
    return folder;
}

// Writes the bytes to the path as they are (no sync: the harness reads them right away).
inline void writeFuzzBytes(const std::string& path, const std::uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
}

inline std::string writeFuzzScratch(const char* name, const std::uint8_t* data, size_t size) {
    std::string path = fuzzScratchFolder() + "/" + name;
    writeFuzzBytes(path, data, size);
    return path;
}
