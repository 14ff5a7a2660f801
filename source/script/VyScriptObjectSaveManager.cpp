/*
 * Writes script objects to store files on a background thread. A save request marks the object
 * unsaved, snapshots its entries and queues them by path; the worker turns the oldest request into
 * a document and writes it, and the result waits until deliverFinished sets "is_saved" on the
 * object. The queue, the results and the stop flag are shared under m_lock, while m_marks and
 * m_nextSequence are used without a lock, so requestSave, deliverFinished and forgetContext must
 * run on one thread. The functions at the end work out the save version, accept store names and
 * build a scene's store folder.
 */
#include "source/script/VyScriptObjectSaveManager.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/system/KSafeFile.h"
#include "platform/system/KSystem.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/save/XMLDataStore.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptObjectMembers.h"

namespace {

std::mutex managerLock;
std::unique_ptr<VyScriptObjectSaveManager> theManager;

// The worker handles at most one request per this many milliseconds.
constexpr int WORKER_PAUSE_MS = 100;

// "a/b/c" gives "a/b"; a path without a slash gives an empty folder.
std::string folderOfPath(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

VyScriptObjectSaveManager* VyScriptObjectSaveManager::instance() {
    std::lock_guard<std::mutex> guard(managerLock);
    if (!theManager)
        theManager.reset(new VyScriptObjectSaveManager());
    return theManager.get();
}

// Unlike instance(), creates nothing: null before the first use and after shutdown().
VyScriptObjectSaveManager* VyScriptObjectSaveManager::existing() {
    std::lock_guard<std::mutex> guard(managerLock);
    return theManager.get();
}

// The manager is moved out under the lock but destroyed after it is released, so joining the
// worker and writing the queue do not hold up callers of instance() or existing().
void VyScriptObjectSaveManager::shutdown() {
    std::unique_ptr<VyScriptObjectSaveManager> manager;
    {
        std::lock_guard<std::mutex> guard(managerLock);
        manager = std::move(theManager);
    }
    // The destructor writes what waits.
    manager.reset();
}

VyScriptObjectSaveManager::VyScriptObjectSaveManager() {
    // Started in the body, when the other members are already initialised, because the thread uses
    // the lock and the queue at once.
    m_worker = std::thread(&VyScriptObjectSaveManager::workerThread, this);
}

VyScriptObjectSaveManager::~VyScriptObjectSaveManager() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Set under m_lock so that the worker cannot test the flag, miss the notification and then
        // sleep for good.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    // Requests still waiting are written, not dropped: each holds a change the player made.
    flush();
}

bool VyScriptObjectSaveManager::requestSave(VyScriptObject* object, const char* storeName,
                                            const VyStoreLocation& location, bool bump) {
    if (!object || !acceptStoreName(storeName))
        return false;
    // The snapshot, on the logic thread.
    setMemberNumber(object, "is_saved", 0.0f);
    EValue* revision = object->getMember(internString("save_revision"), true);
    if (revision) {
        float old = revision->type == vtNumber ? revision->payload.number : 0.0f;
        // With bump, 4 becomes 5 and a value that is no number becomes 1; without it, 4 stays 4
        // and a non-number becomes 0. This comes before writeEntries, so the snapshot is taken
        // from the updated object.
        revision->setNumber(bump ? (revision->type == vtNumber ? old + 1.0f : 1.0f) : old);
    }
    Request request;
    request.storeName = storeName;
    request.path = storePath(storeName, location.folder.c_str());
    request.folder = folderOfPath(request.path);
    request.saveVersion = currentSaveVersion(object->context ? object->context->host : nullptr);
    object->writeEntries(request.snapshot);
    const std::uint64_t sequence = m_nextSequence++;
    request.sequences.push_back(sequence);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Only an untaken request may be merged into: the writer reads a taken one without m_lock.
        // A save made during the write of the same path therefore queues a second request.
        auto waiting = std::find_if(m_requests.begin(), m_requests.end(), [&](const Request& queued) {
            return !queued.taken && queued.path == request.path;
        });
        if (waiting != m_requests.end()) {
            // The older snapshot's save is answered by this one's write.
            waiting->snapshot = std::move(request.snapshot);
            waiting->saveVersion = request.saveVersion;
            waiting->sequences.push_back(sequence);
        } else {
            m_requests.push_back(std::move(request));
        }
    }
    m_wake.notify_all();
    // Each object has one mark, holding its latest sequence. If save 7 is followed by save 8,
    // finishing 7 finds no mark and the object stays unsaved until 8 is written.
    auto mark = std::find_if(m_marks.begin(), m_marks.end(), [&](const Mark& m) { return m.object == object; });
    if (mark == m_marks.end())
        m_marks.push_back({object, object->context, sequence});
    else
        mark->sequence = sequence;
    return true;
}

bool VyScriptObjectSaveManager::writeOldest() {
    // Held for the whole write, so the worker and flush() take turns and the front request stays
    // the same one until it is popped. m_lock is released during the file work, so new requests
    // need not wait for the disk.
    std::lock_guard<std::mutex> writing(m_writeLock);
    const Request* taken = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_requests.empty())
            return false;
        m_requests.front().taken = true;
        // A taken request is changed by no one and stays where it is (requests are added at the
        // back) until this writer removes it.
        taken = &m_requests.front();
    }
    const Request& request = *taken;
    XMLDataStore store(request.storeName.c_str(), request.folder.c_str(), request.saveVersion);
    store.clear();
    store.fill(request.snapshot);
    const std::string text = store.documentText();
    const std::string& path = request.path;
    std::error_code ignored;
    std::filesystem::create_directories(folderOfPath(path), ignored);
    const bool written = writeFileSafely(path.c_str(), text.data(), text.size());
    if (!written)
        logMessage("Script object store \"%s\" could not be written", path.c_str());
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The sequences are moved out before the pop destroys the request. A failed write is
        // popped too and not tried again; only its result is passed on.
        m_finished.push_back({std::move(m_requests.front().sequences), written});
        m_requests.pop_front();
    }
    return true;
}

void VyScriptObjectSaveManager::workerThread() {
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(m_lock);
            m_wake.wait(guard, [&] { return m_stop || !m_requests.empty(); });
            if (m_stop)
                return;
        }
        writeOldest();
        std::unique_lock<std::mutex> guard(m_lock);
        // Only m_stop ends this pause early, so saves of one path made meanwhile merge into a
        // single write.
        m_wake.wait_for(guard, std::chrono::milliseconds(WORKER_PAUSE_MS), [&] { return m_stop; });
        if (m_stop)
            return;
    }
}

// Also waits for a write the worker has under way, since writeOldest() needs m_writeLock.
void VyScriptObjectSaveManager::flush() {
    while (writeOldest()) {
    }
}

int VyScriptObjectSaveManager::pendingCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Includes the request being written, which leaves the queue only afterwards.
    return static_cast<int>(m_requests.size());
}

bool VyScriptObjectSaveManager::pendingSnapshot(const std::string& path, XMLDataStoreSnapshot* snapshot) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Searched from the back because a path can be queued twice, one request taken and a newer one
    // waiting; the newest snapshot wins.
    for (auto queued = m_requests.rbegin(); queued != m_requests.rend(); ++queued) {
        if (queued->path == path) {
            if (snapshot)
                *snapshot = queued->snapshot;
            return true;
        }
    }
    return false;
}

// Results are swapped out so that members are set without m_lock held. After a failed write the
// mark goes as well, but "is_saved" keeps its 0.
void VyScriptObjectSaveManager::deliverFinished() {
    std::vector<Finished> finished;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        finished.swap(m_finished);
    }
    for (const Finished& done : finished) {
        for (std::uint64_t sequence : done.sequences) {
            auto mark =
                std::find_if(m_marks.begin(), m_marks.end(), [&](const Mark& m) { return m.sequence == sequence; });
            if (mark == m_marks.end())
                continue;
            if (done.written)
                setMemberNumber(mark->object, "is_saved", 1.0f);
            m_marks.erase(mark);
        }
    }
}

// Marks hold plain object pointers, so this must run before the context's objects are destroyed.
// Queued snapshots are still written; their results just find no mark.
void VyScriptObjectSaveManager::forgetContext(const VyScriptContext* context) {
    std::erase_if(m_marks, [&](const Mark& m) { return m.context == context; });
}

// Gives 1 without a host or root context, but 0 when the root has no usable number in the
// variable.
int currentSaveVersion(const VyScriptHost* host) {
    VyScriptContext* root = host ? host->rootScriptContext() : nullptr;
    if (!root)
        return 1;
    VyScriptVariable* variable = root->findVariable(internString("#SAVE_VERSION"));
    const EValue* value = variable ? variable->value : nullptr;
    if (!value || value->type != vtNumber)
        return 0;
    const float number = value->payload.number;
    // Beyond the int range counts as none.
    if (!(number > -2147483648.0f && number < 2147483648.0f))
        return 0;
    return truncateToInt(number);
}

bool isStoreNameSafe(const char* name) {
    if (!name || !name[0])
        return false;
    std::string text(name);
    if (text == "." || text == "..")
        return false;
    return text.find_first_of("/\\") == std::string::npos && text.find('\0') == std::string::npos;
}

bool acceptStoreName(const char* name) {
    if (isStoreNameSafe(name))
        return true;
    logMessage("Script object store name \"%s\" is refused: a store name is a plain file name", name ? name : "");
    return false;
}

// An empty location is returned when no scene folder applies. ".." parts are dropped, not
// resolved: "scenes/./hall/../door" becomes "scenes/hall/door".
VyStoreLocation storeLocation(VyScriptContext* context, bool withScene) {
    VyStoreLocation location;
    if (!withScene || !context || !context->host || !context->scene)
        return location;
    EInternedString folder = context->host->sceneInfo(context->scene).folder;
    if (!folder || !folder[0])
        return location;
    // The scene's folder as a relative path of plain parts: no root, no "." or "..".
    std::string relative;
    std::string part;
    std::string text(folder);
    // The added slash ends the last part, so the loop needs no extra step after it.
    text += '/';
    for (char c : text) {
        if (c == '/' || c == '\\') {
            if (!part.empty() && part != "." && part != "..")
                relative += (relative.empty() ? "" : "/") + part;
            part.clear();
        } else {
            part += c;
        }
    }
    if (relative.empty())
        return location;
    std::string state = getStateFolder();
    if (state.empty())
        state = getAppDataFolder();
    while (state.size() > 1 && state.back() == '/')
        state.pop_back();
    location.folder = state + "/" + relative;
    // Whole, however deep: a cut path would name another folder.
    location.fallbackFolder = makeDataPathString(relative.c_str());
    return location;
}
