#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "compat/win32/Win32.h"
#include "compat/win32/Win32Input.h"
#include "compat/win32/Win32Instance.h"
#include "compat/win32/Win32Window.h"
#include "platform/system/KSystem.h"
#include "platform/window/KWindowD3D9.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/engine/VySplash.h"
#include "source/game/VyContent.h"
#include "tests/support/CommandRunner.h"

namespace {

// The game time a frame of a bulk run lasts (see EngineHarness.h), from VY_TEST_BULK_FRAME_MS
// (100: 10 logic ticks). Most of an end-to-end test's processor time goes to drawing frames in
// software, and a bulk run reads none of them, so at 100 ms it draws one for every 10 ticks
// rather than one for every 1 or 2; the game's lag cap (200 ms) still lets every tick of such a
// frame run. VY_TEST_BULK_FRAME_MS=0 draws every frame at the game's rate.
constexpr double BULK_FRAME_MS = 100.0;

double bulkFrameMs() {
    static const double ms = [] {
        const char* value = std::getenv("VY_TEST_BULK_FRAME_MS");
        return value ? std::atof(value) : BULK_FRAME_MS;
    }();
    return ms;
}

// The game measures a frame as the mean of its last few: after bulk frames it would go on
// running many ticks a frame in the frames at its own rate that come next (the frames a test
// steps, clicks and reads). The window forgets the bulk frames, as it does when the engine
// starts, and measures afresh.
void measureFramesAfresh(VyGame* game, bool running) {
    if (running && game && game->getWindow())
        game->getWindow()->resetFrameTiming();
}

// A runTicks runs its last ticks at the game's rate, so it stops as near its count as a
// player's frames would step it, and a short runTicks (a step of a few ticks) runs at the
// game's rate all through.
constexpr int BULK_TAIL_TICKS = 60;

const char* const ENVIRONMENT[] = {"XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "VY_PACK_PASSWORD"};

void writeFileMakingFolders(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The demo's data folder, shared by every test on the demo in the build tree: CTest builds it
// once per run, before the first of them (the fixture "vy_demo_data", which says so through
// VY_DEMO_DATA_READY). A test program started by hand builds it itself, once, bringing it up to
// date with the demo's sources. Tests read it and never write into it.
struct DemoBuild {
    bool tried = false;
    bool built = false;
    std::string output;
};

DemoBuild& demoBuild() {
    static DemoBuild build;
    if (!build.tried) {
        build.tried = true;
        const char* ready = std::getenv("VY_DEMO_DATA_READY");
        if (ready && std::string(ready) == "1" &&
            std::filesystem::is_regular_file(std::string(VY_DEMO_DATA_DIR) + "/game.xml")) {
            build.built = true;
        } else {
            const std::string buildDir = std::filesystem::path(VY_TOOLS_BIN_DIR).parent_path().string();
            CommandResult result =
                runCommand("bash " + shellQuoted(std::string(VY_SOURCE_DIR) + "/tests/support/demo-data") + " build " +
                           shellQuoted(buildDir) + " " + shellQuoted(VY_DEMO_DATA_DIR));
            build.built = result.exitCode == 0;
            build.output = result.output;
        }
    }
    return build;
}

}  // namespace

std::uint32_t CapturedFrame::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

void EngineHarness::resetProcessState() {
    deleteGame();
    shutdownGameServices();
    compat::releaseInstanceClass();
    compat::win32::resetInputState();
    compat::win32::setDesktopSize(0, 0);
    compat::win32::refuseWindowSizes(false);
    compat::win32::runWithoutWindowManager(false);
    setGameWindowFactory(nullptr);
    VySplash::setPrimaryButtonSource(nullptr);
    textScale = 1.0f;
}

EngineHarness::EngineHarness() {
    for (const char* name : ENVIRONMENT) {
        const char* value = std::getenv(name);
        m_savedEnvironment.emplace_back(name, value ? std::string(value) : std::string("\x01unset"));
    }
    m_dataFolder = m_root.at("data");
    m_root.makeFolder("data");
    m_root.makeFolder("xdg-data");
    m_root.makeFolder("xdg-runtime");
    setenv("XDG_DATA_HOME", m_root.at("xdg-data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", m_root.at("xdg-runtime").c_str(), 1);
    // The player's documents folder (screenshots, extras) lies in the scratch root too.
    m_root.makeFolder("xdg-config");
    m_root.makeFolder("documents");
    m_root.writeFile("xdg-config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + m_root.at("documents") + "\"\n");
    setenv("XDG_CONFIG_HOME", m_root.at("xdg-config").c_str(), 1);
    unsetenv("VY_PACK_PASSWORD");
    // The data folder is the working folder when the system services start, and they start
    // afresh after every reset.
    m_previousFolder = std::filesystem::current_path().string();
    std::filesystem::current_path(m_dataFolder);
    resetProcessState();
    clearLogBuffer();
    compat::setManualClock(true);
}

EngineHarness::~EngineHarness() {
    m_game = nullptr;
    resetProcessState();
    compat::setManualClock(false);
    std::error_code ignored;
    std::filesystem::current_path(m_previousFolder, ignored);
    for (const auto& [name, value] : m_savedEnvironment) {
        if (value == "\x01unset")
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
}

bool EngineHarness::useFixtureGame(const std::string& name) {
    const std::filesystem::path game = std::filesystem::path(VY_FIXTURES_DIR) / "games" / name;
    if (!std::filesystem::is_directory(game / "data")) {
        ADD_FAILURE() << "no fixture game at " << game.string();
        return false;
    }
    const auto options = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy(game / "data", m_dataFolder, options);
    if (std::filesystem::is_directory(game / "xdg-data"))
        std::filesystem::copy(game / "xdg-data", dataHome(), options);
    return true;
}

bool EngineHarness::useDemo() {
    DemoBuild& build = demoBuild();
    if (!build.built) {
        ADD_FAILURE() << "the demo build step failed:\n" << build.output;
        return false;
    }
    m_dataFolder = VY_DEMO_DATA_DIR;
    std::filesystem::current_path(m_dataFolder);
    return true;
}

std::string EngineHarness::stateFolder(const std::string& safeName) const {
    return dataHome() + "/Taldor/" + safeName;
}

void EngineHarness::writeData(const std::string& relative, const std::string& content) const {
    writeFileMakingFolders(m_dataFolder + "/" + relative, content);
}

void EngineHarness::writeState(const std::string& relative, const std::string& content,
                               const std::string& safeName) const {
    writeFileMakingFolders(stateFolder(safeName) + "/" + relative, content);
}

bool EngineHarness::makePack(const std::string& packName,
                             std::initializer_list<std::pair<std::string, std::string>> files,
                             const std::string& password) const {
    const std::string source = m_root.at("pack-source-" + packName);
    std::error_code ignored;
    std::filesystem::remove_all(source, ignored);
    for (const auto& [name, content] : files)
        writeFileMakingFolders(source + "/" + name, content);
    std::string command = shellQuoted(std::string(VY_TOOLS_BIN_DIR) + "/pack/pack") + " build " + shellQuoted(source) +
                          " " + shellQuoted(m_dataFolder + "/" + packName);
    if (!password.empty())
        command += " --password " + shellQuoted(password);
    CommandResult result = runCommand(command);
    if (result.exitCode != 0) {
        ADD_FAILURE() << command << "\n" << result.output;
        return false;
    }
    return true;
}

void EngineHarness::adopt(VyGame* game) {
    m_game = game;
    m_running = game->start();
}

void EngineHarness::frameDrawn() {
    if (m_keepFrames)
        m_lastFrame = captureFrame();
    if (m_onFrameDrawn)
        m_onFrameDrawn();
}

KWindowD3D9* EngineHarness::window() const {
    if (!m_game)
        return nullptr;
    return dynamic_cast<KWindowD3D9*>(m_game->getWindow());
}

int EngineHarness::runFrames(int count) {
    return runFramesUntil([] { return false; }, count, [] { return false; });
}

int EngineHarness::runTicks(int ticks, int maxFrames) {
    int passed = 0;
    return runFramesUntil(
        [&] {
            passed += m_game->getTicks();
            return passed >= ticks;
        },
        maxFrames, [&] { return ticks - passed > BULK_TAIL_TICKS; });
}

int EngineHarness::runUntil(const std::function<bool()>& done, int maxFrames) {
    return runFramesUntil(done, maxFrames, [] { return true; });
}

int EngineHarness::runFramesUntil(const std::function<bool()>& done, int maxFrames, const std::function<bool()>& bulk) {
    int frames = 0;
    bool lastWasBulk = false;
    while (m_game && m_running && frames < maxFrames) {
        // A bulk frame: the clock is on by the frame's whole time before it starts, so the
        // window's pacing does not wait, and the game measures the frame as that long.
        const bool bulkFrame = bulkFrameMs() > 0.0 && !framesAreRead() && bulk();
        if (bulkFrame)
            advanceClock(bulkFrameMs());
        else if (lastWasBulk)
            measureFramesAfresh(m_game, m_running);
        lastWasBulk = bulkFrame;
        m_running = m_game->frame();
        frames++;
        if (m_running && done())
            break;
    }
    if (lastWasBulk)
        measureFramesAfresh(m_game, m_running);
    return frames;
}

int EngineHarness::runToEnd(int maxFrames) {
    return runFramesUntil([] { return false; }, maxFrames, [] { return true; });
}

void EngineHarness::advanceClock(double milliseconds) {
    compat::advanceManualClock(static_cast<std::uint64_t>(std::llround(milliseconds * 1000.0)));
}

void EngineHarness::moveMouse(int x, int y) {
    compat::win32::pushMouseMove(x, y);
}

void EngineHarness::click(int x, int y, int button) {
    compat::win32::pushMouseMove(x, y);
    compat::win32::pushMouseButton(button, true, x, y);
    compat::win32::pushMouseButton(button, false, x, y);
}

void EngineHarness::pressButton(int x, int y, int button) {
    compat::win32::pushMouseMove(x, y);
    compat::win32::pushMouseButton(button, true, x, y);
}

void EngineHarness::releaseButton(int x, int y, int button) {
    compat::win32::pushMouseMove(x, y);
    compat::win32::pushMouseButton(button, false, x, y);
}

void EngineHarness::pressKey(unsigned virtualKey) {
    compat::win32::pushKey(virtualKey, true);
    compat::win32::pushKey(virtualKey, false);
}

void EngineHarness::holdKey(unsigned virtualKey, bool down) {
    compat::win32::pushKey(virtualKey, down);
}

void EngineHarness::typeText(const char* utf8) {
    compat::win32::pushText(utf8);
}

void EngineHarness::requestClose() {
    if (m_game && m_game->getWindow())
        compat::win32::injectCloseRequest(m_game->getWindow()->getWindowHandle());
}

void EngineHarness::setFocus(bool focused) {
    if (m_game && m_game->getWindow())
        compat::win32::injectFocusChange(m_game->getWindow()->getWindowHandle(), focused);
}

CapturedFrame EngineHarness::captureFrame() const {
    CapturedFrame frame;
    KWindowD3D9* d3dWindow = window();
    std::uint32_t* pixels = nullptr;
    if (!d3dWindow || !d3dWindow->captureGameArea(&pixels, &frame.width, &frame.height) || !pixels)
        return CapturedFrame{};
    frame.pixels.assign(pixels, pixels + static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
    delete[] pixels;
    return frame;
}

VyContent* EngineHarness::runUntilContentSettles(int maxFrames) {
    VyContent* content = nullptr;
    runUntil(
        [&] {
            VyEngine* engine = m_game ? m_game->engine() : nullptr;
            content = engine ? engine->currentContent : nullptr;
            return content && content->mainScene && content->transitionState == 0;
        },
        maxFrames);
    return content;
}
