// A tar pack (ustar, and GNU long names through "././@LongLink" headers), read in place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/resources/KResourceArchive.h"

class KResourceArchiveTar : public KResourceArchive {
public:
    KResourceArchiveTar();
    ~KResourceArchiveTar() override;

    int open(const char* path, int ignored, const char* password) override;
    bool getFileInfo(const char* name, KResourceFileInfo* info) override;
    KResourceFile* openFile(const char* name) override;
    bool loadFile(const char* name, unsigned char** buffer, std::uint32_t* size) override;

    int getEntryCount() const override { return static_cast<int>(m_entries.size()); }
    const char* getEntryName(int index, bool* isFolder) const override;

private:
    struct Entry {
        char name[256];
        int dataOffset;
        int size;
        std::int64_t modificationTime;
        bool isFolder;
    };

    void close();
    const Entry* findEntry(const char* name, bool filesOnly) const;

    // The archive's stream, shared with every open entry: an open entry keeps it alive, so
    // unmounting the archive first cannot leave the entry reading a closed stream.
    std::shared_ptr<FILE> m_stream;
    std::vector<Entry> m_entries;
    // Lower-case name -> index of the first entry of that name, so a lookup finds what a scan
    // of the list in order would find without walking thousands of entries.
    // A tar may hold a folder and a file of the same name: files have an index of their own.
    std::unordered_map<std::string, int> m_index;
    std::unordered_map<std::string, int> m_fileIndex;
};
