#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/resources/KResource.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyFileData.h"
#include "tests/support/PackFixtures.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Configurations are read through the packs: each test mounts one holding its files.
class ConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        removeResourceArchives();
        createFallbackArchive();
        folder = scratch.path();
    }
    void TearDown() override { removeResourceArchives(); }
    void mount(const std::vector<fixtures::ZipItem>& items) {
        std::string pack = folder + "/pack.zip";
        fixtures::writeFile(pack, fixtures::makeZip(items));
        ASSERT_EQ(addResourceArchive(pack.c_str()), K_RESOURCE_OK);
    }
    ScratchFolder scratch;
    std::string folder;
};

std::string describe(const VyConfiguration& configuration) {
    std::string out;
    for (const VyConfigurationValue* value : configuration.values())
        out += std::string("[") + (value->name ? value->name : "<null>") + "|" + value->getText() + "]";
    return out;
}

}  // namespace

TEST_F(ConfigurationTest, LinesBecomeValuesInFileOrder) {
    mount({{"data/test.cfg", "a=1\r\nb=2\n\n;c=3\n ;d=4\nkey = value\nx=1=2\nk=1\nk=2\nlast", true, "", false}});
    VyConfiguration configuration("data/test.cfg");
    configuration.load();
    ASSERT_TRUE(configuration.isLoaded());
    EXPECT_EQ(describe(configuration), "[a|1][b|2][ ;d|4][key | value][x|1=2][k|1][k|2][|last]");
    EXPECT_EQ(configuration.findValue("a")->intValue, 1);
    EXPECT_EQ(configuration.findValue("k")->intValue, 1);  // the first of duplicates wins
    EXPECT_STREQ(configuration.getText("x", "none"), "1=2");
    EXPECT_STREQ(configuration.getText("key ", "none"), " value");
    EXPECT_STREQ(configuration.getText("key", "none"), "none");
    EXPECT_STREQ(configuration.getText("c", "none"), "none");
    EXPECT_STREQ(configuration.getText("", "none"), "last");
    EXPECT_EQ(configuration.findValue(nullptr), nullptr);
    EXPECT_EQ(configuration.findValue("never-interned-key-xyz"), nullptr);

    configuration.unload();
    EXPECT_FALSE(configuration.isLoaded());
    EXPECT_EQ(configuration.values().count(), 0);
}

TEST_F(ConfigurationTest, InlineAndLongTexts) {
    std::string text31 = "-2.5" + std::string(27, ' ');
    std::string text32 = "-2.5" + std::string(28, ' ');
    mount({{"data/long.cfg", "short=" + text31 + "\nlong=" + text32 + "\n", false, "", false}});
    VyConfiguration configuration("data/long.cfg");
    configuration.load();
    VyConfigurationValue* inlineValue = configuration.findValue("short");
    VyConfigurationValue* longValue = configuration.findValue("long");
    ASSERT_TRUE(inlineValue && longValue);
    EXPECT_EQ(inlineValue->longText, nullptr);
    EXPECT_EQ(inlineValue->getText(), text31);
    EXPECT_FLOAT_EQ(inlineValue->floatValue, -2.5f);
    EXPECT_EQ(inlineValue->intValue, -2);
    ASSERT_NE(longValue->longText, nullptr);
    EXPECT_EQ(longValue->getText(), text32);
    EXPECT_FLOAT_EQ(longValue->floatValue, 0.0f);
    EXPECT_EQ(longValue->intValue, 0);
}

TEST_F(ConfigurationTest, MissingFileLeavesAnEmptyLoadedConfiguration) {
    VyConfiguration configuration("data/not-there.cfg");
    configuration.load();
    EXPECT_TRUE(configuration.isLoaded());
    EXPECT_EQ(configuration.values().count(), 0);
    EXPECT_STREQ(configuration.getText("anything", "default"), "default");
}

TEST_F(ConfigurationTest, SetTextCopiesLongTexts) {
    VyConfiguration configuration("data/added.cfg");
    VyConfigurationValue* value = configuration.addValue("volume");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value->getText(), "");
    std::string text = "75.5 and a long explanation that goes on";
    value->setText(text.c_str());
    text.assign(text.size(), '#');
    EXPECT_STREQ(value->getText(), "75.5 and a long explanation that goes on");
    EXPECT_FLOAT_EQ(value->floatValue, 75.5f);  // set texts keep numeric forms even when long
    EXPECT_EQ(value->intValue, 75);
    value->setText("12");
    EXPECT_EQ(value->longText, nullptr);
    EXPECT_EQ(value->intValue, 12);
    EXPECT_EQ(configuration.findValue("volume"), value);
    EXPECT_EQ(configuration.addValue(nullptr)->name, nullptr);
}

TEST_F(ConfigurationTest, FileDataReadsWholeFilesThroughThePacks) {
    mount({{"data/blob.bin", std::string("ab\0cd", 5), true, "", false}});
    VyFileData data;
    ASSERT_TRUE(data.load("data/blob.bin"));
    EXPECT_EQ(data.size, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.data), 5), std::string("ab\0cd", 5));
    EXPECT_EQ(data.data[5], 0);
    data.release();
    EXPECT_EQ(data.data, nullptr);
    EXPECT_EQ(data.size, 0);
    EXPECT_FALSE(data.load("data/none.bin"));
}

TEST_F(ConfigurationTest, SaveWritesWholeLinesThroughATemporaryFile) {
    // Under the state folder a path is kept whole, as for the options file.
    setStateFolder(folder.c_str());
    std::string file = folder + "/options.cfg";
    fixtures::writeFile(file, std::string("old=contents\n"));
    VyConfiguration configuration(file.c_str());
    std::string longText(400, 'v');
    configuration.addValue("music")->setText("80");
    configuration.addValue("long")->setText(longText.c_str());
    configuration.addValue(nullptr)->setText("nameless");
    configuration.addValue("")->setText("empty name");
    ASSERT_TRUE(configuration.save());
    EXPECT_EQ(fixtures::readFile(file), "music=80\nlong=" + longText + "\nnameless\nempty name\n");
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        entries++;
    }
    EXPECT_EQ(entries, 1);  // no temporary file left behind

    VyConfiguration reloaded(file.c_str());
    reloaded.load();
    EXPECT_STREQ(reloaded.getText("long", ""), longText.c_str());
    EXPECT_EQ(reloaded.findValue("music")->intValue, 80);

    // A folder that does not exist: a failure and a log line; nothing else changes.
    clearLogBuffer();
    std::string lost = folder + "/no/such/folder/options.cfg";
    VyConfiguration unwritable(lost.c_str());
    unwritable.addValue("a")->setText("1");
    EXPECT_FALSE(unwritable.save());
    EXPECT_NE(std::string(getLogBuffer()).find("cannot save configuration"), std::string::npos);
    setStateFolder("");
}

// Paths the data layer cannot hold whole (259 characters) are refused on both sides, never cut:
// cut, a save would replace another file, and a read would read another file.
TEST_F(ConfigurationTest, PathsTooLongToHoldWholeAreNeverCut) {
    setStateFolder(folder.c_str());
    const std::string deep = std::string(150, 'd') + "/" + std::string(150, 'e');
    scratch.makeFolder(deep);
    const std::string file = folder + "/" + deep + "/textures.cfg";
    ASSERT_GE(file.size(), 260u);
    // The file its cut path names.
    const std::string cut = file.substr(0, 259);
    fixtures::writeFile(cut, std::string("other=file\n"));
    VyConfiguration configuration(file.c_str());
    configuration.addValue("a")->setText("1");
    clearLogBuffer();
    EXPECT_FALSE(configuration.save());
    EXPECT_NE(std::string(getLogBuffer()).find("path too long"), std::string::npos);
    EXPECT_EQ(fixtures::readFile(cut), "other=file\n");
    EXPECT_FALSE(std::filesystem::exists(file));

    fixtures::writeFile(file, std::string("a=2\n"));
    VyFileData data;
    EXPECT_FALSE(data.load(file.c_str()));
    setStateFolder("");
}
