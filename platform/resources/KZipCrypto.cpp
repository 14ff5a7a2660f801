#include "platform/resources/KZipCrypto.h"

#include <array>

namespace {

// The CRC-32 byte table (reflected polynomial 0xEDB88320), made at compile time.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; i++) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; bit++)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

// The key stream byte depends only on bits 2..15 of the third key: with t = key | 2, the
// low bit of t only swaps the two factors of t * (t ^ 1). So 16,384 bytes hold every answer.
constexpr std::array<std::uint8_t, 16384> makeStreamTable() {
    std::array<std::uint8_t, 16384> table{};
    for (std::uint32_t i = 0; i < 16384; i++) {
        std::uint32_t t = (i << 2) | 2u;
        table[i] = static_cast<std::uint8_t>((t * (t ^ 1u)) >> 8);
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> CRC_TABLE = makeCrcTable();
constexpr std::array<std::uint8_t, 16384> STREAM_TABLE = makeStreamTable();

// One step of the key schedule on plain byte c. Every byte depends on the keys the previous
// byte left, so the work is serial by nature: the keys stay in registers and each step is
// two table reads, a multiply and a few shifts.
struct Keys {
    std::uint32_t k0, k1, k2;

    inline std::uint8_t streamByte() const { return STREAM_TABLE[(k2 >> 2) & 0x3FFFu]; }
    inline void update(std::uint8_t c) {
        k0 = CRC_TABLE[(k0 ^ c) & 0xFFu] ^ (k0 >> 8);
        k1 = (k1 + (k0 & 0xFFu)) * 134775813u + 1u;
        k2 = CRC_TABLE[(k2 ^ (k1 >> 24)) & 0xFFu] ^ (k2 >> 8);
    }
};

}  // namespace

KZipCrypto::KZipCrypto(const char* password) {
    Keys keys{0x12345678u, 0x23456789u, 0x34567890u};
    for (const char* p = password; p && *p; p++)
        keys.update(static_cast<std::uint8_t>(*p));
    m_keys[0] = keys.k0;
    m_keys[1] = keys.k1;
    m_keys[2] = keys.k2;
}

void KZipCrypto::decrypt(unsigned char* data, size_t length) {
    Keys keys{m_keys[0], m_keys[1], m_keys[2]};
    for (size_t i = 0; i < length; i++) {
        std::uint8_t c = static_cast<std::uint8_t>(data[i] ^ keys.streamByte());
        keys.update(c);
        data[i] = c;
    }
    m_keys[0] = keys.k0;
    m_keys[1] = keys.k1;
    m_keys[2] = keys.k2;
}

void KZipCrypto::encrypt(unsigned char* data, size_t length) {
    Keys keys{m_keys[0], m_keys[1], m_keys[2]};
    for (size_t i = 0; i < length; i++) {
        std::uint8_t mask = keys.streamByte();
        keys.update(data[i]);
        data[i] = static_cast<std::uint8_t>(data[i] ^ mask);
    }
    m_keys[0] = keys.k0;
    m_keys[1] = keys.k1;
    m_keys[2] = keys.k2;
}

bool KZipCrypto::decryptHeader(unsigned char* header, std::uint8_t checkByte) {
    decrypt(header, HEADER_SIZE);
    return header[HEADER_SIZE - 1] == checkByte;
}
