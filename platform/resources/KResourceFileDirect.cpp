/*
 * Maps seek, tell and read onto one owned C stream and turns its failures into result codes; the
 * stream's own position is the only one kept.
 */
#include "platform/resources/KResourceFileDirect.h"

KResourceFileDirect::KResourceFileDirect(FILE* stream) : m_stream(stream) {}

KResourceFileDirect::~KResourceFileDirect() {
    if (m_stream)
        std::fclose(m_stream);
}

int KResourceFileDirect::seek(int origin, std::int64_t offset) {
    if (!m_stream)
        return K_RESOURCE_READ_ERROR;
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    return fseeko(m_stream, static_cast<off_t>(offset), whence) == 0 ? K_RESOURCE_OK : K_RESOURCE_READ_ERROR;
}

int KResourceFileDirect::tell(std::int64_t* position) {
    if (!m_stream)
        return K_RESOURCE_READ_ERROR;
    off_t at = ftello(m_stream);
    if (at < 0)
        return K_RESOURCE_READ_ERROR;
    if (position)
        *position = at;
    return K_RESOURCE_OK;
}

int KResourceFileDirect::read(void* buffer, std::uint32_t length) {
    if (!m_stream)
        return length ? K_RESOURCE_READ_ERROR : K_RESOURCE_OK;
    // A short read at the end of the file is an error, yet the bytes it got are in the buffer and
    // the stream has moved on.
    return std::fread(buffer, 1, length, m_stream) == length ? K_RESOURCE_OK : K_RESOURCE_READ_ERROR;
}
