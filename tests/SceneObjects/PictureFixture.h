// Pictures and elements drawn without a device: a resource manager whose pictures record, an
// engine that finds textures through it, and a sprite batch that records its quads.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "source/core/base/EMath.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VySpriteBatch.h"
#include "tests/core/services/resources/ResourceManagerFixture.h"

class PictureTest : public ResourceManagerTest {
protected:
    void SetUp() override {
        ResourceManagerTest::SetUp();
        buildSinCosTables();
        engine = std::make_unique<VyEngine>();
        engine->resourceManager = manager.get();
        setSpriteBatchFactory([]() -> KBatch* { return madeBatch() = new fixtures::RecordingBatch; });
        sprites.createSpriteBatch();
        setSpriteBatchFactory(nullptr);
        batch = madeBatch();
        engine->spriteBatch = &sprites;
    }
    void TearDown() override {
        engine.reset();
        ResourceManagerTest::TearDown();
    }
    static fixtures::RecordingBatch*& madeBatch() {
        static fixtures::RecordingBatch* made = nullptr;
        return made;
    }
    // A file in the test folder, its folders made; its full path.
    std::string writeText(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(folder + "/" + name).parent_path());
        return writeLoose(name, text, 1000000000);
    }
    // A picture file in the test folder (any content: recording pictures "load" what exists).
    std::string picture(const std::string& name) { return writeText(name, "x"); }
    // How many times the log holds a text.
    static int logCount(const std::string& text) {
        const std::string log = logText();
        int count = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
            ++count;
        return count;
    }

    std::unique_ptr<VyEngine> engine;
    VySpriteBatch sprites;
    fixtures::RecordingBatch* batch = nullptr;
};
