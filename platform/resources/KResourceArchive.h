// An archive of the resource layer: a zip or tar pack, or the file system behind them.
// Mounted archives are chained through their list links into the archive search list.
#pragma once

#include <cstdint>

#include "platform/resources/KResourceFile.h"

// Called for each direct child of a listed folder; returning false stops the listing.
using KResourceEnumerateCallback = bool (*)(const char* name, bool isFolder, void* user);

class KResourceArchive : public KObjectListable {
public:
    KResourceArchive() = default;
    ~KResourceArchive() override = default;

    // Opens the archive at path; the second argument is unused. Returns a result code.
    virtual int open(const char* path, int ignored, const char* password) = 0;
    // Reports the entries lying directly in folder (a file, or a subfolder whose only '/' is
    // its last character), in archive order. Returns false when the callback asked to stop.
    virtual bool enumerateEntries(const char* folder, KResourceEnumerateCallback callback, void* user);
    virtual bool getFileInfo(const char* name, KResourceFileInfo* info) = 0;
    // A new open file (the caller deletes it), or null.
    virtual KResourceFile* openFile(const char* name) = 0;
    // A new buffer (new[]; the caller frees it with delete[]) of size + 1 bytes holding
    // the whole file followed by a zero byte.
    virtual bool loadFile(const char* name, unsigned char** buffer, std::uint32_t* size) = 0;

    // Every entry in archive order, for tools that check a whole pack (the file system
    // has none). The name stays valid while the archive is open.
    virtual int getEntryCount() const { return 0; }
    virtual const char* getEntryName(int index, bool* isFolder) const;
    // True when reading the pack's directory stopped at damaged data.
    bool isDamaged() const { return m_damaged; }

protected:
    // Hands a whole loaded file (new[], size + 1 bytes) to loadFile's caller: the buffer when
    // it is asked for (freed otherwise) and its size. Returns true.
    static bool handOverFile(unsigned char* data, std::uint32_t length, unsigned char** buffer, std::uint32_t* size);

    bool m_damaged = false;
};
