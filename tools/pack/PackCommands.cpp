/*
 * Lists a zip or tar pack, or extracts it into a folder. Both commands start in openPack, which
 * has PackReader read the pack's directory and prints warnings about skipped entries and clashing
 * names. Extraction then makes two passes over the entries: the first checks every name, the
 * second makes the folders and streams each entry from the reader into a file writer. A file is
 * committed only after its entry has been read to the end and checked. Failures end the command
 * with a message and status 1, and files committed before that stay.
 */
#include "tools/pack/PackCommands.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <vector>

#include "platform/resources/KResourceNames.h"
#include "platform/system/KSafeFile.h"
#include "tools/pack/PackReader.h"
#include "tools/pack/PackWriter.h"

namespace {

void say(FILE* messages, const std::string& text) {
    if (messages)
        std::fprintf(messages, "pack: %s\n", text.c_str());
}

int fail(FILE* messages, const std::string& text) {
    say(messages, text);
    return 1;
}

std::string shown(const std::string& name) {
    return "'" + printableName(name) + "'";
}

// Names the game reads otherwise than the tool: the same name more than once, names that
// differ only in letter case (the game's lookup ignores case and reads the first), and names
// longer than the game keeps.
void reportSameNames(const PackReader& reader, const std::string& pack, FILE* messages) {
    // The pointers lead into the reader's own entry list, which must not change while this runs.
    std::map<std::string, std::vector<const std::string*>> byFolded;
    // The map sorts by folded name; this list keeps the order of first appearance, so the warnings
    // follow the pack.
    std::vector<std::string> order;
    for (const PackEntry& entry : reader.entries()) {
        if (entry.isFolder)
            continue;
        const std::size_t longest = reader.isZip() ? MAX_ZIP_NAME : MAX_TAR_NAME;
        if (entry.name.size() > longest)
            say(messages, "warning: the game reads only the first " + std::to_string(longest) + " characters of " +
                              shown(entry.name));
        std::string folded = foldNameCase(entry.name.c_str());
        auto& names = byFolded[folded];
        // An empty list means the folded name is new, so each one enters order once.
        if (names.empty())
            order.push_back(folded);
        names.push_back(&entry.name);
    }
    for (const std::string& folded : order) {
        const auto& names = byFolded[folded];
        if (names.size() < 2)
            continue;
        // Tells the two warnings apart: "a.png" twice keeps this true and gives the count, while
        // "A.png" and "a.png" make it false and give the list of spellings.
        bool allSame = true;
        std::string list;
        for (const std::string* name : names) {
            allSame = allSame && *name == *names[0];
            list += (list.empty() ? "" : ", ") + shown(*name);
        }
        if (allSame)
            say(messages, "warning: " + shown(*names[0]) + " is in " + shown(pack) + " " +
                              std::to_string(names.size()) +
                              " times: the game reads the first, extract writes each in turn (the last stays)");
        else
            say(messages, "warning: names that differ only in letter case in " + shown(pack) + ": " + list +
                              " (the game reads only the first)");
    }
}

// Warnings do not fail the opening; only a pack the reader refuses does.
bool openPack(PackReader& reader, const std::string& pack, FILE* messages) {
    std::string error;
    if (!reader.open(pack, error)) {
        say(messages, error);
        return false;
    }
    for (const std::string& skipped : reader.skipped())
        say(messages, "warning: " + skipped);
    reportSameNames(reader, pack, messages);
    return true;
}

// Makes the folders of a relative path below root, one step at a time, refusing to step
// through anything that is not a real folder (a symbolic link could lead out of root).
bool makeFolders(const std::string& root, const std::string& relative, std::string& error) {
    // Steps that are empty or "." are passed over, so "a//b/./c" makes a, a/b and a/b/c. A ".."
    // step is not looked for here: callers must have passed the name through safeRelativeName
    // first.
    std::string path = root;
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t slash = relative.find('/', start);
        std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? relative.size() : slash + 1;
        if (part.empty() || part == ".")
            continue;
        path += "/" + part;
        struct stat status {};
        // lstat describes a link itself; stat would follow it and report the folder it leads to,
        // hiding the link.
        if (::lstat(path.c_str(), &status) == 0) {
            if (S_ISDIR(status.st_mode))
                continue;
            error = S_ISLNK(status.st_mode) ? "refusing to write through the link " + shown(path)
                                            : "cannot make folder " + shown(path) + ": a file is in the way";
            return false;
        }
        // EEXIST is let through because something else may have made the path since the lstat
        // above. The second lstat then decides whether it is a real folder.
        if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "cannot make folder " + shown(path) + ": " + std::strerror(errno);
            return false;
        }
        if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            error = "cannot make folder " + shown(path);
            return false;
        }
    }
    return true;
}

// "a/b/c.txt" gives "a/b". A name without a slash gives an empty string, for which makeFolders
// makes nothing.
std::string parentOf(const std::string& name) {
    std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

}  // namespace

bool safeRelativeName(const std::string& name) {
    // A zero byte would end the path early once it is passed on as a C string, so the file opened
    // would not be the one whose name was checked.
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = name.find('/', start);
        // Compares whole steps between slashes: "a/../b" is refused, while "..a" and "a..b" pass.
        if (name.compare(start, slash == std::string::npos ? std::string::npos : slash - start, "..") == 0)
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

int listPack(const std::string& pack, FILE* out, FILE* messages) {
    PackReader reader;
    if (!openPack(reader, pack, messages))
        return 1;
    for (const PackEntry& entry : reader.entries())
        std::fprintf(out, "%llu %s\n", static_cast<unsigned long long>(entry.size), printableName(entry.name).c_str());
    return 0;
}

int extractPack(const std::string& pack, const std::string& folder, const std::string& password, FILE* messages) {
    PackReader reader;
    if (!openPack(reader, pack, messages))
        return 1;
    // Every name is checked before anything is written.
    for (const PackEntry& entry : reader.entries())
        if (!safeRelativeName(entry.name))
            return fail(messages,
                        "refusing unsafe name " + shown(entry.name) + " in " + shown(pack) + ": nothing was extracted");
    // The folder itself is the user's: made like mkdir -p, links in its path are followed.
    std::error_code code;
    // The error code is tested, not the return value, which is also false when the folder already
    // exists.
    std::filesystem::create_directories(folder, code);
    if (code)
        return fail(messages, "cannot make folder " + shown(folder) + ": " + code.message());
    std::string error;
    // Entries are read by position, since a name may occur more than once in a pack.
    for (std::size_t i = 0; i < reader.entries().size(); i++) {
        const PackEntry& entry = reader.entries()[i];
        if (entry.isFolder) {
            if (!makeFolders(folder, entry.name, error))
                return fail(messages, error);
            continue;
        }
        // A pack need not hold entries for its folders, or may list them after their files, so
        // each file's parents are made here.
        if (!makeFolders(folder, parentOf(entry.name), error))
            return fail(messages, error);
        const std::string target = folder + "/" + entry.name;
        KSafeFileWriter writer;
        if (!writer.open(target.c_str()))
            return fail(messages, "cannot write " + shown(target) + ": " + std::strerror(writer.error()));
        // The reader returns false both for a damaged entry and when the sink stops it. This flag
        // keeps the two apart, and must be tested before ok, because the reader's error does not
        // describe a failed write.
        bool written = true;
        bool ok = reader.read(
            i, password,
            [&](const unsigned char* data, std::size_t size) {
                written = writer.write(data, size);
                return written;
            },
            error);
        if (!written)
            return fail(messages, "cannot write " + shown(target) + ": " + std::strerror(writer.error()));
        if (!ok)
            return fail(messages, error);
        // Reached only when the reader has accepted the entry, so data that failed the size or CRC
        // check is never committed.
        if (!writer.commit())
            return fail(messages, "cannot write " + shown(target) + ": " + std::strerror(writer.error()));
    }
    return 0;
}
