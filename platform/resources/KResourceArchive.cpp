#include "platform/resources/KResourceArchive.h"

#include <cstring>

#include "compat/base/Ascii.h"

namespace {

// entryName is reported when it lies directly in folder. Returns false when the callback
// asked to stop.
bool listEntry(const char* folder, const char* entryName, bool isFolder, KResourceEnumerateCallback callback,
               void* user) {
    size_t folderLength = folder ? std::strlen(folder) : 0;
    if (folderLength && compat::asciiCompareIgnoringCase(entryName, folder, folderLength) != 0)
        return true;
    if (std::strlen(entryName) < folderLength)
        return true;
    const char* rest = entryName + folderLength;
    // "database.txt" begins with "data" but lies beside that folder, not in it.
    if (folderLength && folder[folderLength - 1] != '/' && *rest != '/')
        return true;
    while (*rest == '/')
        rest++;
    if (!*rest)
        return true;
    const char* slash = std::strchr(rest, '/');
    if (slash && slash[1] != '\0')
        return true;
    return callback(rest, isFolder, user);
}

}  // namespace

bool KResourceArchive::enumerateEntries(const char* folder, KResourceEnumerateCallback callback, void* user) {
    if (!callback)
        return true;
    for (int i = 0, count = getEntryCount(); i < count; i++) {
        bool isFolder = false;
        const char* name = getEntryName(i, &isFolder);
        if (name && !listEntry(folder, name, isFolder, callback, user))
            return false;
    }
    return true;
}

const char* KResourceArchive::getEntryName(int, bool* isFolder) const {
    if (isFolder)
        *isFolder = false;
    return nullptr;
}

bool KResourceArchive::handOverFile(unsigned char* data, std::uint32_t length, unsigned char** buffer,
                                    std::uint32_t* size) {
    if (buffer)
        *buffer = data;
    else
        delete[] data;
    if (size)
        *size = length;
    return true;
}
