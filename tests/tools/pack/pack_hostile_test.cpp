// The pack tool against hostile and unusual input: links while building, names the game's
// lookup would mix up, PAX and long names, shared data, and what each refusal says.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

#include "tests/tools/pack/PackTool.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/PackFixtures.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::uint32_t get32(const fixtures::Bytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

fixtures::ZipItem zipItem(const std::string& name, const std::string& data, bool deflate = false,
                          const std::string& password = "") {
    fixtures::ZipItem item;
    item.name = name;
    item.data = data;
    item.deflate = deflate;
    item.password = password;
    return item;
}

// A PAX extended header member ("x") whose records are given as key -> value.
fixtures::TarItem paxHeader(const std::vector<std::pair<std::string, std::string>>& records) {
    std::string text;
    for (const auto& [key, value] : records) {
        std::string body = " " + key + "=" + value + "\n";
        std::size_t length = body.size() + 1;
        while (std::to_string(length).size() + body.size() != length)
            length++;
        text += std::to_string(length) + body;
    }
    return {"PaxHeaders/x", text, 'x'};
}

class PackHostileTest : public ::testing::Test {
protected:
    void SetUp() override { folder = scratch.path(); }

    CommandResult extract(const std::string& pack, const std::string& out, const std::string& options = "") {
        return runCommand(tool("extract " + shellQuoted(pack) + " " + shellQuoted(out) + options));
    }
    CommandResult list(const std::string& pack) { return runCommand(tool("list " + shellQuoted(pack))); }
    // Standard output only.
    std::string listed(const std::string& pack) {
        return runCommand("{ " + tool("list " + shellQuoted(pack)) + " 2>/dev/null; }").output;
    }
    std::string write(const std::string& name, const fixtures::Bytes& bytes) {
        fixtures::writeFile(folder + "/" + name, bytes);
        return folder + "/" + name;
    }

    ScratchFolder scratch;

    std::string folder;
};

}  // namespace

TEST_F(PackHostileTest, BuildNamesEntriesByThePathWalkedAndNeverLeavesTheFolder) {
    const std::string source = folder + "/game";
    fs::create_directories(source + "/art");
    fs::create_directories(folder + "/outside");
    fixtures::writeFile(source + "/art/sky.png", std::string("sky"));
    fixtures::writeFile(folder + "/outside/secret.txt", std::string("secret"));
    // Links inside the folder are stored as what they lead to, under their own names.
    fs::create_symlink("art/sky.png", source + "/sky-link.png");
    fs::create_symlink("art", source + "/pictures");
    for (const char* kind : {"", " --tar"}) {
        SCOPED_TRACE(kind);
        const std::string pack = folder + "/game.pak";
        CommandResult built = runCommand(tool("build " + shellQuoted(source) + " " + shellQuoted(pack) + kind));
        ASSERT_EQ(built.exitCode, 0) << built.output;
        CommandResult listed = list(pack);
        EXPECT_EQ(listed.output, "0 art/\n3 art/sky.png\n0 pictures/\n3 pictures/sky.png\n3 sky-link.png\n");
    }

    // Links that lead out of the folder, or back into a folder that holds them, are refused
    // with their names, and no pack is made.
    const struct {
        const char* link;
        std::string target;
        const char* says;
    } refused[] = {
        {"secret.txt", folder + "/outside/secret.txt", "outside"},
        {"elsewhere", folder + "/outside", "outside"},
        {"up", "..", "outside"},
        {"art/loop", "..", "a loop"},
        {"here", ".", "a loop"},
        {"broken", "missing.txt", "a link to nothing"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.link);
        fs::create_symlink(r.target, source + "/" + r.link);
        const std::string pack = folder + "/refused.pak";
        CommandResult built = runCommand(tool("build " + shellQuoted(source) + " " + shellQuoted(pack)));
        EXPECT_EQ(built.exitCode, 1);
        EXPECT_TRUE(has(built.output, "refusing '" + source + "/" + r.link + "'")) << built.output;
        EXPECT_TRUE(has(built.output, r.says)) << built.output;
        EXPECT_FALSE(fs::exists(pack));
        fs::remove(source + "/" + r.link);
    }
}

TEST_F(PackHostileTest, ExtractWritesEachEntryWithItsOwnBytes) {
    const std::string pack =
        write("names.zip", fixtures::makeZip({zipItem("Read.txt", "upper"), zipItem("read.txt", "lower", true),
                                              zipItem("x", "plain x"), zipItem(":x", "colon x"),
                                              zipItem("twice.txt", "first"), zipItem("twice.txt", "second", true)}));
    CommandResult extracted = extract(pack, folder + "/out");
    ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
    EXPECT_EQ(fixtures::fileTree(folder + "/out"), (std::map<std::string, std::string>{{"Read.txt", "upper"},
                                                                                       {"read.txt", "lower"},
                                                                                       {"x", "plain x"},
                                                                                       {":x", "colon x"},
                                                                                       {"twice.txt", "second"}}));
    EXPECT_TRUE(has(extracted.output, "differ only in letter case")) << extracted.output;
    EXPECT_TRUE(has(extracted.output, "'Read.txt', 'read.txt'")) << extracted.output;
    EXPECT_TRUE(has(extracted.output, "'twice.txt' is in")) << extracted.output;
    EXPECT_TRUE(has(extracted.output, "2 times")) << extracted.output;
    EXPECT_EQ(listed(pack), "5 Read.txt\n5 read.txt\n7 x\n7 :x\n5 twice.txt\n6 twice.txt\n");
}

TEST_F(PackHostileTest, PaxNamesAreHonouredAndCheckedLikeEveryName) {
    // What Python's tarfile writes for a name that is not ASCII: a PAX "path" record, then a
    // member whose ustar name has question marks.
    const std::string pax =
        write("pax.tar", fixtures::makeTar({paxHeader({{"mtime", "1623764730.5"}, {"path", "café/naïve.txt"}}),
                                            {"caf?/na?ve.txt", "accents"},
                                            {"plain.txt", "plain"},
                                            paxHeader({{"path", "big.bin"}, {"size", "12"}}),
                                            {"big.bin", "twelve bytes"}}));
    CommandResult extracted = extract(pax, folder + "/out");
    ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
    EXPECT_EQ(fixtures::fileTree(folder + "/out"),
              (std::map<std::string, std::string>{
                  {"café/naïve.txt", "accents"}, {"plain.txt", "plain"}, {"big.bin", "twelve bytes"}}));

    // A PAX name gets the same checks as any other name.
    const std::string evil =
        write("evil-pax.tar", fixtures::makeTar({paxHeader({{"path", "../escaped.txt"}}), {"harmless.txt", "x"}}));
    CommandResult refused = extract(evil, folder + "/out2");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(has(refused.output, "refusing unsafe name '../escaped.txt'")) << refused.output;
    EXPECT_FALSE(fs::exists(folder + "/escaped.txt"));
    EXPECT_FALSE(fs::exists(folder + "/out2/harmless.txt"));

    // A malformed PAX header is damage, never a guess at the name.
    const std::string broken =
        write("broken-pax.tar", fixtures::makeTar({{"PaxHeaders/x", "99 path=a\n", 'x'}, {"a?.txt", "x"}}));
    CommandResult damaged = extract(broken, folder + "/out3");
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_TRUE(has(damaged.output, "is damaged")) << damaged.output;
}

TEST_F(PackHostileTest, LongNamesAreWrittenWholeOrRefused) {
    const std::string longest(255, 'n');
    const std::string deep = std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + longest;
    for (const bool zip : {true, false}) {
        SCOPED_TRACE(zip ? "zip" : "tar");
        const std::string out = folder + (zip ? "/zip" : "/tar");
        const std::string pack =
            zip ? write("long.zip", fixtures::makeZip({zipItem(deep, "deep"), zipItem(longest, "longest")}))
                : write("long.tar", fixtures::makeTar({{deep, "deep", '0', true}, {longest, "longest", '0', true}}));
        CommandResult extracted = extract(pack, out);
        ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
        EXPECT_EQ(fixtures::fileTree(out), (std::map<std::string, std::string>{{deep, "deep"}, {longest, "longest"}}));
        EXPECT_TRUE(has(extracted.output, "the game reads only the first")) << extracted.output;
    }
    // One byte past the file system's limit: refused with the system's reason, nothing cut.
    const std::string tooLong = write("too-long.zip", fixtures::makeZip({zipItem(longest + "x", "cut")}));
    CommandResult refused = extract(tooLong, folder + "/cut");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(has(refused.output, "File name too long")) << refused.output;
    EXPECT_TRUE(fs::is_empty(folder + "/cut"));
}

TEST_F(PackHostileTest, EntriesSharingDataAreDamageAndListReadsNoData) {
    // Two directory entries pointing at the same data.
    fixtures::Bytes shared = fixtures::makeZip(
        {zipItem("a.bin", std::string(5000, 'z'), true), zipItem("b.bin", std::string(5000, 'z'), true)});
    const std::size_t end = shared.size() - 22;
    const std::size_t directory = get32(shared, end + 16);
    const std::size_t second = directory + 46 + 5;  // after the first record and its name
    for (int i = 0; i < 4; i++)
        shared[second + 42 + static_cast<std::size_t>(i)] = 0;
    const std::string pack = write("shared.zip", shared);
    for (const CommandResult& r : {list(pack), extract(pack, folder + "/out")}) {
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(has(r.output, "is damaged (entries 'a.bin' and 'b.bin' overlap)")) << r.output;
    }
    EXPECT_FALSE(fs::exists(folder + "/out/a.bin"));

    // Listing reads only the directory: damaged data and a missing password do not stop it.
    fixtures::Bytes bad = fixtures::makeZip({zipItem("bad.bin", std::string(3000, 'q'), true)});
    bad[30 + 7 + 2] ^= 0xFF;
    const std::string damaged = write("bad-data.zip", bad);
    EXPECT_EQ(listed(damaged), "3000 bad.bin\n");
    CommandResult unread = extract(damaged, folder + "/bad");
    EXPECT_EQ(unread.exitCode, 1);
    EXPECT_TRUE(has(unread.output, "cannot read 'bad.bin'")) << unread.output;
    const std::string locked = write("locked.zip", fixtures::makeZip({zipItem("locked.txt", "data", true, "pw")}));
    CommandResult lockedList = list(locked);
    EXPECT_EQ(lockedList.exitCode, 0) << lockedList.output;
    EXPECT_EQ(lockedList.output, "4 locked.txt\n");
}

TEST_F(PackHostileTest, BigEntriesAreStreamedToDisk) {
    // 192 MiB of zeros, zipped by Info-ZIP from a sparse file (so that no process here holds
    // it): extracting it must not hold it either.
    const std::string source = folder + "/zeros.bin";
    const std::string pack = folder + "/zeros.zip";
    ASSERT_EQ(runCommand("truncate -s 192M " + shellQuoted(source) + " && cd " + shellQuoted(folder) +
                         " && zip -q zeros.zip zeros.bin && rm zeros.bin")
                  .exitCode,
              0);
    CommandResult extracted = extract(pack, folder + "/out");
    ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
    EXPECT_EQ(fs::file_size(folder + "/out/zeros.bin"), std::uintmax_t(192) << 20);
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 100 * 1024)
        << "the largest resident size of the tool (and the commands before it), in KiB";
}

TEST_F(PackHostileTest, MessagesSayWhy) {
    // Unsafe names: refused as such on extract, still listed (escaped where needed).
    const std::string absolute = write("absolute.zip", fixtures::makeZip({zipItem("/tmp/owned.txt", "x")}));
    const std::string backslash = write("backslash.zip", fixtures::makeZip({zipItem("..\\owned.txt", "x")}));
    const std::string control = write("control.zip", fixtures::makeZip({zipItem("ansi\x1b[31m.txt", "x")}));
    CommandResult r = extract(absolute, folder + "/out");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(has(r.output, "refusing unsafe name '/tmp/owned.txt'")) << r.output;
    EXPECT_EQ(listed(absolute), "1 /tmp/owned.txt\n");
    r = extract(backslash, folder + "/out");
    EXPECT_TRUE(has(r.output, "refusing unsafe name '..\\\\owned.txt'")) << r.output;
    EXPECT_EQ(list(backslash).exitCode, 0);
    EXPECT_EQ(listed(control), "1 ansi\\x1b[31m.txt\n");

    // A tar member whose size field is far past the end of the pack.
    fixtures::Bytes oversized = fixtures::tarHeader("big.bin", 077777777777ull, '0');
    oversized.insert(oversized.end(), 1024, 0);
    r = list(write("oversized.tar", oversized));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(has(r.output, "is damaged")) << r.output;

    // Empty zips, from the tool and written by hand, are empty packs.
    fs::create_directories(folder + "/empty");
    ASSERT_EQ(
        runCommand(tool("build " + shellQuoted(folder + "/empty") + " " + shellQuoted(folder + "/e.pak"))).exitCode, 0);
    for (const std::string& empty : {folder + "/e.pak", write("e.zip", fixtures::makeZip({}))}) {
        r = list(empty);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output, "");
    }

    // The system's reason for what cannot be opened, made or written.
    r = list(folder + "/missing.pak");
    EXPECT_TRUE(has(r.output, "cannot open '" + folder + "/missing.pak': No such file or directory")) << r.output;
    r = list(write("zero.pak", fixtures::Bytes{}));
    EXPECT_TRUE(has(r.output, "is empty")) << r.output;
    const std::string plain = write("plain.zip", fixtures::makeZip({zipItem("a/b.txt", "x")}));
    fixtures::writeFile(folder + "/file", std::string("x"));
    r = extract(plain, folder + "/file/sub");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(has(r.output, "cannot make folder '" + folder + "/file/sub': Not a directory")) << r.output;

    // The password from the environment, as the game takes it.
    const std::string locked = write("locked.zip", fixtures::makeZip({zipItem("locked.txt", "data", true, "pw")}));
    r = extract(locked, folder + "/none");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(has(r.output, "VY_PACK_PASSWORD")) << r.output;
    r = runCommand("VY_PACK_PASSWORD=pw " +
                   tool("extract " + shellQuoted(locked) + " " + shellQuoted(folder + "/env")));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(fixtures::readFile(folder + "/env/locked.txt"), "data");
    r = runCommand("VY_PACK_PASSWORD=wrong " +
                   tool("extract " + shellQuoted(locked) + " " + shellQuoted(folder + "/w")));
    EXPECT_TRUE(has(r.output, "wrong password")) << r.output;
}

TEST_F(PackHostileTest, ExtractedFilesFollowTheUmaskAndNeverGoThroughLinks) {
    const std::string pack = write("plain.zip", fixtures::makeZip({zipItem("sub/a.txt", "a"), zipItem("b.txt", "b")}));
    CommandResult r =
        runCommand("umask 027 && " + tool("extract " + shellQuoted(pack) + " " + shellQuoted(folder + "/out")));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    struct stat st {};
    ASSERT_EQ(stat((folder + "/out/b.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A link already in the folder is not followed out of it.
    fs::create_directories(folder + "/linked");
    fs::create_directories(folder + "/elsewhere");
    fs::create_symlink(folder + "/elsewhere", folder + "/linked/sub");
    r = extract(pack, folder + "/linked");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(has(r.output, "refusing to write through the link")) << r.output;
    EXPECT_TRUE(fs::is_empty(folder + "/elsewhere"));
}

TEST(PackToolHelp, HelpPrintsTheUsageAndSucceeds) {
    for (const char* arguments : {"--help", "-h", "extract --help"}) {
        CommandResult r = runCommand(tool(arguments));
        EXPECT_EQ(r.exitCode, 0) << arguments;
        EXPECT_TRUE(has(r.output, "usage:")) << arguments;
        EXPECT_TRUE(has(r.output, "VY_PACK_PASSWORD")) << arguments;
    }
}
