#include "platform/game/KGame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compat/win32/Win32Files.h"
#include "platform/system/KSafeFile.h"
#include "platform/system/KSystem.h"
#include "platform/window/KWindow.h"

namespace {

// How deep below the state folder the start looks for unfinished temporaries (the profiles
// and their save folders lie within it).
constexpr int STATE_SWEEP_DEPTH = 4;

KGame* gameBase = nullptr;

struct BuiltinString {
    const char* key;
    const char* text;
};

const BuiltinString builtinStrings[] = {
    {"BUILTIN_ERR_FILE", "Error opening file: %s"},
    {"BUILTIN_REPORT_CAPTION", "Crash report"},
    {"BUILTIN_ASSERTION", "Assertion failed at %s:%d"},
    {"BUILTIN_CRASH", "Exception 0x%08x (%s)"},
    {"BUILTIN_CRASH_PARAM", "Exception data: 0x%08x"},
    {"BUILTIN_REPORT_BODY", "OS: %s\nRenderer: %s\n\nStack trace:"},
    {"BUILTIN_REPORT_SEND", "Report to developer"},
    {"BUILTIN_REPORT_QUIT", "Quit"},
    {"BUILTIN_REPORT_EMAIL_SUBJECT", "%s crash report"},
};

// Creates one folder; an existing one is fine and failures are not reported (later writes
// into it fail where they happen).
void createFolder(const char* path) {
    // Room for the whole path (the conversion keeps two units free): a name cut short here
    // would make some other folder than the state path names.
    WCHAR widePath[STATE_PATH_SIZE + 2];
    utf8ToUtf16(widePath, path, STATE_PATH_SIZE + 2);
    CreateDirectoryW(widePath, nullptr);
}

// Appends text to the path, keeping at most size - 1 characters.
void appendCut(char* path, int size, const char* text) {
    size_t used = std::strlen(path);
    size_t room = static_cast<size_t>(size) - 1 - used;
    std::strncat(path, text, room);
}

}  // namespace

KGame::KGame() {
    gameBase = this;
}

KGame::~KGame() {
    delete m_window;
    m_window = nullptr;
    freeBuffers();
    if (gameBase == this)
        gameBase = nullptr;
}

KGame* KGame::getGameBase() {
    return gameBase;
}

const char* KGame::getBuiltinString(const char* key) {
    if (key)
        for (const BuiltinString& entry : builtinStrings)
            if (std::strcmp(entry.key, key) == 0)
                return entry.text;
    logMessage("Game: unknown built-in string ID '%s'", key ? key : "");
    return nullptr;
}

void KGame::onIdle() {}

void KGame::fatalFileError(const char* path) {
    const char* safePath = path ? path : "";
    const char* format = getBuiltinString("BUILTIN_ERR_FILE");
    std::snprintf(reportMessageBuffer, sizeof(reportMessageBuffer), format ? format : "%s", safePath);
    logMessage("Game: error opening file: %s", safePath);
    showReportDialog(getWindowTitle(), getBuiltinString("BUILTIN_REPORT_QUIT"));
    // A missing file is a failure: the process ends with a failure code.
    std::exit(1);
}

void KGame::createStatePath() {
    const char* appData = getAppDataFolder();
    const char* root = getStateRootFolderName();
    std::snprintf(m_statePath, sizeof(m_statePath), "%s/%s", appData ? appData : "", root ? root : "");
    createFolder(m_statePath);
    appendCut(m_statePath, STATE_PATH_SIZE, "/");
    const char* folder = getStateFolderName();
    appendCut(m_statePath, STATE_PATH_SIZE, folder ? folder : "");
    createFolder(m_statePath);
    setStateFolder(m_statePath);
    logMessage("Game: state path is %s", m_statePath);
    // Every file of the state (options, profiles, saves, stores) is written beside its target
    // and renamed over it; the temporaries of a process killed in the middle go now.
    if (const int swept = sweepSafeFileTemporaries(m_statePath, STATE_SWEEP_DEPTH))
        logMessage("Game: removed %d unfinished temporary file(s) from the state path", swept);
    // Options, profiles, saves and stores are all written as a safe write does it: one made
    // and thrown away here shows whether any of them can be (a file where a folder should be,
    // a folder of another user, a full or read-only disk).
    // (The game makes its folder twice at start: the line is logged once.)
    KSafeFileWriter check;
    const std::string probe = std::string(m_statePath) + "/options.cfg";
    const bool wasWritable = m_statePathWritable;
    m_statePathWritable = check.open(probe.c_str());
    if (!m_statePathWritable && wasWritable)
        logMessage("Game: state path %s cannot be written (%s), progress will not be saved, ERROR", m_statePath,
                   std::strerror(check.error()));
    check.abandon();
}

bool KGame::takeUnwritableStatePathNotice() {
    if (m_statePathWritable || m_statePathNoticeTaken)
        return false;
    m_statePathNoticeTaken = true;
    return true;
}

void KGame::updateLogicTicks() {
    if (!m_window)
        return;
    m_window->processEvents();
    accumulateFrameTime(m_window->getFrameTime());
}

void KGame::accumulateFrameTime(double frameTime) {
    m_lastFrameTime = frameTime;
    m_lag -= frameTime;
    if (m_lag < -MAX_LAG_MS)
        m_lag = -MAX_LAG_MS;
    if (m_lag < 0.0) {
        int n = static_cast<int>(-m_lag * 0.1);
        m_ticks = n;
        m_lag += n * LOGIC_TICK_MS;
    } else {
        m_ticks = 0;
    }
}

void KGame::freeBuffers() {
    for (void*& buffer : m_buffers) {
        std::free(buffer);
        buffer = nullptr;
    }
}
