// The font list, the engine's font table and the font resources.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/text/KTrueText.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyFont.h"
#include "source/core/services/VyFontGenerator.h"
#include "tests/core/services/text/LanguageFolderFixture.h"

namespace {

class FontTest : public LanguageFolderTest {
protected:
    void writeFontList(const std::string& text) { writeLoose(texts + "/fonts.cfg", text, 1000); }
    VyFont* font(int id) { return engine->fontTable()[id]; }

    // The entries of a list text, one "id:name:size:spacing:source" a word.
    static std::string describeEntries(const char* text) {
        VyFontGenerator generator;
        generator.parseFontsText(text);
        std::string out;
        for (const auto& e : generator.entries()) {
            if (!out.empty())
                out += ' ';
            out += std::to_string(e->id) + ":" + e->faceName + ":" + std::to_string(e->size) + ":" +
                   std::to_string(e->lineSpacing) + ":" + std::to_string(e->sourceId);
        }
        return out;
    }
};

TEST_F(FontTest, FontListNumbersFacesAliasesAndComments) {
    struct Case {
        const char* list;
        const char* entries;
    } cases[] = {
        {"A=24 B/2 =1/3", "1:A:24:0:-1 2:B:10:2:-1 3:A:24:3:1"},
        // A comment is one word: the words after a lone ";" are fonts.
        {";comment\nA ; two words", "1:A:10:0:-1 2:two:10:0:-1 3:words:10:0:-1"},
        // A size that is not a number is 10; an alias to a non-number uses no id; an alias
        // to an id without an entry uses its id and adds nothing.
        {"A=big =x =9 B=-5 C=", "1:A:10:0:-1 3:B:10:0:-1 4:C:10:0:-1"},
        // Spacing after the first "/" only, also on a face with a size; an alias without its
        // own spacing keeps the copied one's.
        {"A=12/4/9 =1 =1/-2", "1:A:12:4:-1 2:A:12:4:1 3:A:12:-2:1"},
        // Braces stand alone; line ends separate words too.
        {"A{B}\r\nC", "1:A:10:0:-1 2:{:10:0:-1 3:B:10:0:-1 4:}:10:0:-1 5:C:10:0:-1"},
        // An alias of an alias uses the files of the font at the end of the chain; an alias
        // naming a later alias finds nothing yet.
        {"A B =1 =3 =6 =5", "1:A:10:0:-1 2:B:10:0:-1 3:A:10:0:1 4:A:10:0:1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describeEntries(c.list), c.entries) << c.list;
}

TEST_F(FontTest, TableSharesOneResourceForAnAliasAndItsTarget) {
    writeFontList("A=24 B/2 =1/3");
    engine->buildFonts();
    EArray<VyFont*>& table = engine->fontTable();
    ASSERT_EQ(table.count(), 4);
    EXPECT_EQ(table[0], nullptr);
    ASSERT_NE(font(1), nullptr);
    ASSERT_NE(font(2), nullptr);
    EXPECT_EQ(font(1), font(3));
    EXPECT_NE(font(1), font(2));
    EXPECT_EQ(manager->resourceCount(), 2 + 1);  // the two fonts and the volume table
    // The last entry processed for a shared resource stands.
    EXPECT_EQ(font(1)->lineSpacing, 3);
    EXPECT_EQ(font(1)->size, 24);
    EXPECT_STREQ(font(1)->faceName, "A");
    EXPECT_EQ(font(1)->kind, RESOURCE_KIND_FONT);
    EXPECT_EQ(font(1)->referenceCount, 0);
    EXPECT_EQ(font(1)->textFace, nullptr);
    EXPECT_EQ(std::string(font(1)->path), texts + "/font_1.ktext");
    EXPECT_EQ(std::string(font(1)->pageTemplate), texts + "/font_1_0.dds");
    EXPECT_EQ(font(1)->atlasFlag, 1);
    EXPECT_EQ(std::string(font(2)->path), texts + "/font_2.ktext");
    EXPECT_EQ(font(2)->lineSpacing, 2);
    EXPECT_EQ(font(2)->size, 10);
    EXPECT_EQ(manager->getFont((texts + "/font_2.ktext").c_str()), font(2));
}

TEST_F(FontTest, PageExtensionFollowsTheTextureFormatAndTheAtlasFlagIsCopied) {
    struct Case {
        const char* format;
        const char* useAtlas;
        const char* extension;
        int atlasFlag;
    } cases[] = {
        {nullptr, nullptr, "dds", 1}, {"png", "0", "png", 0},     {"pvrt", "1", "tga", 1},
        {"PNG", "2", "png", 2},       {"tga", nullptr, "tga", 1},
    };
    writeFontList("A");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format ? c.format : "(none)");
        gameConfiguration = std::make_unique<VyConfiguration>(nullptr);
        setConfig("localization.language.default.path", texts.c_str());
        if (c.format)
            setConfig("textures.atlas_format", c.format);
        if (c.useAtlas)
            setConfig("font.use_atlas", c.useAtlas);
        engine->gameConfiguration = gameConfiguration.get();
        engine->fontTable().removeAll();
        engine->buildFonts();
        ASSERT_EQ(engine->fontTable().count(), 2);
        EXPECT_EQ(std::string(font(1)->pageTemplate), texts + "/font_1_0." + c.extension);
        EXPECT_EQ(font(1)->atlasFlag, c.atlasFlag);
    }
}

TEST_F(FontTest, TextFacesByIdAndReferencesLoadAndUnload) {
    // Font 1 has a description without pages; font 2 names a page that is missing; id 3 is an
    // alias whose target does not exist; 4 copies font 1; font 5 has no files.
    writeLoose(texts + "/font_1.ktext", "%ktext 2 0 2\n32 0 0 3 9 6 12 0 0 0\n65 4 0 11 9 9 12 0 0 0\n", 1000);
    writeLoose(texts + "/font_2.ktext", "%ktext 2 1 1\n32 0 0 3 9 6 12 0 0 0\n", 1000);
    writeFontList("Sans=12 NoPage =9 =1/5 Missing");
    engine->buildFonts();
    ASSERT_EQ(engine->fontTable().count(), 6);

    // Not loaded yet: no face.
    EXPECT_EQ(engine->getTextFace(1), nullptr);
    engine->retainFont(0, true);  // id 0 is font 1
    EXPECT_EQ(font(1)->referenceCount, 1);
    ASSERT_NE(font(1)->textFace, nullptr);
    KTextFace* face = engine->getTextFace(1);
    EXPECT_EQ(face, font(1)->textFace);
    EXPECT_EQ(engine->getTextFace(0), face);
    EXPECT_EQ(engine->getTextFace(4), face);
    EXPECT_EQ(font(1)->textFace->getGlyphCount(), 2);
    EXPECT_EQ(face->getHeight(), 12);
    EXPECT_FLOAT_EQ(face->getLineSpacing(), 5.0f);  // the alias was processed last
    for (int id : {-1, 3, 6, 1000}) {
        EXPECT_EQ(engine->getTextFace(id), nullptr) << id;
        engine->retainFont(id, true);  // does nothing
    }

    // A font whose page is missing keeps the face the loader left; a font without a
    // description file is not loaded at all (no file time to load from).
    engine->retainFont(2, true);
    ASSERT_NE(engine->getTextFace(2), nullptr);
    EXPECT_EQ(font(2)->textFace->getGlyphCount(), 1);
    EXPECT_EQ(font(2)->textFace->getPage(0), nullptr);
    engine->retainFont(5, true);
    EXPECT_EQ(font(5)->referenceCount, 1);
    EXPECT_EQ(engine->getTextFace(5), nullptr);

    // The last release unloads; a release more changes nothing.
    engine->retainFont(4, true);
    EXPECT_EQ(font(1)->referenceCount, 2);
    engine->retainFont(1, false);
    EXPECT_NE(engine->getTextFace(1), nullptr);
    engine->retainFont(1, false);
    EXPECT_EQ(font(1)->referenceCount, 0);
    EXPECT_EQ(engine->getTextFace(1), nullptr);
    engine->retainFont(1, false);
    EXPECT_EQ(font(1)->referenceCount, 0);

    // The HD switch unloads and reloads referenced fonts.
    engine->retainFont(1, true);
    manager->unloadTextures();
    EXPECT_EQ(engine->getTextFace(1), nullptr);
    manager->reloadTextures();
    ASSERT_NE(engine->getTextFace(1), nullptr);
    EXPECT_EQ(font(1)->textFace->getGlyphCount(), 2);
}

TEST_F(FontTest, MissingFontListGivesAnEmptyTable) {
    engine->buildFonts();
    EXPECT_TRUE(engine->fontTable().isEmpty());
    for (int id : {-1, 0, 1})
        EXPECT_EQ(engine->getTextFace(id), nullptr);
    engine->retainFont(1, true);
    EXPECT_EQ(manager->resourceCount(), 1);  // only the volume table
}

TEST_F(FontTest, FontListOfTheCurrentLanguage) {
    writeLoose(folder + "/fr/fonts.cfg", "A B", 1000);
    writeFontList("A");
    engine->languageIndex = languageNumberFromCode("fr");
    engine->buildFonts();
    ASSERT_EQ(engine->fontTable().count(), 3);
    EXPECT_EQ(std::string(font(2)->path), folder + "/fr/font_2.ktext");
}

TEST_F(FontTest, AnAliasWhoseIdWrapsOntoItsTargetEnds) {
    // 65536 fonts use the 16-bit ids 1..32767, -32768..0; the next word's id wraps to 1, and
    // it names 1: its copies would match it again without end.
    std::string list;
    for (int i = 0; i < 65536; i++)
        list += "F\n";
    list += "=1/7";
    writeFontList(list);
    VyFontGenerator generator;
    ASSERT_TRUE(generator.parseFontsCfg(texts.c_str()));
    ASSERT_EQ(generator.entries().size(), 65537u);
    const VyFontGenerator::FontData* copy = generator.entries()[65536].get();
    EXPECT_EQ(copy->id, 1);
    EXPECT_EQ(copy->sourceId, 1);
    EXPECT_EQ(copy->lineSpacing, 7);

    // Ids that wrapped below 1 have no slot.
    engine->buildFonts();
    ASSERT_EQ(engine->fontTable().count(), 32768);
    EXPECT_EQ(font(1)->lineSpacing, 7);
    EXPECT_EQ(std::string(font(32767)->path), texts + "/font_32767.ktext");
}

TEST(LanguageCodes, NumberTheSixLanguages) {
    const char* codes[] = {"xx", "en", "de", "fr", "ru", "jp", "cn"};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(languageNumberFromCode(codes[i]), i) << codes[i];
    EXPECT_EQ(languageNumberFromCode("EN"), 0);
    EXPECT_EQ(languageNumberFromCode("eng"), 0);
    EXPECT_EQ(languageNumberFromCode(nullptr), 0);
}

}  // namespace
