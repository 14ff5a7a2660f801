// The content's queue of XML save files waiting for the save writer.
#include <cstring>
#include <mutex>

#include "source/game/VyContent.h"
#include "source/save/ZipData.h"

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
