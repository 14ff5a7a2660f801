/*
 * Resolves a few special folders to Linux paths and opens web or mail links through the desktop's
 * opener. Folder lookups start from the home folder, take an XDG variable or the user-dirs.dirs
 * entry if there is one, else a default below home, and reach the caller as UTF-16. Links must
 * pass isOpenableLink before spawnDetached starts xdg-open or hands the arguments to an installed
 * hook. That hook is the shared state, guarded by spawnHookLock.
 */
#include "compat/win32/Win32Shell.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "compat/base/Ascii.h"
#include "compat/win32/Win32Unicode.h"

extern char** environ;

namespace {

std::mutex spawnHookLock;
compat::SpawnHook spawnHook;

// A relative or empty value counts as unset, so the callers fall back to their defaults.
std::optional<std::string> absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value && value[0] == '/')
        return std::string(value);
    return std::nullopt;
}

std::optional<std::string> homeFolder() {
    if (auto home = absoluteEnv("HOME"))
        return home;
    // The strings in entry point into this buffer, so pw_dir is copied out before returning.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return std::string(found->pw_dir);
    return std::nullopt;
}

// One entry of user-dirs.dirs: KEY="$HOME/folder" or KEY="/absolute/folder".
std::optional<std::string> userDir(const char* key, const std::string& home) {
    std::string config;
    if (auto xdg = absoluteEnv("XDG_CONFIG_HOME"))
        config = *xdg;
    else
        config = home + "/.config";
    // If the file can't be opened, the first getline fails and the caller gets nullopt, hence its
    // default folder.
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    std::string prefix = std::string(key) + "=";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string value = line.substr(prefix.size());
        if (value.size() < 2 || value.front() != '"')
            continue;
        std::size_t close = value.find('"', 1);
        // A quote preceded by a backslash belongs to the value, so the search goes on to the next
        // one.
        while (close != std::string::npos && value[close - 1] == '\\')
            close = value.find('"', close + 1);
        if (close == std::string::npos)
            continue;
        std::string raw = value.substr(1, close - 1);
        std::string unescaped;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size())
                ++i;
            unescaped += raw[i];
        }
        // With home /home/u, "$HOME/Docs" gives /home/u/Docs; "$HOMEX" matches neither form and
        // the search continues.
        if (unescaped.compare(0, 5, "$HOME") == 0 && (unescaped.size() == 5 || unescaped[5] == '/'))
            return home + unescaped.substr(5);
        if (!unescaped.empty() && unescaped[0] == '/')
            return unescaped;
    }
    return std::nullopt;
}

// Creates each missing level in turn: "/a/b" tries "/a" at i = 2, then "/a/b" at i = 4. EEXIST is
// also reported for a plain file, so the final stat confirms a folder.
bool makeFolders(const std::string& path) {
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The prefix must be given in lower case, since only the text is lowered.
bool startsWithIgnoringCase(const char* text, const char* prefix) {
    for (; *prefix; ++prefix, ++text) {
        if (compat::asciiLower(*text) != *prefix)
            return false;
    }
    return true;
}

bool spawnDetached(const std::vector<std::string>& arguments) {
    {
        std::lock_guard<std::mutex> guard(spawnHookLock);
        // The hook runs with spawnHookLock held, so it must not call setSpawnHook or
        // ShellExecuteW.
        if (spawnHook)
            return spawnHook(arguments);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // No shell is involved, so the link stays one argument whatever characters it holds. True
    // means only that the opener started.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // The desktop's opener returns quickly; reap it so that no zombie is left behind.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace

BOOL SHGetSpecialFolderPathW(HWND, WCHAR* path, int folder, BOOL create) {
    if (!path)
        return FALSE;
    std::optional<std::string> home = homeFolder();
    std::optional<std::string> result;
    switch (folder) {
    case CSIDL_APPDATA:
        if (auto xdg = absoluteEnv("XDG_DATA_HOME"))
            result = xdg;
        else if (home)
            result = *home + "/.local/share";
        break;
    case CSIDL_PERSONAL:
        if (home)
            result = userDir("XDG_DOCUMENTS_DIR", *home).value_or(*home + "/Documents");
        break;
    case CSIDL_MYPICTURES:
        if (home)
            result = userDir("XDG_PICTURES_DIR", *home).value_or(*home + "/Pictures");
        break;
    default: break;
    }
    if (!result)
        return FALSE;
    while (result->size() > 1 && result->back() == '/')
        result->pop_back();
    std::u16string wide = compat::toUtf16(result->c_str());
    // Leaves room for the terminator, and comes before makeFolders so that an overlong path
    // creates nothing.
    if (wide.size() >= MAX_PATH)
        return FALSE;
    if (create && !makeFolders(*result))
        return FALSE;
    std::copy(wide.begin(), wide.end(), path);
    path[wide.size()] = 0;
    return TRUE;
}

std::intptr_t ShellExecuteW(HWND, const WCHAR* verb, const WCHAR* file, const WCHAR*, const WCHAR*, int) {
    if (!file || (verb && compat::toUtf8(verb) != "open"))
        return SE_ERR_ACCESSDENIED;
    std::string link = compat::toUtf8(file);
    if (!compat::isOpenableLink(link.c_str()))
        return SE_ERR_ACCESSDENIED;
    // ShellExecute reports success with a value above 32.
    return spawnDetached({"xdg-open", link}) ? 42 : SE_ERR_NOASSOC;
}

namespace compat {

bool isOpenableLink(const char* link) {
    if (!link)
        return false;
    if (!startsWithIgnoringCase(link, "http://") && !startsWithIgnoringCase(link, "https://") &&
        !startsWithIgnoringCase(link, "mailto:"))
        return false;
    for (const char* p = link; *p; ++p) {
        // Unsigned, so that UTF-8 bytes from 0x80 up aren't negative and taken for control
        // characters.
        auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

// An empty hook brings back real spawning.
void setSpawnHook(SpawnHook hook) {
    std::lock_guard<std::mutex> guard(spawnHookLock);
    spawnHook = std::move(hook);
}

}  // namespace compat
