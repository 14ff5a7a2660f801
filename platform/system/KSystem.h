// System services of the platform layer: start-up, log, clock, paths, text conversion,
// folders, message box, report dialog, link opener, single instance, locks and threads.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

#include "compat/win32/Win32.h"

// ---- Start-up and process-wide state -------------------------------------------------

void initSystemServices();
// Stops them: the next start looks for the data folder again, and until then no data folder is
// known (paths are taken as they are given).
void stopSystemServices();
void initTimer();
int getMilliseconds();

extern bool systemServicesStarted;
extern int osKind;
extern bool systemCursorHidden;
extern char16_t gameWindowClassName[256];
extern bool gameWindowClassNameSet;
extern char reportMessageBuffer[1024];

// The data folder (UTF-8), the root of every relative data path.
const char* getDataFolder();
// The per-user state folder, set by the game base once it has made it. makeDataPath keeps
// paths under it whole. Set on the main thread before other threads use makeDataPath.
void setStateFolder(const char* folder);
// The state folder as set (empty before the game has made it).
const char* getStateFolder();

// ---- Paths and text ------------------------------------------------------------------

// The absolute form of a data path: into the caller's 260-byte buffer, or into the
// shared path buffer when none is given. A path already under the data folder or the state
// folder is kept whole; otherwise one leading '/', ':' or '\\' is dropped and the data folder
// put in front. '\\' becomes '/'. At most 259 characters.
const char* makeDataPath(const char* path, char* buffer = nullptr);
// The same without a length limit.
std::string makeDataPathString(const char* path);
// Joins a folder and a relative path; each leading "../" of the relative path climbs one
// folder. Result in the shared buffer.
const char* combineRelativePath(const char* relative, const char* folder);
// The same result (259 characters at most) in a string of the caller's own: for callers on
// other threads than the main one, which must not touch the shared buffer.
std::string combineRelativePathString(const char* relative, const char* folder);
// A line feed becomes carriage return and line feed. Writing stops at the end of the source
// or when the written length reaches capacity - 2 (or the next character would not leave
// room for the terminator); a terminator always follows when capacity > 0. utf8ToUtf16
// returns the UTF-16 units written, utf16ToUtf8 the bytes written, terminator included.
int utf8ToUtf16(char16_t* destination, const char* source, int capacity);
int utf16ToUtf8(char* destination, const char16_t* source, int capacity);

// Opens a file by its UTF-8 name (none when the name does not fit in 259 units). A loose
// file not found as named is looked up again ignoring letter case; '\\' is a separator.
FILE* openFileUtf8(const char* name, const char* mode);
// The same for a name of any length: for files the program writes itself by their whole path
// (saves), which it must read back from the same path however deep it lies.
FILE* openAnyFileUtf8(const char* name, const char* mode);
// The user's application-data folder (made when missing), in the shared path buffer; the
// data folder and a '/' when there is none.
const char* getAppDataFolder();
// True when the path names a file or a folder; paths of any length (a loose file not found as
// named is looked up again ignoring letter case).
bool fileExists(const char* path);
// Calls back for each entry of a file-system folder, "." and ".." included, until the
// callback returns false.
using EnumerateFolderCallback = bool (*)(const char* name, bool isFolder, void* user);
void enumerateFolder(const char* folder, EnumerateFolderCallback callback, void* user);

// ---- User-facing services ------------------------------------------------------------

// Opens an http, https or mailto link with the desktop's handler; anything else is refused
// and logged.
void openUrl(const char* target);
// A modal warning box (standard error when there is no display).
void showMessageBox(const char* caption, const char* text);
// A modal box with reportMessageBuffer, the caption and one button; 0 once closed.
int showReportDialog(const char* caption, const char* buttonLabel);
// Shows the cursor the game hid (systemCursorHidden) / hides it again and sets the flag.
void showSystemCursor();
void hideSystemCursor();
void playWarningBeep();
// Sets gameWindowClassName from the game's safe name; true when another instance of the
// game runs (it has been asked to come forward, and this one should end). The running
// instance's window takes the request as it processes its events and restores itself.
bool activatePreviousInstance(const char* programName);

// ---- Log -----------------------------------------------------------------------------

#if defined(__GNUC__)
#define VY_PRINTF_FORMAT(a, b) __attribute__((format(printf, a, b)))
#else
#define VY_PRINTF_FORMAT(a, b)
#endif

void logMessage(const char* format, ...) VY_PRINTF_FORMAT(1, 2);

extern FILE* logFile;
extern bool logEchoToStderr;
constexpr int LOG_BUFFER_SIZE = 8192;

// The memory buffer of the log: read by tests, and by the tools that tell a codec's logged
// reason in a line of their own.
const char* getLogBuffer(int* used = nullptr);
void clearLogBuffer();

// ---- Locks and threads ---------------------------------------------------------------

// A critical section held by value inside its owner; the owner initialises and deletes it.
using KSysLock = CRITICAL_SECTION;

// Enters a critical section for the life of the object.
class VY_SCOPED_CAPABILITY KSysLockAutoRelease {
public:
    explicit KSysLockAutoRelease(KSysLock* lock) VY_ACQUIRE(lock) : m_lock(lock) { EnterCriticalSection(lock); }
    virtual ~KSysLockAutoRelease() VY_RELEASE() { LeaveCriticalSection(m_lock); }
    KSysLockAutoRelease(const KSysLockAutoRelease&) = delete;
    KSysLockAutoRelease& operator=(const KSysLockAutoRelease&) = delete;

private:
    KSysLock* m_lock;
};

// A thread started at construction; the destructor waits for it without limit.
class KSysThread {
public:
    using Entry = void (*)(void* first, void* second);
    KSysThread(Entry entry, void* first);
    ~KSysThread();
    KSysThread(const KSysThread&) = delete;
    KSysThread& operator=(const KSysThread&) = delete;

    bool isFinished() const { return m_finished; }

private:
    static DWORD threadStart(void* self);

    HANDLE m_handle = nullptr;
    Entry m_entry;
    void* m_first;
    void* m_second = nullptr;
    std::atomic<bool> m_finished{false};
};
