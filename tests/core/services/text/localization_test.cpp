#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/text/KTextEncoding.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/engine/VyEngine.h"
#include "tests/core/services/text/LanguageFolderFixture.h"

namespace {

class LocalizationTest : public LanguageFolderTest {
protected:
    std::string text(const char* key) {
        const void* found = engine->getLocalizedText(key, K_TEXT_ENCODING_UTF8);
        return found ? static_cast<const char*>(found) : "<null>";
    }
};

TEST_F(LocalizationTest, LanguageFoldersComeFromGameConfigurationOrTheDefaultFolder) {
    EXPECT_EQ(engine->languageTextPath(0, "Localization.xml"), folder + "/texts/Localization.xml");
    EXPECT_EQ(engine->languageTextPath(3, nullptr), folder + "/fr");
    // No key for German: the default folder under the data folder.
    EXPECT_EQ(engine->languageTextPath(2, "fonts.cfg"), std::string(makeDataPath("data/texts/fonts.cfg")));
    engine->languageIndex = 4;
    EXPECT_EQ(getLanguageIndex(), 4);
    engine.reset();
    EXPECT_EQ(getLanguageIndex(), 0);
}

TEST_F(LocalizationTest, SpreadsheetLayoutSkipsCommentsAndKeepsTheFirstOfDuplicates) {
    writeLoose(
        "texts/Localization.xml",
        "<?xml version=\"1.0\"?>\n"
        "<Workbook><Worksheet><Table>\n"
        " <Column/>\n"
        " <Row><Cell><Data>hello</Data></Cell><Cell><Data>Hallo \xC3\xA9</Data></Cell></Row>\n"
        " <Row><Cell><Data>;note</Data></Cell><Cell><Data>comment</Data></Cell></Row>\n"
        " <Row><Cell><Data>hello</Data></Cell><Cell><Data>second</Data></Cell></Row>\n"
        " <Row><Cell><Data>lonely</Data></Cell></Row>\n"
        "</Table></Worksheet>\n"
        "<Worksheet><Table><Row><Cell><Data>other</Data></Cell><Cell><Data>x</Data></Cell></Row></Table></Worksheet>\n"
        "</Workbook>\n",
        1000);
    engine->loadLocalization();
    EXPECT_EQ(text("hello"), "Hallo \xC3\xA9");
    EXPECT_EQ(text("lonely"), "");
    EXPECT_EQ(text(";note"), "<null>");
    EXPECT_EQ(text("other"), "<null>");  // only the first worksheet
    EXPECT_EQ(text("missing"), "<null>");
    // A lookup does not add its key to the string table.
    EXPECT_EQ(findInternedString("missing"), nullptr);
    EXPECT_EQ(engine->getLocalizedText(nullptr, 1), nullptr);
    EXPECT_EQ(engine->localizationEntries().count(), 3);  // both "hello" rows are kept
    EXPECT_EQ(engine->localizationEntries().growStep(), 100);
}

TEST_F(LocalizationTest, TextRecordLayoutAndTheFileFallbackOrder) {
    const std::string records =
        "<LOCALIZATION>\n"
        " <TEXT><TEXT_KEY>title</TEXT_KEY><TEXT_VALUE>From %s</TEXT_VALUE></TEXT>\n"
        " <TEXT><TEXT_KEY>;hidden</TEXT_KEY><TEXT_VALUE>no</TEXT_VALUE></TEXT>\n"
        " <TEXT><TEXT_KEY>blank</TEXT_KEY></TEXT>\n"
        " <TEXT><TEXT_VALUE>keyless</TEXT_VALUE></TEXT>\n"
        " <TEXT><TEXT_KEY>title</TEXT_KEY><TEXT_VALUE>later</TEXT_VALUE></TEXT>\n"
        "</LOCALIZATION>\n";
    auto from = [&](const char* where) {
        std::string copy = records;
        copy.replace(copy.find("%s"), 2, where);
        return copy;
    };
    // Only the ".loc" of the language folder.
    writeLoose("texts/Localization.loc", from("language loc"), 1000);
    engine->loadLocalization();
    EXPECT_EQ(text("title"), "From language loc");
    EXPECT_EQ(text("blank"), "");
    EXPECT_EQ(text(";hidden"), "<null>");
    EXPECT_EQ(engine->localizationEntries().count(), 3);

    // "Localization.xml" of the data folder comes before any ".loc".
    fixtures::ZipItem dataXml;
    dataXml.name = "Localization.xml";
    dataXml.data = from("data xml");
    fixtures::ZipItem dataLoc;
    dataLoc.name = "Localization.loc";
    dataLoc.data = from("data loc");
    mount({dataXml, dataLoc});
    engine->loadLocalization();
    EXPECT_EQ(text("title"), "From data xml");

    // The language folder's ".xml" comes first of all; reloading replaces the table.
    writeLoose("texts/Localization.xml", from("language xml"), 1000);
    engine->loadLocalization();
    EXPECT_EQ(text("title"), "From language xml");
    EXPECT_EQ(engine->localizationEntries().count(), 3);

    // A broken file leaves the table empty.
    writeLoose("texts/Localization.xml", "<LOCALIZATION><TEXT>", 1000);
    engine->loadLocalization();
    EXPECT_EQ(engine->localizationEntries().count(), 0);
    EXPECT_EQ(text("title"), "<null>");
}

TEST_F(LocalizationTest, CharacterSetsStopAtTheFirstGapAndDefaultToPrintableAscii) {
    // No "Localization.cfg": the printable ASCII set alone.
    engine->loadCharacterSets();
    ASSERT_EQ(engine->characterSets().count(), 2);
    std::string ascii = engine->characterSets()[0];
    ASSERT_EQ(ascii.size(), 95u);
    EXPECT_EQ(ascii.front(), ' ');
    EXPECT_EQ(ascii.back(), '~');
    EXPECT_EQ(engine->characterSets()[1], nullptr);
    EXPECT_EQ(getTextDefaultEncoding(), K_TEXT_ENCODING_UTF8);

    engine->languageIndex = 3;
    writeLoose("fr/Localization.cfg",
               "characters1=abc\xC3\xA9\xC3\xA0\n"
               "characters2=xyz\n"
               "characters4=never\n",
               1000);
    clearLogBuffer();
    engine->loadCharacterSets();
    ASSERT_EQ(engine->characterSets().count(), 3);
    EXPECT_STREQ(engine->characterSets()[0], "abc\xC3\xA9\xC3\xA0");
    EXPECT_STREQ(engine->characterSets()[1], "xyz");
    EXPECT_EQ(engine->characterSets()[2], nullptr);
    std::string logged = getLogBuffer();
    EXPECT_NE(logged.find("Number of characters #1: 5"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Number of characters #2: 3"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("Number of characters #4"), std::string::npos) << logged;
    int count = 0;
    const int* codes = getCollectedCodePoints(&count);
    EXPECT_NE(std::find(codes, codes + count, 0xE9), codes + count);
}

// "A" then U+00E9, U+20AC and U+1F600 (outside the 16-bit range).
const char* const MIXED = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";

TEST(Utf8TextConversion, EachEncodingWritesItsUnitsAndTerminator) {
    EXPECT_EQ(convertUtf8Text(nullptr, 2), nullptr);
    EXPECT_EQ(convertUtf8Text(MIXED, 1), MIXED);

    auto bytes = static_cast<const unsigned char*>(convertUtf8Text(MIXED, 0));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes)), "A\xE9??");

    auto utf16 = static_cast<const std::uint16_t*>(convertUtf8Text(MIXED, 2));
    const std::uint16_t expected16[] = {0x41, 0xE9, 0x20AC, 0xD83D, 0xDE00, 0};
    EXPECT_EQ(std::memcmp(utf16, expected16, sizeof(expected16)), 0);

    auto swapped = static_cast<const std::uint16_t*>(convertUtf8Text(MIXED, 4));
    const std::uint16_t expectedSwapped[] = {0x4100, 0xE900, 0xAC20, 0x3DD8, 0x00DE, 0};
    EXPECT_EQ(std::memcmp(swapped, expectedSwapped, sizeof(expectedSwapped)), 0);

    auto utf32 = static_cast<const std::uint32_t*>(convertUtf8Text(MIXED, 5));
    const std::uint32_t expected32[] = {0x41, 0xE9, 0x20AC, 0x1F600, 0};
    EXPECT_EQ(std::memcmp(utf32, expected32, sizeof(expected32)), 0);
}

TEST(Utf8TextConversion, EachBufferKeepsItsResultUntilItsNextConversion) {
    auto first = static_cast<const char*>(convertUtf8Text("first", 0));
    auto scene = static_cast<const char*>(convertUtf8TextForScene("scene", 0));
    auto element = static_cast<const char*>(convertUtf8TextForElement("element", 0));
    EXPECT_STREQ(first, "first");
    EXPECT_STREQ(scene, "scene");
    EXPECT_STREQ(element, "element");
    EXPECT_EQ(convertUtf8Text("second", 0), first);
    EXPECT_STREQ(first, "second");
    EXPECT_STREQ(scene, "scene");
}

TEST(Utf8TextConversion, LongTextsAreCutAtACharacterBoundaryInsideTheBuffer) {
    constexpr int BUFFER = 64 * 1024;
    // Single bytes: all but the terminator's byte fit.
    std::string ascii(200000, 'x');
    auto narrow = static_cast<const char*>(convertUtf8Text(ascii.c_str(), 0));
    EXPECT_EQ(std::strlen(narrow), static_cast<size_t>(BUFFER - 1));

    // Surrogate pairs in UTF-16: a pair never straddles the end.
    std::string emoji;
    for (int i = 0; i < 40000; i++)
        emoji += "\xF0\x9F\x98\x80";
    // 32767 units fit before the terminator: 16383 whole pairs, the odd unit stays free.
    auto wide = static_cast<const std::uint16_t*>(convertUtf8Text(emoji.c_str(), 2));
    int units = textUnitLength(wide, 2);
    EXPECT_EQ(units, BUFFER / 2 - 2);
    EXPECT_EQ(wide[units - 1], 0xDE00);
    EXPECT_EQ(textCharCount(wide, 2), units / 2);

    auto utf32 = static_cast<const std::uint32_t*>(convertUtf8Text(emoji.c_str(), 5));
    EXPECT_EQ(textUnitLength(utf32, 5), BUFFER / 4 - 1);
}

}  // namespace
