// The game's engine: construction from game.cfg and links.cfg, the start-up that follows it,
// the content list, the survey link and the restart target.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/system/KSystem.h"
#include "platform/text/KTextEncoding.h"
#include "platform/window/KWindow.h"
#include "source/core/services/VyAtlas.h"
#include "source/core/services/VyAtlasSettings.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/engine/VyGame.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

const char* const HIDDEN_OBJECT_COLOR_KEYS[12] = {
    "ho.color.normal_r",  "ho.color.normal_g",  "ho.color.normal_b",  "ho.color.complex_r",
    "ho.color.complex_g", "ho.color.complex_b", "ho.color.hidden_r",  "ho.color.hidden_g",
    "ho.color.hidden_b",  "ho.color.subzone_r", "ho.color.subzone_g", "ho.color.subzone_b",
};

// The game.cfg font ids whose fonts stay loaded while the engine lives.
const char* const KEPT_FONT_KEYS[4] = {
    "hud.inventory.font",
    "hud.tooltip.font",
    "hud.ho.inventory_font",
    "hud.ho_riddle.inventory_font",
};

const char* const CONFIGURATION_LISTS[6] = {
    "data/textures.cfg",         "data/hover.cfg",   "data/systemScenes.cfg", "data/missing_sounds.cfg",
    "data/lazyLoadedScenes.cfg", "data/content.cfg",
};

int intValueOf(const VyConfiguration* configuration, const char* key, int absent) {
    const VyConfigurationValue* value = configuration ? configuration->findValue(key) : nullptr;
    return value ? value->intValue : absent;
}

// The language index of a language code: only its first two letters count.
int languageIndexOfCode(const char* code) {
    char prefix[3] = {};
    std::strncpy(prefix, code, 2);
    return languageNumberFromCode(prefix);
}

bool startsWithIgnoringCase(const char* text, const char* prefix) {
    for (; *prefix; text++, prefix++)
        if (std::tolower(static_cast<unsigned char>(*text)) != *prefix)
            return false;
    return true;
}

}  // namespace

VyEngine::VyEngine(VyGame* owner) : VyEngine() {
    game = owner;
    gameServices = owner;
    VyResourceSettings settings;
    if (game) {
        settings.runtimeSoundLoading = game->getGameInfo().runtimeSoundLoading;
        settings.options = game->getOption(OPTION_FULLSCREEN);
    }
    m_ownedResourceManager = std::make_unique<VyResourceManager>(settings);
    resourceManager = m_ownedResourceManager.get();
    // The fixed names enter the table before any file is read: a key of game.cfg or links.cfg
    // named like one of them ("qvd_privacy") must intern as the constant that lookups find.
    if (game)
        game->getStringTable().addBuiltInNames();
    readGameConfiguration();
}

void VyEngine::readGameConfiguration() {
    gameConfiguration = resourceManager->getConfiguration("data/game.cfg", true);
    resourceManager->settings().gameConfiguration = gameConfiguration;

    const char* code = gameConfiguration->getText("game.language.default", "local");
    languageIndex = languageIndexOfCode(code);
    // Chinese and Japanese text breaks between any two characters.
    setTextWrapAnywhere(languageIndex == 5 || languageIndex == 6 ? 1 : 0);

    linksConfiguration = resourceManager->getConfiguration("links.cfg", true);

    if (languageIndex == 0)
        setTextWrapAnywhere(intValueOf(gameConfiguration, "localization.charset", 0));

    for (int i = 0; i < 12; i++)
        hiddenObjectColors[i] = float(intValueOf(gameConfiguration, HIDDEN_OBJECT_COLOR_KEYS[i], 255)) / 255.0f;
}

void VyEngine::init() {
    makeVideoManager();
    if (game)
        game->getStringTable().addBuiltInNames();
    registerScriptCommands();
    loadCharacterSets();
    const VyAtlasSettings atlas = readAtlasSettings(gameConfiguration);
    if (game)
        game->setAtlasSettings(atlas.atlasUse, atlas.atlasTextureFormat);
    buildFonts();
    for (const char* key : KEPT_FONT_KEYS)
        retainFont(intValueOf(gameConfiguration, key, 0), true);
    loadLocalization();
    m_ownedSpriteBatch = std::make_unique<VySpriteBatch>();
    m_ownedSpriteBatch->createSpriteBatch();
    spriteBatch = m_ownedSpriteBatch.get();
    clearInputState();

    for (int i = 0; i < 6; i++)
        m_configurationLists[i] = resourceManager->getConfiguration(CONFIGURATION_LISTS[i], true);
    hoverList = m_configurationLists[1];
    readContentList(m_configurationLists[5]);

    if (contentList.count() == 0) {
        logMessage("Game: no content is listed in \"data/content.cfg\" (missing, empty or not in the packs), ERROR");
        reportLoadingError("Loading error: No content to load");
        return;
    }

    m_ownedAtlasList = std::make_unique<VyAtlasList>(resourceManager);
    m_ownedAtlasList->atlasUse = atlas.atlasUse;
    m_ownedAtlasList->plainTextures = m_configurationLists[0];
    atlasList = m_ownedAtlasList.get();
    if (atlas.atlasUse)
        m_ownedAtlasList->loadAtlasMaps();

    startMainContent();
}

void VyEngine::reportLoadingError(const char* logText) {
    logMessage("%s", logText);
    showMessageBox("Loading error.", "No content to load");
    quitRequested = true;
    restartRequested = false;
    startFailed = true;
    setRestartTarget("");
}

void VyEngine::startMainContent() {
    const EContentInfo* record = contentList.find(internString("main"));
    if (!record) {
        // The game cannot start without its main content: treated like an empty list.
        reportLoadingError("Loading error: No content \"main\" in data/content.cfg");
        return;
    }
    currentContent = makeContent(record);
    publishCurrentContent();
    currentContent->init();
    // A game played without the mouse is so from its first content on.
    currentContent->applyInputSettings();
    // After a restart the game goes on at the scene it asked for; at a first start nothing is
    // found and the content goes to its own first scene.
    currentContent->gotoScene(currentContent->findScene(getRestartTarget()), nullptr);
    // The first frame runs a single tick, however long the loading took.
    currentContent->forcedTickCount = 1;
    if (game && game->getWindow())
        game->getWindow()->resetFrameTiming();
}

void VyEngine::readContentList(VyConfiguration* contentFile) {
    if (!contentFile)
        return;
    const ENamedArray<VyConfigurationValue*>& values = contentFile->values();
    for (int i = 0; i < values.count(); i++) {
        auto record = std::make_unique<EContentInfo>();
        record->name = values[i]->name;
        record->type = internString(values[i]->getText());
        contentList.append(record.get());
        m_contentRecords.push_back(std::move(record));
    }
}

bool VyEngine::contentExists(const char* name) {
    EInternedString interned = internString(name);
    if (interned && (contentList.find(interned) || generatedContentList.find(interned)))
        return true;
    char text[260];
    std::snprintf(text, sizeof(text), "ERROR: The requested content \"%s\" does not exist!", name ? name : "");
    reportMessage(text);
    return false;
}

VyEngine::EContentInfo* VyEngine::addGeneratedContentInfo(EInternedString name) {
    auto record = std::make_unique<EContentInfo>();
    record->name = name;
    EContentInfo* added = record.get();
    m_contentRecords.push_back(std::move(record));
    generatedContentList.append(added);
    return added;
}

const char* VyEngine::findLink(const char* key) {
    return linksConfiguration && key ? linksConfiguration->getText(key, nullptr) : nullptr;
}

void VyEngine::openSurveyLink() {
    const char* link = linksConfiguration ? linksConfiguration->getText("survey_link", nullptr) : nullptr;
    if (!link) {
        logMessage("No survey link in links.cfg");
        return;
    }
    // The link comes from a data file: only web links go to the system's handler.
    if (!startsWithIgnoringCase(link, "http://") && !startsWithIgnoringCase(link, "https://")) {
        logMessage("Survey link refused (not an http or https link): %s", link);
        return;
    }
    char text[260];
    std::snprintf(text, sizeof(text), "%s", link);
    openUrl(text);
}

void VyEngine::releaseOwnedResources() {
    for (VyConfiguration*& list : m_configurationLists)
        list = nullptr;
    contentList.removeAll();
    generatedContentList.removeAll();
    m_contentRecords.clear();
    if (m_ownedResourceManager) {
        // Every resource, fonts and configurations included, goes with the manager.
        fonts.table().removeAll();
        gameConfiguration = nullptr;
        linksConfiguration = nullptr;
        resourceManager = nullptr;
        m_ownedResourceManager.reset();
    }
}
