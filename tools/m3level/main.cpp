// m3level INPUT.txt OUTPUT.m3bin   the level file of the text form (see M3LevelText.h)
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/system/KSafeFile.h"
#include "tools/m3level/M3LevelText.h"

namespace {

const char* const USAGE =
    "usage: m3level INPUT.txt OUTPUT.m3bin\n"
    "Writes the grid match-three level file of a level's text form. Refused: text it cannot\n"
    "read and levels the game would not read (a table without a size).\n"
    "Exit status: 0 on success, 1 on a refused level or an unwritable file, 2 on a usage error.\n";

}  // namespace

// The level is built whole in memory before the output is touched, so a refused level leaves an
// existing OUTPUT as it was.
int main(int argc, char** argv) {
    // argc counts the program's own name, so two file arguments make 3.
    if (argc != 3) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // Binary mode hands the text over byte for byte, with no line-end translation on platforms
    // that have one.
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "m3level: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string bytes;
    std::string error;
    // A false return carries its reason in error, which is printed after the input's name.
    if (!buildLevelFile(text, &bytes, &error)) {
        std::fprintf(stderr, "m3level: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!writeFileSafely(argv[2], bytes.data(), bytes.size())) {
        std::fprintf(stderr, "m3level: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
