// Start-up of the platform services: host description, clock, data folder and the
// file-system fallback archive.
#include <cstdio>

#include "compat/win32/Win32Files.h"
#include "compat/win32/Win32Host.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "platform/system/KSystemInternal.h"

bool systemServicesStarted = false;
int osKind = 0;  // a Windows product number; Linux is none of them
bool systemCursorHidden = false;
char16_t gameWindowClassName[256];
bool gameWindowClassNameSet = false;
char reportMessageBuffer[1024];

namespace {

char osDescription[256];
char dataFolder[MAX_PATH];

bool timerStarted = false;
bool hasPerformanceCounter = false;
LONGLONG counterFrequency = 0;
LONGLONG counterAtStart = 0;
DWORD timeAtStart = 0;

void describeHost() {
    compat::HostVersion host;
    if (compat::getHostVersion(&host))
        std::snprintf(osDescription, sizeof(osDescription), "%s %s (%s)", host.systemName, host.release, host.machine);
    else
        std::snprintf(osDescription, sizeof(osDescription), "Linux (unknown version)");
}

void findDataFolder() {
    WCHAR current[MAX_PATH];
    DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
    if (length > 0 && length < MAX_PATH) {
        WCHAR shortForm[MAX_PATH];
        DWORD shortLength = GetShortPathNameW(current, shortForm, MAX_PATH);
        const WCHAR* chosen = (shortLength > 0 && shortLength < MAX_PATH) ? shortForm : current;
        if (ksystem::convertToUtf8(dataFolder, chosen, MAX_PATH))
            return;
    }
    // The current folder does not fit in a path: "." names it for every relative path.
    std::snprintf(dataFolder, sizeof(dataFolder), ".");
}

}  // namespace

void stopSystemServices() {
    systemServicesStarted = false;
    dataFolder[0] = '\0';
}

void initSystemServices() {
    if (systemServicesStarted)
        return;
    systemServicesStarted = true;

    describeHost();
    logMessage("System: running on %s", osDescription);

    initTimer();

    findDataFolder();
    logMessage("System: data path is %s", dataFolder);

    // The Windows build turned the input method editor off here; SDL starts text input only
    // when asked, so there is nothing to turn off.

    createFallbackArchive();
}

void initTimer() {
    if (timerStarted)
        return;
    timerStarted = true;
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter;
    if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0 && QueryPerformanceCounter(&counter)) {
        hasPerformanceCounter = true;
        counterFrequency = frequency.QuadPart;
        counterAtStart = counter.QuadPart;
        logMessage("System: using high-performance counter");
        // The counter is not bound to one processor here: the monotonic clock reads the same
        // on every processor, and a bound main thread would hand its binding on to every
        // thread that libraries start later (audio, the GL driver). The mask is only reported.
        DWORD_PTR processMask = 0, systemMask = 0;
        if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask))
            logMessage("System: cpu mask is 0x%llX", static_cast<unsigned long long>(processMask));
    } else {
        hasPerformanceCounter = false;
        logMessage("System: using system time");
        timeAtStart = timeGetTime();
    }
}

int getMilliseconds() {
    if (hasPerformanceCounter) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return static_cast<int>((now.QuadPart - counterAtStart) * 1000 / counterFrequency);
    }
    return static_cast<int>(timeGetTime() - timeAtStart);
}

const char* getDataFolder() {
    return dataFolder;
}
