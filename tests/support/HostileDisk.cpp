#include "tests/support/HostileDisk.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

FullDisk::FullDisk(rlim_t allowedBytes) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    limit.rlim_cur = allowedBytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FullDisk::~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldSignal);
}

namespace {

bool setImmutable(const std::string& folder, bool on) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// True when a file can still be made in the folder.
bool writable(const std::string& folder) {
    const std::string probe = folder + "/.probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

}  // namespace

ReadOnlyFolder::ReadOnlyFolder(std::string folder) : m_folder(std::move(folder)) {
    struct stat info {};
    if (::stat(m_folder.c_str(), &info) == 0)
        m_oldMode = info.st_mode & 07777;
    if (::geteuid() != 0) {
        ::chmod(m_folder.c_str(), 0555);
    } else if (setImmutable(m_folder, true)) {
        m_immutable = true;
    } else {
        m_reason = std::string("running as root, and the folder's immutable flag cannot be set (") +
                   std::strerror(errno) + ")";
        return;
    }
    m_active = !writable(m_folder);
    if (!m_active) {
        m_reason = "the folder still takes new files";
        release();
    }
}

ReadOnlyFolder::~ReadOnlyFolder() {
    release();
}

void ReadOnlyFolder::release() {
    if (m_immutable)
        setImmutable(m_folder, false);
    else
        ::chmod(m_folder.c_str(), static_cast<mode_t>(m_oldMode));
    m_immutable = false;
}
