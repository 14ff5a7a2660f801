#include "source/core/services/VyPicturePrefetch.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "compat/win32/Win32.h"
#include "platform/graphics/KGraphic.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/core/base/EProcessLocks.h"
#include "source/core/services/VyTexture.h"

namespace {

// Workers at most: past this, the archive lock and the memory bus gain nothing more.
constexpr unsigned MAX_WORKERS = 4;

thread_local VyPicturePrefetch* currentPrefetch = nullptr;

// The processors this process may run on (a process bound to fewer than the machine has gains
// nothing from more workers than that).
unsigned usableProcessors() {
    DWORD_PTR processMask = 0, systemMask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask) && processMask)
        return unsigned(std::popcount(static_cast<std::uint64_t>(processMask)));
    return std::thread::hardware_concurrency();
}

}  // namespace

VyPicturePrefetch::VyPicturePrefetch() : m_outer(currentPrefetch) {
    currentPrefetch = this;
}

VyPicturePrefetch::~VyPicturePrefetch() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto& job : m_jobs)
            job->started = true;  // nothing new is started
    }
    for (std::thread& worker : m_workers)
        worker.join();
    for (auto& job : m_jobs) {
        if (!job->taken)
            delete job->picture;
    }
    currentPrefetch = m_outer;
}

void VyPicturePrefetch::add(VyTexture* texture) {
    if (!texture || texture->kind != RESOURCE_KIND_TEXTURE || !texture->path || !m_workers.empty() || find(texture))
        return;
    {
        KSysLockAutoRelease guard(&resourceLock);
        if (texture->referenceCount != 0)
            return;
    }
    auto job = std::make_unique<Job>();
    job->texture = texture;
    makeDataPath(texture->path, job->path);
    // A file that is not there fails its load at once: nothing to make ahead.
    KResourceFileInfo info;
    if (!getResourceFileInfo(job->path, &info) || info.isFolder)
        return;
    job->size = info.size;
    m_jobs.push_back(std::move(job));
}

bool VyPicturePrefetch::hasWorkers() {
    return usableProcessors() >= 2;
}

void VyPicturePrefetch::start() {
    const unsigned processors = usableProcessors();
    if (m_jobs.size() < 2 || processors < 2 || !m_workers.empty()) {
        m_jobs.clear();
        return;
    }
    const unsigned workers = std::min({processors, MAX_WORKERS, unsigned(m_jobs.size())});
    for (unsigned i = 0; i < workers; i++)
        m_workers.emplace_back([this] { work(); });
}

void VyPicturePrefetch::work() {
    for (;;) {
        Job* job = nullptr;
        {
            // The largest file first: the longest decodes start early and run beside the
            // short ones, rather than last, alone, with the loads waiting for them.
            std::lock_guard<std::mutex> guard(m_lock);
            for (auto& candidate : m_jobs) {
                if (!candidate->started && (!job || candidate->size > job->size))
                    job = candidate.get();
            }
            if (job)
                job->started = true;
        }
        if (!job)
            return;
        run(*job);
    }
}

void VyPicturePrefetch::run(Job& job) {
    KGraphic* picture = makeTexturePicture();
    const bool loaded = picture && loadTexturePicture(picture, job.path);
    std::lock_guard<std::mutex> guard(m_lock);
    job.picture = picture;
    job.loaded = loaded;
    job.done = true;
    m_finished.notify_all();
}

VyPicturePrefetch::Job* VyPicturePrefetch::find(const VyTexture* texture) {
    for (auto& job : m_jobs)
        if (job->texture == texture)
            return job.get();
    return nullptr;
}

bool VyPicturePrefetch::take(VyTexture* texture, KGraphic** picture, bool* loaded) {
    for (VyPicturePrefetch* prefetch = currentPrefetch; prefetch; prefetch = prefetch->m_outer) {
        Job* job = prefetch->find(texture);
        if (!job || job->taken)
            continue;
        std::unique_lock<std::mutex> guard(prefetch->m_lock);
        if (!job->started) {
            // Not reached by the workers yet: made here, as the load would make it.
            job->started = true;
            guard.unlock();
            prefetch->run(*job);
            guard.lock();
        }
        prefetch->m_finished.wait(guard, [job] { return job->done; });
        job->taken = true;
        *picture = job->picture;
        *loaded = job->loaded;
        return true;
    }
    return false;
}
