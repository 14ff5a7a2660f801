// The one writer of XML save files for the whole process. The logic thread only builds each
// file's save tree (or text) and queues it; a thread of the writer's own prints the trees, makes
// the zip files and writes them safely, in the order they were queued. A save's files are queued as one batch and taken
// by the thread together. A file queued again before it was written is written once, with the newer text, in the newer
// place. The files of a save folder (ZipData::generation) are written as its next generation whole
// (VySaveGeneration.h); those of a generation that failed join the folder's next batch. A file that fails is logged
// and counted once for the content that queued it (ZipData::failures). A reader of a path that is
// queued or being written gets the newest text from here; destroying a content waits until every file it queued is
// written.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "compat/base/AnnotatedMutex.h"

struct ZipData;

class VySaveWriter {
public:
    // The process's writer; its thread starts with the first queued file and ends at exit,
    // after writing everything queued.
    static VySaveWriter& shared();

    VySaveWriter() = default;
    // Writes what is queued, then ends the thread.
    ~VySaveWriter();
    VySaveWriter(const VySaveWriter&) = delete;
    VySaveWriter& operator=(const VySaveWriter&) = delete;

    // Hands records to the writer as one batch; the writer owns them from then on. A queued,
    // not yet written record of the same path is dropped: the newer one replaces it.
    void queueBatch(std::vector<std::unique_ptr<ZipData>> records);
    void queue(std::unique_ptr<ZipData> record);

    // The newest text queued or being written for the file (a path as the writer writes it:
    // makeDataPathString of the record's path); false when the file is neither.
    bool newestText(const std::string& fullPath, std::string* text) const;
    // Drops the files of the save folder (ZipData::generation, as the queuing named it) that are
    // queued and not yet taken, and those kept from a generation that failed: the folder's saves
    // are being removed, and none of them may come back in a later save or load.
    void forgetGeneration(const std::string& folder);
    // Waits until nothing queued by that content (ZipData::queuedBy) is left to write.
    void waitFor(const void* queuedBy);
    // Waits until everything queued is written.
    void waitAll();

    // A string to hold a new record's text of that size: the storage of a text of the last batch
    // written when one is large enough (memory touched once is not faulted in again, page by
    // page, for the next save's copy), else an empty string.
    std::string spareText(std::size_t size);

    // Tests: a held writer takes no new batch until released (a batch being written finishes).
    void hold(bool held);
    // Tests: the paths and texts queued and not yet taken, in order.
    std::vector<std::pair<std::string, std::string>> queued() const;
    // Files written, and files that failed, since the start.
    std::uint64_t writtenCount() const;
    std::uint64_t failedCount() const;

private:
    class ZipAhead;

    void run();
    // Writes the records of one save folder as its next generation, their zips taken from zips;
    // false when any step fails.
    static bool writeGeneration(const std::string& folder, const std::vector<const ZipData*>& members, ZipAhead* zips);
    bool pendingFor(const void* queuedBy) const VY_REQUIRES(m_lock);

    mutable VyMutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<std::unique_ptr<ZipData>> m_queue VY_GUARDED_BY(m_lock);
    // The batch the thread is writing (readers look for the newest text in it); the thread
    // alone empties it, so the records stay while it writes them without the lock.
    std::vector<std::unique_ptr<ZipData>> m_writing VY_GUARDED_BY(m_lock);
    // Files whose generation failed to write, waiting for their folder's next batch to join.
    std::deque<std::unique_ptr<ZipData>> m_unwritten VY_GUARDED_BY(m_lock);
    // The large texts of the last batch written, emptied, for spareText.
    std::vector<std::string> m_spareTexts VY_GUARDED_BY(m_lock);
    // Started under the lock by the first queued batch, joined by the destructor.
    std::thread m_thread;
    bool m_stop VY_GUARDED_BY(m_lock) = false;
    bool m_held VY_GUARDED_BY(m_lock) = false;
    std::uint64_t m_nextBatch VY_GUARDED_BY(m_lock) = 1;
    std::uint64_t m_written VY_GUARDED_BY(m_lock) = 0;
    std::uint64_t m_failed VY_GUARDED_BY(m_lock) = 0;
};
