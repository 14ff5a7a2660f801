// The traditional PKWARE zip encryption: three 32-bit keys driven by CRC-32, and the
// 12-byte encryption header in front of each encrypted entry's data.
#pragma once

#include <cstddef>
#include <cstdint>

class KZipCrypto {
public:
    static constexpr int HEADER_SIZE = 12;

    explicit KZipCrypto(const char* password);

    void decrypt(unsigned char* data, size_t length);
    void encrypt(unsigned char* data, size_t length);

    // Decrypts the encryption header in place and checks its last byte against the
    // entry's check byte (the high byte of the CRC, or of the DOS time when the entry
    // carries a data descriptor). False: wrong password (or damaged data).
    bool decryptHeader(unsigned char* header, std::uint8_t checkByte);

private:
    std::uint32_t m_keys[3];
};
