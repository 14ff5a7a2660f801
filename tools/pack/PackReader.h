// Reads a zip or tar pack entry by entry, in the pack's order, for the tool's list and
// extract: every name whole (long zip names, GNU long names, PAX "path" records), and each
// entry's data streamed in pieces, so that no entry is ever held whole in memory.
//
// The zip directory is read through minizip; entry data is read raw, decrypted with the
// engine's traditional zip decryption, inflated and checked against its CRC here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct PackEntry {
    // As stored (a folder's ends with '/' in a zip): UTF-8 in a tar and in a zip entry whose
    // flag bit 11 says so; an unflagged zip name is kept byte for byte, as the game reads it.
    std::string name;
    bool isFolder = false;
    std::uint64_t size = 0;  // the data's size once read
    // Where the stored data lies in the pack, and how it is stored.
    std::uint64_t dataOffset = 0;
    std::uint64_t storedSize = 0;
    std::uint32_t method = 0;  // zip: 0 stored, 8 deflated
    bool encrypted = false;
    std::uint8_t checkByte = 0;  // zip: the encryption header's last byte
    std::uint32_t crc = 0;
};

class PackReader {
public:
    PackReader() = default;
    ~PackReader();
    PackReader(const PackReader&) = delete;
    PackReader& operator=(const PackReader&) = delete;

    // Reads the pack's directory (no entry data). False with a message when the pack cannot
    // be opened, is neither a zip nor a tar, or its directory is damaged (sizes past the end,
    // entries sharing data).
    bool open(const std::string& path, std::string& error);

    bool isZip() const { return m_isZip; }
    const std::vector<PackEntry>& entries() const { return m_entries; }
    // Entries the reader passed over (links, devices), each with why: for warnings.
    const std::vector<std::string>& skipped() const { return m_skipped; }

    // Streams one entry's data to sink in pieces (sink returns false to stop). False with a
    // message when the data is damaged or, for an encrypted entry, the password is wrong.
    using Sink = std::function<bool(const unsigned char* data, std::size_t size)>;
    bool read(std::size_t index, const std::string& password, const Sink& sink, std::string& error);

private:
    bool openZip(std::string& error);
    bool isEmptyZip();
    bool openTar(const unsigned char* head, std::size_t headSize, std::string& error);
    bool readZip(const PackEntry& entry, const std::string& password, const Sink& sink, std::string& error);
    bool readTar(const PackEntry& entry, const Sink& sink, std::string& error);

    std::string m_path;
    FILE* m_file = nullptr;
    std::uint64_t m_fileLength = 0;
    void* m_zip = nullptr;
    bool m_isZip = false;
    std::vector<PackEntry> m_entries;
    std::vector<std::string> m_skipped;
};

// A name as it is safe to print: control characters and backslashes escaped.
std::string printableName(const std::string& name);
