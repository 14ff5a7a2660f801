// An open file of the resource layer, and the result codes and file information shared by
// every archive kind.
#pragma once

#include <cstdint>

#include "platform/base/KObjectListable.h"

// Result codes of the archive and file layer.
constexpr int K_RESOURCE_OK = 0;
constexpr int K_RESOURCE_NOTHING_TO_OPEN = 1000;  // a file without a stream, or the fallback opened as an archive
constexpr int K_RESOURCE_READ_ERROR = 1002;       // read, seek or position failure
constexpr int K_RESOURCE_NOT_FOUND = 1003;        // file not found or not openable
constexpr int K_RESOURCE_BAD_ARCHIVE = 1004;      // archive missing or invalid

// What the layer knows of a file or folder.
struct KResourceFileInfo {
    std::uint8_t isFolder = 0;
    std::uint8_t inArchive = 0;
    std::int64_t modificationTime = 0;  // seconds since 1970
    std::uint32_t size = 0;
};

// A file opened through an archive (or the file system) for streaming reads.
class KResourceFile : public KObjectListable {
public:
    KResourceFile() = default;
    ~KResourceFile() override = default;

    // origin 0: from the start, 1: from the current position, 2: from the end.
    virtual int seek(int origin, std::int64_t offset) = 0;
    virtual int tell(std::int64_t* position) = 0;
    virtual int read(void* buffer, std::uint32_t length) = 0;

protected:
    // Where a seek leads within an entry of size bytes (origin as for seek); the position may
    // lie before the start or beyond the end.
    static std::int64_t seekPosition(std::int64_t position, std::int64_t size, int origin, std::int64_t offset);
    // The part of a read lying before the start of its entry (a negative position) reads as
    // zeros: fills it and moves out, left and position past it. Returns the bytes filled.
    static std::uint32_t fillBeforeStart(unsigned char*& out, std::uint32_t& left, std::int64_t& position);
};
