/*
 * Carries out Win32 file calls on POSIX, where names are case-sensitive and use forward slashes.
 * Wide names become UTF-8 with slashes turned, and resolvePath finds the real spelling of each
 * path part on disk. The stdio openers report failure through errno, the other calls through a
 * last error kept per thread. A folder search takes its whole listing in FindFirstFileW;
 * FindNextFileW then steps through that copy until FindClose frees it.
 */
#include "compat/win32/Win32Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "compat/base/Ascii.h"
#include "compat/win32/Win32Unicode.h"

namespace {

// Successful calls here leave the old value in place, so it means something only right after a
// failure.
thread_local DWORD lastError = ERROR_SUCCESS;

DWORD errorFromErrno(int error) {
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_ACCESS_DENIED;
    }
}

// Null becomes an empty string, which resolvePath refuses.
std::string withSlashes(const char* path) {
    std::string out(path ? path : "");
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// lstat does not follow links, so a link whose target is gone still counts as a name that exists.
bool existsAsNamed(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Only ASCII letters are folded; the other bytes of a UTF-8 name must match exactly.
bool equalIgnoringCase(const std::string& a, const char* b) {
    std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (compat::asciiLower(a[i]) != compat::asciiLower(b[i]))
            return false;
    return true;
}

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// '*' any run of characters, '?' one character; ASCII letter case ignored.
bool wildcardMatch(const char* pattern, const char* name) {
    // On a mismatch the last '*' takes one more character and matching restarts behind it. With
    // "*ab" against "aab", 'b' fails on the second 'a', so the star takes the first 'a' and "ab"
    // then fits. Remembering the last star is enough, since an earlier one taking more could not
    // help.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && compat::asciiLower(*pattern) == compat::asciiLower(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // Stars left over at the end match an empty run.
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

// The Windows text flag 't' is dropped, as POSIX makes no such difference: "rt" becomes "re".
std::string modeWithoutText(const char* mode) {
    std::string out;
    for (const char* p = mode; *p; ++p)
        if (*p != 't')
            out += *p;
    out += 'e';  // close on exec: files of the game never leak into started programs
    return out;
}

// The find handle is a pointer to this state; next is the index of the entry to hand out on the
// following call.
struct FindState {
    std::vector<std::pair<std::u16string, DWORD>> entries;
    std::size_t next = 0;
};

void fillFindData(const std::pair<std::u16string, DWORD>& entry, WIN32_FIND_DATAW* data) {
    data->dwFileAttributes = entry.second;
    // One place is kept for the closing zero.
    std::size_t n = std::min<std::size_t>(entry.first.size(), MAX_PATH - 1);
    std::copy(entry.first.begin(), entry.first.begin() + static_cast<std::ptrdiff_t>(n), data->cFileName);
    data->cFileName[n] = 0;
}

}  // namespace

DWORD GetLastError() {
    return lastError;
}

void SetLastError(DWORD error) {
    lastError = error;
}

namespace compat {

// Builds the path part by part, preferring a name exactly as given and scanning the folder only
// when that is missing. "SAVE/New.txt" with only a folder "save" on disk gives "save/New.txt" when
// the last part may be missing, and nothing otherwise. A missing part before the last one always
// fails.
std::optional<std::string> resolvePath(const char* path, bool lastMayBeMissing) {
    std::string wanted = withSlashes(path);
    if (wanted.empty())
        return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty parts are skipped, so "a//b/" gives "a" and "b". At the end of the string start
    // becomes size + 1, which ends the loop.
    while (start <= wanted.size()) {
        std::size_t slash = wanted.find('/', start);
        if (slash == std::string::npos)
            slash = wanted.size();
        if (slash > start)
            parts.push_back(wanted.substr(start, slash - start));
        start = slash + 1;
    }
    std::string result = wanted[0] == '/' ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string candidate = join(result, part);
        if (part == "." || part == ".." || existsAsNamed(candidate)) {
            result = candidate;
            continue;
        }
        std::string found;
        // An empty result means a relative path at its first part, so the current folder is
        // scanned.
        if (DIR* dir = opendir(result.empty() ? "." : result.c_str())) {
            while (dirent* entry = readdir(dir)) {
                // readdir has no fixed order; taking the smallest name in byte order makes the
                // choice repeatable. For "data" with both "Data" and "DATA" present, "DATA" wins.
                if (equalIgnoringCase(part, entry->d_name) && (found.empty() || found > entry->d_name))
                    found = entry->d_name;
            }
            closedir(dir);
        }
        if (!found.empty())
            result = join(result, found);
        else if (i + 1 == parts.size() && lastMayBeMissing)
            result = candidate;
        else
            return std::nullopt;
    }
    return result;
}

namespace {

// fopen as Windows does it: a folder never opens as a file (POSIX opens one for reading, and
// every read of it then fails).
FILE* openNotFolder(const std::string& path, const std::string& mode) {
    FILE* file = std::fopen(path.c_str(), mode.c_str());
    struct stat status {};
    if (file && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        // Set after fclose, which may change errno itself. EISDIR also stops openFile from going
        // on to search for another spelling.
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

}  // namespace

FILE* openFile(const char* name, const char* mode) {
    if (!name || !mode || !*name || !*mode) {
        errno = EINVAL;
        return nullptr;
    }
    std::string path = withSlashes(name);
    std::string cmode = modeWithoutText(mode);
    FILE* file = openNotFolder(path, cmode);
    // Only a missing name is worth a search by letter case; other failures, such as a refused
    // permission, go back as they are.
    if (file || (errno != ENOENT && errno != ENOTDIR))
        return file;
    // Only 'w' and 'a' create files, so "r+" still needs an existing one.
    bool creates = mode[0] == 'w' || mode[0] == 'a';
    std::optional<std::string> resolved = resolvePath(path.c_str(), creates);
    // An unchanged path would just fail again. errno is set anew because the folder scan may have
    // altered it.
    if (!resolved || *resolved == path) {
        errno = ENOENT;
        return nullptr;
    }
    return openNotFolder(*resolved, cmode);
}

bool createDirectory(const char* path) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // Only the last part may be missing: parent folders are not created. A folder that exists in
    // another letter case resolves to itself, so mkdir reports it as already there.
    std::optional<std::string> resolved = resolvePath(path, true);
    if (!resolved) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (mkdir(resolved->c_str(), 0777) != 0) {
        // Here ENOENT means that the parent is missing, which Windows reports as a path error, not
        // a file error.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : errorFromErrno(errno));
        return false;
    }
    return true;
}

}  // namespace compat

FILE* _wfopen(const WCHAR* name, const WCHAR* mode) {
    if (!name || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    return compat::openFile(compat::toUtf8(name).c_str(), compat::toUtf8(mode).c_str());
}

BOOL CreateDirectoryW(const WCHAR* path, void*) {
    if (!path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return compat::createDirectory(compat::toUtf8(path).c_str()) ? TRUE : FALSE;
}

DWORD GetFileAttributesW(const WCHAR* path) {
    if (!path) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string name = withSlashes(compat::toUtf8(path).c_str());
    struct stat st;
    if (name.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    // The name is tried as given first, which spares the folder scans when the case is right. stat
    // follows links, so a link to a folder counts as a folder.
    if (stat(name.c_str(), &st) != 0) {
        std::optional<std::string> resolved = compat::resolvePath(name.c_str(), false);
        if (!resolved || stat(resolved->c_str(), &st) != 0) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_FILE_ATTRIBUTES;
        }
    }
    return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

HANDLE FindFirstFileW(const WCHAR* pattern, WIN32_FIND_DATAW* data) {
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string full = withSlashes(compat::toUtf8(pattern).c_str());
    // "save\*.dat" splits into "save" and "*.dat"; without a slash the current folder is searched.
    // A trailing slash leaves no wildcard and fails below.
    std::size_t slash = full.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : full.substr(0, slash));
    std::string wildcard = slash == std::string::npos ? full : full.substr(slash + 1);
    if (wildcard.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // On Windows "*.*" also matches names without a dot, which a literal match would miss.
    if (wildcard == "*.*")
        wildcard = "*";

    std::optional<std::string> resolved = compat::resolvePath(folder.c_str(), false);
    DIR* dir = resolved ? opendir(resolved->c_str()) : nullptr;
    if (!dir) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    // Sorting gives a stable order whatever readdir returns. The two dot entries are put in front
    // afterwards, and still have to match the wildcard.
    std::sort(names.begin(), names.end());
    names.insert(names.begin(), {".", ".."});

    auto* state = new FindState();
    for (const std::string& name : names) {
        if (!wildcardMatch(wildcard.c_str(), name.c_str()))
            continue;
        std::u16string wide = compat::toUtf16(name.c_str());
        if (wide.size() >= MAX_PATH)
            continue;  // cannot be given whole to the caller
        struct stat st;
        // An entry that stat cannot read, such as a broken link, is listed as a plain file.
        bool isFolder = stat(join(*resolved, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        state->entries.emplace_back(std::move(wide), isFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL);
    }
    // No match is a failure, so a handle that is returned holds at least one entry.
    if (state->entries.empty()) {
        delete state;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    fillFindData(state->entries[0], data);
    state->next = 1;
    return state;
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) {
    auto* state = static_cast<FindState*>(find);
    if (!state || find == INVALID_HANDLE_VALUE || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The end leaves data untouched and can be reported again; ERROR_NO_MORE_FILES tells it from a
    // bad argument.
    if (state->next >= state->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    fillFindData(state->entries[state->next++], data);
    return TRUE;
}

// The handle must not be used again after this, as its state is deleted.
BOOL FindClose(HANDLE find) {
    if (!find || find == INVALID_HANDLE_VALUE)
        return FALSE;
    delete static_cast<FindState*>(find);
    return TRUE;
}

DWORD GetCurrentDirectoryW(DWORD capacity, WCHAR* buffer) {
    std::vector<char> path(4096);
    if (!getcwd(path.data(), path.size())) {
        SetLastError(errorFromErrno(errno));
        return 0;
    }
    std::u16string wide = compat::toUtf16(path.data());
    // A short buffer gets the needed size with the closing zero, success the length without it.
    // "/game" needs a capacity of 6: with 5 the result is 6 and nothing is written, with 6 it is
    // 5.
    if (!buffer || wide.size() + 1 > capacity)
        return static_cast<DWORD>(wide.size() + 1);
    std::copy(wide.begin(), wide.end(), buffer);
    buffer[wide.size()] = 0;
    return static_cast<DWORD>(wide.size());
}

DWORD GetShortPathNameW(const WCHAR* longPath, WCHAR* shortPath, DWORD capacity) {
    if (!longPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // There are no short names here, so an existing path is returned unchanged. For a missing one
    // GetFileAttributesW has already set the last error.
    if (GetFileAttributesW(longPath) == INVALID_FILE_ATTRIBUTES)
        return 0;
    std::size_t length = 0;
    while (longPath[length])
        ++length;
    if (!shortPath || length + 1 > capacity)
        return static_cast<DWORD>(length + 1);
    std::memmove(shortPath, longPath, (length + 1) * sizeof(WCHAR));  // the same buffer may be given
    return static_cast<DWORD>(length);
}
