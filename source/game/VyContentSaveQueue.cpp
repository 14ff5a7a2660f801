// The content's save files (XML files, binary game states) go to the process's save writer,
// tagged with the content so that destroying it waits until they are written.
#include <memory>
#include <vector>

#include "source/core/base/VyTicks.h"
#include "source/game/VyContent.h"
#include "source/save/VySaveWriter.h"
#include "source/save/ZipData.h"

void VyContent::queueSaveFile(ZipData* record) {
    if (!record)
        return;
    std::vector<ZipData*> batch{record};
    queueSaveBatch(&batch);
}

void VyContent::queueSaveBatch(std::vector<ZipData*>* records) {
    std::vector<std::unique_ptr<ZipData>> batch;
    for (ZipData* record : *records) {
        if (!record)
            continue;
        record->queuedBy = this;
        if (!record->failures)
            record->failures = &failedSaveWrites;
        batch.emplace_back(record);
    }
    records->clear();
    VySaveWriter::shared().queueBatch(std::move(batch));
}

bool VyContent::waitForQueuedSaves() {
    VySaveWriter::shared().waitFor(this);
    return !takeSaveFailures();
}

bool VyContent::takeSaveFailures() {
    const int failed = failedSaveWrites.load();
    const bool any = failed != reportedSaveFailures;
    reportedSaveFailures = failed;
    return any;
}

void VyContent::showSaveFailures() {
    const int failed = failedSaveWrites.load();
    if (failed == shownSaveFailures)
        return;
    shownSaveFailures = failed;
    showMessage(SAVE_FAILED_MESSAGE, roundedTicks(SAVE_FAILED_SECONDS), false);
}
