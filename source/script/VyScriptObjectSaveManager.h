// The saves of script objects into their stores. A save request is taken whole on the logic
// thread: the object's entries become a snapshot of texts at once (so a change made after the
// request is not in the file), "save_revision" and "is_saved" are set there, and the snapshot is
// queued with the game's save version. One worker thread for the whole program makes each
// queued snapshot a document and writes it, oldest first and at most one per 100 ms, through
// the safe writer; it holds no pointer to an object, a scene or a content. The logic thread learns of finished writes
// from deliverFinished(), which sets the object's "is_saved" to 1.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "source/save/XMLDataStore.h"
#include "source/script/VyScriptRecords.h"

class VyScriptHost;

class VyScriptObjectSaveManager {
public:
    // The manager, made (with its worker thread) on first use.
    static VyScriptObjectSaveManager* instance();
    // The manager when one was made, else null.
    static VyScriptObjectSaveManager* existing();
    // Writes every request still waiting, then stops the worker and deletes the manager (the
    // engine's end; a later request makes a new one).
    static void shutdown();

    // Takes the snapshot of the object and queues it. A newer snapshot replaces one of the same
    // store that still waits; behind one being written it waits its turn. False when the object
    // has no store to go to (no name).
    bool requestSave(VyScriptObject* object, const char* storeName, const VyStoreLocation& location, bool bump);
    // Logic thread: "is_saved" 1 on every object whose latest snapshot is now in its file, or
    // was replaced, while it waited, by a newer one of the same store that now is.
    void deliverFinished();
    // Logic thread: the objects of a context that goes are no longer told.
    void forgetContext(const VyScriptContext* context);
    // The newest snapshot queued or being written for the path, so that a load reads what the
    // game saved last rather than an older file. False when there is none.
    bool pendingSnapshot(const std::string& path, XMLDataStoreSnapshot* snapshot);
    // Writes every waiting request now, in order, on the calling thread (after the one the
    // worker is writing).
    void flush();
    // How many requests wait or are being written.
    int pendingCount();

    ~VyScriptObjectSaveManager();
    VyScriptObjectSaveManager(const VyScriptObjectSaveManager&) = delete;
    VyScriptObjectSaveManager& operator=(const VyScriptObjectSaveManager&) = delete;

private:
    VyScriptObjectSaveManager();

    struct Request {
        std::string storeName;
        std::string folder;
        std::string path;
        int saveVersion = 1;
        XMLDataStoreSnapshot snapshot;
        // The sequence of the snapshot and of every snapshot it replaced while waiting: the
        // write answers the saves of all of them.
        std::vector<std::uint64_t> sequences;
        // Set while the request is being written (only the first one can be).
        bool taken = false;
    };
    struct Finished {
        std::vector<std::uint64_t> sequences;
        bool written = false;
    };
    // The logic thread's record of the latest snapshot of an object.
    struct Mark {
        VyScriptObject* object = nullptr;
        const VyScriptContext* context = nullptr;
        std::uint64_t sequence = 0;
    };

    // Writes the oldest request, if any; false when there was none.
    bool writeOldest();
    void workerThread();

    std::mutex m_lock;  // guards the request list, the finished list and the stop flag
    std::condition_variable m_wake;
    std::deque<Request> m_requests;
    std::vector<Finished> m_finished;
    bool m_stop = false;
    // Held for each file written, so that the worker and a flush write one after the other.
    std::mutex m_writeLock;
    std::thread m_worker;

    // Logic thread only.
    std::vector<Mark> m_marks;
    std::uint64_t m_nextSequence = 1;
};

// The game's save version: the root scene's "#SAVE_VERSION" (its integer part when it is a
// number, else 0); 1 when there is no content or root scene.
int currentSaveVersion(const VyScriptHost* host);

// Where a command's store lies: the state folder, or for a store kept with the scene a folder
// of the state folder named after the scene's folder (read from the scene's data folder while
// none was written yet).
VyStoreLocation storeLocation(VyScriptContext* context, bool withScene);
// A store name a script gives is a file name: empty names, names with a path separator and "."
// or ".." are refused.
bool isStoreNameSafe(const char* name);
// isStoreNameSafe, with a log line for a name it refuses.
bool acceptStoreName(const char* name);
