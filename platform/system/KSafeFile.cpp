#include "platform/system/KSafeFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder part of a path, for the temporary and for syncing the rename.
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The test hook's fault: the step it watches (-1 none), the steps of that kind still to pass
// and what happens at the chosen one.
std::atomic<int> faultStep{-1};
std::atomic<int> faultCountdown{0};
std::atomic<int> faultAction{0};
// Set when a halting fault fired: every step fails from then on.
std::atomic<bool> faultHalted{false};

// True when this step is the one a test chose to fail, or comes after a halting one; does not
// return when it chose to stop.
bool faultAt(KSafeFileStep step) {
    if (faultHalted.load(std::memory_order_acquire)) {
        errno = EIO;
        return true;
    }
    if (faultStep.load(std::memory_order_acquire) != static_cast<int>(step))
        return false;
    if (faultCountdown.fetch_sub(1) != 1)
        return false;
    faultStep.store(-1);
    if (faultAction.load() == static_cast<int>(KSafeFileFaultAction::Stop)) {
        std::raise(SIGKILL);
        _exit(137);
    }
    if (faultAction.load() == static_cast<int>(KSafeFileFaultAction::Halt))
        faultHalted.store(true, std::memory_order_release);
    errno = EIO;
    return true;
}

const char TEMPORARY_PREFIX[] = ".vy-";
const char TEMPORARY_SUFFIX[] = ".tmp";
constexpr std::size_t TEMPORARY_LETTERS = 10;

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True for a name the writer makes: ".vy-", ten lower-case letters or digits, ".tmp".
bool isTemporaryName(const char* name) {
    const std::size_t prefix = sizeof(TEMPORARY_PREFIX) - 1;
    const std::size_t suffix = sizeof(TEMPORARY_SUFFIX) - 1;
    if (std::strlen(name) != prefix + TEMPORARY_LETTERS + suffix)
        return false;
    if (std::strncmp(name, TEMPORARY_PREFIX, prefix) != 0 ||
        std::strcmp(name + prefix + TEMPORARY_LETTERS, TEMPORARY_SUFFIX) != 0)
        return false;
    for (std::size_t i = prefix; i < prefix + TEMPORARY_LETTERS; i++) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Removes the named temporary of the open folder when it is a regular file of this user that
// no writer holds: a live writer keeps its temporary locked from the moment it is made until
// it is renamed or removed, so a lock taken here means the writer's process has ended.
bool sweepTemporary(int folderFd, const char* name) {
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat held {};
    struct stat named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        held.st_uid == ::geteuid() && ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(held, named))
        removed = ::unlinkat(folderFd, name, 0) == 0;
    ::close(fd);
    return removed;
}

int sweepFolder(int folderFd, int depth) {
    const int listFd = ::dup(folderFd);
    if (listFd < 0)
        return 0;
    DIR* folder = ::fdopendir(listFd);
    if (!folder) {
        ::close(listFd);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat info {};
        if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(info.st_mode) && isTemporaryName(name)) {
            removed += sweepTemporary(folderFd, name) ? 1 : 0;
        } else if (S_ISDIR(info.st_mode) && depth > 0) {
            // Never through a link: only the folders below this one.
            const int child = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                removed += sweepFolder(child, depth - 1);
                ::close(child);
            }
        }
    }
    ::closedir(folder);
    return removed;
}

}  // namespace

int sweepSafeFileTemporaries(const char* folder, int depth) {
    if (!folder || !folder[0])
        return 0;
    const int folderFd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    const int removed = sweepFolder(folderFd, depth);
    ::close(folderFd);
    return removed;
}

void setSafeFileFault(KSafeFileStep step, int nth, KSafeFileFaultAction action) {
    faultStep.store(-1);
    faultHalted.store(false);
    faultCountdown.store(nth);
    faultAction.store(static_cast<int>(action));
    faultStep.store(static_cast<int>(step), std::memory_order_release);
}

void clearSafeFileFault() {
    faultStep.store(-1);
    faultHalted.store(false);
}

bool safeFileFaultHalted() {
    return faultHalted.load();
}

KSafeFileWriter::~KSafeFileWriter() {
    abandon();
}

bool KSafeFileWriter::fail(int error) {
    if (!m_error)
        m_error = error ? error : EIO;
    return false;
}

bool KSafeFileWriter::open(const char* path) {
    abandon();
    m_error = 0;
    if (!path || !path[0])
        return fail(ENOENT);
    m_target = path;
    if (faultAt(KSafeFileStep::Open))
        return fail(EIO);
    // A short hidden name in the target's folder. The file is made with 0666, so the kernel
    // applies the umask (and any default access list of the folder) as for any new file.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string folder = folderOf(m_target);
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string name = TEMPORARY_PREFIX;
        for (std::size_t i = 0; i < TEMPORARY_LETTERS; i++)
            name += letters[device() % (sizeof(letters) - 1)];
        std::string temporary = (folder == "/" ? std::string() : folder) + "/" + name + TEMPORARY_SUFFIX;
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(errno);
        if (fd < 0)
            continue;
        // Locked while it is ours, so that the sweep of another process's start leaves it. A
        // sweep that came between the making and the lock has removed it: try another name.
        // A file system without these locks has no sweep to fear from them either.
        const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        const bool sweeping = !taken && errno == EWOULDBLOCK;
        struct stat held {};
        struct stat named {};
        if (sweeping || ::fstat(fd, &held) != 0 || ::lstat(temporary.c_str(), &named) != 0 || !sameFile(held, named)) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_temporary = temporary;
        return true;
    }
    return fail(EEXIST);
}

bool KSafeFileWriter::write(const void* data, std::size_t size) {
    if (m_fd < 0)
        return fail(EBADF);
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        if (faultAt(KSafeFileStep::Write))
            return fail(EIO);
        ssize_t written = ::write(m_fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return fail(written < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool KSafeFileWriter::commit(bool syncFolder) {
    if (m_fd < 0) {
        abandon();
        return fail(EBADF);
    }
    // The file it replaces keeps its permissions (a private file stays private). Set-user and
    // set-group bits are not carried over to new contents.
    struct stat old {};
    if (::lstat(m_target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(m_fd, old.st_mode & 0777) != 0)
        fail(errno);
    if (!m_error && (faultAt(KSafeFileStep::Sync) || ::fsync(m_fd) != 0))
        fail(errno);
    // The lock lives as long as any descriptor of the file: a copy keeps it until the rename
    // (or the removal) is done, so that no sweep takes the temporary in between.
    const int lockFd = ::dup(m_fd);
    if (::close(m_fd) != 0)
        fail(errno);
    m_fd = -1;
    if (!m_error && (faultAt(KSafeFileStep::Rename) || std::rename(m_temporary.c_str(), m_target.c_str()) != 0))
        fail(errno);
    if (m_error) {
        abandon();
        if (lockFd >= 0)
            ::close(lockFd);
        return false;
    }
    if (lockFd >= 0)
        ::close(lockFd);
    m_temporary.clear();
    // The rename itself reaches the disk with the folder.
    // The target already holds the new contents when this fails; the failure is still reported,
    // since they may not survive a power cut.
    if (syncFolder && !syncFolderOf(m_target.c_str()))
        return fail(errno);
    return true;
}

bool syncFolderOf(const char* path) {
    int folderFd = ::open(folderOf(path ? path : "").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    const bool synced = !faultAt(KSafeFileStep::FolderSync) && ::fsync(folderFd) == 0;
    const int syncError = errno;
    ::close(folderFd);
    errno = syncError;
    return synced || syncError == EINVAL || syncError == ENOTSUP;
}

void KSafeFileWriter::abandon() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

bool writeFileSafely(const char* path, const void* data, std::size_t size) {
    KSafeFileWriter writer;
    if (writer.open(path) && writer.write(data, size) && writer.commit())
        return true;
    errno = writer.error();
    return false;
}

bool removeSafely(const char* path) {
    if (!path) {
        errno = EINVAL;
        return false;
    }
    return !faultAt(KSafeFileStep::Remove) && std::remove(path) == 0;
}

bool renameSafely(const char* from, const char* to, bool syncFolder) {
    if (!from || !to) {
        errno = EINVAL;
        return false;
    }
    if (faultAt(KSafeFileStep::Rename) || std::rename(from, to) != 0)
        return false;
    return !syncFolder || syncFolderOf(to);
}

bool putAsideSafely(const char* path, std::string* aside) {
    if (!path || !aside) {
        errno = EINVAL;
        return false;
    }
    auto taken = [](const std::string& name) {
        struct stat info {};
        return ::lstat(name.c_str(), &info) == 0;
    };
    *aside = std::string(path) + ".bad";
    for (int n = 2; taken(*aside) && n < 1000; n++)
        *aside = std::string(path) + ".bad" + std::to_string(n);
    if (taken(*aside)) {
        errno = EEXIST;
        return false;
    }
    return renameSafely(path, aside->c_str());
}

bool linkSafely(const char* existing, const char* target, bool syncFolder) {
    if (!existing || !target) {
        errno = EINVAL;
        return false;
    }
    // A second name made beside the target under a writer's temporary name, then renamed over
    // the target: the target is its old file or the new one at every moment.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    const std::string folder = folderOf(target);
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string name = TEMPORARY_PREFIX;
        for (std::size_t i = 0; i < TEMPORARY_LETTERS; i++)
            name += letters[device() % (sizeof(letters) - 1)];
        const std::string temporary = (folder == "/" ? std::string() : folder) + "/" + name + TEMPORARY_SUFFIX;
        if (faultAt(KSafeFileStep::Open))
            return false;
        if (::link(existing, temporary.c_str()) != 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        if (faultAt(KSafeFileStep::Rename) || std::rename(temporary.c_str(), target) != 0) {
            const int error = errno;
            ::unlink(temporary.c_str());
            errno = error;
            return false;
        }
        return !syncFolder || syncFolderOf(target);
    }
    if (errno == EEXIST)
        return false;
    // A file system without hard links: the copy takes the same safe road.
    FILE* file = std::fopen(existing, "rb");
    if (!file)
        return false;
    std::string bytes;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.append(buffer, got);
    const bool readWhole = !std::ferror(file);
    std::fclose(file);
    if (!readWhole) {
        errno = EIO;
        return false;
    }
    return writeFileSafely(target, bytes.data(), bytes.size());
}
