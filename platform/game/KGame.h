// The platform layer's base of the one game object: its window, its per-user state folder,
// the conversion of frame time into fixed 10 ms logic ticks, and the built-in texts of fatal
// reports. The platform layer reaches the game only through these virtual operations.
#pragma once

#include "platform/base/KObjectListable.h"

class KWindow;

constexpr int STATE_PATH_SIZE = 260;
constexpr double LOGIC_TICK_MS = 10.0;
constexpr double MAX_LAG_MS = 200.0;

class KGame : public KObjectBase {
public:
    // Becomes the process-wide game base; no window, empty state path, no lag.
    KGame();
    // Deletes the window, frees the buffers and clears the process-wide game base.
    virtual ~KGame();
    KGame(const KGame&) = delete;
    KGame& operator=(const KGame&) = delete;

    // The title of the game window and the caption of the fatal report.
    virtual const char* getWindowTitle() = 0;
    // The second-level state folder (the game's folder).
    virtual const char* getStateFolderName() = 0;
    // The first-level state folder (the maker's folder).
    virtual const char* getStateRootFolderName() = 0;
    virtual const char* getSettingString() = 0;
    // The run loop.
    virtual void main() = 0;
    // The text of a built-in key (exact match), or null with a log line.
    virtual const char* getBuiltinString(const char* key);
    // Called once per frame by the game; nothing here.
    virtual void onIdle();
    // Reports a file that cannot be opened and ends the process with exit code 1.
    [[noreturn]] virtual void fatalFileError(const char* path);

    // Builds and creates the per-user state folder: application data / maker / game, and checks
    // that the files of the state can be written into it (logged when they cannot).
    void createStatePath();
    // Whether the state folder could be written into when it was made.
    bool isStatePathWritable() const { return m_statePathWritable; }
    // True the first time it is asked while the state folder cannot be written, false after:
    // the game tells the player once.
    bool takeUnwritableStatePathNotice();
    // Once at the start of every frame: pumps the window's events and turns its frame time
    // into whole logic ticks. Nothing without a window.
    void updateLogicTicks();
    // Adds one frame time (ms) to the lag and sets the frame's tick count: at most 20 ticks,
    // and the remainder of less than one tick is carried to the next frame.
    void accumulateFrameTime(double frameTime);
    // Releases the auxiliary buffers that are set.
    void freeBuffers();
    // Forgets the time owed to the logic ticks (after a pause such as a scene switch).
    void resetLag() { m_lag = 0.0; }

    KWindow* getWindow() const { return m_window; }
    void setWindow(KWindow* window) { m_window = window; }
    const char* getStatePath() const { return m_statePath; }
    double getLag() const { return m_lag; }
    double getLastFrameTime() const { return m_lastFrameTime; }
    int getTicks() const { return m_ticks; }

    // The process-wide game base, or null.
    static KGame* getGameBase();

protected:
    KWindow* m_window = nullptr;
    char m_statePath[STATE_PATH_SIZE] = {};
    bool m_statePathWritable = true;
    bool m_statePathNoticeTaken = false;
    void* m_buffers[4] = {};
    double m_lag = 0.0;
    double m_lastFrameTime = 0.0;
    int m_ticks = 0;
};
