// Tar packs: the header scan, every entry loaded and opened, reads across the entry ends,
// and the listing.
#include <cstdint>

#include "fuzz/FuzzArchive.h"
#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResourceArchiveTar.h"
#include "platform/system/KSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string path = writeFuzzScratch("input.tar", data, size);
    KResourceArchiveTar archive;
    if (archive.open(path.c_str(), 0, nullptr) != K_RESOURCE_OK)
        return 0;
    exerciseFuzzArchive(archive, 100, 700, 3);
    clearLogBuffer();
    return 0;
}
