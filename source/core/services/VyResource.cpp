#include "source/core/services/VyResource.h"

#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/core/base/EProcessLocks.h"
#include "source/core/base/VyStringTable.h"

void VyResource::init(VyResourceManager* manager, const char* text, std::int32_t kind) {
    // The manager reaches the game's string table, which is the current table.
    (void)manager;
    bucketNext = nullptr;
    listNext = nullptr;
    name = internString(text);
    path = name;
    referenceCount = 0;
    this->kind = kind;
    fileStamp.reset();
}

void VyResource::loadIfChanged(VyResourceManager* manager) {
    int source = sourceKind();
    if (source == RESOURCE_SOURCE_NEVER)
        return;
    KSysLockAutoRelease guard(&resourceLock);
    if (source == RESOURCE_SOURCE_FILE) {
        std::optional<std::int64_t> time;
        if (path) {
            char absolute[MAX_PATH];
            makeDataPath(path, absolute);
            KResourceFileInfo info;
            if (getResourceFileInfo(absolute, &info))
                time = info.modificationTime;
        }
        if (time == fileStamp)
            return;
        fileStamp = time;
    }
    load(manager);
}
