// pack: builds a pack from a folder, and lists or extracts a pack, so that packs made by other
// programs can be checked and unpacked without trusting them.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/pack/PackCommands.h"
#include "tools/pack/PackWriter.h"

namespace fs = std::filesystem;

namespace {

const char* const USAGE =
    "usage:\n"
    "  pack build FOLDER PACK [--tar] [--password TEXT]\n"
    "      makes PACK from every file under FOLDER: a zip (deflated; with a password,\n"
    "      encrypted with the traditional zip password) or, with --tar, a tar.\n"
    "      Entries are named by their path inside FOLDER. A symbolic link is stored as\n"
    "      what it leads to, under the link's own name, when that lies inside FOLDER; a\n"
    "      link that leads outside FOLDER, or back to a folder that holds it, is refused\n"
    "      (nothing is written). Other special files are skipped with a warning.\n"
    "  pack list PACK\n"
    "      prints one line per entry, from the pack's directory alone (no entry is read,\n"
    "      no password is needed): size, then name\n"
    "  pack extract PACK FOLDER [--password TEXT]\n"
    "      writes every entry of PACK under FOLDER (made when missing), each under its own\n"
    "      name with its own bytes. Refused, with nothing written: absolute names, names\n"
    "      with a backslash or a \"..\" step, damaged packs (entries sharing data, sizes\n"
    "      past the end). Nothing is written through a symbolic link inside FOLDER; links\n"
    "      and devices in a tar are skipped with a warning. Names used twice, or differing\n"
    "      only in letter case, are reported.\n"
    "The password may also be given in the environment variable VY_PACK_PASSWORD (as the\n"
    "game takes it), which keeps it off the command line; --password wins over it.\n"
    "Exit status: 0 on success, 1 on a bad pack, a refused name, a wrong password or a\n"
    "failed write, 2 on a usage error.\n";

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

// The password from the command line, else from VY_PACK_PASSWORD (as the game takes it).
std::string passwordOf(const Options& options) {
    if (options.hasPassword)
        return options.password;
    const char* fromEnvironment = std::getenv("VY_PACK_PASSWORD");
    return fromEnvironment ? fromEnvironment : "";
}

int buildCommand(const Options& options) {
    if (options.positional.size() != 2)
        return usage("build takes FOLDER PACK [--tar] [--password TEXT]");
    if (options.tar && options.hasPassword)
        return usage("a tar pack has no password");
    std::vector<PackItem> items;
    std::vector<std::string> warnings;
    std::string error;
    bool collected = collectPackItems(options.positional[0], items, warnings, error);
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "pack: warning: %s\n", warning.c_str());
    if (!collected)
        return fail(error);
    // The pack itself may lie inside the folder; it is never packed into itself.
    std::error_code code;
    fs::path packPath = fs::weakly_canonical(options.positional[1], code);
    std::erase_if(items, [&](const PackItem& item) {
        std::error_code ignored;
        return !item.isFolder && fs::weakly_canonical(item.source, ignored) == packPath;
    });
    bool ok = options.tar ? writeTarPack(options.positional[1], items, error)
                          : writeZipPack(options.positional[1], items, passwordOf(options), error);
    return ok ? 0 : fail(error);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage(nullptr);
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help" || (i == 1 && arg == "help")) {
            std::fputs(USAGE, stdout);
            return 0;
        }
    }
    std::string command = argv[1];
    Options options;
    std::string problem;
    if (!parse(argc, argv, options, problem))
        return usage(problem.c_str());
    if (command == "build")
        return buildCommand(options);
    if (command == "list") {
        // A password is accepted for older scripts, but listing needs none.
        if (options.positional.size() != 1 || options.tar)
            return usage("list takes PACK");
        return listPack(options.positional[0], stdout, stderr);
    }
    if (command == "extract") {
        if (options.positional.size() != 2 || options.tar)
            return usage("extract takes PACK FOLDER [--password TEXT]");
        return extractPack(options.positional[0], options.positional[1], passwordOf(options), stderr);
    }
    return usage(("unknown command '" + command + "'").c_str());
}
