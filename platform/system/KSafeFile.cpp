#include "platform/system/KSafeFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <random>

#include <fcntl.h>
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

// True when this step is the one a test chose to fail; does not return when it chose to stop.
bool faultAt(KSafeFileStep step) {
    if (faultStep.load(std::memory_order_acquire) != static_cast<int>(step))
        return false;
    if (faultCountdown.fetch_sub(1) != 1)
        return false;
    faultStep.store(-1);
    if (faultAction.load() == static_cast<int>(KSafeFileFaultAction::Stop)) {
        std::raise(SIGKILL);
        _exit(137);
    }
    errno = EIO;
    return true;
}

}  // namespace

void setSafeFileFault(KSafeFileStep step, int nth, KSafeFileFaultAction action) {
    faultStep.store(-1);
    faultCountdown.store(nth);
    faultAction.store(static_cast<int>(action));
    faultStep.store(static_cast<int>(step), std::memory_order_release);
}

void clearSafeFileFault() {
    faultStep.store(-1);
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
        std::string name = ".vy-";
        for (int i = 0; i < 10; i++)
            name += letters[device() % (sizeof(letters) - 1)];
        std::string temporary = (folder == "/" ? std::string() : folder) + "/" + name + ".tmp";
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_temporary = temporary;
            return true;
        }
        if (errno != EEXIST)
            return fail(errno);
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
    if (::close(m_fd) != 0)
        fail(errno);
    m_fd = -1;
    if (!m_error && (faultAt(KSafeFileStep::Rename) || std::rename(m_temporary.c_str(), m_target.c_str()) != 0))
        fail(errno);
    if (m_error) {
        abandon();
        return false;
    }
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
