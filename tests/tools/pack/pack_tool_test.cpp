#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>

#include "tests/support/PackFixtures.h"

namespace fs = std::filesystem;

namespace {

const std::string PACK_TOOL = std::string(VY_TOOLS_BIN_DIR) + "/pack/pack";

struct Outcome {
    int status;
    std::string output;
};

// Runs a command line (arguments already quoted), capturing standard output and error.
Outcome run(const std::string& command) {
    Outcome result{-1, {}};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string tool(const std::string& arguments) {
    return quote(PACK_TOOL) + " " + arguments;
}

// Every file below a folder: relative name -> content.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).generic_string()] = fixtures::readFile(entry.path().string());
    return files;
}

class PackToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fixtures::makeTempFolder("packtool");
        ASSERT_FALSE(folder.empty());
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
    void TearDown() override { fixtures::removeTree(folder); }

    // Extracts with the tool and checks the result against the source, byte for byte.
    void expectExtractsWhole(const std::string& pack, const std::string& passwordOption) {
        std::string out = folder + "/out" + std::to_string(extractions++);
        Outcome extracted = run(tool("extract " + quote(pack) + " " + quote(out) + passwordOption));
        ASSERT_EQ(extracted.status, 0) << extracted.output;
        EXPECT_EQ(tree(out), tree(source));
    }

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
        Outcome built = run(tool("build " + quote(source) + " " + quote(pack) + kind.options));
        ASSERT_EQ(built.status, 0) << built.output;

        Outcome listed = run(tool("list " + quote(pack) + kind.readOptions));
        ASSERT_EQ(listed.status, 0) << listed.output;
        EXPECT_NE(listed.output.find("34 data/game.cfg\n"), std::string::npos) << listed.output;
        EXPECT_NE(listed.output.find("20003 data/scenes/harbour.scn\n"), std::string::npos);
        EXPECT_NE(listed.output.find("0 data/empty.txt\n"), std::string::npos);
        EXPECT_NE(listed.output.find("70000 data/" + std::string(70, 'd') + "/" + std::string(40, 'e') + "/sound.ogg\n"),
                  std::string::npos);
        expectExtractsWhole(pack, kind.readOptions);
    }
}

TEST_F(PackToolTest, PasswordsAreChecked) {
    std::string pack = folder + "/locked.pak";
    ASSERT_EQ(run(tool("build " + quote(source) + " " + quote(pack) + " --password secret")).status, 0);
    Outcome none = run(tool("list " + quote(pack)));
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.output.find("cannot read"), std::string::npos) << none.output;
    Outcome wrong = run(tool("list " + quote(pack) + " --password Secret"));
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.output.find("wrong password"), std::string::npos) << wrong.output;
    EXPECT_EQ(run(tool("extract " + quote(pack) + " " + quote(folder + "/x") + " --password nope")).status, 1);
    // Info-ZIP reads what the tool encrypted.
    Outcome unzip = run("unzip -tq -P secret " + quote(pack));
    EXPECT_EQ(unzip.status, 0) << unzip.output;
}

TEST_F(PackToolTest, ReadsInfoZipPacks) {
    for (const char* options : {"-r -q", "-r -q -0", "-r -q -P 'key phrase'", "-r -q -0 -P 'key phrase'"}) {
        SCOPED_TRACE(options);
        std::string pack = folder + "/infozip.zip";
        fs::remove(pack);
        Outcome zipped = run("cd " + quote(source) + " && zip " + options + " " + quote(pack) + " data");
        ASSERT_EQ(zipped.status, 0) << zipped.output;
        bool encrypted = std::string(options).find("-P") != std::string::npos;
        expectExtractsWhole(pack, encrypted ? " --password 'key phrase'" : "");
        if (encrypted) {
            EXPECT_EQ(run(tool("list " + quote(pack) + " --password 'key Phrase'")).status, 1);
        }
    }
    // Streamed by Info-ZIP (sizes after the data, time-based password check byte).
    std::string streamed = folder + "/streamed.zip";
    Outcome piped = run("cd " + quote(source) + " && cat data/game.cfg | zip -q -P pw - - > " + quote(streamed));
    ASSERT_EQ(piped.status, 0) << piped.output;
    Outcome listed = run(tool("list " + quote(streamed) + " --password pw"));
    EXPECT_EQ(listed.status, 0) << listed.output;
    EXPECT_EQ(listed.output, "34 -\n");
}

TEST_F(PackToolTest, ReadsGnuTarPacksWithLongNames) {
    std::string pack = folder + "/gnu.tar";
    Outcome tarred = run("tar --format=gnu -cf " + quote(pack) + " -C " + quote(source) + " data");
    ASSERT_EQ(tarred.status, 0) << tarred.output;
    expectExtractsWhole(pack, "");
    Outcome listed = run(tool("list " + quote(pack)));
    EXPECT_NE(listed.output.find("0 data/scenes/\n"), std::string::npos) << listed.output;
    // And GNU tar reads what the tool wrote.
    std::string ours = folder + "/ours.tar";
    ASSERT_EQ(run(tool("build " + quote(source) + " " + quote(ours) + " --tar")).status, 0);
    std::string out = folder + "/gnu-out";
    fs::create_directories(out);
    Outcome untarred = run("tar -xf " + quote(ours) + " -C " + quote(out));
    ASSERT_EQ(untarred.status, 0) << untarred.output;
    EXPECT_EQ(tree(out), tree(source));
}

TEST_F(PackToolTest, BadPacksAndUsage) {
    fixtures::writeFile(folder + "/text.pak", std::string("this is not a pack at all"));
    Outcome text = run(tool("list " + quote(folder + "/text.pak")));
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.output.find("is not a zip or tar pack"), std::string::npos) << text.output;

    Outcome missing = run(tool("list " + quote(folder + "/missing.pak")));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("cannot open"), std::string::npos) << missing.output;

    // A tar whose member claims more data than the file holds.
    fixtures::Bytes damaged = fixtures::makeTar({{"a.txt", "aaa"}}, false);
    fixtures::Bytes header = fixtures::tarHeader("b.txt", 1u << 20, '0');
    damaged.insert(damaged.end(), header.begin(), header.end());
    fixtures::writeFile(folder + "/damaged.tar", damaged);
    Outcome cut = run(tool("list " + quote(folder + "/damaged.tar")));
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.output.find("is damaged"), std::string::npos) << cut.output;

    // Names that would leave the extraction folder are refused.
    fixtures::writeFile(folder + "/evil.tar", fixtures::makeTar({{"../evil.txt", "x"}}));
    Outcome evil = run(tool("extract " + quote(folder + "/evil.tar") + " " + quote(folder + "/safe")));
    EXPECT_EQ(evil.status, 1);
    EXPECT_NE(evil.output.find("unsafe name"), std::string::npos) << evil.output;
    EXPECT_FALSE(fs::exists(folder + "/evil.txt"));

    // An empty tar is a pack, with nothing in it.
    fixtures::writeFile(folder + "/empty.tar", fixtures::makeTar({}));
    Outcome empty = run(tool("list " + quote(folder + "/empty.tar")));
    EXPECT_EQ(empty.status, 0) << empty.output;
    EXPECT_EQ(empty.output, "");

    Outcome usage = run(tool("list"));
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.output.find("usage:"), std::string::npos);
    EXPECT_EQ(run(tool("frobnicate x")).status, 2);
    EXPECT_EQ(run(tool("build " + quote(source) + " x.tar --tar --password p")).status, 2);
}
