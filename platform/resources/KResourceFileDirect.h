// A loose file of the file system, read through its own C stream.
#pragma once

#include <cstdio>

#include "platform/resources/KResourceFile.h"

class KResourceFileDirect : public KResourceFile {
public:
    // Takes ownership of the stream.
    explicit KResourceFileDirect(FILE* stream);
    ~KResourceFileDirect() override;

    int seek(int origin, std::int64_t offset) override;
    int tell(std::int64_t* position) override;
    int read(void* buffer, std::uint32_t length) override;

private:
    FILE* m_stream;
};
