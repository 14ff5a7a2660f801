// The video kit: clips of Ogg Theora (libtheora, libogg) or MP4 with H.264 (FFmpeg) read through
// a data source the program supplies, decoded ahead on the kit's own thread into RGB or RGBA
// frames (libyuv), and shown by presentation time against a timer per clip.
//
// Time is the program's: a clip's timer moves only when the program advances it (the manager's
// update, or the timer's own), so playback is deterministic. A clip that decodes slower than its
// timer runs drops the frames that are already late instead of falling behind.
//
// A clip made with the RGBA output mode carries its alpha beside its colour: the left half of
// each coded picture is the colour, the right half the alpha as luma. Its frames are half the
// coded width, four bytes per pixel (R, G, B, A); RGB frames are the whole width, three bytes
// per pixel (R, G, B).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the kit reads a clip from. The kit calls it on its decode thread only.
class TheoraDataSource {
public:
    virtual ~TheoraDataSource() = default;
    // Copies up to count bytes into buffer; the bytes delivered (0 at the end).
    virtual int read(void* buffer, int count) = 0;
    // A name for log lines.
    virtual std::string describe() = 0;
    // Moves to a byte position from the start.
    virtual void seek(std::uint64_t position) = 0;
    virtual std::uint64_t size() = 0;
    virtual std::uint64_t tell() = 0;
};

// A data source over bytes held in memory (copied), for tools and tests.
class TheoraMemoryDataSource : public TheoraDataSource {
public:
    TheoraMemoryDataSource(const void* data, std::size_t size, std::string name = "memory");
    int read(void* buffer, int count) override;
    std::string describe() override { return m_name; }
    void seek(std::uint64_t position) override;
    std::uint64_t size() override { return m_data.size(); }
    std::uint64_t tell() override { return m_position; }

private:
    std::vector<unsigned char> m_data;
    std::uint64_t m_position = 0;
    std::string m_name;
};

enum TheoraOutputMode {
    TH_RGB = 1,   // R, G, B
    TH_RGBA = 2,  // R, G, B, A; the clip carries its alpha beside its colour
};

class TheoraVideoClip;

// A clip's clock in seconds. It starts paused at 0.
class TheoraTimer {
public:
    float getTime() const;
    // Advances the time by seconds times the speed unless paused.
    void update(float seconds);
    // How fast the clip's time runs against the program's (1 by default; not below 0).
    void setSpeed(float speed);
    float getSpeed() const;
    void pause();
    void play();
    bool isPaused() const;
    // Moves the clip to a time: the frames queued are dropped and decoding restarts there.
    void seek(float time);

private:
    friend class TheoraVideoClip;
    explicit TheoraTimer(TheoraVideoClip* clip) : m_clip(clip) {}
    TheoraVideoClip* m_clip;
    float m_time = 0.0f;
    float m_speed = 1.0f;
    bool m_paused = true;
};

// One decoded picture, owned by its clip.
class TheoraVideoFrame {
public:
    unsigned char* getBuffer() { return m_buffer.data(); }
    // The frame's number in the stream, from 0.
    int getFrameNumber() const { return m_number; }
    // When it is due, in seconds of the clip's timer.
    float getTime() const { return m_time; }

private:
    friend class TheoraVideoClip;
    std::vector<unsigned char> m_buffer;
    int m_number = 0;
    float m_time = 0.0f;
};

namespace compat::videokit {
class Decoder;
}

class TheoraVideoManager;

class TheoraVideoClip {
public:
    // The coded picture's size (an RGBA clip's frames are half of this width).
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    // True for clips made with TH_RGBA: the right half of each picture is the alpha.
    bool hasAlphaBesideColour() const { return m_outputMode == TH_RGBA; }
    TheoraOutputMode getOutputMode() const { return m_outputMode; }
    float getFPS() const { return m_fps; }
    std::string getName() const { return m_name; }
    TheoraTimer* getTimer() { return &m_timer; }

    // The newest decoded frame that is due by the timer, or null. Frames that a later due
    // frame supersedes are dropped. The frame stays the clip's until popFrame.
    TheoraVideoFrame* getNextFrame();
    // Hands back the frame getNextFrame gave: counted as displayed and taken off the queue.
    void popFrame();
    // True when the stream has ended (or failed) and every decoded frame has been taken.
    bool isDone();
    // A clip that restarts: once it is done, the manager's next update seeks it back to its
    // start. Off by default.
    void setAutoRestart(bool restart);
    bool getAutoRestart();
    // Moves the clip to the start of a frame (from 0; a negative frame is the first).
    void seekToFrame(int frame);

    int getNumDisplayedFrames();
    int getNumDroppedFrames();
    // How many frames are decoded ahead of the one due now (at least 1).
    void setNumPrecachedFrames(int count);

    // For tests and tools: waits until a frame is queued or the clip is done (false).
    bool waitForFrame();
    // For tests and tools: waits until the decode thread has queued every frame it decodes
    // ahead (or the stream has ended); it then rests until a frame is taken or dropped, so the
    // queue holds still while the timer is moved.
    void waitForPrecachedFrames();

    ~TheoraVideoClip();

private:
    friend class TheoraVideoManager;
    friend class TheoraTimer;
    TheoraVideoClip(TheoraVideoManager* manager, TheoraDataSource* source, TheoraOutputMode mode, int precached);
    // Decodes (or seeks) one step on the decode thread; false when there is nothing to do.
    bool needsWork();
    void decodeStep();
    void requestSeek(float time);
    void releaseFrameLocked(std::unique_ptr<TheoraVideoFrame> frame);

    TheoraVideoManager* m_manager;
    TheoraDataSource* m_source;
    TheoraOutputMode m_outputMode;
    std::string m_name;
    std::unique_ptr<compat::videokit::Decoder> m_decoder;
    int m_width = 0;
    int m_height = 0;
    float m_fps = 25.0f;
    TheoraTimer m_timer{this};

    // Guarded by m_mutex (the decode thread's own fields are touched by it alone).
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<TheoraVideoFrame>> m_queue;
    std::vector<std::unique_ptr<TheoraVideoFrame>> m_free;
    int m_precached = 1;
    bool m_endOfStream = false;
    bool m_seekPending = false;
    bool m_autoRestart = false;
    float m_seekTime = 0.0f;
    std::uint64_t m_generation = 0;
    int m_displayed = 0;
    int m_dropped = 0;
    int m_nextNumber = 0;
};

class TheoraVideoManager {
public:
    // Starts the decode thread(s); 0 asks for one.
    explicit TheoraVideoManager(int workerThreads = 0);
    // Stops the threads and destroys the clips still alive.
    ~TheoraVideoManager();
    TheoraVideoManager(const TheoraVideoManager&) = delete;
    TheoraVideoManager& operator=(const TheoraVideoManager&) = delete;

    // Reads the stream's headers from the source (on the calling thread) and makes a clip, or
    // null when the data is not a clip the kit can decode or a side of the picture (half the
    // width in TH_RGBA) is below 1. A clip takes the source over and deletes it with itself;
    // after a refusal the source stays the caller's.
    TheoraVideoClip* createVideoClip(TheoraDataSource* source, TheoraOutputMode mode = TH_RGB);
    // Stops decoding the clip and deletes it with its data source.
    void destroyVideoClip(TheoraVideoClip* clip);

    // Advances every clip's timer that runs; a done clip that restarts goes back to its start.
    void update(float seconds);

    void setDefaultNumPrecachedFrames(int count) { m_defaultPrecached = count < 1 ? 1 : count; }
    int getDefaultNumPrecachedFrames() const { return m_defaultPrecached; }

    // Where the kit's log lines go (a decoding failure, a refused clip); stderr by default.
    using LogFunction = void (*)(const std::string& line);
    static void setLogFunction(LogFunction function);
    static void log(const std::string& line);

private:
    friend class TheoraVideoClip;
    void workerLoop();
    // Wakes the decode threads: a frame was taken, a seek asked for, a clip made.
    void wake();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<TheoraVideoClip*> m_clips;
    std::vector<TheoraVideoClip*> m_busy;  // clips a decode thread is working on
    std::vector<std::thread> m_threads;
    std::size_t m_nextClip = 0;
    std::uint64_t m_wakeCount = 0;
    bool m_stopping = false;
    int m_defaultPrecached = 4;
};
