// An open tar entry, read in place from its archive's shared stream.
#pragma once

#include <cstdio>
#include <memory>

#include "platform/resources/KResourceFile.h"

class KResourceFileTar : public KResourceFile {
public:
    KResourceFileTar(std::shared_ptr<FILE> stream, int dataOffset, int size);
    ~KResourceFileTar() override = default;

    int seek(int origin, std::int64_t offset) override;
    int tell(std::int64_t* position) override;
    int read(void* buffer, std::uint32_t length) override;

private:
    std::shared_ptr<FILE> m_stream;
    int m_dataOffset;
    int m_size;
    std::int64_t m_position = 0;
};
