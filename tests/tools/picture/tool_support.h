// Running the picture tool from the tests, and the files it reads and writes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/CommandRunner.h"
#include "tests/support/ScratchFolder.h"

inline const std::string& pictureTool() {
    static const std::string path = std::string(VY_TOOLS_BIN_DIR) + "/picture/picture";
    return path;
}

// Standard output only, as bytes.
inline std::vector<uint8_t> commandBytes(const std::string& command) {
    // A command that cannot be started and one that prints nothing both yield an empty vector, and
    // the exit status from pclose is dropped, so callers can judge only by the bytes.
    std::vector<uint8_t> out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return out;
    uint8_t buffer[65536];
    size_t n;
    // fread may return fewer bytes than asked for, so only the first n are appended; 0 ends the
    // loop at end of output or on a read error.
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    pclose(pipe);
    return out;
}

// A file that cannot be opened reads as empty, just like a file of no bytes.
inline std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return bool(out);
}
