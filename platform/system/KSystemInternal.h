// Shared between the system-service sources only.
#pragma once

#include "compat/win32/Win32.h"

namespace ksystem {

// The shared path buffer that makeDataPath (without a buffer), combineRelativePath and
// getAppDataFolder return.
extern char sharedPathBuffer[MAX_PATH];

// The conversions of utf8ToUtf16 / utf16ToUtf8; they also tell whether the whole source
// fitted, so that a cut name is never used as if it were the one asked for.
bool convertToUtf16(char16_t* destination, const char* source, int capacity, int* written = nullptr);
bool convertToUtf8(char* destination, const char16_t* source, int capacity, int* written = nullptr);

}  // namespace ksystem
