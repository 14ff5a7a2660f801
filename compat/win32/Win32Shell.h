// The shell services the engine uses: the user's special folders (over the XDG base and
// user directories) and "open" for links (over xdg-open, started without a shell).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compat/win32/Win32.h"

#ifndef CSIDL_PERSONAL
#define CSIDL_PERSONAL 0x0005
#endif
#ifndef CSIDL_APPDATA
#define CSIDL_APPDATA 0x001A
#endif
#ifndef CSIDL_MYPICTURES
#define CSIDL_MYPICTURES 0x0027
#endif
#ifndef SW_SHOWMAXIMIZED
#define SW_SHOWMAXIMIZED 3
#endif
#ifndef SE_ERR_ACCESSDENIED
#define SE_ERR_ACCESSDENIED 5
#endif
#ifndef SE_ERR_NOASSOC
#define SE_ERR_NOASSOC 31
#endif

// Writes the folder (at most MAX_PATH units with the terminator) and returns TRUE.
// CSIDL_APPDATA: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
// CSIDL_PERSONAL and CSIDL_MYPICTURES: XDG_DOCUMENTS_DIR and XDG_PICTURES_DIR of
// user-dirs.dirs in $XDG_CONFIG_HOME (else ~/.config), else ~/Documents and ~/Pictures.
// With create set, a missing folder is made (mode 0700).
BOOL SHGetSpecialFolderPathW(HWND owner, WCHAR* path, int folder, BOOL create);

// Only the verb "open" on an http, https or mailto link is done: xdg-open is started with
// posix_spawn and the link as its one argument; nothing passes through a shell. Returns a
// value above 32 on success, SE_ERR_ACCESSDENIED for a refused target, SE_ERR_NOASSOC when
// the program cannot be started.
std::intptr_t ShellExecuteW(HWND owner, const WCHAR* verb, const WCHAR* file, const WCHAR* parameters,
                            const WCHAR* folder, int show);

namespace compat {

// True for the links that may be handed to the desktop: "http://", "https://" or "mailto:"
// (scheme in any letter case) with no control characters.
bool isOpenableLink(const char* link);

// Test hook: when set, programs are not started; the hook receives the argument vector
// (program first) and its result stands for the start's success. An empty hook restores
// the real start.
using SpawnHook = std::function<bool(const std::vector<std::string>& arguments)>;
void setSpawnHook(SpawnHook hook);

}  // namespace compat
