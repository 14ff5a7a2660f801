// The user's application-data folder.
#include "compat/win32/Win32Files.h"
#include "compat/win32/Win32Shell.h"
#include "platform/system/KSystem.h"
#include "platform/system/KSystemInternal.h"

const char* getAppDataFolder() {
    WCHAR folder[MAX_PATH];
    if (SHGetSpecialFolderPathW(nullptr, folder, CSIDL_APPDATA, TRUE)) {
        WCHAR shortForm[MAX_PATH];
        DWORD length = GetShortPathNameW(folder, shortForm, MAX_PATH);
        const WCHAR* chosen = (length > 0 && length < MAX_PATH) ? shortForm : folder;
        if (ksystem::convertToUtf8(ksystem::sharedPathBuffer, chosen, MAX_PATH))
            return ksystem::sharedPathBuffer;
    }
    // No folder for the user's data: the data folder stands in for it.
    return makeDataPath("", nullptr);
}
