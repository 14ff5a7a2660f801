// One logic tick plus one pointer pass of a 500-element scene: the per-tick cost the scene
// itself adds (frame steps, refresh of changed elements, parent-first updates, the depth sort,
// the marking pass and the hit walk). The goal is under 2% of a 10 ms tick (200 us).
#include <benchmark/benchmark.h>

#include <string>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EMath.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"

namespace {

constexpr int ELEMENT_COUNT = 500;

void tickAndHitTest(benchmark::State& state) {
    buildSinCosTables();
    screenWidth = 1024.0f;
    screenHeight = 768.0f;
    screenHalfWidth = 512.0f;
    screenHalfHeight = 384.0f;
    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    table.addBuiltInNames();
    {
        VyEngine engine;
        VyContent content;
        content.contentReady = true;
        VyScene* scene = content.registerScene("data/bench", nullptr, "bench", 0);
        // A spread of pictures-sized elements at many depths; every tenth is a child of the one
        // before it, every fifth is clickable, and a few move every tick.
        ESceneElement* previousElement = nullptr;
        for (int i = 0; i < ELEMENT_COUNT; i++) {
            ESceneElement* element = scene->elementPool.produce();
            std::string name = "element_" + std::to_string(i);
            element->init(scene, name.c_str());
            element->xValue.setNumber(static_cast<float>((i * 37) % 1024));
            element->yValue.setNumber(static_cast<float>((i * 53) % 768));
            element->zValue.setNumber(static_cast<float>((i * 7) % 50));
            element->baseWidth = 40.0f + static_cast<float>(i % 7) * 10.0f;
            element->baseHeight = 30.0f + static_cast<float>(i % 5) * 10.0f;
            if (i % 10 == 9 && previousElement)
                element->parentName = previousElement->name;
            element->alwaysClickable = i % 5 == 0;
            scene->elementList().append(element);
            previousElement = element;
        }
        scene->buildUpdateOrder();
        scene->setUpAfterLoad();
        int frame = 0;
        for (auto _ : state) {
            // Scripts and effects change a few elements every tick.
            for (int i = 0; i < ELEMENT_COUNT; i += 50) {
                ESceneElement* element = scene->elementList()[i];
                element->xValue.setNumber(static_cast<float>((frame + i) % 1024));
                element->markChanged();
            }
            content.interaction.pointerX = static_cast<float>((frame * 13) % 1024);
            content.interaction.pointerY = static_cast<float>((frame * 7) % 768);
            content.interaction.pressEdge = frame % 30 == 0;
            content.interaction.hoveredElement = content.interaction.clickedElement = nullptr;
            scene->tick();
            benchmark::DoNotOptimize(scene->handlePointer());
            frame++;
        }
        state.counters["elements"] = static_cast<double>(scene->elementList().count());
    }
    setStringTable(previous);
}

}  // namespace

BENCHMARK(tickAndHitTest)->Unit(benchmark::kMicrosecond);
