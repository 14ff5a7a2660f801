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
    // Syncs the temporary and renames it over the target. False (with error()) on any failure,
    // in which case the target keeps its previous contents and the temporary is removed.
    bool commit();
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

// True when the whole data reached the disk under the target's name. On failure the target
// keeps its previous contents, the temporary file is removed and errno tells why.
bool writeFileSafely(const char* path, const void* data, std::size_t size);

// Test hook: the step at which every safe write fails (as the disk would fail it) until the
// hook is set back to none. A failed write step has written half of its data first.
enum class KSafeFileStep { none, open, write, sync, rename };
void setSafeFileFailure(KSafeFileStep step);
