// An open zip entry: its whole uncompressed copy, read as plain memory.
#pragma once

#include "platform/resources/KResourceFile.h"

class KResourceFileZip : public KResourceFile {
public:
    // Takes ownership of data (new[]).
    KResourceFileZip(unsigned char* data, std::uint32_t size);
    ~KResourceFileZip() override;

    int seek(int origin, std::int64_t offset) override;
    int tell(std::int64_t* position) override;
    int read(void* buffer, std::uint32_t length) override;

private:
    unsigned char* m_data;
    std::uint32_t m_size;
    std::int64_t m_position = 0;  // may lie before the start or beyond the end
};
