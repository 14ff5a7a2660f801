// Data paths, relative paths, and the file and folder services over the file stand-ins.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compat/win32/Win32Files.h"
#include "platform/system/KSystem.h"
#include "platform/system/KSystemInternal.h"

namespace ksystem {
char sharedPathBuffer[MAX_PATH];
}

namespace {

char stateFolder[MAX_PATH];

// The path lies in the folder (or is the folder itself).
bool liesUnder(const std::string& path, const char* folder) {
    std::size_t length = std::strlen(folder);
    if (length == 0 || path.compare(0, length, folder) != 0)
        return false;
    return path.size() == length || path[length] == '/' || folder[length - 1] == '/';
}

}  // namespace

void setStateFolder(const char* folder) {
    std::string value(folder ? folder : "");
    for (char& c : value)
        if (c == '\\')
            c = '/';
    while (value.size() > 1 && value.back() == '/')
        value.pop_back();
    std::snprintf(stateFolder, sizeof(stateFolder), "%s", value.c_str());
}

const char* getStateFolder() {
    return stateFolder;
}

std::string makeDataPathString(const char* path) {
    std::string wanted(path ? path : "");
    for (char& c : wanted)
        if (c == '\\')
            c = '/';
    // Absolute paths the program built itself (data and state folders) are already whole.
    if (liesUnder(wanted, getDataFolder()) || liesUnder(wanted, stateFolder))
        return wanted;
    const char* rest = wanted.c_str();
    if (*rest == '/' || *rest == ':')
        ++rest;
    return std::string(getDataFolder()) + "/" + rest;
}

const char* makeDataPath(const char* path, char* buffer) {
    char* out = buffer ? buffer : ksystem::sharedPathBuffer;
    std::snprintf(out, MAX_PATH, "%s", makeDataPathString(path).c_str());
    return out;
}

const char* combineRelativePath(const char* relative, const char* folder) {
    std::snprintf(ksystem::sharedPathBuffer, MAX_PATH, "%s", combineRelativePathString(relative, folder).c_str());
    return ksystem::sharedPathBuffer;
}

std::string combineRelativePathString(const char* relative, const char* folder) {
    char folderCopy[MAX_PATH];
    char relativeCopy[MAX_PATH];
    std::snprintf(folderCopy, sizeof(folderCopy), "%s", folder ? folder : "");
    std::snprintf(relativeCopy, sizeof(relativeCopy), "%s", relative ? relative : "");
    const char* rest = relativeCopy;
    // Only leading "../" climb; one later in the path is part of it as written.
    while (std::strncmp(rest, "../", 3) == 0) {
        if (char* slash = std::strrchr(folderCopy, '/'))
            *slash = 0;
        rest += 3;
    }
    std::string joined = std::string(folderCopy) + "/" + rest;
    if (joined.size() > MAX_PATH - 1)
        joined.resize(MAX_PATH - 1);
    return joined;
}

FILE* openFileUtf8(const char* name, const char* mode) {
    if (!name || !mode)
        return nullptr;
    WCHAR wideName[MAX_PATH];
    WCHAR wideMode[100];
    if (!ksystem::convertToUtf16(wideName, name, MAX_PATH) || !ksystem::convertToUtf16(wideMode, mode, 100)) {
        // A cut name would open (or overwrite) some other file.
        logMessage("System: path too long to open: %s, ERROR", name);
        return nullptr;
    }
    return _wfopen(wideName, wideMode);
}

FILE* openAnyFileUtf8(const char* name, const char* mode) {
    return name && mode ? compat::openFile(name, mode) : nullptr;
}

bool fileExists(const char* path) {
    if (!path)
        return false;
    // Paths of any length: a file the program wrote by its whole path (a save, a store) is
    // found where it lies, however deep; a cut path would name another file. Each byte makes at
    // most two units (a line feed), and a terminator follows.
    const std::size_t length = std::strlen(path);
    if (length > static_cast<std::size_t>(INT32_MAX / 2 - 2))
        return false;
    std::vector<WCHAR> wide(2 * length + 2);
    if (!ksystem::convertToUtf16(wide.data(), path, static_cast<int>(wide.size())))
        return false;
    return GetFileAttributesW(wide.data()) != INVALID_FILE_ATTRIBUTES;
}

void enumerateFolder(const char* folder, EnumerateFolderCallback callback, void* user) {
    if (!folder || !callback)
        return;
    char pattern[MAX_PATH];
    int length = std::snprintf(pattern, sizeof(pattern), "%s\\*.*", folder);
    WCHAR widePattern[MAX_PATH];
    // A cut pattern would list some other folder, whose names the caller would then take
    // for entries of this one.
    if (length < 0 || length >= MAX_PATH || !ksystem::convertToUtf16(widePattern, pattern, MAX_PATH))
        return;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(widePattern, &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        char name[MAX_PATH];
        utf16ToUtf8(name, entry.cFileName, MAX_PATH);
        if (!callback(name, (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, user))
            break;
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}
