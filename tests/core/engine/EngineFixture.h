// Engines made the way the game makes them, on a data folder the test writes: the harness's
// folders, a string table of the test's own, and the engine deleted before the folders go.
#pragma once

#include <memory>
#include <string>

#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/base/VyStringTable.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/LogText.h"

class GameEngineTest : public EngineTest {
protected:
    void SetUp() override {
        m_previousTable = setStringTable(&table);
        // The data folder is the harness's working folder.
        initSystemServices();
        createFallbackArchive();
        clearLogBuffer();
    }
    void TearDown() override {
        engine.reset();
        setRestartTarget("");
        setStringTable(m_previousTable);
    }
    // A new engine (no game) over the data folder as it stands.
    VyEngine& makeEngine() {
        engine.reset();
        engine = std::make_unique<VyEngine>(nullptr);
        return *engine;
    }

    VyStringTable table;
    std::unique_ptr<VyEngine> engine;

private:
    VyStringTable* m_previousTable = nullptr;
};
