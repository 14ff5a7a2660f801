#include "platform/resources/KResourceFileZip.h"

#include <cstring>

KResourceFileZip::KResourceFileZip(unsigned char* data, std::uint32_t size) : m_data(data), m_size(size) {}

KResourceFileZip::~KResourceFileZip() {
    delete[] m_data;
}

int KResourceFileZip::seek(int origin, std::int64_t offset) {
    m_position = seekPosition(m_position, m_size, origin, offset);
    return K_RESOURCE_OK;
}

int KResourceFileZip::tell(std::int64_t* position) {
    if (position)
        *position = m_position;
    return K_RESOURCE_OK;
}

// Bytes outside the entry read as zeros. A request that cannot be met whole from the
// entry is a failure, so a reader never mistakes padding for data.
int KResourceFileZip::read(void* buffer, std::uint32_t length) {
    unsigned char* out = static_cast<unsigned char*>(buffer);
    std::uint32_t left = length;
    bool whole = fillBeforeStart(out, left, m_position) == 0;
    if (!left)
        return whole ? K_RESOURCE_OK : K_RESOURCE_READ_ERROR;
    if (m_position >= static_cast<std::int64_t>(m_size)) {
        std::memset(out, 0, left);
        m_position += left;
        return K_RESOURCE_READ_ERROR;
    }
    std::uint64_t available = static_cast<std::uint64_t>(m_size) - static_cast<std::uint64_t>(m_position);
    std::uint32_t copied = available < left ? static_cast<std::uint32_t>(available) : left;
    std::memcpy(out, m_data + m_position, copied);
    if (copied < left) {
        std::memset(out + copied, 0, left - copied);
        whole = false;
    }
    m_position += left;
    return whole ? K_RESOURCE_OK : K_RESOURCE_READ_ERROR;
}
