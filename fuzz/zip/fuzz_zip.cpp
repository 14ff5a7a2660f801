// Zip packs: the directory, every entry loaded, opened and read at odd positions, and the
// listing; the password is fixed so that the decryption path is reached too.
#include <cstdint>
#include <memory>

#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResourceArchiveZip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string path = writeFuzzScratch("input.zip", data, size);
    KResourceArchiveZip archive;
    if (archive.open(path.c_str(), 0, "pw") != K_RESOURCE_OK)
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
            unsigned char chunk[64];
            file->seek(2, -10);
            file->read(chunk, sizeof(chunk));
            file->seek(0, -5);
            file->read(chunk, 8);
        }
    }
    archive.enumerateEntries("", [](const char*, bool, void*) { return true; }, nullptr);
    return 0;
}
