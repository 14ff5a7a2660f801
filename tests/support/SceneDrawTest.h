// A test on the booted game window that draws scenes: its own resource manager (not the
// window's), an engine object pointing at it and a sprite batch, and the pointer pass of a
// scene as a click.
#pragma once

#include <memory>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/game/VyContent.h"
#include "tests/support/EngineHarness.h"

class SceneDrawTest : public EngineTest {
protected:
    // Call after boot(): makes the manager, the engine and the sprite batch the engine draws with.
    void makeDrawingEngine() {
        VyResourceSettings settings;
        settings.useGameWindow = false;
        manager = std::make_unique<VyResourceManager>(settings);
        engine = std::make_unique<VyEngine>();
        engine->resourceManager = manager.get();
        sprites.createSpriteBatch();
        engine->spriteBatch = &sprites;
    }

    // The element the scene's pointer pass makes the clicked one for a press at the screen point.
    static ESceneElement* clickAt(VyContent* content, VyScene* scene, float x, float y) {
        content->interaction.clickedElement = nullptr;
        content->interaction.hoveredElement = nullptr;
        content->interaction.pointerX = x;
        content->interaction.pointerY = y;
        content->interaction.pressEdge = true;
        scene->handlePointer();
        content->interaction.pressEdge = false;
        return content->interaction.clickedElement;
    }

    std::unique_ptr<VyResourceManager> manager;
    std::unique_ptr<VyEngine> engine;
    VySpriteBatch sprites;
};
