// Whole-file writes that never leave a cut or empty file behind: the data goes to a temporary
// file in the same folder, which is flushed, synced and then renamed over the target.
//
// The temporary has a short name of its own, so that every name the file system accepts for
// the target can be written. The written file keeps the permissions of the file it replaces;
// a new file gets 0666 less the process's umask, as any other program's new file would.
#pragma once

#include <cstddef>
#include <string>

// A file written piece by piece that appears under its name only when committed whole.
class KSafeFileWriter {
public:
    KSafeFileWriter() = default;
    ~KSafeFileWriter();  // an uncommitted temporary is removed
    KSafeFileWriter(const KSafeFileWriter&) = delete;
    KSafeFileWriter& operator=(const KSafeFileWriter&) = delete;

    // Makes the temporary beside path. False (with error()) when it cannot be made.
    bool open(const char* path);
    bool write(const void* data, std::size_t size);
    // Syncs the temporary and renames it over the target, then syncs the folder so that the
    // rename itself is on the disk. False (with error()) on any failure, in which case the
    // target keeps its previous contents and the temporary is removed (a failed folder sync
    // comes after the rename: the new contents are in place). Without syncFolder the caller
    // syncs the folder itself (syncFolderOf), once for many files.
    bool commit(bool syncFolder = true);
    // Removes the temporary; the target is left as it was.
    void abandon();

    // The errno value of the first failure, 0 when none.
    int error() const { return m_error; }
    // The temporary's path, for libraries that write a file by name; empty when not open.
    const std::string& temporaryPath() const { return m_temporary; }

private:
    bool fail(int error);

    std::string m_target;
    std::string m_temporary;
    int m_fd = -1;
    int m_error = 0;
};

// The test hook: the steps of a safe write (and of removing files) a test can make fail, or at
// which it can stop the whole process (as a power cut or a kill would), to show that a target
// is always either its previous or its new contents. Steps are counted process-wide from the
// moment the fault is set.
enum class KSafeFileStep { Open, Write, Sync, Rename, FolderSync, Remove };
enum class KSafeFileFaultAction {
    Fail,  // the step fails with EIO
    Stop,  // the process ends at once (SIGKILL), the step not done
    Halt   // the step and every step of any kind after it fail with EIO until the fault is
           // cleared: the files are left as a process stopped at that step would leave them,
           // to be looked at in the same process
};
// Makes the nth step of that kind from now (1 = the next one) fail or stop the process. One
// fault at a time; clearSafeFileFault or the fault's firing removes it.
void setSafeFileFault(KSafeFileStep step, int nth, KSafeFileFaultAction action);
void clearSafeFileFault();
// True once a halting fault has fired (until it is cleared).
bool safeFileFaultHalted();

// Syncs the folder holding the path, so that renames into it are on the disk. False (errno
// set) on failure; a file system that cannot sync folders has nothing to sync.
bool syncFolderOf(const char* path);

// Removes the temporaries that writers of ended processes (a kill, a power cut) left in the
// folder and in the folders below it, down to depth levels: only regular files of this user
// named as a writer names its temporaries (".vy-", ten letters or digits, ".tmp") that no
// live writer holds. Links are never followed. Returns how many were removed.
int sweepSafeFileTemporaries(const char* folder, int depth);

// True when the whole data reached the disk under the target's name. On failure the target
// keeps its previous contents, the temporary file is removed and errno tells why.
bool writeFileSafely(const char* path, const void* data, std::size_t size);

// Removes a file, or an empty folder, through the test hook's remove step. False (errno set)
// when it was not removed (a missing path included).
bool removeSafely(const char* path);
// Renames from over to through the test hook's rename step, then syncs the target's folder
// (without syncFolder the caller syncs it, once after its last rename). False (errno set) when
// the rename failed; to keeps its previous file then.
bool renameSafely(const char* from, const char* to, bool syncFolder = true);
// Renames a file that failed to read aside, to "<path>.bad", or "<path>.bad<N>" (N from 2) when
// that name is taken, so that no file put aside before is replaced. The name it took goes to
// aside. False when no name is free or the rename failed: the file stays where it is.
bool putAsideSafely(const char* path, std::string* aside);
// Gives the existing file the second name target (a hard link made beside it and renamed over
// it, or a safe copy where the file system has no links): target is its previous file or the
// existing one at every moment. False (errno set) on failure, target as it was.
// Without syncFolder the caller syncs the folder itself, once after its last rename.
bool linkSafely(const char* existing, const char* target, bool syncFolder = true);
