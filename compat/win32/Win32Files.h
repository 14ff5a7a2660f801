// Files and folders: the wide-character file calls the engine uses, over POSIX.
// Names are UTF-16 here and UTF-8 on disk. '\\' is accepted as a separator, and a name not
// found as written is looked up again ignoring ASCII letter case, one path component at a
// time, because the game's data was made on a file system that ignores case. Short (8.3)
// names are the names themselves.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "compat/win32/Win32.h"

#ifndef INVALID_HANDLE_VALUE
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
#endif
#ifndef INVALID_FILE_ATTRIBUTES
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#endif
#ifndef FILE_ATTRIBUTE_DIRECTORY
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#endif
#ifndef FILE_ATTRIBUTE_NORMAL
#define FILE_ATTRIBUTE_NORMAL 0x80u
#endif
#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0u
#endif
#ifndef ERROR_FILE_NOT_FOUND
#define ERROR_FILE_NOT_FOUND 2u
#endif
#ifndef ERROR_PATH_NOT_FOUND
#define ERROR_PATH_NOT_FOUND 3u
#endif
#ifndef ERROR_ACCESS_DENIED
#define ERROR_ACCESS_DENIED 5u
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87u
#endif
#ifndef ERROR_INSUFFICIENT_BUFFER
#define ERROR_INSUFFICIENT_BUFFER 122u
#endif
#ifndef ERROR_NO_MORE_FILES
#define ERROR_NO_MORE_FILES 18u
#endif
#ifndef ERROR_ALREADY_EXISTS
#define ERROR_ALREADY_EXISTS 183u
#endif

// The last error of the calling thread, set by the calls below when they fail.
DWORD GetLastError();
void SetLastError(DWORD error);

// Opens a file; the mode is a C library mode ("rb", "wt", ...; 't' means nothing here). A
// folder never opens as a file (errno EISDIR), as on Windows.
FILE* _wfopen(const WCHAR* name, const WCHAR* mode);

// Fails with ERROR_ALREADY_EXISTS when the folder (in any letter case) exists, and with
// ERROR_PATH_NOT_FOUND when its parent does not.
BOOL CreateDirectoryW(const WCHAR* path, void* security);

// FILE_ATTRIBUTE_DIRECTORY or FILE_ATTRIBUTE_NORMAL, or INVALID_FILE_ATTRIBUTES when missing.
DWORD GetFileAttributesW(const WCHAR* path);

// Folder listing. The pattern is "folder\\wildcard" ('*' and '?', letter case ignored;
// "*.*" matches every name). "." and ".." come first, then the entries by name.
struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes = 0;
    WCHAR cFileName[MAX_PATH] = {};
};
HANDLE FindFirstFileW(const WCHAR* pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);

// Both return the length written without the terminator, or the size needed (terminator
// included) when the buffer is too small, or 0 on failure.
DWORD GetCurrentDirectoryW(DWORD capacity, WCHAR* buffer);
DWORD GetShortPathNameW(const WCHAR* longPath, WCHAR* shortPath, DWORD capacity);

namespace compat {

// The same services with UTF-8 names, for stand-ins and tools that already hold UTF-8.
FILE* openFile(const char* name, const char* mode);
bool createDirectory(const char* path);

// The path as it exists on disk: '\\' turned into '/', each component found as written or
// else ignoring ASCII letter case (the first match by byte order when several differ only
// in case). When lastMayBeMissing is set, a missing last component is kept as written (a
// file about to be created). No value when the path cannot be resolved.
std::optional<std::string> resolvePath(const char* path, bool lastMayBeMissing);

}  // namespace compat
