// The video kit's data source over one resource file of the game (mounted archives first, then
// loose files), read on the kit's decode thread only.
#pragma once

#include <cstdint>
#include <string>

#include "compat/videokit/TheoraVideoManager.h"
#include "platform/resources/KResourceHandle.h"

// The kit's data source over one resource file (mounted archives first, then loose files).
class VyTheoraZandriDataSource : public TheoraDataSource {
public:
    explicit VyTheoraZandriDataSource(const char* path);
    // Closes the file.
    ~VyTheoraZandriDataSource() override;

    // The bytes delivered: the new position minus the old one; a read that runs past the end
    // of the file delivers what remained before it (0 from beyond the end).
    int read(void* buffer, int count) override;
    // A copy of the path text.
    std::string describe() override;
    // From the start of the file.
    void seek(std::uint64_t position) override;
    // The size recorded when the file was opened.
    std::uint64_t size() override;
    std::uint64_t tell() override;

    // Opens the file at the path's absolute data path and records its size (0 when its file
    // information is not found). False when it cannot be opened.
    bool open();

    KResourceHandle file;
    const char* pathText = nullptr;
    std::string pathCopy;
    std::uint64_t fileSize = 0;
};
