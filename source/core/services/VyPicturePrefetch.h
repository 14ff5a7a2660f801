// Pictures made ahead, on worker threads, for plain textures that are about to load. A caller
// that is about to retain many textures in a row (a scene taking its resources) names them
// first; while it retains them one by one, the workers read and decode the files further down
// the list, and each texture's load takes the picture made for it instead of making it. The
// loads keep their order, their lock and their results: only where a picture is decoded moves.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class KGraphic;
class VyTexture;

class VyPicturePrefetch {
public:
    // Starts nothing yet; the prefetch serves loads on the thread that makes it, until it is
    // destroyed.
    VyPicturePrefetch();
    // Waits for the workers and deletes every picture no load took.
    ~VyPicturePrefetch();
    VyPicturePrefetch(const VyPicturePrefetch&) = delete;
    VyPicturePrefetch& operator=(const VyPicturePrefetch&) = delete;

    // Names a texture whose next retain will load its picture file (a plain texture nobody
    // holds); others, and names given twice, are passed over.
    void add(VyTexture* texture);
    // Starts the workers when there is work for more than one thread and a second processor
    // to run it.
    void start();
    // Whether this process may run on a second processor, so that a prefetch starts workers.
    static bool hasWorkers();

    // The outcome for a texture whose picture the prefetch of this thread made (waiting for it):
    // true with the picture (none when it could not be made or loaded), or false when the
    // texture was not prefetched and loads as usual. The picture is the caller's.
    static bool take(VyTexture* texture, KGraphic** picture, bool* loaded);

private:
    struct Job {
        VyTexture* texture = nullptr;
        char path[260] = {};
        std::uint32_t size = 0;  // of the file
        KGraphic* picture = nullptr;
        bool loaded = false;
        bool started = false;  // a thread has begun making it (under m_lock)
        bool done = false;     // made (under m_lock)
        bool taken = false;    // handed to its load (by the owning thread only)
    };
    void work();
    void run(Job& job);
    Job* find(const VyTexture* texture);

    std::vector<std::unique_ptr<Job>> m_jobs;
    std::vector<std::thread> m_workers;
    std::mutex m_lock;
    std::condition_variable m_finished;
    VyPicturePrefetch* m_outer = nullptr;
};
