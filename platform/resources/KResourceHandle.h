// Holds at most one open resource file; used on the stack by streaming readers.
#pragma once

#include "platform/resources/KResourceFile.h"

class KResourceHandle {
public:
    KResourceHandle() = default;
    ~KResourceHandle() { close(); }
    KResourceHandle(const KResourceHandle&) = delete;
    KResourceHandle& operator=(const KResourceHandle&) = delete;

    // Looks the path up like every lookup of the layer (mounted archives, then the file
    // system) and holds the opened file: 0, or 1003 when it is nowhere.
    int open(const char* path);
    // Deletes the held file, if any.
    void close();

    KResourceFile* file() const { return m_file; }
    // Pass-throughs to the held file; 1000 when none is held.
    int seek(int origin, std::int64_t offset) {
        return m_file ? m_file->seek(origin, offset) : K_RESOURCE_NOTHING_TO_OPEN;
    }
    int tell(std::int64_t* position) { return m_file ? m_file->tell(position) : K_RESOURCE_NOTHING_TO_OPEN; }
    int read(void* buffer, std::uint32_t length) {
        return m_file ? m_file->read(buffer, length) : K_RESOURCE_NOTHING_TO_OPEN;
    }

private:
    KResourceFile* m_file = nullptr;
};
