// The engine of the localization and font tests: its default language folder is
// "<test folder>/texts" and its French folder "<test folder>/fr", with the test's resource
// manager and a game configuration of its own.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "source/core/services/VyConfiguration.h"
#include "source/core/engine/VyEngine.h"
#include "tests/core/services/resources/ResourceManagerFixture.h"

class LanguageFolderTest : public ResourceManagerTest {
protected:
    void SetUp() override {
        ResourceManagerTest::SetUp();
        texts = folder + "/texts";
        std::filesystem::create_directories(texts);
        std::filesystem::create_directories(folder + "/fr");
        gameConfiguration = std::make_unique<VyConfiguration>(nullptr);
        setConfig("localization.language.default.path", texts.c_str());
        setConfig("localization.language.fr.path", (folder + "/fr").c_str());
        engine = std::make_unique<VyEngine>();
        engine->gameConfiguration = gameConfiguration.get();
        engine->resourceManager = manager.get();
    }
    void TearDown() override {
        engine.reset();
        gameConfiguration.reset();
        ResourceManagerTest::TearDown();
    }
    void setConfig(const char* key, const char* text) { gameConfiguration->addValue(key)->setText(text); }

    std::string texts;
    std::unique_ptr<VyConfiguration> gameConfiguration;
    std::unique_ptr<VyEngine> engine;
};
