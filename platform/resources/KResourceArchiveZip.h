// A zip pack read through minizip, with an optional password for all its entries.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/resources/KResourceArchive.h"

class KResourceArchiveZip : public KResourceArchive {
public:
    KResourceArchiveZip();
    ~KResourceArchiveZip() override;

    int open(const char* path, int ignored, const char* password) override;
    bool getFileInfo(const char* name, KResourceFileInfo* info) override;
    KResourceFile* openFile(const char* name) override;
    bool loadFile(const char* name, unsigned char** buffer, std::uint32_t* size) override;

    int getEntryCount() const override { return static_cast<int>(m_entries.size()); }
    const char* getEntryName(int index, bool* isFolder) const override;

private:
    // One item of the central directory, in directory order.
    struct Entry {
        char name[260];
        int nameLength;
        bool isFolder;
        // From the library's per-file information.
        std::uint64_t compressedSize;
        std::uint64_t uncompressedSize;
        std::uint32_t compressionMethod;
        std::uint32_t crc;
        std::uint32_t dosDate;  // DOS date in the high 16 bits, time in the low 16
        std::uint32_t flag;
        std::uint32_t externalAttributes;
        // Where the item sits in the directory, so it is reached without a search.
        std::uint64_t directoryPosition;
        std::uint64_t fileNumber;
    };

    void close();
    const Entry* findEntry(const char* name, bool filesOnly) const;
    // Reads the whole entry into a new zeroed buffer of size + 1 bytes; null on any failure.
    unsigned char* readEntry(const Entry& entry);
    unsigned char* readEncryptedEntry(const Entry& entry, unsigned char* out);

    void* m_zip = nullptr;  // the library's handle
    char m_password[256] = {};
    char m_path[260] = {};
    std::int64_t m_fileLength = 0;
    std::vector<Entry> m_entries;
    // Lower-case name -> index of the first entry of that name, so a lookup finds what a scan
    // of the list in order would find without walking thousands of entries.
    std::unordered_map<std::string, int> m_index;

    friend struct KResourceArchiveZipIo;
};
