// Tar packs: the header scan, every entry loaded and opened, reads across the entry ends,
// and the listing.
#include <cstdint>
#include <memory>

#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResourceArchiveTar.h"
#include "platform/system/KSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string path = writeFuzzScratch("input.tar", data, size);
    KResourceArchiveTar archive;
    if (archive.open(path.c_str(), 0, nullptr) != K_RESOURCE_OK)
        return 0;
    for (int i = 0; i < archive.getEntryCount() && i < 64; i++) {
        bool isFolder = false;
        const char* name = archive.getEntryName(i, &isFolder);
        KResourceFileInfo info;
        archive.getFileInfo(name, &info);
        unsigned char* buffer = nullptr;
        std::uint32_t length = 0;
        if (archive.loadFile(name, &buffer, &length)) {
            if (buffer[length] != 0)
                __builtin_trap();
            delete[] buffer;
        }
        std::unique_ptr<KResourceFile> file(archive.openFile(name));
        if (file) {
            unsigned char chunk[700];
            file->seek(2, -100);
            file->read(chunk, sizeof(chunk));
            file->seek(0, -3);
            file->read(chunk, 8);
        }
    }
    archive.enumerateEntries("", [](const char*, bool, void*) { return true; }, nullptr);
    clearLogBuffer();
    return 0;
}
