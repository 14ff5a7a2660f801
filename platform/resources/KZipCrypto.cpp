#include "platform/resources/KZipCrypto.h"

#include <zlib.h>

namespace {

inline std::uint32_t crcByte(std::uint32_t crc, std::uint8_t c) {
    static const z_crc_t* table = get_crc_table();
    return static_cast<std::uint32_t>(table[(crc ^ c) & 0xFF]) ^ (crc >> 8);
}

}  // namespace

KZipCrypto::KZipCrypto(const char* password) {
    m_keys[0] = 0x12345678u;
    m_keys[1] = 0x23456789u;
    m_keys[2] = 0x34567890u;
    for (const char* p = password; p && *p; p++)
        updateKeys(static_cast<std::uint8_t>(*p));
}

void KZipCrypto::updateKeys(std::uint8_t c) {
    m_keys[0] = crcByte(m_keys[0], c);
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813u + 1u;
    m_keys[2] = crcByte(m_keys[2], static_cast<std::uint8_t>(m_keys[1] >> 24));
}

std::uint8_t KZipCrypto::streamByte() const {
    std::uint32_t temp = (m_keys[2] | 2u) & 0xFFFFu;
    return static_cast<std::uint8_t>((temp * (temp ^ 1u)) >> 8);
}

void KZipCrypto::decrypt(unsigned char* data, size_t length) {
    for (size_t i = 0; i < length; i++) {
        std::uint8_t c = static_cast<std::uint8_t>(data[i] ^ streamByte());
        updateKeys(c);
        data[i] = c;
    }
}

void KZipCrypto::encrypt(unsigned char* data, size_t length) {
    for (size_t i = 0; i < length; i++) {
        std::uint8_t mask = streamByte();
        updateKeys(data[i]);
        data[i] = static_cast<std::uint8_t>(data[i] ^ mask);
    }
}

bool KZipCrypto::decryptHeader(unsigned char* header, std::uint8_t checkByte) {
    decrypt(header, HEADER_SIZE);
    return header[HEADER_SIZE - 1] == checkByte;
}
