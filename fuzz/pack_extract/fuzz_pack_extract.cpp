// The pack tool's extract on arbitrary bytes (zip or tar, with a password for encrypted
// entries), into a fresh folder each time; afterwards nothing may lie outside that folder,
// and nothing inside it may be anything but files and real folders.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "tools/pack/PackCommands.h"

namespace fs = std::filesystem;

namespace {

// Its own folder, in memory where there is such a file system: every extracted file is synced.
const fs::path& scratchRoot() {
    static const fs::path root = [] {
        std::string base =
            (fs::is_directory("/dev/shm") ? std::string("/dev/shm") : std::string("/tmp")) + "/vy_fuzz_pack_XXXXXX";
        if (!mkdtemp(base.data()))
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(scratchRoot(), ignored);
        });
        return fs::path(base);
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const fs::path& root = scratchRoot();
    const fs::path pack = root / "input.pak";
    const fs::path out = root / "out";
    std::error_code code;
    fs::remove_all(out, code);
    if (FILE* file = std::fopen(pack.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    } else {
        std::abort();
    }
    extractPack(pack.string(), out.string(), "pw", nullptr);

    // Only the pack and the extraction folder beside each other...
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path() != pack && entry.path() != out)
            __builtin_trap();
    // ...and only files and folders (no links) inside it.
    if (fs::exists(out)) {
        for (fs::recursive_directory_iterator it(out), end; it != end; ++it) {
            fs::file_status status = it->symlink_status();
            if (!fs::is_regular_file(status) && !fs::is_directory(status))
                __builtin_trap();
        }
    }
    return 0;
}
