/*
 * Keeps one lazily made pack loader for the process, whose mount turns a pack name into a data
 * path, opens the archive and records the path only on success.
 */
#include "source/core/services/EArchiveResourceLoader.h"

#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"

namespace {

EArchiveResourceLoader* loader = nullptr;

}  // namespace

EArchiveResourceLoader* EArchiveResourceLoader::instance() {
    if (!loader)
        loader = new EArchiveResourceLoader();
    return loader;
}

bool EArchiveResourceLoader::exists() {
    return loader != nullptr;
}

void EArchiveResourceLoader::deleteInstance() {
    delete loader;
    loader = nullptr;
}

bool EArchiveResourceLoader::mount(const char* name) {
    if (!name)
        return false;
    const char* password = getPackPassword();
    char path[MAX_PATH];
    makeDataPath(name, path);
    // An empty password is passed as null, and a nonzero result means the pack was not mounted.
    if (addResourceArchive(path, password && password[0] ? password : nullptr) != 0)
        return false;
    m_paths.emplace_back(path);
    return true;
}
