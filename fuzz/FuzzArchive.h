// What the archive harnesses do with a mounted pack: every entry (up to 64) looked up,
// loaded, opened and read across its ends, then the whole listing.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/resources/KResourceArchive.h"

// tailBack: how far before the end the first read starts; chunk: its length (at most 700);
// beforeStart: how far before the start the second, 8-byte read starts.
inline void exerciseFuzzArchive(KResourceArchive& archive, std::int64_t tailBack, std::uint32_t chunk,
                                std::int64_t beforeStart) {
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
            unsigned char bytes[700];
            file->seek(2, -tailBack);
            file->read(bytes, chunk);
            file->seek(0, -beforeStart);
            file->read(bytes, 8);
        }
    }
    archive.enumerateEntries(
        "", [](const char*, bool, void*) { return true; }, nullptr);
}
