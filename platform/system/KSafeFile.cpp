#include "platform/system/KSafeFile.h"

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool writeFileSafely(const char* path, const void* data, std::size_t size) {
    if (!path || !path[0])
        return false;
    std::string temporary = std::string(path) + ".tmp-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    bool ok = true;
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (ok && done < size) {
        ssize_t written = ::write(fd, bytes + done, size - done);
        if (written <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(written);
    }
    ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), path) == 0;
    if (!ok) {
        std::remove(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    std::string folder = path;
    size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : folder.substr(0, slash));
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}
