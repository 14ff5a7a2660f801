// The binary save's road from memory to ".sav", and the moves of damaged saves.
#include "source/save/profiles/VySaveFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/KSafeFile.h"
#include "platform/system/KSystem.h"
#include "source/save/VySaveStream.h"
#include "source/save/VySaveWriter.h"
#include "source/save/ZipData.h"

namespace {

void logFailure(const char* what, const char* step, const std::string& path) {
    const int error = errno;
    logMessage("Game: %s not saved, %s %s failed (%s), ERROR", what ? what : "save", step, path.c_str(),
               std::strerror(error ? error : EIO));
}

// A built binary body waiting in the save writer's queue under the path of its ".sav".
class BinarySaveRecord : public ZipData {
public:
    BinarySaveRecord(std::unique_ptr<VySaveStream> stream, const VySaveFileSet& files, const char* what,
                     std::atomic<int>* failureCount)
        : ZipData(files.save.c_str(), "", nullptr),
          m_stream(std::move(stream)),
          m_files(files),
          m_what(what ? what : "save") {
        failures = failureCount;
    }

    // The writer's thread commits the body (a failure is logged there and counted by the
    // writer). The folder is synced here, whatever the writer asks, so that a failed folder
    // sync is counted as the save's own failure.
    bool writeFile(bool /*syncFolder*/) const override {
        return VySaveFiles::commitBinary(m_stream.get(), true, m_files, m_what.c_str(), true);
    }
    bool writesOwnFile() const override { return true; }

private:
    std::unique_ptr<VySaveStream> m_stream;
    VySaveFileSet m_files;
    std::string m_what;
};

}  // namespace

VySaveFileSet VySaveFileSet::ofBase(const std::string& base) {
    return VySaveFileSet{base + ".sav", base + ".bak", base + ".temp"};
}

bool VySaveFiles::exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool VySaveFiles::commitBinary(VySaveStream* stream, bool bodyWritten, const VySaveFileSet& files, const char* what,
                               bool syncFolder) {
    if (!stream)
        return false;
    if (!bodyWritten) {
        // The built body is dropped; nothing on the disk changes.
        stream->close();
        errno = EIO;
        logFailure(what, "building", files.save);
        return false;
    }
    // The whole body to ".temp": the stream writes it safely (temporary, data sync, rename).
    // The folder is synced once, after the last rename: the body's data is on the disk before
    // any of the renames, so whichever of them a power cut keeps, each name holds a whole
    // generation.
    if (!stream->openWrite(files.temporary.c_str()) || !stream->close(false)) {
        logFailure(what, "writing", files.temporary);
        ::unlink(files.temporary.c_str());
        return false;
    }
    // The previous save keeps a second name; the first save has none to keep.
    if (exists(files.save) && !linkSafely(files.save.c_str(), files.backup.c_str(), false)) {
        logFailure(what, "keeping the backup", files.backup);
        ::unlink(files.temporary.c_str());
        return false;
    }
    if (!renameSafely(files.temporary.c_str(), files.save.c_str(), false)) {
        logFailure(what, "placing", files.save);
        return false;
    }
    return !syncFolder || VySaveFiles::syncFolder(files, what);
}

bool VySaveFiles::queueBinary(std::unique_ptr<VySaveStream> stream, bool bodyWritten, const VySaveFileSet& files,
                              const char* what, const void* queuedBy, std::atomic<int>* failures) {
    if (!stream)
        return false;
    if (!bodyWritten)
        return commitBinary(stream.get(), false, files, what);
    auto record = std::make_unique<BinarySaveRecord>(std::move(stream), files, what, failures);
    record->queuedBy = queuedBy;
    VySaveWriter::shared().queue(std::move(record));
    return true;
}

bool VySaveFiles::syncFolder(const VySaveFileSet& files, const char* what) {
    if (syncFolderOf(files.save.c_str()))
        return true;
    // The new save is in place, not yet certain to survive a power cut.
    logFailure(what, "syncing the folder of", files.save);
    return false;
}

bool VySaveFiles::removeAll(const VySaveFileSet& files) {
    // The ways back first, the save last: a process stopped between two of these steps leaves
    // the save whole, or nothing that a load could put in its place.
    for (const std::string* path : {&files.temporary, &files.backup, &files.save})
        removeSafely(path->c_str());
    return !exists(files.temporary) && !exists(files.backup) && !exists(files.save);
}

bool VySaveFiles::putAside(const std::string& path) {
    std::string aside;
    if (!putAsideSafely(path.c_str(), &aside)) {
        logMessage("Game: damaged save %s could not be put aside, WARNING", path.c_str());
        return false;
    }
    logMessage("Game: damaged save put aside as %s, WARNING", aside.c_str());
    return true;
}

bool VySaveFiles::restoreBackup(const VySaveFileSet& files) {
    for (const std::string* candidate : {&files.backup, &files.temporary}) {
        if (!exists(*candidate))
            continue;
        if (renameSafely(candidate->c_str(), files.save.c_str())) {
            logMessage("Game: %s takes the place of %s", candidate->c_str(), files.save.c_str());
            return true;
        }
    }
    return false;
}
