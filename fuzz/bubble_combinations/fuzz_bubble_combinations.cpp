// Bubble combinations: the input as the script file of a bubble-shooter scene, whose ";###" lines
// are read as combinations and laid out on a fixed grid of 10 x 11 fields: the first byte picks
// the combination, new rows are pushed from it and the grid is checked after each. Bad lines are
// refused; every bubble sits in the field that points back to it, with a kind the scene knows.
// Then a fresh board of that combination is played: shots at points the input's bytes give,
// for some hundreds of ticks, with the same check after every tick. Last, the grid is built again
// from a table and a bubble width that the input's last bytes give, as a scene file gives them
// (a bubble a sixteenth of a pixel wide, a table of 16384 pixels), and played for some ticks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSceneKinds.h"
#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/minigames/bubble_shooter/VySceneBubbleShooter.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = [] {
        createFallbackArchive();
        buildSinCosTables();
        // The game's screen: shots fly until they leave it.
        screenWidth = 1024.0f;
        screenHeight = 768.0f;
        return true;
    }();
    (void)started;
    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    table.addBuiltInNames();
    registerScriptCommands();
    writeFuzzScratch("bubbleshooter.script", data, size);
    {
        VyContent content;
        VySceneBubbleShooter scene(&content);
        scene.localName = internString("bubbleshooter");
        scene.fullName = scene.localName;
        scene.folder = internString(fuzzScratchFolder().c_str());
        ESceneElement* tableElement = addFuzzElement(&scene, "table", 105, 100, 210, 200, false);
        addFuzzElement(&scene, "gun", 105, 180, 40, 40, false);
        addFuzzElement(&scene, "place_00", 105, 0, 20, 20, false);
        addFuzzElement(&scene, "place_01", 150, 0, 20, 20, false);
        for (const char* name : {"bubble_00", "bubble_01", "bubble_02"})
            scene.normalKinds.push_back(addFuzzElement(&scene, name, -100, -100, 20, 20, false));
        scene.specialKinds = scene.normalKinds;
        addFuzzElement(&scene, "render", 512, 384, 1024, 768, true);
        scene.buildUpdateOrder();
        VyScriptContext* context = scene.scriptContext;
        context->findOrCreateVariable("#_table")->value->setPointer(vtElement, tableElement);
        context->findOrCreateVariable("#_combination")->value->setNumber(size > 0 ? float(data[0] % 100) : 0.0f);
        scene.tickCount = 2;
        scene.loadCombinations();
        if (scene.combinations.size() != VySceneBubbleShooter::COMBINATION_COUNT)
            __builtin_trap();
        if (scene.trySetUp()) {
            scene.lossIndex = 1 << 30;
            checkBubbleGrid(scene);
            for (int row = 0; row < 30; row++) {
                scene.pending = 0;
                scene.pushNewRow();
                checkBubbleGrid(scene);
            }
            // Then played from a fresh board of the same combination: shots at points the input's
            // bytes give, new rows after every few shots, bursts, drops and the loss.
            const std::vector<ESceneElement*> kinds = scene.normalKinds;
            scene.releaseState();
            scene.initState();
            scene.normalKinds = scene.specialKinds = kinds;
            for (int tick = 0; tick < 400; tick++) {
                const std::uint8_t byte = size > 0 ? data[std::size_t(tick / 4) % size] : 0;
                content.interaction.pointerX = float(byte % 21) * 10.0f;
                content.interaction.pointerY = float(byte % 7) * 20.0f;
                content.interaction.pressEdge = tick % 4 == 0;
                scene.tick();
                if (scene.started)
                    checkBubbleGrid(scene);
            }
        }
        scene.releaseState();
        scene.releaseState();
        if (size >= 3) {
            const std::vector<ESceneElement*> kinds = scene.normalKinds;
            scene.initState();
            scene.normalKinds = scene.specialKinds = kinds;
            const float width = 64.0f * float(1 + data[size - 2]), height = 64.0f * float(1 + data[size - 3]);
            kinds[0]->baseWidth = float(data[size - 1]) / 16.0f;
            tableElement->baseWidth = width;
            tableElement->baseHeight = height;
            tableElement->xValue.setNumber(width / 2.0f);
            tableElement->yValue.setNumber(height / 2.0f);
            for (int tick = 0; tick < 60; tick++) {
                content.interaction.pointerX = float(data[std::size_t(tick) % size]) * 4.0f;
                content.interaction.pointerY = 0.0f;
                content.interaction.pressEdge = tick % 6 == 0;
                scene.tick();
                if (scene.started) {
                    if (scene.fields.count() > VySceneBubbleShooter::MAX_FIELDS)
                        __builtin_trap();
                    checkBubbleGrid(scene);
                }
            }
            scene.releaseState();
        }
    }
    setStringTable(previous);
    return 0;
}
