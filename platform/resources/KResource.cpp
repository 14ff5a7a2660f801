/*
 * Finds resources by path in a list of mounted archives and, when none has them, in a fallback
 * archive. The functions that query, load or open a file hand lookup a small operation, which it
 * tries on one archive after another until one returns true. addResourceArchive mounts a pack and
 * createFallbackArchive makes the fallback; both stay owned here until removeResourceArchives or
 * shutdownResources deletes them. Searches and these changes run under the lock from
 * getResourceLock.
 */
#include "platform/resources/KResource.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "compat/base/Ascii.h"
#include "platform/resources/KResourceArchiveDirect.h"
#include "platform/resources/KResourceArchiveTar.h"
#include "platform/resources/KResourceArchiveZip.h"
#include "platform/system/KSystem.h"

#ifndef VY_PACK_PASSWORD
#define VY_PACK_PASSWORD ""
#endif

bool resourceVerbose = false;

namespace {

struct ResourceLock {
    ResourceLock() { InitializeCriticalSection(&lock); }
    ~ResourceLock() { DeleteCriticalSection(&lock); }
    KSysLock lock;
};

// The archive search list, and the fallback behind it.
KObjectList& archiveList() {
    static KObjectList list;
    return list;
}

KResourceArchive* fallbackArchive VY_GUARDED_BY(getResourceLock()) = nullptr;

// Longest name an archive can hold (zip 259, tar 255 characters).
constexpr size_t MAX_ARCHIVE_NAME = 259;

// The name a path has inside the packs: without the data folder (and one separator after
// it), with '/' separators. False when the path is too long to be in any pack.
bool archiveName(const char* path, std::string& out) {
    // With a data folder of "data", the path "data/img\a.png" becomes "img/a.png". A path outside
    // the folder keeps its full text, and without a data folder the comparison covers zero
    // characters.
    const char* dataFolder = getDataFolder();
    size_t folderLength = dataFolder ? std::strlen(dataFolder) : 0;
    const char* rest = path;
    if (compat::asciiCompareIgnoringCase(path, dataFolder ? dataFolder : "", folderLength) == 0) {
        rest = path + folderLength;
        if (*rest == '/' || *rest == '\\' || *rest == ':')
            rest++;
    }
    size_t length = std::strlen(rest);
    if (length > MAX_ARCHIVE_NAME)
        return false;
    out.assign(rest, length);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return true;
}

// The name of a loose file as the fallback takes it ('\\' separators, as on the
// original platform; the file opener accepts them).
std::string fallbackName(const char* path) {
    std::string out(path);
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

// Asks every mounted archive, then the fallback; op(archive, name) -> bool.
template <typename Op>
bool lookup(const char* path, Op op) {
    if (!path)
        return false;
    KSysLockAutoRelease guard(getResourceLock());
    KObjectList& list = archiveList();
    if (list.count() > 0) {
        std::string name;
        // A path too long for the packs skips them but is still offered to the fallback.
        if (archiveName(path, name)) {
            for (KObjectListable* o = list.first(); o; o = o->listNext()) {
                // The first archive whose operation succeeds wins, so list order decides between
                // packs holding the same name. The lock stays held while the operation runs.
                if (op(static_cast<KResourceArchive*>(o), name.c_str())) {
                    if (resourceVerbose)
                        logMessage("Resource: opened '%s' (archive)", path);
                    return true;
                }
            }
        }
    }
    // The temporary string from fallbackName lives until the whole condition is evaluated, so the
    // pointer is valid during the operation.
    if (fallbackArchive && op(fallbackArchive, fallbackName(path).c_str())) {
        if (resourceVerbose)
            logMessage("Resource: opened '%s' (filesystem)", path);
        return true;
    }
    if (resourceVerbose)
        logMessage("Resource: failed to open '%s'", path);
    return false;
}

}  // namespace

KSysLock* getResourceLock() {
    // A local static is built on first use, so the critical section is ready even for a caller
    // that runs during static initialisation.
    static ResourceLock lock;
    return &lock.lock;
}

// Tries the file as a zip and then, with a fresh object, as a tar, which gets no password. An
// archive joins the list only after it has opened.
int addResourceArchive(const char* path, const char* password) {
    KSysLockAutoRelease guard(getResourceLock());
    KResourceArchive* archive = new KResourceArchiveZip();
    if (archive->open(path, 0, password) != K_RESOURCE_OK) {
        delete archive;
        archive = new KResourceArchiveTar();
        if (archive->open(path, 0, nullptr) != K_RESOURCE_OK) {
            delete archive;
            logMessage("Resource: missing archive '%s'", path ? path : "");
            return K_RESOURCE_BAD_ARCHIVE;
        }
    }
    archiveList().append(archive);
    return K_RESOURCE_OK;
}

void removeResourceArchives() {
    KSysLockAutoRelease guard(getResourceLock());
    KObjectList& list = archiveList();
    while (KObjectListable* archive = list.first())
        delete static_cast<KResourceArchive*>(archive);  // the destructor unlinks it
}

void shutdownResources() {
    KSysLockAutoRelease guard(getResourceLock());
    // Takes the same lock a second time on this thread, so the lock has to be re-entrant, as
    // critical sections are.
    removeResourceArchives();
    delete fallbackArchive;
    // Reset so that lookup skips the deleted object and createFallbackArchive can make a new one.
    fallbackArchive = nullptr;
}

void createFallbackArchive() {
    KSysLockAutoRelease guard(getResourceLock());
    if (!fallbackArchive)
        fallbackArchive = new KResourceArchiveDirect();
}

bool getResourceFileInfo(const char* path, KResourceFileInfo* info) {
    return lookup(path,
                  [info](KResourceArchive* archive, const char* name) { return archive->getFileInfo(name, info); });
}

bool loadResourceFile(const char* path, unsigned char** buffer, std::uint32_t* size) {
    return lookup(path, [buffer, size](KResourceArchive* archive, const char* name) {
        return archive->loadFile(name, buffer, size);
    });
}

KResourceFile* openResourceFile(const char* path) {
    KResourceFile* opened = nullptr;
    lookup(path, [&opened](KResourceArchive* archive, const char* name) {
        opened = archive->openFile(name);
        return opened != nullptr;
    });
    // Still null when no archive could open the file, so the result of lookup is not needed.
    return opened;
}

int getResourceArchiveCount() {
    return archiveList().count();
}

KResourceArchive* getResourceArchive(int index) {
    KSysLockAutoRelease guard(getResourceLock());
    KObjectListable* o = archiveList().first();
    for (int i = 0; o && i < index; i++)
        o = o->listNext();
    // A negative index never enters the loop and would otherwise yield the first archive; an index
    // past the end has already run to null.
    return index >= 0 ? static_cast<KResourceArchive*>(o) : nullptr;
}

const char* getPackPassword() {
    const char* fromEnvironment = std::getenv("VY_PACK_PASSWORD");
    // Only whether the variable is set counts, not what it holds; the built-in value is used when
    // it is absent.
    if (fromEnvironment)
        return fromEnvironment;
    return VY_PACK_PASSWORD;
}
