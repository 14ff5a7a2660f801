// A grid match-three scene made by the tests: board elements, prototypes "figure_00".."figure_04",
// the markers and the pattern, a level file mounted beside the scene, scripts in the scene's
// own context, and the content's start.
#pragma once

#include <cstring>
#include <map>
#include <string>

#include "source/minigames/grid_match3/EField.h"
#include "source/minigames/grid_match3/EFigure.h"
#include "source/minigames/grid_match3/EMatch3.h"
#include "source/minigames/grid_match3/ETable.h"
#include "source/script/VyScriptContext.h"
#include "tests/SceneObjects/SceneTestSupport.h"
#include "tests/minigames/grid_match3/LevelBytes.h"

class GridSceneTest : public SceneTest {
protected:
    // An element of the grid scene with "index" from a final "_" and two digits, as the scene
    // loader gives it.
    ESceneElement* addGridElement(const char* name, float x = 0, float y = 0, float w = 0, float h = 0, float z = 0) {
        ESceneElement* element = addElement(grid, name, x, y, w, h, z);
        const std::size_t length = std::strlen(name);
        if (length > 3 && name[length - 3] == '_' && name[length - 2] >= '0' && name[length - 2] <= '9' &&
            name[length - 1] >= '0' && name[length - 1] <= '9')
            element->indexValue.setNumber(float((name[length - 2] - '0') * 10 + (name[length - 1] - '0')));
        // The "$" variable the scene makes for each of its elements.
        const std::string variableName = std::string("$") + name;
        grid->scriptContext->findOrCreateVariable(variableName.c_str())->value->setPointer(vtElement, element);
        return element;
    }

    // The scene "grid" with a board element of 360 x 360 at (512, 384) per name, five
    // prototypes, the markers and the pattern.
    void makeScene(std::initializer_list<const char*> boardNames = {"match3"}) {
        grid = adoptScene<NSMatch3::EMatch3>("grid");
        float x = 200.0f;
        for (const char* name : boardNames) {
            boards.push_back(addGridElement(name, x, 384.0f, 360.0f, 360.0f));
            x += 300.0f;
        }
        for (int i = 0; i < 5; i++) {
            char name[16];
            std::snprintf(name, sizeof name, "figure_%02d", i);
            prototypes[i] = addGridElement(name, 900.0f, 100.0f + 50.0f * float(i), 30.0f, 30.0f);
        }
        pattern = addGridElement("figure_pattern", 900.0f, 700.0f, 30.0f, 30.0f);
        selected = addGridElement("selected_figure", 950.0f, 700.0f, 40.0f, 40.0f);
        hint = addGridElement("hint_figure", 1000.0f, 700.0f, 40.0f, 40.0f);
    }

    // Mounts the level file of the grid scene.
    void mountLevel(const std::string& bytes) { harness.mountFiles({{"data/scenes/grid.m3bin", bytes}}); }

    // Parses, links and initialises script text in the grid scene's context.
    void loadScript(const std::string& text) {
        VyScriptContext* context = grid->scriptContext;
        context->parseText(text.c_str(), &context->topLevelBlock, "grid", false);
        context->link();
        context->runInitBlocks();
    }

    // Set-up after load, then the content's start.
    void setUpAndStart() {
        grid->buildUpdateOrder();
        grid->setUpAfterLoad();
        grid->onContentInit();
    }

    // Runs the scene's top-level script once (its commands), as a script pass does.
    void runScript() { grid->scriptContext->run(); }

    void tick(int count = 1) {
        for (int i = 0; i < count; i++)
            grid->tick();
    }

    NSMatch3::ETable* board(int i) { return grid->boards[i]; }
    EValue* variable(const char* name) {
        VyScriptVariable* found = grid->scriptContext->findOrCreateVariable(name);
        return found ? found->value : nullptr;
    }
    float numberOf(const char* name) {
        EValue* value = variable(name);
        return value && value->type == vtNumber ? value->payload.number : -12345.0f;
    }

    NSMatch3::EMatch3* grid = nullptr;
    std::vector<ESceneElement*> boards;
    ESceneElement* prototypes[5] = {};
    ESceneElement* pattern = nullptr;
    ESceneElement* selected = nullptr;
    ESceneElement* hint = nullptr;
};
