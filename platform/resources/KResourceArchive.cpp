#include "platform/resources/KResourceArchive.h"

#include <cstring>
#include <strings.h>

bool KResourceArchive::listEntry(const char* folder, const char* entryName, bool isFolder,
                                 KResourceEnumerateCallback callback, void* user) {
    size_t folderLength = folder ? std::strlen(folder) : 0;
    if (folderLength && strncasecmp(entryName, folder, folderLength) != 0)
        return true;
    if (std::strlen(entryName) < folderLength)
        return true;
    const char* rest = entryName + folderLength;
    while (*rest == '/')
        rest++;
    if (!*rest)
        return true;
    const char* slash = std::strchr(rest, '/');
    if (slash && slash[1] != '\0')
        return true;
    return callback(rest, isFolder, user);
}

const char* KResourceArchive::getEntryName(int, bool* isFolder) const {
    if (isFolder)
        *isFolder = false;
    return nullptr;
}
