#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "platform/resources/KResourceArchiveZip.h"
#include "tests/tools/pack/PackTool.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/PackFixtures.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

class PackToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = scratch.path();
        source = folder + "/source";
        // A small game data folder: nested folders, a name longer than a tar header's
        // 100 characters, an empty file and binary data.
        fs::create_directories(source + "/data/scenes");
        fs::create_directories(source + "/data/" + std::string(70, 'd') + "/" + std::string(40, 'e'));
        fixtures::writeFile(source + "/data/game.cfg", std::string("game.name=Lantern\r\nhud.font=small\n"));
        fixtures::writeFile(source + "/data/scenes/harbour.scn", std::string(20000, 'h') + "end");
        fixtures::writeFile(source + "/data/empty.txt", std::string());
        std::string binary;
        for (int i = 0; i < 70000; i++)
            binary += static_cast<char>((i * 7919) >> 3);
        fixtures::writeFile(source + "/data/" + std::string(70, 'd') + "/" + std::string(40, 'e') + "/sound.ogg",
                            binary);
    }

    // Extracts with the tool and checks the result against the source, byte for byte.
    void expectExtractsWhole(const std::string& pack, const std::string& passwordOption) {
        std::string out = folder + "/out" + std::to_string(extractions++);
        CommandResult extracted =
            runCommand(tool("extract " + shellQuoted(pack) + " " + shellQuoted(out) + passwordOption));
        ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
        EXPECT_EQ(fixtures::fileTree(out), fixtures::fileTree(source));
    }

    ScratchFolder scratch;

    std::string folder;
    std::string source;
    int extractions = 0;
};

}  // namespace

TEST_F(PackToolTest, BuildListAndExtractEachKind) {
    const struct {
        const char* label;
        const char* options;
        const char* readOptions;
    } kinds[] = {
        {"zip", "", ""},
        {"zip with password", " --password 'harbour light'", " --password 'harbour light'"},
        {"tar", " --tar", ""},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.label);
        std::string pack = folder + "/game.pak";
        CommandResult built = runCommand(tool("build " + shellQuoted(source) + " " + shellQuoted(pack) + kind.options));
        ASSERT_EQ(built.exitCode, 0) << built.output;

        CommandResult listed = runCommand(tool("list " + shellQuoted(pack) + kind.readOptions));
        ASSERT_EQ(listed.exitCode, 0) << listed.output;
        EXPECT_NE(listed.output.find("34 data/game.cfg\n"), std::string::npos) << listed.output;
        EXPECT_NE(listed.output.find("20003 data/scenes/harbour.scn\n"), std::string::npos);
        EXPECT_NE(listed.output.find("0 data/empty.txt\n"), std::string::npos);
        EXPECT_NE(
            listed.output.find("70000 data/" + std::string(70, 'd') + "/" + std::string(40, 'e') + "/sound.ogg\n"),
            std::string::npos);
        expectExtractsWhole(pack, kind.readOptions);
    }
}

TEST_F(PackToolTest, PasswordsAreChecked) {
    std::string pack = folder + "/locked.pak";
    ASSERT_EQ(
        runCommand(tool("build " + shellQuoted(source) + " " + shellQuoted(pack) + " --password secret")).exitCode, 0);
    // Listing reads no entry data and needs no password; extracting checks it.
    CommandResult listed = runCommand(tool("list " + shellQuoted(pack)));
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    CommandResult none = runCommand(tool("extract " + shellQuoted(pack) + " " + shellQuoted(folder + "/none")));
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.output.find("cannot read"), std::string::npos) << none.output;
    CommandResult wrong =
        runCommand(tool("extract " + shellQuoted(pack) + " " + shellQuoted(folder + "/wrong") + " --password Secret"));
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.output.find("wrong password"), std::string::npos) << wrong.output;
    CommandResult locked =
        runCommand(tool("extract " + shellQuoted(pack) + " " + shellQuoted(folder + "/x") + " --password nope"));
    EXPECT_EQ(locked.exitCode, 1);
    // Info-ZIP reads what the tool encrypted.
    CommandResult unzip = runCommand("unzip -tq -P secret " + shellQuoted(pack));
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
}

TEST_F(PackToolTest, ReadsInfoZipPacks) {
    for (const char* options : {"-r -q", "-r -q -0", "-r -q -P 'key phrase'", "-r -q -0 -P 'key phrase'"}) {
        SCOPED_TRACE(options);
        std::string pack = folder + "/infozip.zip";
        fs::remove(pack);
        CommandResult zipped =
            runCommand("cd " + shellQuoted(source) + " && zip " + options + " " + shellQuoted(pack) + " data");
        ASSERT_EQ(zipped.exitCode, 0) << zipped.output;
        bool encrypted = std::string(options).find("-P") != std::string::npos;
        expectExtractsWhole(pack, encrypted ? " --password 'key phrase'" : "");
        if (encrypted) {
            EXPECT_EQ(runCommand(tool("extract " + shellQuoted(pack) + " " + shellQuoted(folder + "/wrong") +
                                      " --password 'key Phrase'"))
                          .exitCode,
                      1);
        }
    }
    // Streamed by Info-ZIP (sizes after the data, time-based password check byte).
    std::string streamed = folder + "/streamed.zip";
    CommandResult piped =
        runCommand("cd " + shellQuoted(source) + " && cat data/game.cfg | zip -q -P pw - - > " + shellQuoted(streamed));
    ASSERT_EQ(piped.exitCode, 0) << piped.output;
    CommandResult listed = runCommand(tool("list " + shellQuoted(streamed) + " --password pw"));
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_EQ(listed.output, "34 -\n");
}

TEST_F(PackToolTest, ReadsGnuTarPacksWithLongNames) {
    std::string pack = folder + "/gnu.tar";
    CommandResult tarred =
        runCommand("tar --format=gnu -cf " + shellQuoted(pack) + " -C " + shellQuoted(source) + " data");
    ASSERT_EQ(tarred.exitCode, 0) << tarred.output;
    expectExtractsWhole(pack, "");
    CommandResult listed = runCommand(tool("list " + shellQuoted(pack)));
    EXPECT_NE(listed.output.find("0 data/scenes/\n"), std::string::npos) << listed.output;
    // And GNU tar reads what the tool wrote.
    std::string ours = folder + "/ours.tar";
    ASSERT_EQ(runCommand(tool("build " + shellQuoted(source) + " " + shellQuoted(ours) + " --tar")).exitCode, 0);
    std::string out = folder + "/gnu-out";
    fs::create_directories(out);
    CommandResult untarred = runCommand("tar -xf " + shellQuoted(ours) + " -C " + shellQuoted(out));
    ASSERT_EQ(untarred.exitCode, 0) << untarred.output;
    EXPECT_EQ(fixtures::fileTree(out), fixtures::fileTree(source));
}

TEST_F(PackToolTest, ATimeTooLargeForTheTarFieldIsWrittenAsItsLargestValue) {
    // Past 2242 (and before 2262, where nanosecond file times end): 12 octal digits, one more
    // than the header's field holds.
    std::string lone = folder + "/lone";
    fs::create_directories(lone);
    fixtures::writeFile(lone + "/late.txt", std::string("late"));
    const auto late = fs::file_time_type::clock::now() + std::chrono::hours(24 * 365 * 224);
    fs::last_write_time(lone + "/late.txt", late);
    std::string pack = folder + "/late.tar";
    ASSERT_EQ(runCommand(tool("build " + shellQuoted(lone) + " " + shellQuoted(pack) + " --tar")).exitCode, 0);
    const std::string bytes = fixtures::readFile(pack);
    ASSERT_GE(bytes.size(), 512u);
    EXPECT_EQ(bytes.substr(136, 12), std::string("77777777777") + '\0');
    EXPECT_EQ(runCommand("tar -tf " + shellQuoted(pack)).exitCode, 0);
}

namespace {

// The general purpose flags of each name in a zip's central directory.
std::map<std::string, unsigned> directoryFlags(const std::string& zip) {
    auto u16 = [&](size_t at) { return unsigned(uint8_t(zip[at])) | unsigned(uint8_t(zip[at + 1])) << 8; };
    auto u32 = [&](size_t at) { return size_t(u16(at)) | size_t(u16(at + 2)) << 16; };
    std::map<std::string, unsigned> flags;
    const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + 22 > zip.size())
        return flags;
    size_t at = u32(end + 16);
    for (unsigned i = 0; i < u16(end + 10) && at + 46 <= zip.size() && zip.compare(at, 4, "PK\x01\x02") == 0; i++) {
        const size_t nameLength = u16(at + 28);
        flags[zip.substr(at + 46, nameLength)] = u16(at + 8);
        at += 46 + nameLength + u16(at + 30) + u16(at + 32);
    }
    return flags;
}

// The first line a command prints, or empty when it cannot be run.
std::string firstLine(const std::string& command) {
    const CommandResult r = runCommand(command);
    return r.exitCode == 0 ? r.output.substr(0, r.output.find('\n')) : std::string();
}

}  // namespace

TEST_F(PackToolTest, NonAsciiNamesAreMarkedUtf8) {
    const std::string unicode = "Ünïcode.txt";
    const std::string folderName = "dätä/";
    fixtures::writeFile(source + "/" + unicode, std::string("umlauts"));
    fs::create_directories(source + "/" + folderName);
    const std::string pack = folder + "/unicode.pak";
    for (const char* options : {"", " --password key"}) {
        SCOPED_TRACE(options);
        ASSERT_EQ(runCommand(tool("build " + shellQuoted(source) + " " + shellQuoted(pack) + options)).exitCode, 0);
        const std::map<std::string, unsigned> flags = directoryFlags(fixtures::readFile(pack));
        ASSERT_EQ(flags.count(unicode), 1u);
        EXPECT_EQ(flags.at(unicode) & 0x800u, 0x800u);
        ASSERT_EQ(flags.count(folderName), 1u);
        EXPECT_EQ(flags.at(folderName) & 0x800u, 0x800u);
        // Plain ASCII names are the same in every encoding: left unmarked, as zip tools do.
        ASSERT_EQ(flags.count("data/game.cfg"), 1u);
        EXPECT_EQ(flags.at("data/game.cfg") & 0x800u, 0u);

        // The game's reader finds the file by its UTF-8 name; the tool lists and extracts it.
        KResourceArchiveZip archive;
        ASSERT_EQ(archive.open(pack.c_str(), 0, *options ? "key" : nullptr), K_RESOURCE_OK);
        unsigned char* data = nullptr;
        std::uint32_t size = 0;
        ASSERT_TRUE(archive.loadFile(unicode.c_str(), &data, &size));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "umlauts");
        delete[] data;
        const CommandResult listed = runCommand(tool("list " + shellQuoted(pack)));
        EXPECT_NE(listed.output.find("7 " + unicode + "\n"), std::string::npos) << listed.output;
        expectExtractsWhole(pack, *options ? " --password key" : "");
    }
}

TEST_F(PackToolTest, OtherZipToolsShowNonAsciiNamesWhole) {
    const std::string unicode = "Ünïcode.txt";
    fixtures::writeFile(source + "/" + unicode, std::string("umlauts"));
    const std::string pack = folder + "/unicode.pak";
    ASSERT_EQ(runCommand(tool("build " + shellQuoted(source) + " " + shellQuoted(pack))).exitCode, 0);

    // Without the flag both take the name in the old DOS code page and show "├£n├»code.txt".
    const struct {
        const char* label;
        std::string version;  // prints the tool's version
        std::string real;     // what the real tool's version line holds
        std::string names;    // prints the pack's names, one a line
    } readers[] = {
        {"Info-ZIP unzip", "unzip -v", "by Info-ZIP", "LC_ALL=C.UTF-8 unzip -Z1 " + shellQuoted(pack)},
        {"Debian's Python zipfile", "/usr/bin/python3 -I -V", "Python 3",
         "PYTHONIOENCODING=utf-8 /usr/bin/python3 -I -c 'import sys, zipfile; "
         "print(*zipfile.ZipFile(sys.argv[1]).namelist(), sep=\"\\n\")' " +
             shellQuoted(pack)},
    };
    std::string missing;
    for (const auto& reader : readers) {
        const std::string version = firstLine(reader.version + " 2>/dev/null");
        if (version.find(reader.real) == std::string::npos) {
            missing += std::string(missing.empty() ? "" : "; ") + reader.label + " is not here (" +
                       (version.empty() ? "not found" : "its version says \"" + version + "\"") + ")";
            continue;
        }
        const CommandResult names = runCommand(reader.names);
        ASSERT_EQ(names.exitCode, 0) << reader.label << ": " << names.output;
        EXPECT_NE(names.output.find(unicode + "\n"), std::string::npos) << reader.label << ":\n" << names.output;
    }
    if (!missing.empty())
        GTEST_SKIP() << missing << " (apt-get install unzip python3): not checked by it";
}

TEST_F(PackToolTest, BadPacksAndUsage) {
    fixtures::writeFile(folder + "/text.pak", std::string("this is not a pack at all"));
    CommandResult text = runCommand(tool("list " + shellQuoted(folder + "/text.pak")));
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_NE(text.output.find("is not a zip or tar pack"), std::string::npos) << text.output;

    CommandResult missing = runCommand(tool("list " + shellQuoted(folder + "/missing.pak")));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("cannot open"), std::string::npos) << missing.output;

    // A tar whose member claims more data than the file holds.
    fixtures::Bytes damaged = fixtures::makeTar({{"a.txt", "aaa"}}, false);
    fixtures::Bytes header = fixtures::tarHeader("b.txt", 1u << 20, '0');
    damaged.insert(damaged.end(), header.begin(), header.end());
    fixtures::writeFile(folder + "/damaged.tar", damaged);
    CommandResult cut = runCommand(tool("list " + shellQuoted(folder + "/damaged.tar")));
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_NE(cut.output.find("is damaged"), std::string::npos) << cut.output;

    // Names that would leave the extraction folder are refused.
    fixtures::writeFile(folder + "/evil.tar", fixtures::makeTar({{"../evil.txt", "x"}}));
    CommandResult evil =
        runCommand(tool("extract " + shellQuoted(folder + "/evil.tar") + " " + shellQuoted(folder + "/safe")));
    EXPECT_EQ(evil.exitCode, 1);
    EXPECT_NE(evil.output.find("unsafe name"), std::string::npos) << evil.output;
    EXPECT_FALSE(fs::exists(folder + "/evil.txt"));

    // An empty tar is a pack, with nothing in it.
    fixtures::writeFile(folder + "/empty.tar", fixtures::makeTar({}));
    CommandResult empty = runCommand(tool("list " + shellQuoted(folder + "/empty.tar")));
    EXPECT_EQ(empty.exitCode, 0) << empty.output;
    EXPECT_EQ(empty.output, "");

    CommandResult usage = runCommand(tool("list"));
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_NE(usage.output.find("usage:"), std::string::npos);
    EXPECT_EQ(runCommand(tool("frobnicate x")).exitCode, 2);
    EXPECT_EQ(runCommand(tool("build " + shellQuoted(source) + " x.tar --tar --password p")).exitCode, 2);
}
