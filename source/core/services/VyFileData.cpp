#include "source/core/services/VyFileData.h"

#include <string>

#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/core/base/EProcessLocks.h"

bool VyFileData::load(const char* name) {
    if (!name)
        return false;
    KSysLockAutoRelease guard(&fileAccessLock);
    // The whole path: cut, it would name another file. The packs find it by its name inside
    // them; a loose file whose path is too long to open is refused there.
    const std::string path = makeDataPathString(name);
    unsigned char* buffer = nullptr;
    std::uint32_t length = 0;
    if (!loadResourceFile(path.c_str(), &buffer, &length))
        return false;
    release();
    data = buffer;
    size = static_cast<std::int32_t>(length);
    position = 0;
    return true;
}

void VyFileData::release() {
    delete[] data;
    data = nullptr;
    size = 0;
    position = 0;
}
