#include "platform/resources/KResourceArchiveDirect.h"

#include <optional>
#include <string>
#include <sys/stat.h>

#include "compat/win32/Win32Files.h"
#include "platform/resources/KResourceFileDirect.h"
#include "platform/system/KSystem.h"

int KResourceArchiveDirect::open(const char*, int, const char*) {
    return K_RESOURCE_NOTHING_TO_OPEN;
}

bool KResourceArchiveDirect::enumerateEntries(const char*, KResourceEnumerateCallback, void*) {
    return true;
}

// The status of a loose file or folder. Paths arrive with '\\' separators; one not found
// as named is found ignoring letter case, as the file opener does.
bool KResourceArchiveDirect::getFileInfo(const char* name, KResourceFileInfo* info) {
    if (!name || !info)
        return false;
    std::optional<std::string> path = compat::resolvePath(name, false);
    struct stat status {};
    if (!path || ::stat(path->c_str(), &status) != 0)
        return false;
    info->isFolder = S_ISDIR(status.st_mode) ? 1 : 0;
    info->inArchive = 0;
    info->modificationTime = static_cast<std::int64_t>(status.st_mtime);
    info->size = static_cast<std::uint32_t>(status.st_size);
    return true;
}

KResourceFile* KResourceArchiveDirect::openFile(const char* name) {
    if (!name)
        return nullptr;
    FILE* stream = openFileUtf8(name, "rb");
    if (!stream)
        return nullptr;
    return new KResourceFileDirect(stream);
}

bool KResourceArchiveDirect::loadFile(const char* name, unsigned char** buffer, std::uint32_t* size) {
    if (!name)
        return false;
    FILE* stream = openFileUtf8(name, "rb");
    if (!stream)
        return false;
    off_t length = -1;
    if (fseeko(stream, 0, SEEK_END) == 0)
        length = ftello(stream);
    // Whole-file loads are 32-bit sized; anything larger (or unsized) is a failure.
    if (length < 0 || length > static_cast<off_t>(INT32_MAX) || fseeko(stream, 0, SEEK_SET) != 0) {
        std::fclose(stream);
        return false;
    }
    auto* data = new unsigned char[static_cast<size_t>(length) + 1];
    bool whole = std::fread(data, 1, static_cast<size_t>(length), stream) == static_cast<size_t>(length);
    std::fclose(stream);
    if (!whole) {
        delete[] data;
        return false;
    }
    data[length] = 0;
    return handOverFile(data, static_cast<std::uint32_t>(length), buffer, size);
}
