// The pack loader: mounts the game's data packs with the pack password and remembers the
// packs it mounted.
#pragma once

#include <string>
#include <vector>

class EArchiveResourceLoader {
public:
    virtual ~EArchiveResourceLoader() = default;

    // The one loader, made on first use.
    static EArchiveResourceLoader* instance();
    // Whether the loader exists.
    static bool exists();
    // Deletes the loader (the game's clean-up); the packs stay mounted.
    static void deleteInstance();

    // Mounts a pack named relative to the data folder, opened with the pack password (a zip)
    // or as a tar. True when it was mounted; its absolute path is then remembered.
    bool mount(const char* name);

    // The absolute paths of the packs mounted, in mounting order (remounting only adds).
    const std::vector<std::string>& mountedPaths() const { return m_paths; }

private:
    EArchiveResourceLoader() = default;

    std::vector<std::string> m_paths;
};
