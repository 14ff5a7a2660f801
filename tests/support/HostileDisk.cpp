/*
 * Makes writes fail with the operating system's own errors while an object lives: constructors
 * lower the process's file-size limit or lock a folder tree, and destructors undo it. The folder
 * lock records each folder it changes, so one release serves a partial failure, a failed probe and
 * the destructor.
 */
#include "tests/support/HostileDisk.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

FullDisk::FullDisk(rlim_t allowedBytes) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    // Ignored before the limit drops, because the default action of SIGXFSZ ends the process.
    m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    // Only the soft limit changes; with the hard limit kept, the destructor can raise it again
    // without privileges.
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
        // Changes one bit of the flags just read, so the folder's other attributes survive.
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

ReadOnlyFolder::ReadOnlyFolder(std::string folder) {
    std::vector<std::string> folders{folder};
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
        if (entry.is_directory() && !entry.is_symlink())
            folders.push_back(entry.path().string());
    }
    const bool root = ::geteuid() == 0;
    m_immutable = root;
    for (const std::string& each : folders) {
        struct stat info {};
        if (::stat(each.c_str(), &info) != 0)
            continue;
        const bool locked = root ? setImmutable(each, true) : ::chmod(each.c_str(), 0555) == 0;
        if (!locked) {
            m_reason = std::string(root ? "running as root, and a folder's immutable flag cannot be set ("
                                        : "a folder's mode cannot be changed (") +
                       std::strerror(errno) + ")";
            release();
            return;
        }
        // The mask keeps the permission, setuid, setgid and sticky bits: a folder of mode 0755 is
        // locked as 0555 and gets 0755 back.
        m_locked.push_back({each, static_cast<unsigned>(info.st_mode & 07777)});
    }
    // Successful lock calls are not taken as proof; a probe file must also fail to be created.
    m_active = !writable(folder);
    if (!m_active) {
        m_reason = "the folder still takes new files";
        release();
    }
}

ReadOnlyFolder::~ReadOnlyFolder() {
    release();
}

void ReadOnlyFolder::release() {
    for (const Locked& each : m_locked) {
        if (m_immutable)
            setImmutable(each.folder, false);
        else
            ::chmod(each.folder.c_str(), static_cast<mode_t>(each.oldMode));
    }
    // Emptying the list lets the destructor call this again after the constructor already has.
    m_locked.clear();
}
