/*
 * Decodes video clips on worker threads and hands their frames to the program by timer time. A
 * created clip joins the manager's list, where workerLoop picks one that needs work and runs a
 * single decodeStep, which seeks or queues one converted frame. The program advances time through
 * update, then calls getNextFrame and popFrame, which shrink the queue and wake the workers. Clip
 * and timer state share the clip's mutex, while the clip list and busy list use the manager's.
 * Where both are held, the manager's lock is taken first.
 */
#include "compat/videokit/TheoraVideoManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "compat/videokit/VideoDecoder.h"

namespace {

// Timer and frame times are floats summed tick by tick: a frame counts as due this close to
// its time.
constexpr float DUE_TOLERANCE = 1e-4f;

// The one rule for "due", shared by the program's side (which frame to show) and the decode
// thread (which frame is late already), so the two never disagree about a frame.
bool isDue(float frameTime, float timerTime) {
    // A frame at 1.0 is due with the timer at 0.99995, since the limit is then 1.00005.
    return frameTime <= timerTime + DUE_TOLERANCE;
}

void logToStandardError(const std::string& line) {
    std::fprintf(stderr, "videokit: %s\n", line.c_str());
}

// Atomic because the program may replace the function while a decode thread is logging through it.
std::atomic<TheoraVideoManager::LogFunction> logFunction{logToStandardError};

}  // namespace

// ---- Data sources ----------------------------------------------------------------------------

TheoraMemoryDataSource::TheoraMemoryDataSource(const void* data, std::size_t size, std::string name)
    : m_data(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size),
      m_name(std::move(name)) {}

// Delivers a short count near the end: with 10 bytes, position 8 and count 5 it copies 2, and the
// next call returns 0.
int TheoraMemoryDataSource::read(void* buffer, int count) {
    if (count <= 0 || m_position >= m_data.size())
        return 0;
    const std::uint64_t left = m_data.size() - m_position;
    const std::uint64_t take = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(count));
    std::memcpy(buffer, m_data.data() + m_position, take);
    m_position += take;
    return static_cast<int>(take);
}

void TheoraMemoryDataSource::seek(std::uint64_t position) {
    m_position = std::min<std::uint64_t>(position, m_data.size());
}

namespace compat::videokit {

// Picks the decoder from the first bytes: "OggS" at offset 0, or "ftyp" at offset 4. The loop
// gathers up to 12 bytes because a source may deliver fewer than asked. The source is rewound
// afterwards so that the decoder starts at byte 0. Data that matches neither mark, or is too short
// to tell, gives null.
std::unique_ptr<Decoder> makeDecoder(TheoraDataSource* source) {
    unsigned char head[12] = {};
    source->seek(0);
    int have = 0;
    while (have < 12) {
        const int got = source->read(head + have, 12 - have);
        if (got <= 0)
            break;
        // Capped so that have stays within head even if a source reports more than was asked.
        have += std::min(got, 12 - have);
    }
    source->seek(0);
    if (have >= 4 && std::memcmp(head, "OggS", 4) == 0)
        return makeTheoraDecoder();
    if (have >= 8 && std::memcmp(head + 4, "ftyp", 4) == 0)
        return makeMp4Decoder();
    return nullptr;
}

}  // namespace compat::videokit

// ---- Timer -----------------------------------------------------------------------------------

float TheoraTimer::getTime() const {
    // The timer has no lock of its own. It uses the clip's, because decodeStep compares m_time
    // with frame times on a decode thread.
    std::lock_guard lock(m_clip->m_mutex);
    return m_time;
}

void TheoraTimer::update(float seconds) {
    std::lock_guard lock(m_clip->m_mutex);
    if (!m_paused)
        m_time += seconds * m_speed;
}

void TheoraTimer::setSpeed(float speed) {
    std::lock_guard lock(m_clip->m_mutex);
    // NaN, infinite and negative speeds become 0, which stands the clock still while isPaused
    // stays false.
    m_speed = std::isfinite(speed) && speed > 0.0f ? speed : 0.0f;
}

float TheoraTimer::getSpeed() const {
    std::lock_guard lock(m_clip->m_mutex);
    return m_speed;
}

void TheoraTimer::pause() {
    std::lock_guard lock(m_clip->m_mutex);
    m_paused = true;
}

void TheoraTimer::play() {
    std::lock_guard lock(m_clip->m_mutex);
    m_paused = false;
}

bool TheoraTimer::isPaused() const {
    std::lock_guard lock(m_clip->m_mutex);
    return m_paused;
}

void TheoraTimer::seek(float time) {
    m_clip->requestSeek(time < 0.0f ? 0.0f : time);
}

// ---- Clip ------------------------------------------------------------------------------------

TheoraVideoClip::TheoraVideoClip(TheoraVideoManager* manager, TheoraDataSource* source, TheoraOutputMode mode,
                                 int precached)
    : m_manager(manager), m_source(source), m_outputMode(mode), m_name(source->describe()), m_precached(precached) {}

TheoraVideoClip::~TheoraVideoClip() {
    // The decoder goes before the source it was opened on. Left to member destruction, it would
    // outlive the source.
    m_decoder.reset();
    delete m_source;
}

// The caller holds m_mutex. The frame goes to the free list, where decodeStep takes it again and
// reuses its buffer.
void TheoraVideoClip::releaseFrameLocked(std::unique_ptr<TheoraVideoFrame> frame) {
    m_free.push_back(std::move(frame));
}

TheoraVideoFrame* TheoraVideoClip::getNextFrame() {
    bool dropped = false;
    TheoraVideoFrame* frame = nullptr;
    {
        std::lock_guard lock(m_mutex);
        const float now = m_timer.m_time;
        // With frames at 0.00, 0.04 and 0.08 and the timer at 0.05, the first is dropped because
        // the second is due, and 0.04 is returned. It stays at the front of the queue, so a
        // repeated call at the same time gives the same frame.
        while (m_queue.size() >= 2 && isDue(m_queue[1]->m_time, now)) {
            releaseFrameLocked(std::move(m_queue.front()));
            m_queue.pop_front();
            ++m_dropped;
            dropped = true;
        }
        if (!m_queue.empty() && isDue(m_queue.front()->m_time, now))
            frame = m_queue.front().get();
    }
    // Called only once m_mutex is released: wake takes the manager's lock, and workerLoop and
    // update take that lock before a clip's. The opposite order here could deadlock.
    if (dropped)
        m_manager->wake();
    return frame;
}

void TheoraVideoClip::popFrame() {
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty())
            return;
        releaseFrameLocked(std::move(m_queue.front()));
        m_queue.pop_front();
        ++m_displayed;
    }
    m_manager->wake();
}

bool TheoraVideoClip::isDone() {
    std::lock_guard lock(m_mutex);
    return m_endOfStream && !m_seekPending && m_queue.empty();
}

void TheoraVideoClip::setAutoRestart(bool restart) {
    std::lock_guard lock(m_mutex);
    m_autoRestart = restart;
}

bool TheoraVideoClip::getAutoRestart() {
    std::lock_guard lock(m_mutex);
    return m_autoRestart;
}

void TheoraVideoClip::seekToFrame(int frame) {
    // At 25 fps, frame 50 becomes 2.0 seconds. The tolerance in isDue absorbs small rounding in
    // the division when decodeStep looks for the frame.
    requestSeek(frame <= 0 ? 0.0f : static_cast<float>(frame) / m_fps);
}

int TheoraVideoClip::getNumDisplayedFrames() {
    std::lock_guard lock(m_mutex);
    return m_displayed;
}

int TheoraVideoClip::getNumDroppedFrames() {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

void TheoraVideoClip::setNumPrecachedFrames(int count) {
    {
        std::lock_guard lock(m_mutex);
        // Raising the count can give resting threads work, hence the wake below. Lowering it
        // discards nothing; decoding rests until the queue has shrunk enough.
        m_precached = count < 1 ? 1 : count;
    }
    m_manager->wake();
}

bool TheoraVideoClip::waitForFrame() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_queue.empty() || (m_endOfStream && !m_seekPending); });
    return !m_queue.empty();
}

void TheoraVideoClip::waitForPrecachedFrames() {
    std::unique_lock lock(m_mutex);
    // Matches needsWork being false. While a seek is under way m_seekPending is already cleared,
    // but the queue is empty and the end flag is off, so the wait goes on.
    m_changed.wait(
        lock, [this] { return !m_seekPending && (m_endOfStream || static_cast<int>(m_queue.size()) > m_precached); });
}

// Changes the time, the target and the generation under one lock, so a decode step sees the seek
// whole or not at all. The new generation makes a step already running discard its result, and
// clearing the end flag gives a finished clip work again. Frames emptied here are not counted as
// dropped, and a frame pointer obtained earlier may be reused for another picture. The caller must
// not hold the manager's lock, since wake takes it.
void TheoraVideoClip::requestSeek(float time) {
    {
        std::lock_guard lock(m_mutex);
        m_timer.m_time = time;
        m_seekPending = true;
        m_seekTime = time;
        m_endOfStream = false;
        ++m_generation;
        while (!m_queue.empty()) {
            releaseFrameLocked(std::move(m_queue.front()));
            m_queue.pop_front();
        }
    }
    m_manager->wake();
}

bool TheoraVideoClip::needsWork() {
    std::lock_guard lock(m_mutex);
    // The frame due now (perhaps being shown) and the ones decoded ahead of it.
    return m_seekPending || (!m_endOfStream && static_cast<int>(m_queue.size()) <= m_precached);
}

// One step of the decode thread: a pending seek, or one frame decoded and queued (or dropped
// when it is late already).
void TheoraVideoClip::decodeStep() {
    bool seek;
    float seekTime;
    std::uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        seek = m_seekPending;
        seekTime = m_seekTime;
        m_seekPending = false;
        // Ties this step to the seek it belongs to. A later requestSeek raises m_generation and
        // sets m_seekPending again, so the next step serves it.
        generation = m_generation;
    }
    // Must be called without m_mutex, which it locks itself. An end or failure from before a newer
    // seek leaves the flag alone, so it cannot finish the clip at its new position.
    auto endStream = [&](const std::string& error) {
        if (!error.empty())
            TheoraVideoManager::log(m_name + ": " + error + "; the clip ends early");
        {
            std::lock_guard lock(m_mutex);
            if (generation == m_generation)
                m_endOfStream = true;
        }
        m_changed.notify_all();
    };

    compat::videokit::YuvPicture picture;
    double time = 0.0;
    std::string error;
    const double frameLength = 1.0 / m_fps;
    if (seek) {
        // Back to the start, then step over the frames that end before the target.
        m_nextNumber = 0;
        if (!m_decoder->open(m_source, error)) {
            endStream(error.empty() ? std::string("cannot restart") : error);
            return;
        }
        for (;;) {
            if (!m_decoder->next(picture, time, error)) {
                endStream(error);
                return;
            }
            ++m_nextNumber;
            // For a target of 1.0 at 25 fps, the frame at 0.96 ends at 1.0 and is skipped; the one
            // at 1.0 ends at 1.04 and is kept.
            if (!isDue(static_cast<float>(time + frameLength), seekTime))
                break;
            std::lock_guard lock(m_mutex);
            if (generation != m_generation)
                return;  // another seek came meanwhile
        }
    } else {
        if (!m_decoder->next(picture, time, error)) {
            endStream(error);
            return;
        }
        ++m_nextNumber;
        // Late: the frame after it is due already (by the rule getNextFrame uses). Not
        // converted, never shown. A frame still on time here is queued even if the timer moves
        // on while it is converted: the program then drops it for a newer one, or shows it as
        // the newest it has.
        std::lock_guard lock(m_mutex);
        // At 25 fps with the timer at 0.45, a frame at 0.40 ends at 0.44 and is dropped. Its
        // number is used up all the same, so frame numbers keep counting stream positions.
        if (isDue(static_cast<float>(time + frameLength), m_timer.m_time)) {
            ++m_dropped;
            return;
        }
    }

    std::unique_ptr<TheoraVideoFrame> frame;
    {
        std::lock_guard lock(m_mutex);
        if (!m_free.empty()) {
            frame = std::move(m_free.back());
            m_free.pop_back();
        }
    }
    if (!frame)
        frame = std::make_unique<TheoraVideoFrame>();
    const bool alpha = m_outputMode == TH_RGBA;
    // A coded 640x480 picture needs 320 * 480 * 4 = 614400 bytes with alpha and 640 * 480 * 3 =
    // 921600 without.
    const std::size_t bytes =
        alpha ? static_cast<std::size_t>(m_width / 2) * m_height * 4 : static_cast<std::size_t>(m_width) * m_height * 3;
    frame->m_buffer.resize(bytes);
    compat::videokit::convertPicture(picture, alpha, frame->m_buffer.data());
    frame->m_number = m_nextNumber - 1;
    frame->m_time = static_cast<float>(time);
    {
        std::lock_guard lock(m_mutex);
        // Conversion ran unlocked, so a seek may have come in between. A picture from the old
        // position is then recycled instead of queued.
        if (generation == m_generation)
            m_queue.push_back(std::move(frame));
        else
            releaseFrameLocked(std::move(frame));
    }
    m_changed.notify_all();
}

// ---- Manager ---------------------------------------------------------------------------------

TheoraVideoManager::TheoraVideoManager(int workerThreads) {
    const int count = workerThreads < 1 ? 1 : workerThreads;
    for (int i = 0; i < count; ++i)
        m_threads.emplace_back([this] { workerLoop(); });
}

TheoraVideoManager::~TheoraVideoManager() {
    {
        // Set under the lock so that a worker about to sleep cannot miss it. The joins come before
        // the deletes because a decodeStep still running uses its clip.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
    for (TheoraVideoClip* clip : m_clips)
        delete clip;
}

void TheoraVideoManager::setLogFunction(LogFunction function) {
    logFunction.store(function ? function : logToStandardError);
}

void TheoraVideoManager::log(const std::string& line) {
    logFunction.load()(line);
}

TheoraVideoClip* TheoraVideoManager::createVideoClip(TheoraDataSource* source, TheoraOutputMode mode) {
    if (!source)
        return nullptr;
    const std::string name = source->describe();
    std::unique_ptr<compat::videokit::Decoder> decoder = compat::videokit::makeDecoder(source);
    if (!decoder) {
        log(name + ": not an Ogg Theora or MP4 file");
        return nullptr;
    }
    std::string error;
    if (!decoder->open(source, error)) {
        log(name + ": " + error);
        return nullptr;
    }
    const int shownWidth = mode == TH_RGBA ? decoder->width / 2 : decoder->width;
    if (shownWidth < 1 || decoder->height < 1) {
        log(name + ": the picture is empty");
        return nullptr;
    }
    auto* clip = new TheoraVideoClip(this, source, mode, m_defaultPrecached);
    // No lock is needed for these fields: decode threads cannot reach the clip until it is in
    // m_clips.
    clip->m_width = decoder->width;
    clip->m_height = decoder->height;
    clip->m_fps = static_cast<float>(decoder->fps);
    clip->m_decoder = std::move(decoder);
    {
        std::lock_guard lock(m_mutex);
        m_clips.push_back(clip);
        // Raised directly because wake would lock m_mutex a second time.
        ++m_wakeCount;
    }
    m_wake.notify_all();
    return clip;
}

void TheoraVideoManager::destroyVideoClip(TheoraVideoClip* clip) {
    if (!clip)
        return;
    {
        std::unique_lock lock(m_mutex);
        auto found = std::find(m_clips.begin(), m_clips.end(), clip);
        if (found == m_clips.end())
            return;
        // Removed first so that no worker can choose the clip again, then the wait lets a running
        // step finish. The notify after each step in workerLoop ends this wait.
        m_clips.erase(found);
        m_wake.wait(lock, [&] { return std::find(m_busy.begin(), m_busy.end(), clip) == m_busy.end(); });
    }
    delete clip;
}

void TheoraVideoManager::update(float seconds) {
    std::vector<TheoraVideoClip*> restarting;
    {
        std::lock_guard lock(m_mutex);
        for (TheoraVideoClip* clip : m_clips) {
            clip->m_timer.update(seconds);
            // A paused clip holds its picture: it starts again once its timer runs.
            if (clip->getAutoRestart() && !clip->m_timer.isPaused() && clip->isDone())
                restarting.push_back(clip);
        }
    }
    // A seek wakes the decode threads, which takes the manager's lock: after it is let go.
    for (TheoraVideoClip* clip : restarting)
        clip->requestSeek(0.0f);
}

void TheoraVideoManager::wake() {
    {
        std::lock_guard lock(m_mutex);
        ++m_wakeCount;
    }
    m_wake.notify_all();
}

void TheoraVideoManager::workerLoop() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        TheoraVideoClip* chosen = nullptr;
        // Read under the lock before the scan. If a clip gains work after being passed over, its
        // wake blocks until the wait releases the lock, then changes the count, so the work is not
        // missed.
        const std::uint64_t seen = m_wakeCount;
        const std::size_t count = m_clips.size();
        for (std::size_t i = 0; i < count && !chosen; ++i) {
            // Starts after the clip served last, so one busy clip cannot starve the others: with 3
            // clips and m_nextClip at 2, the order is 2, 0, 1. The remainder also covers an index
            // left too large by a removal.
            const std::size_t index = (m_nextClip + i) % count;
            TheoraVideoClip* clip = m_clips[index];
            // Keeps a clip to one thread at a time, which is why decodeStep can use the decoder
            // and m_nextNumber without a lock.
            if (std::find(m_busy.begin(), m_busy.end(), clip) == m_busy.end() && clip->needsWork()) {
                chosen = clip;
                m_nextClip = index + 1;
            }
        }
        if (!chosen) {
            m_wake.wait(lock, [&] { return m_stopping || m_wakeCount != seen; });
            continue;
        }
        m_busy.push_back(chosen);
        lock.unlock();
        chosen->decodeStep();
        lock.lock();
        m_busy.erase(std::find(m_busy.begin(), m_busy.end(), chosen));
        m_wake.notify_all();
    }
}
