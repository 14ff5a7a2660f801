// The game's engine as made after the splash: what it reads of game.cfg, the content list, the
// empty-list stop, the content-name check and the survey link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compat/win32/Win32Shell.h"
#include "platform/text/KTextEncoding.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyAtlas.h"
#include "source/core/services/VyFont.h"
#include "source/core/services/VyTexture.h"
#include "tests/core/engine/EngineFixture.h"

namespace {

class EngineStartupTest : public GameEngineTest {
protected:
    void TearDown() override {
        GameEngineTest::TearDown();
        setTextWrapAnywhere(0);
    }
};

TEST_F(EngineStartupTest, LanguageIndexAndTextLayoutModeComeFromGameCfg) {
    struct Case {
        const char* gameCfg;
        int language;
        int wrapAnywhere;
    };
    const Case cases[] = {
        {"", 0, 0},  // no key: "local"
        {"game.language.default=english\n", 1, 0},
        {"game.language.default=de\n", 2, 0},
        {"game.language.default=fr\nlocalization.charset=1\n", 3, 0},  // the charset only counts for index 0
        {"game.language.default=russian\n", 4, 0},
        {"game.language.default=jp\n", 5, 1},
        {"game.language.default=cn_simplified\n", 6, 1},
        {"game.language.default=local\nlocalization.charset=1\n", 0, 1},
        {"game.language.default=pt\nlocalization.charset=7\n", 0, 7},
        {"game.language.default=e\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gameCfg);
        setTextWrapAnywhere(-5);
        writeData("data/game.cfg", c.gameCfg);
        VyEngine& e = makeEngine();
        EXPECT_EQ(e.languageIndex, c.language);
        EXPECT_EQ(getLanguageIndex(), c.language);
        EXPECT_EQ(getTextWrapAnywhere(), c.wrapAnywhere);
    }
}

TEST_F(EngineStartupTest, HiddenObjectColoursAreGameCfgIntegersOver255) {
    writeData("data/game.cfg",
              "ho.color.normal_r=128\n"
              "ho.color.normal_g=0\n"
              "ho.color.complex_b=51\n"
              "ho.color.hidden_g=255\n"
              "ho.color.subzone_b=12.9\n");
    VyEngine& e = makeEngine();
    const float expected[12] = {128 / 255.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.2f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 12 / 255.0f};
    for (int i = 0; i < 12; i++)
        EXPECT_FLOAT_EQ(e.hiddenObjectColors[i], expected[i]) << "colour " << i;
    EXPECT_NEAR(e.hiddenObjectColors[0], 0.50196f, 1e-5f);
}

TEST_F(EngineStartupTest, ContentCfgDeclaresContentsByNameAndType) {
    writeData("data/content.cfg", "main=main\n;a comment\nbonus=se\nextra=ce\n");
    VyEngine& e = makeEngine();
    e.init();
    EXPECT_FALSE(e.quitRequested);
    ASSERT_EQ(e.contentList.count(), 3);
    EXPECT_STREQ(e.contentList[0]->name, "main");
    EXPECT_STREQ(e.contentList[0]->type, "main");
    EXPECT_EQ(e.contentList[1]->name, findInternedString("bonus"));
    EXPECT_EQ(e.contentList[1]->type, findInternedString("se"));
    EXPECT_EQ(e.contentList[2]->type, findInternedString("ce"));

    EXPECT_TRUE(e.contentExists("bonus"));
    EXPECT_FALSE(logHas("does not exist"));
    // No host callback is installed: the error still reaches the log.
    ASSERT_FALSE(e.hasMessageCallback());
    EXPECT_FALSE(e.contentExists("attic"));
    EXPECT_TRUE(logHas("ERROR: The requested content \"attic\" does not exist!"));
}

TEST_F(EngineStartupTest, AnEmptyContentListIsReportedAndAsksToQuit) {
    for (const char* contentCfg : std::vector<const char*>{nullptr, ""}) {
        SCOPED_TRACE(contentCfg ? "empty content.cfg" : "no content.cfg");
        clearLogBuffer();
        if (contentCfg)
            writeData("data/content.cfg", contentCfg);
        setRestartTarget("cellar");
        VyEngine& e = makeEngine();
        e.restartRequested = true;
        testing::internal::CaptureStderr();
        e.init();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Loading error: No content to load\n");
        EXPECT_TRUE(logHas("Loading error: No content to load"));
        EXPECT_TRUE(e.quitRequested);
        EXPECT_FALSE(e.restartRequested);
        EXPECT_STREQ(getRestartTarget(), "");
    }
}

TEST_F(EngineStartupTest, InitTakesTheKeptFontsAndTheLanguageTables) {
    writeData("data/game.cfg", "hud.tooltip.font=2\n");
    writeData("data/texts/fonts.cfg", "Sans=12 Serif=14");
    writeData("data/texts/Localization.cfg", "characters1=AB\n");
    writeData("data/content.cfg", "main=main\n");
    VyEngine& e = makeEngine();
    e.init();
    ASSERT_GE(e.fontTable().count(), 3);
    ASSERT_NE(e.fontTable()[2], nullptr);
    ASSERT_NE(e.fontTable()[1], nullptr);
    // Font 2 by its key, font 1 through the absent keys (0 means 1).
    EXPECT_GT(e.fontTable()[2]->referenceCount, 0);
    EXPECT_GT(e.fontTable()[1]->referenceCount, 0);
    ASSERT_GE(e.characterSets().count(), 2);
    EXPECT_STREQ(e.characterSets()[0], "AB");
}

TEST_F(EngineStartupTest, AtlasesAreReadAndUsedOnlyWhenGameCfgLeavesThemOn) {
    writeData("data/content.cfg", "main=main\n");
    writeData("data/atlas/atlas_map.cfg", "ui\n");
    writeData("data/atlas/ui.map", "pages=1\nlamp=0,0,4,4,1\n");
    const struct {
        const char* gameCfg;
        bool atlases;
    } cases[] = {{"", true}, {"textures.atlas=0\n", false}, {"textures.atlas=2\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gameCfg);
        writeData("data/game.cfg", c.gameCfg);
        VyEngine& e = makeEngine();
        e.init();
        ASSERT_NE(e.atlasList, nullptr);
        EXPECT_EQ(e.atlasList->atlases().count(), c.atlases ? 1 : 0);
        VyTexture* lamp = e.getTexture("lamp", true);
        ASSERT_NE(lamp, nullptr);
        EXPECT_EQ(lamp->kind, c.atlases ? RESOURCE_KIND_ATLAS_TEXTURE : RESOURCE_KIND_TEXTURE);
        // A pack switch reads the maps whatever the setting; the pictures still follow it.
        e.atlasList->followPackSwitch();
        EXPECT_EQ(e.atlasList->atlases().count(), 1);
        EXPECT_EQ(e.getTexture("lamp", true)->kind, c.atlases ? RESOURCE_KIND_ATLAS_TEXTURE : RESOURCE_KIND_TEXTURE);
    }
}

TEST_F(EngineStartupTest, TheSurveyLinkOpensOnlyWebLinks) {
    struct Case {
        const char* linksCfg;
        const char* opened;  // null: nothing opened
        const char* logLine;
    };
    const Case cases[] = {
        {"survey_link=https://example.org/survey?g=1\n", "https://example.org/survey?g=1", nullptr},
        {"survey_link=HTTP://example.org/s\n", "HTTP://example.org/s", nullptr},
        {"survey_link=file:///etc/passwd\n", nullptr, "Survey link refused"},
        {"survey_link=mailto:keeper@example.org\n", nullptr, "Survey link refused"},
        {"survey_link=xdg-open\n", nullptr, "Survey link refused"},
        {"other=https://example.org\n", nullptr, "No survey link in links.cfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linksCfg);
        clearLogBuffer();
        writeData("links.cfg", c.linksCfg);
        VyEngine& e = makeEngine();
        std::vector<std::vector<std::string>> started;
        compat::setSpawnHook([&](const std::vector<std::string>& arguments) {
            started.push_back(arguments);
            return true;
        });
        e.openSurveyLink();
        compat::setSpawnHook(nullptr);
        if (c.opened) {
            ASSERT_EQ(started.size(), 1u);
            EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", c.opened}));
        } else {
            EXPECT_TRUE(started.empty());
            EXPECT_TRUE(logHas(c.logLine)) << logText();
        }
    }
}

}  // namespace
