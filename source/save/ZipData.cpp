#include "source/save/ZipData.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <zip.h>

#include "platform/system/KSafeFile.h"
#include "platform/system/KSystem.h"
#include "source/game/VyContent.h"

ZipData::ZipData(const char* filePath, const char* xmlText, VyScene* ownerScene)
    : text(xmlText ? xmlText : ""), owner(ownerScene) {
    std::snprintf(path, sizeof(path), "%s", filePath ? filePath : "");
}

bool ZipData::writeFile() const {
    char fullPath[260];
    KSafeFileWriter target;
    if (!target.open(makeDataPath(path, fullPath)))
        return false;
    zipFile zip = zipOpen64(target.temporaryPath().c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    zip_fileinfo info{};
    bool written = zipOpenNewFileInZip(zip, "data.xml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION) == ZIP_OK;
    written = written && zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size())) == ZIP_OK;
    written = zipCloseFileInZip(zip) == ZIP_OK && written;
    written = zipClose(zip, nullptr) == ZIP_OK && written;
    return written && target.commit();
}

void VyContent::queueSaveFile(ZipData* record) {
    if (!record)
        return;
    std::lock_guard<std::mutex> lock(saveQueueLock);
    for (ZipData* queued : saveQueue) {
        if (queued && std::strcmp(queued->path, record->path) == 0) {
            queued->text.swap(record->text);
            delete record;
            return;
        }
    }
    saveQueue.append(record);
}

void VyContent::dropQueuedSaves() {
    std::lock_guard<std::mutex> lock(saveQueueLock);
    saveQueue.deleteAll();
}
