/*
 * Fills a HostVersion from uname(), cutting overlong names so that each stays terminated; a null
 * pointer or a failed call returns false and writes nothing.
 */
#include "compat/win32/Win32Host.h"

#include <cstdio>
#include <sys/utsname.h>

namespace compat {

bool getHostVersion(HostVersion* version) {
    if (!version)
        return false;
    utsname host{};
    if (uname(&host) != 0)
        return false;
    std::snprintf(version->systemName, sizeof(version->systemName), "%s", host.sysname);
    std::snprintf(version->release, sizeof(version->release), "%s", host.release);
    std::snprintf(version->machine, sizeof(version->machine), "%s", host.machine);
    return true;
}

}  // namespace compat
