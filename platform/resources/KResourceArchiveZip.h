// A zip pack read through minizip, with an optional password for all its entries. Deflated
// entries are read whole: their raw bytes are read at once and inflated in one call by
// libdeflate, which is much faster than minizip's streaming inflate for whole buffers; minizip
// reads the directory, finds each entry's data and reads stored entries.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/resources/KResourceArchive.h"

struct libdeflate_decompressor;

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
        // The name's bytes as stored: UTF-8, like the data paths, when the entry's flag bit 11
        // says so; otherwise whatever the tool that wrote it used, never converted.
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
        // Where the entry's raw data starts in the pack, once a read has found it (0: not
        // yet; data never starts at 0, a local header comes first).
        std::uint64_t dataOffset;
    };

    void close();
    Entry* findEntry(const char* name, bool filesOnly);
    // Reads the whole entry into a new zeroed buffer of size + 1 bytes; null on any failure.
    unsigned char* readEntry(Entry& entry);
    // The entry's raw bytes (as stored: encrypted and/or deflated) in the scratch buffer; null
    // when they cannot be read.
    unsigned char* rawEntry(Entry& entry);
    // Decrypts (when the entry is encrypted) and inflates the raw bytes into out, then checks
    // the CRC. False with wrongKey set when the password check fails.
    bool decodeEntry(Entry& entry, unsigned char* out, bool& wrongKey);

    void* m_zip = nullptr;     // the library's handle
    FILE* m_stream = nullptr;  // the pack file the library opened
    // The library's reads of the pack go through two windows, so its many small reads of
    // headers cost no system call each: one over the directory (and everything else), and
    // one in the scratch buffer, filled from a local header on with the whole entry after it.
    struct Window {
        unsigned char* data = nullptr;
        std::uint64_t start = 0;
        size_t length = 0;
    };
    static constexpr size_t DIRECTORY_WINDOW_BYTES = 64 * 1024;
    std::uint64_t m_position = 0;  // the library's read position
    bool m_readingLocalHeader = false;
    size_t m_localReadAhead = 0;
    std::unique_ptr<unsigned char[]> m_directoryBuffer;
    Window m_directoryWindow;
    Window m_localWindow;
    size_t readPack(void* buffer, size_t size);
    void forgetWindows();
    bool ensureScratch(size_t size);
    libdeflate_decompressor* m_inflater = nullptr;  // made at the first deflated read
    // Scratch for raw entry bytes, kept between reads up to KEPT_SCRATCH_BYTES.
    static constexpr size_t KEPT_SCRATCH_BYTES = 1u << 20;
    std::unique_ptr<unsigned char[]> m_raw;
    size_t m_rawCapacity = 0;
    char m_password[256] = {};
    char m_path[260] = {};
    std::int64_t m_fileLength = 0;
    std::vector<Entry> m_entries;
    // Lower-case name -> index of the first entry of that name, so a lookup finds what a scan
    // of the list in order would find without walking thousands of entries.
    std::unordered_map<std::string, int> m_index;

    friend struct KResourceArchiveZipIo;
};
