#include "platform/resources/KResourceArchiveDirect.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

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

namespace {

// A regular file's bytes read straight from its descriptor into a buffer of its size: no
// stream buffer, no seeks. No value for anything else (the caller then sizes it by seeking).
std::optional<bool> readRegularFile(FILE* stream, unsigned char** out, off_t* outLength) {
    const int descriptor = fileno(stream);
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const off_t length = status.st_size;
    // Whole-file loads are 32-bit sized; anything larger is a failure.
    if (length < 0 || length > static_cast<off_t>(INT32_MAX))
        return false;
    auto* data = new unsigned char[static_cast<size_t>(length) + 1];
    off_t got = 0;
    while (got < length) {
        const ssize_t n = ::read(descriptor, data + got, static_cast<size_t>(length - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    if (got != length) {
        delete[] data;
        return false;
    }
    *out = data;
    *outLength = length;
    return true;
}

}  // namespace

bool KResourceArchiveDirect::loadFile(const char* name, unsigned char** buffer, std::uint32_t* size) {
    if (!name)
        return false;
    FILE* stream = openFileUtf8(name, "rb");
    if (!stream)
        return false;
    unsigned char* data = nullptr;
    off_t length = -1;
    if (std::optional<bool> read = readRegularFile(stream, &data, &length)) {
        std::fclose(stream);
        if (!*read)
            return false;
        data[length] = 0;
        return handOverFile(data, static_cast<std::uint32_t>(length), buffer, size);
    }
    if (fseeko(stream, 0, SEEK_END) == 0)
        length = ftello(stream);
    // Whole-file loads are 32-bit sized; anything larger (or unsized) is a failure.
    if (length < 0 || length > static_cast<off_t>(INT32_MAX) || fseeko(stream, 0, SEEK_SET) != 0) {
        std::fclose(stream);
        return false;
    }
    data = new unsigned char[static_cast<size_t>(length) + 1];
    bool whole = std::fread(data, 1, static_cast<size_t>(length), stream) == static_cast<size_t>(length);
    std::fclose(stream);
    if (!whole) {
        delete[] data;
        return false;
    }
    data[length] = 0;
    return handOverFile(data, static_cast<std::uint32_t>(length), buffer, size);
}
