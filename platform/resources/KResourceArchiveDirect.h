// The file system as an archive: the fallback behind every mounted pack.
#pragma once

#include "platform/resources/KResourceArchive.h"

class KResourceArchiveDirect : public KResourceArchive {
public:
    KResourceArchiveDirect() = default;
    ~KResourceArchiveDirect() override = default;

    // The file system cannot be mounted as an archive: 1000.
    int open(const char* path, int ignored, const char* password) override;
    // Lists nothing (folders of the file system are listed by enumerateFolder).
    bool enumerateEntries(const char* folder, KResourceEnumerateCallback callback, void* user) override;
    bool getFileInfo(const char* name, KResourceFileInfo* info) override;
    KResourceFile* openFile(const char* name) override;
    bool loadFile(const char* name, unsigned char** buffer, std::uint32_t* size) override;
};
