#include "platform/resources/KResourceFileTar.h"

#include "platform/resources/KResource.h"

KResourceFileTar::KResourceFileTar(std::shared_ptr<FILE> stream, int dataOffset, int size)
    : m_stream(std::move(stream)), m_dataOffset(dataOffset), m_size(size) {}

int KResourceFileTar::seek(int origin, std::int64_t offset) {
    if (!m_stream)
        return K_RESOURCE_NOTHING_TO_OPEN;
    m_position = seekPosition(m_position, m_size, origin, offset);
    return K_RESOURCE_OK;
}

int KResourceFileTar::tell(std::int64_t* position) {
    if (!m_stream)
        return K_RESOURCE_NOTHING_TO_OPEN;
    if (position)
        *position = m_position;
    return K_RESOURCE_OK;
}

// Bytes before the start read as zeros; bytes beyond the entry are not read and the
// buffer keeps them as it was. The result is 0 only when the whole request was data.
int KResourceFileTar::read(void* buffer, std::uint32_t length) {
    if (!m_stream)
        return K_RESOURCE_NOTHING_TO_OPEN;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    std::uint32_t left = length;
    std::uint64_t readCount = 0;
    fillBeforeStart(out, left, m_position);
    if (left && m_position < m_size) {
        std::uint64_t available = static_cast<std::uint64_t>(m_size - m_position);
        size_t wanted = available < left ? static_cast<size_t>(available) : left;
        KSysLockAutoRelease guard(getResourceLock());
        if (fseeko(m_stream.get(), static_cast<off_t>(m_dataOffset + m_position), SEEK_SET) == 0)
            readCount = std::fread(out, 1, wanted, m_stream.get());
    }
    m_position += left;
    return readCount == length ? K_RESOURCE_OK : K_RESOURCE_READ_ERROR;
}
