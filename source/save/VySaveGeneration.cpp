#include "source/save/VySaveGeneration.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "compat/base/AnnotatedMutex.h"
#include "platform/system/KSafeFile.h"
#include "platform/system/KSystem.h"

namespace vysave {

namespace {

// Held while the folder is exchanged with its new generation, and while a missing folder is
// given its name back.
VyMutex exchangeLock;

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The names of the regular files directly in the folder (none when it cannot be read).
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        if (::lstat((folder + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            names.push_back(name);
    }
    ::closedir(listing);
    return names;
}

// Removes a folder of files (a generation holds no folders); nothing when it is missing.
void removeFolder(const std::string& folder) {
    if (!isFolder(folder))
        return;
    for (const std::string& name : filesIn(folder))
        removeSafely((folder + "/" + name).c_str());
    removeSafely(folder.c_str());
}

// A writer's temporary left by a killed process, never part of a generation.
bool isTemporary(const std::string& name) {
    return name.size() > 8 && name.compare(0, 4, ".vy-") == 0 && name.compare(name.size() - 4, 4, ".tmp") == 0;
}

// A folder being removed, under a name that no load takes.
const char REMOVED_SUFFIX[] = ".gone";

bool failed(const char* what, const std::string& path) {
    logMessage("Save: could not %s %s (%s); the previous save is kept", what, path.c_str(), std::strerror(errno));
    return false;
}

// Builds the complete next generation in temporary: the files given, then every other file of
// the folder carried over. False on the first failure.
bool buildGeneration(const std::string& folder, const std::string& temporary,
                     const std::vector<GenerationFile>& files) {
    removeFolder(temporary);
    if (::mkdir(temporary.c_str(), 0777) != 0)
        return failed("make", temporary);
    std::set<std::string> written;
    for (const GenerationFile& file : files) {
        // The newest text of a name queued twice in one batch is its last.
        const std::string target = temporary + "/" + file.name;
        KSafeFileWriter writer;
        if (!writer.open(target.c_str()) || !writer.write(file.bytes.data(), file.bytes.size()) ||
            !writer.commit(false)) {
            errno = writer.error();
            return failed("write", target);
        }
        written.insert(file.name);
    }
    for (const std::string& name : filesIn(folder)) {
        if (written.count(name) || isTemporary(name))
            continue;
        const std::string target = temporary + "/" + name;
        if (!linkSafely((folder + "/" + name).c_str(), target.c_str(), false))
            return failed("carry over", target);
    }
    if (!syncFolderOf((temporary + "/.").c_str()))
        return failed("sync", temporary);
    return true;
}

}  // namespace

bool writeGeneration(const std::string& folder, const std::vector<GenerationFile>& files) {
    const std::string temporary = folder + ".temp";
    const std::string next = folder + ".new";
    const std::string backup = folder + ".bak";
    // A folder missing after a crash comes back first, so that its files are carried over.
    recoverGeneration(folder);
    if (!buildGeneration(folder, temporary, files)) {
        removeFolder(temporary);
        return false;
    }
    // A complete new generation left by a crash was never loaded (the folder was there): it
    // gives way to this one.
    removeFolder(next);
    if (!renameSafely(temporary.c_str(), next.c_str())) {
        failed("complete", next);
        removeFolder(temporary);
        return false;
    }
    VyMutexLock lock(exchangeLock);
    if (isFolder(folder)) {
        removeFolder(backup);
        if (isFolder(backup) || !renameSafely(folder.c_str(), backup.c_str()))
            return failed("keep the backup", backup);
    }
    if (!renameSafely(next.c_str(), folder.c_str()))
        return failed("put in place", folder);
    return true;
}

bool recoverGeneration(const std::string& folder) {
    VyMutexLock lock(exchangeLock);
    if (isFolder(folder))
        return true;
    for (const char* suffix : {".new", ".bak"}) {
        const std::string source = folder + suffix;
        if (!isFolder(source))
            continue;
        if (renameSafely(source.c_str(), folder.c_str())) {
            logMessage("Save: %s was missing; its generation %s takes its place", folder.c_str(), source.c_str());
            return true;
        }
        failed("recover", folder);
    }
    return false;
}

bool removeGenerations(const std::string& folder) {
    VyMutexLock lock(exchangeLock);
    // The generations a load could take in the folder's place go first (an unfinished one, the
    // new one, the backup), while the folder is still there; then the folder leaves its name in
    // one step, and is removed under the name no load takes. A process stopped at any step
    // leaves the folder whole, or nothing a load can take (at worst the folder put aside, which
    // the next removal takes with it).
    const std::string aside = folder + REMOVED_SUFFIX;
    removeFolder(aside);
    for (const char* suffix : {".temp", ".new", ".bak"})
        removeFolder(folder + suffix);
    if (isFolder(folder) && !renameSafely(folder.c_str(), aside.c_str())) {
        failed("remove", folder);
        return false;
    }
    removeFolder(aside);
    bool left = false;
    for (const char* suffix : {"", ".temp", ".new", ".bak"})
        left = left || isFolder(folder + suffix);
    return !left;
}

}  // namespace vysave
