// The engine test harness: runs the real game in the test process on a game folder, on the
// manual clock, with injected input, and reads back what it drew.
//
//     EngineHarness harness;                        // fresh folders, clean process state
//     harness.useFixtureGame("quiet_harbour");      // or useDemo(), or writeData(...) by hand
//     VyGame* game = harness.boot();                // as the game's main() starts it
//     harness.runTicks(100);                        // one second of 10 ms logic ticks
//     harness.click(320, 240);                      // client coordinates of the window
//     harness.runFrames(2);
//     CapturedFrame frame = harness.captureFrame(); // the game area, top-down
//     EXPECT_TRUE(logHas("..."));                   // tests/support/LogText.h
//
// Frames are read back with captureFrame() inside onFrameDrawn (each frame, once drawn and
// before it is presented), or with keepFrames(true) and lastFrame(). Suites derive from
// EngineTest (the end of this file) to use the harness as their fixture.
//
// The folders: a scratch root holds the data folder (the working folder while the harness
// lives, where "game.xml" and the packs lie), the per-user data folder ($XDG_DATA_HOME, where
// the state folders "Taldor/<SafeGameName>" are made) and the runtime folder ($XDG_RUNTIME_DIR,
// the single-instance lock) and the player's documents folder (named by $XDG_CONFIG_HOME's
// user-dirs.dirs). All of it goes when the harness goes.
//
// A fixture game is a folder tests/fixtures/games/NAME/ with "data/" (copied into the data
// folder) and optionally "xdg-data/" (copied into the per-user data folder, e.g. an options
// file that asks for a window). Its "play.txt" is the script the CTest of that game runs
// (tests/games/; one CTest per folder, registered by vy_add_fixture_games).
//
// Time: the manual clock is on while the harness lives; the window's frame pacing advances it
// (about 60 frames a second), and advanceClock moves it by hand. Nothing waits for real time.
// runFrames runs at the game's own rate. The bulk runs (runTicks, runUntil, runToEnd,
// runUntilContentSettles) draw fewer, longer frames while nothing reads them (no onFrameDrawn,
// no keepFrames): each such frame lasts 100 ms of game time (VY_TEST_BULK_FRAME_MS sets
// another; 0 keeps the game's rate), so the game runs ten logic ticks in it, as on a slow
// machine (within the game's own lag cap).
// A runTicks leaves its last ticks to frames at the game's rate, so it ends as close to its
// count as before; a runUntil sees its condition at most one bulk frame late.
//
// Teardown: resetProcessState() is the one teardown of the process-wide state a run leaves
// (the game object, the game's services, the single-instance class, the test hooks, among them
// the window stand-in's desktop and window-size hooks); the harness calls it when it starts and
// when it ends, and tests that run the engine without a harness call it too.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "source/core/engine/VyGame.h"
#include "tests/support/ScratchFolder.h"

class KWindowD3D9;
class VyContent;

// A frame read back from the window: top-down rows of 32-bit pixels, red in bits 0-7.
struct CapturedFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool empty() const { return pixels.empty(); }
    std::uint32_t at(int x, int y) const;
    // Channel 0 red, 1 green, 2 blue, 3 alpha of a pixel.
    static int channel(std::uint32_t pixel, int index) { return static_cast<int>((pixel >> (8 * index)) & 0xFF); }
    // The brightness of a pixel: its largest colour channel.
    static int brightness(std::uint32_t pixel) {
        int red = channel(pixel, 0), green = channel(pixel, 1), blue = channel(pixel, 2);
        int larger = red > green ? red : green;
        return larger > blue ? larger : blue;
    }
};

class EngineHarness {
public:
    EngineHarness();
    ~EngineHarness();
    EngineHarness(const EngineHarness&) = delete;
    EngineHarness& operator=(const EngineHarness&) = delete;

    // ---- The game folder ----------------------------------------------------------------
    // Copies the fixture game tests/fixtures/games/NAME/ into the folders; false (and a test
    // failure) when there is no such game.
    bool useFixtureGame(const std::string& name);
    // Runs in the demo's data folder as scripts/play builds it (built once per test run and
    // shared by every test on the demo: a test must not write into it); false (and a test
    // failure) when the demo build fails.
    bool useDemo();
    const std::string& dataFolder() const { return m_dataFolder; }
    std::string dataHome() const { return m_root.at("xdg-data"); }
    // The player's documents folder ($XDG_CONFIG_HOME/user-dirs.dirs names it).
    std::string documentsFolder() const { return m_root.at("documents"); }
    std::string stateFolder(const std::string& safeName = "TaldorGame") const;
    // Writes a file below the data folder or a state folder, making its folders.
    void writeData(const std::string& relative, const std::string& content) const;
    void writeState(const std::string& relative, const std::string& content,
                    const std::string& safeName = "TaldorGame") const;
    // Builds a pack in the data folder with the project's pack tool from (name, content) pairs;
    // false (and a test failure) when the tool fails.
    bool makePack(const std::string& packName, std::initializer_list<std::pair<std::string, std::string>> files,
                  const std::string& password = "") const;

    // ---- Booting --------------------------------------------------------------------------
    // Makes the game (a VyGame, or a test's derivation of it, made with the arguments given)
    // and starts it as its main() does: window, splash, no frame yet. The harness deletes it.
    // Null when the start failed (another instance runs, or no window); game() still has it.
    template <class Game = VyGame, class... Arguments>
    Game* boot(Arguments&&... arguments) {
        Game* game = new Observed<Game>(this, std::forward<Arguments>(arguments)...);
        adopt(game);
        return m_running ? game : nullptr;
    }
    VyGame* game() const { return m_game; }
    // The game's Direct3D 9 window; null with another window (a test's window factory).
    KWindowD3D9* window() const;

    // ---- Driving --------------------------------------------------------------------------
    // Each runs whole frames and returns how many ran; fewer when the game ended (its loop
    // returned false: the window was closed, or the game quit).
    int runFrames(int count);
    // Frames until `ticks` logic ticks (10 ms each) have passed, at most maxFrames.
    int runTicks(int ticks, int maxFrames = 100000);
    // Frames until done() holds after a frame, at most maxFrames.
    int runUntil(const std::function<bool()>& done, int maxFrames);
    // Frames until the engine's current content has a main scene and no scene change under
    // way, at most maxFrames; that content, else null.
    VyContent* runUntilContentSettles(int maxFrames = 3000);
    // Frames until the game ends, at most maxFrames.
    int runToEnd(int maxFrames);
    bool isRunning() const { return m_running; }
    // Moves the manual clock on.
    void advanceClock(double milliseconds);

    // ---- Input (taken by the next frame; coordinates are the window's client pixels) --------
    void moveMouse(int x, int y);
    void click(int x, int y, int button = 1);  // 1 left, 2 middle, 3 right
    // The button goes down (and stays down until released) or comes up at a point; a game
    // that reads the button's state once per tick sees each at the next tick.
    void pressButton(int x, int y, int button = 1);
    void releaseButton(int x, int y, int button = 1);
    void pressKey(unsigned virtualKey);  // down and up
    // The key goes down (and stays held, for games that read the held state each tick) or up.
    void holdKey(unsigned virtualKey, bool down);
    void typeText(const char* utf8);
    void requestClose();
    void setFocus(bool focused);

    // ---- Capture --------------------------------------------------------------------------
    // Called in every frame once the game has drawn it and before it is presented (the game's
    // idle step); none: no call.
    void onFrameDrawn(std::function<void()> callback) { m_onFrameDrawn = std::move(callback); }
    // The game area of the back buffer now: inside onFrameDrawn, the frame just drawn. Empty
    // without a Direct3D 9 window.
    CapturedFrame captureFrame() const;
    // While on, every frame is read back as it is drawn, and lastFrame() is the latest.
    void keepFrames(bool on) { m_keepFrames = on; }
    const CapturedFrame& lastFrame() const { return m_lastFrame; }

    // ---- Process state --------------------------------------------------------------------
    // The one teardown of what a run leaves in the process: deletes the game, ends the game's
    // services, gives the single-instance class back and clears the test hooks.
    static void resetProcessState();

private:
    // The game as the test made it, reporting each drawn frame to the harness.
    template <class Game>
    class Observed : public Game {
    public:
        template <class... Arguments>
        explicit Observed(EngineHarness* harness, Arguments&&... arguments)
            : Game(std::forward<Arguments>(arguments)...), m_harness(harness) {}
        void onIdle() override {
            Game::onIdle();
            m_harness->frameDrawn();
        }

    private:
        EngineHarness* m_harness;
    };

    void adopt(VyGame* game);
    void frameDrawn();
    // Runs frames as runUntil does; a bulk run (`bulk` says while) paces its frames as above.
    int runFramesUntil(const std::function<bool()>& done, int maxFrames, const std::function<bool()>& bulk);
    bool framesAreRead() const { return m_keepFrames || static_cast<bool>(m_onFrameDrawn); }

    ScratchFolder m_root;
    std::string m_dataFolder;
    std::string m_previousFolder;
    VyGame* m_game = nullptr;
    bool m_running = false;
    bool m_keepFrames = false;
    CapturedFrame m_lastFrame;
    std::function<void()> m_onFrameDrawn;
    std::vector<std::pair<std::string, std::string>> m_savedEnvironment;
};

// The harness as a GoogleTest fixture: a test suite derives from it and calls the harness's
// operations as its own (boot(), runFrames(), writeData(), ...).
class EngineTest : public ::testing::Test, protected EngineHarness {};
