#include "source/save/VySaveWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "platform/system/KSafeFile.h"
#include "platform/system/KSystem.h"
#include "source/save/VySaveGeneration.h"
#include "source/save/ZipData.h"

namespace {

std::string fullPathOf(const ZipData& record) {
    return makeDataPathString(record.path.c_str());
}

// Texts smaller than this come from freed memory the allocator keeps anyway.
constexpr std::size_t SPARE_TEXT_MIN = 64 * 1024;

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// Builds the zips of a batch's records in the order the writer takes them, on a thread of its
// own when there are several: the processor zips the next file while the writer's thread waits
// for the disk to take the previous one. The records must outlive it.
class VySaveWriter::ZipAhead {
public:
    explicit ZipAhead(std::vector<const ZipData*> records)
        : m_records(std::move(records)), m_zips(m_records.size()), m_built(m_records.size(), false) {
        if (m_records.size() > 1)
            m_thread = std::thread([this] { run(); });
    }
    ~ZipAhead() {
        {
            VyMutexLock lock(m_lock);
            m_stop = true;
        }
        if (m_thread.joinable())
            m_thread.join();
    }
    ZipAhead(const ZipAhead&) = delete;
    ZipAhead& operator=(const ZipAhead&) = delete;

    // The zip of the record, built (and logged) when it could not be; false when it failed.
    // The writer takes each record once, in the order given.
    bool take(const ZipData* record, std::string* zip) {
        const std::size_t index = indexOf(record);
        if (index == m_records.size())
            return record->buildZip(zip);
        if (!m_thread.joinable())
            return m_records[index]->buildZip(zip);
        VyMutexLock lock(m_lock);
        while (m_ready <= index)
            lock.wait(m_readyChanged);
        zip->swap(m_zips[index]);
        return m_built[index];
    }

private:
    std::size_t indexOf(const ZipData* record) {
        // Taken in order, so the next one is nearly always the match.
        for (std::size_t i = 0; i < m_records.size(); i++) {
            const std::size_t at = (m_next + i) % m_records.size();
            if (m_records[at] == record) {
                m_next = at + 1;
                return at;
            }
        }
        return m_records.size();
    }

    void run() {
        for (std::size_t i = 0; i < m_records.size(); i++) {
            std::string zip;
            const bool built = m_records[i]->buildZip(&zip);
            VyMutexLock lock(m_lock);
            m_zips[i].swap(zip);
            m_built[i] = built;
            m_ready = i + 1;
            m_readyChanged.notify_all();
            if (m_stop)
                return;
        }
    }

    const std::vector<const ZipData*> m_records;
    // Read by the taker only, in turn.
    std::size_t m_next = 0;
    VyMutex m_lock;
    std::condition_variable m_readyChanged;
    std::vector<std::string> m_zips VY_GUARDED_BY(m_lock);
    std::vector<bool> m_built VY_GUARDED_BY(m_lock);
    // The records before this one are built.
    std::size_t m_ready VY_GUARDED_BY(m_lock) = 0;
    bool m_stop VY_GUARDED_BY(m_lock) = false;
    std::thread m_thread;
};

VySaveWriter& VySaveWriter::shared() {
    static VySaveWriter writer;
    return writer;
}

VySaveWriter::~VySaveWriter() {
    {
        VyMutexLock lock(m_lock);
        m_stop = true;
        m_held = false;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void VySaveWriter::queue(std::unique_ptr<ZipData> record) {
    std::vector<std::unique_ptr<ZipData>> batch;
    batch.push_back(std::move(record));
    queueBatch(std::move(batch));
}

void VySaveWriter::queueBatch(std::vector<std::unique_ptr<ZipData>> records) {
    {
        VyMutexLock lock(m_lock);
        const std::uint64_t batch = m_nextBatch++;
        std::set<std::string> paths;
        std::set<std::string> generations;
        for (const std::unique_ptr<ZipData>& record : records) {
            if (!record)
                continue;
            paths.insert(record->path);
            if (!record->generation.empty())
                generations.insert(record->generation);
        }
        // A record not yet taken is superseded by a newer one of its path (one being written is
        // written again after). The other files of a generation not yet written, queued or left
        // by a failed write, join the new batch: every generation written is whole.
        std::vector<std::unique_ptr<ZipData>> joined;
        auto sift = [&](auto& from) {
            for (auto record = from.begin(); record != from.end();) {
                if (paths.count((*record)->path)) {
                    record = from.erase(record);
                } else if (!(*record)->generation.empty() && generations.count((*record)->generation)) {
                    joined.push_back(std::move(*record));
                    record = from.erase(record);
                } else {
                    ++record;
                }
            }
        };
        sift(m_unwritten);
        sift(m_queue);
        for (std::unique_ptr<ZipData>& record : joined) {
            record->batch = batch;
            m_queue.push_back(std::move(record));
        }
        for (std::unique_ptr<ZipData>& record : records) {
            if (!record)
                continue;
            record->batch = batch;
            m_queue.push_back(std::move(record));
        }
        if (!m_thread.joinable() && !m_stop)
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_all();
}

void VySaveWriter::run() {
    VyMutexLock lock(m_lock);
    for (;;) {
        while (!m_stop && (m_held || m_queue.empty()))
            lock.wait(m_wake);
        if (m_queue.empty()) {
            if (m_stop)
                return;
            continue;
        }
        // The front batch, whole. The records stay in m_writing, where readers find their
        // texts, until they are written; the thread writes them through its own list.
        const std::uint64_t batch = m_queue.front()->batch;
        std::vector<const ZipData*> records;
        while (!m_queue.empty() && m_queue.front()->batch == batch) {
            records.push_back(m_queue.front().get());
            m_writing.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
        lock.unlock();
        // A file on its own is synced and renamed into place, each folder synced once after the
        // batch's last rename into it. The files of a save folder become its next generation.
        std::uint64_t written = 0;
        std::uint64_t failed = 0;
        std::set<std::string> folders;
        std::map<std::string, std::vector<const ZipData*>> generations;
        std::set<const ZipData*> unwritten;
        // Every record that did not reach the disk, of a generation or on its own.
        std::set<const ZipData*> notSaved;
        std::vector<const ZipData*> zipped;
        for (const ZipData* record : records) {
            if (!record->generation.empty())
                generations[record->generation].push_back(record);
            else if (!record->writesOwnFile())
                zipped.push_back(record);
        }
        for (const auto& [folder, members] : generations)
            zipped.insert(zipped.end(), members.begin(), members.end());
        ZipAhead zips(std::move(zipped));
        for (const ZipData* record : records) {
            if (!record->generation.empty())
                continue;
            std::string zip;
            if (record->writesOwnFile() ? record->writeFile(false)
                                        : zips.take(record, &zip) && record->writeZip(zip, false)) {
                written++;
                if (!record->writesOwnFile())
                    folders.insert(folderOf(fullPathOf(*record)));
            } else {
                failed++;
                notSaved.insert(record);
            }
        }
        for (const std::string& folder : folders) {
            if (!syncFolderOf((folder + "/.").c_str()))
                logMessage("Save: could not sync the folder %s (%s)", folder.c_str(), std::strerror(errno));
        }
        for (const auto& [folder, members] : generations) {
            if (writeGeneration(folder, members, &zips)) {
                written += members.size();
            } else {
                failed += members.size();
                unwritten.insert(members.begin(), members.end());
                notSaved.insert(members.begin(), members.end());
            }
        }
        lock.lock();
        m_written += written;
        m_failed += failed;
        // A file that did not reach the disk is the game's to know: its content counts it (once:
        // a file kept for the next batch counts again only as part of that batch's content's
        // files). A record of another kind has logged its own failure.
        for (std::unique_ptr<ZipData>& record : m_writing) {
            if (!notSaved.count(record.get()))
                continue;
            if (!record->writesOwnFile())
                logMessage("Game: save file %s not saved, ERROR", fullPathOf(*record).c_str());
            if (record->failures)
                record->failures->fetch_add(1);
            record->failures = nullptr;
        }
        // The files of a generation that failed are not lost: they join the generation's next
        // batch (one already queued, or the next one queued), unless a newer text replaced them.
        for (std::unique_ptr<ZipData>& record : m_writing) {
            if (!unwritten.count(record.get()))
                continue;
            const auto newer =
                std::find_if(m_queue.begin(), m_queue.end(),
                             [&](const std::unique_ptr<ZipData>& queued) { return queued->path == record->path; });
            if (newer != m_queue.end())
                continue;
            const auto next = std::find_if(m_queue.begin(), m_queue.end(), [&](const std::unique_ptr<ZipData>& queued) {
                return queued->generation == record->generation;
            });
            if (next != m_queue.end()) {
                record->batch = (*next)->batch;
                m_queue.insert(next, std::move(record));
            } else {
                m_unwritten.push_back(std::move(record));
            }
        }
        // The batch's large texts are kept for the next records' copies; spares that the
        // batch did not take give way to them.
        m_spareTexts.clear();
        for (std::unique_ptr<ZipData>& record : m_writing) {
            if (!record || record->text.capacity() < SPARE_TEXT_MIN)
                continue;
            record->text.clear();
            m_spareTexts.push_back(std::move(record->text));
        }
        m_writing.clear();
        m_done.notify_all();
    }
}

bool VySaveWriter::writeGeneration(const std::string& folder, const std::vector<const ZipData*>& members,
                                   ZipAhead* zips) {
    std::vector<vysave::GenerationFile> files;
    const std::string prefix = folder + "/";
    for (const ZipData* record : members) {
        vysave::GenerationFile file;
        if (record->path.compare(0, prefix.size(), prefix) != 0 || record->path.size() == prefix.size() ||
            record->path.find('/', prefix.size()) != std::string::npos) {
            logMessage("Save: %s does not lie in its save folder %s", record->path.c_str(), folder.c_str());
            return false;
        }
        file.name = record->path.substr(prefix.size());
        if (!zips->take(record, &file.bytes))
            return false;
        files.push_back(std::move(file));
    }
    return vysave::writeGeneration(makeDataPathString(folder.c_str()), files);
}

std::string VySaveWriter::spareText(std::size_t size) {
    if (size < SPARE_TEXT_MIN)
        return std::string();
    VyMutexLock lock(m_lock);
    // The smallest that holds it.
    auto best = m_spareTexts.end();
    for (auto spare = m_spareTexts.begin(); spare != m_spareTexts.end(); ++spare) {
        if (spare->capacity() >= size && (best == m_spareTexts.end() || spare->capacity() < best->capacity()))
            best = spare;
    }
    if (best == m_spareTexts.end())
        return std::string();
    std::string text = std::move(*best);
    std::swap(*best, m_spareTexts.back());
    m_spareTexts.pop_back();
    return text;
}

bool VySaveWriter::newestText(const std::string& fullPath, std::string* text) const {
    VyMutexLock lock(m_lock);
    // The queue is newer than the batch being written; its last match is the newest.
    for (auto queued = m_queue.rbegin(); queued != m_queue.rend(); ++queued) {
        if (fullPathOf(**queued) == fullPath) {
            *text = (*queued)->contents();
            return true;
        }
    }
    for (auto writing = m_writing.rbegin(); writing != m_writing.rend(); ++writing) {
        if (fullPathOf(**writing) == fullPath) {
            *text = (*writing)->contents();
            return true;
        }
    }
    // A file whose generation failed to write is still the newest text of its path.
    for (auto unwritten = m_unwritten.rbegin(); unwritten != m_unwritten.rend(); ++unwritten) {
        if (fullPathOf(**unwritten) == fullPath) {
            *text = (*unwritten)->contents();
            return true;
        }
    }
    return false;
}

void VySaveWriter::forgetGeneration(const std::string& folder) {
    const std::string full = makeDataPathString(folder.c_str());
    VyMutexLock lock(m_lock);
    auto ofFolder = [&](const std::unique_ptr<ZipData>& record) {
        return !record->generation.empty() && makeDataPathString(record->generation.c_str()) == full;
    };
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), ofFolder), m_queue.end());
    m_unwritten.erase(std::remove_if(m_unwritten.begin(), m_unwritten.end(), ofFolder), m_unwritten.end());
}

bool VySaveWriter::pendingFor(const void* queuedBy) const {
    auto matches = [&](const std::unique_ptr<ZipData>& record) { return !queuedBy || record->queuedBy == queuedBy; };
    return std::any_of(m_queue.begin(), m_queue.end(), matches) ||
           std::any_of(m_writing.begin(), m_writing.end(), matches);
}

void VySaveWriter::waitFor(const void* queuedBy) {
    VyMutexLock lock(m_lock);
    // A held writer is released: nothing may wait on a writer that will not write.
    if (m_held && pendingFor(queuedBy)) {
        m_held = false;
        m_wake.notify_all();
    }
    while (pendingFor(queuedBy))
        lock.wait(m_done);
}

void VySaveWriter::waitAll() {
    waitFor(nullptr);
}

void VySaveWriter::hold(bool held) {
    {
        VyMutexLock lock(m_lock);
        m_held = held;
    }
    m_wake.notify_all();
}

std::vector<std::pair<std::string, std::string>> VySaveWriter::queued() const {
    VyMutexLock lock(m_lock);
    std::vector<std::pair<std::string, std::string>> records;
    for (const std::unique_ptr<ZipData>& record : m_queue)
        records.emplace_back(record->path, record->contents());
    return records;
}

std::uint64_t VySaveWriter::writtenCount() const {
    VyMutexLock lock(m_lock);
    return m_written;
}

std::uint64_t VySaveWriter::failedCount() const {
    VyMutexLock lock(m_lock);
    return m_failed;
}
