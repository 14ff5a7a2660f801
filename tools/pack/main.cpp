// pack: builds a pack from a folder, and lists or extracts a pack through the engine's own
// archive layer, so that packs made by other programs can be checked with it.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/resources/KResource.h"
#include "platform/resources/KResourceArchiveTar.h"
#include "platform/system/KSafeFile.h"
#include "tools/pack/PackWriter.h"

namespace fs = std::filesystem;

namespace {

const char* const USAGE =
    "usage:\n"
    "  pack build FOLDER PACK [--tar] [--password TEXT]\n"
    "      makes PACK from every file under FOLDER: a zip (deflated; with --password,\n"
    "      encrypted with the traditional zip password) or, with --tar, a tar\n"
    "  pack list PACK [--password TEXT]\n"
    "      reads every entry of PACK and prints one line per entry: size, then name\n"
    "  pack extract PACK FOLDER [--password TEXT]\n"
    "      writes every file of PACK under FOLDER\n"
    "Exit status: 0 on success, 1 on a bad pack, a wrong password or a failed write,\n"
    "2 on a usage error.\n";

int usage(const char* problem) {
    if (problem)
        std::fprintf(stderr, "pack: %s\n", problem);
    std::fputs(USAGE, stderr);
    return 2;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "pack: %s\n", message.c_str());
    return 1;
}

struct Options {
    std::vector<std::string> positional;
    bool tar = false;
    bool hasPassword = false;
    std::string password;
};

bool parse(int argc, char** argv, Options& options, std::string& problem) {
    for (int i = 2; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--tar") {
            options.tar = true;
        } else if (arg == "--password") {
            if (i + 1 >= argc) {
                problem = "--password needs a value";
                return false;
            }
            options.hasPassword = true;
            options.password = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            problem = "unknown option '" + arg + "'";
            return false;
        } else {
            options.positional.push_back(arg);
        }
    }
    return true;
}

// A name from a pack as a safe path below the extraction folder: no absolute names and
// no ".." steps.
bool safeRelativeName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..")
            return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return true;
}

// Mounts the pack as the only archive and checks that it is one: a file that is neither a
// zip nor a tar mounts as an empty tar, so such a mount is told apart from a real empty tar.
int mountPack(const std::string& pack, const Options& options, KResourceArchive** archive) {
    std::ifstream probe(pack, std::ios::binary);
    if (!probe || fs::is_directory(pack))
        return fail("cannot open '" + pack + "'");
    char head[512] = {};
    probe.read(head, sizeof(head));
    std::streamsize headSize = probe.gcount();
    const char* password = options.hasPassword ? options.password.c_str() : nullptr;
    if (addResourceArchive(pack.c_str(), password) != K_RESOURCE_OK || getResourceArchiveCount() != 1)
        return fail("'" + pack + "' is not a zip or tar pack");
    *archive = getResourceArchive(0);
    if (dynamic_cast<KResourceArchiveTar*>(*archive) && (*archive)->getEntryCount() == 0) {
        bool emptyTar = headSize == 512;
        for (std::streamsize i = 0; emptyTar && i < headSize; i++)
            emptyTar = head[i] == 0;
        if (!emptyTar)
            return fail("'" + pack + "' is not a zip or tar pack");
    }
    if ((*archive)->isDamaged())
        return fail("'" + pack + "' is damaged");
    return 0;
}

// Loads every file of the mounted pack through the engine's lookup; calls done(name, data,
// size) for each; folders come with null data.
template <typename Fn>
int forEachEntry(const std::string& pack, KResourceArchive* archive, const Options& options, Fn done) {
    int count = archive->getEntryCount();
    for (int i = 0; i < count; i++) {
        bool isFolder = false;
        const char* name = archive->getEntryName(i, &isFolder);
        if (!name)
            continue;
        if (isFolder) {
            if (!done(name, nullptr, 0u))
                return 1;
            continue;
        }
        unsigned char* data = nullptr;
        std::uint32_t size = 0;
        if (!loadResourceFile(name, &data, &size)) {
            std::string reason = options.hasPassword ? "wrong password or damaged pack" : "damaged pack, or a password is needed";
            return fail("cannot read '" + std::string(name) + "' from '" + pack + "': " + reason);
        }
        bool ok = done(name, data, size);
        delete[] data;
        if (!ok)
            return 1;
    }
    return 0;
}

int listPack(const Options& options) {
    if (options.positional.size() != 1 || options.tar)
        return usage("list takes PACK [--password TEXT]");
    const std::string& pack = options.positional[0];
    KResourceArchive* archive = nullptr;
    if (int status = mountPack(pack, options, &archive))
        return status;
    // Everything is read (and checked) before anything is printed.
    std::vector<std::string> lines;
    int status = forEachEntry(pack, archive, options, [&](const char* name, const unsigned char*, std::uint32_t size) {
        lines.push_back(std::to_string(size) + " " + name);
        return true;
    });
    if (status)
        return status;
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
    return 0;
}

int extractPack(const Options& options) {
    if (options.positional.size() != 2 || options.tar)
        return usage("extract takes PACK FOLDER [--password TEXT]");
    const std::string& pack = options.positional[0];
    fs::path folder = options.positional[1];
    KResourceArchive* archive = nullptr;
    if (int status = mountPack(pack, options, &archive))
        return status;
    std::error_code code;
    fs::create_directories(folder, code);
    if (code)
        return fail("cannot make folder '" + folder.string() + "'");
    return forEachEntry(pack, archive, options, [&](const char* name, const unsigned char* data, std::uint32_t size) {
        if (!safeRelativeName(name)) {
            fail("refusing unsafe name '" + std::string(name) + "' in '" + pack + "'");
            return false;
        }
        fs::path target = folder / name;
        if (!data) {
            fs::create_directories(target, code);
            if (code) {
                fail("cannot make folder '" + target.string() + "'");
                return false;
            }
            return true;
        }
        fs::create_directories(target.parent_path(), code);
        if (code || !writeFileSafely(target.c_str(), data, size)) {
            fail("cannot write '" + target.string() + "'");
            return false;
        }
        return true;
    });
}

int buildPack(const Options& options) {
    if (options.positional.size() != 2)
        return usage("build takes FOLDER PACK [--tar] [--password TEXT]");
    if (options.tar && options.hasPassword)
        return usage("a tar pack has no password");
    std::vector<PackItem> items;
    std::string error;
    if (!collectPackItems(options.positional[0], items, error))
        return fail(error);
    // The pack itself may lie inside the folder; it is never packed into itself.
    std::error_code code;
    fs::path packPath = fs::weakly_canonical(options.positional[1], code);
    std::erase_if(items, [&](const PackItem& item) {
        std::error_code ignored;
        return !item.isFolder && fs::weakly_canonical(item.source, ignored) == packPath;
    });
    bool ok = options.tar ? writeTarPack(options.positional[1], items, error)
                          : writeZipPack(options.positional[1], items, options.password, error);
    return ok ? 0 : fail(error);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage(nullptr);
    std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    Options options;
    std::string problem;
    if (!parse(argc, argv, options, problem))
        return usage(problem.c_str());
    int status;
    if (command == "build")
        status = buildPack(options);
    else if (command == "list")
        status = listPack(options);
    else if (command == "extract")
        status = extractPack(options);
    else
        return usage(("unknown command '" + command + "'").c_str());
    removeResourceArchives();
    return status;
}
