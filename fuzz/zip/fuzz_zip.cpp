// Zip packs: the directory, every entry loaded, opened and read at odd positions, and the
// listing; the password is fixed so that the decryption path is reached too.
#include <cstdint>

#include "fuzz/FuzzArchive.h"
#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResourceArchiveZip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string path = writeFuzzScratch("input.zip", data, size);
    KResourceArchiveZip archive;
    if (archive.open(path.c_str(), 0, "pw") != K_RESOURCE_OK)
        return 0;
    exerciseFuzzArchive(archive, 10, 64, 5);
    return 0;
}
