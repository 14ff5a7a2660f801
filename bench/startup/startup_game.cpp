// The game as its executable starts it, timed: prints the monotonic time (nanoseconds) when
// the game object is made, when the window and splash are ready, and when the first splash
// frame is presented. Then it skips the splash (as a player's skip would end it) and prints
// how long it took from there to the frame that made the engine, and to the presentation of
// the first frame that drew the first content's scene (also in processor time, all threads);
// then it quits through the game's clean-up.
// Run in the game's data folder.
#include <dlfcn.h>

#include <cstdio>
#include <ctime>

#include "compat/win32/Win32.h"
#include "platform/system/KSystem.h"
#include "source/core/base/ENotificationCenter.h"
#include "platform/window/KWindow.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/engine/VyGame.h"
#include "source/core/engine/VySplash.h"
#include "source/game/VyContent.h"

namespace {

long long clockNow(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long long monotonicNow() {
    return clockNow(CLOCK_MONOTONIC);
}

// When the window last presented a frame, and the processor time then: the window's frame pacing
// may wait after a presentation, and the player sees the frame from its presentation on.
long long lastPresented = 0;
long long lastPresentedCpu = 0;

void report(const char* what, long long value) {
    std::printf("%s %lld\n", what, value);
    std::fflush(stdout);
}

class TimedGame : public VyGame {
public:
    // VyGame::start, step by step with the time after each step.
    bool startTimed() {
        if (activatePreviousInstance(getStateFolderName()))
            return false;
        VySplash::prefetchFirstPicture();
        loadOptionsAndWindow();
        report("window", monotonicNow());
        if (!m_window) {
            VySplash::dropPrefetchedPicture();
            return false;
        }
        gameEventCenter.postEvent(GAME_EVENT_STARTED, this, nullptr);
        m_splash = new VySplash(this);
        report("window_and_splash", monotonicNow());
        return true;
    }

    bool frame() override {
        VyContent* content = engine() ? engine()->currentContent : nullptr;
        const bool drawsScene = content && content->mainScene && engine()->running;
        const bool hadEngine = engine() != nullptr;
        const bool result = VyGame::frame();
        const long long now = monotonicNow();
        m_frames++;
        if (m_frames == 1) {
            report("first_frame", now);
            // The skip: the splash ends now, and the next frame makes the engine.
            delete m_splash;
            m_splash = nullptr;
            m_skipped = monotonicNow();
            m_skippedCpu = clockNow(CLOCK_PROCESS_CPUTIME_ID);
        } else if (!hadEngine && engine()) {
            report("engine_frame_after_skip", now - m_skipped);
        } else if (drawsScene && !m_sceneSeen) {
            m_sceneSeen = true;
            report("scene_frame_after_skip", lastPresented - m_skipped);
            report("scene_frame_after_skip_cpu", lastPresentedCpu - m_skippedCpu);
            getWindow()->setQuitRequested(true);
        }
        // A content without a start scene never draws one: give up after a while.
        if (m_frames == 600 && getWindow())
            getWindow()->setQuitRequested(true);
        return result;
    }

private:
    int m_frames = 0;
    long long m_skipped = 0;
    long long m_skippedCpu = 0;
    bool m_sceneSeen = false;
};

}  // namespace

// The presentation of a frame, timed: this program's own SDL_GL_SwapWindow, in front of SDL's.
struct SDL_Window;
extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
    using Swap = void (*)(SDL_Window*);
    static const auto swap = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    if (swap)
        swap(window);
    lastPresented = monotonicNow();
    lastPresentedCpu = clockNow(CLOCK_PROCESS_CPUTIME_ID);
}

int main() {
    win32::srand(static_cast<unsigned int>(std::time(nullptr)));
    report("main", monotonicNow());
    auto* game = new TimedGame();
    report("game_made", monotonicNow());
    if (game->startTimed()) {
        while (game->frame()) {
        }
    }
    deleteGame();
    return 0;
}
