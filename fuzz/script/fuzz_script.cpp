// Script text: the input is loaded as a script file of a scene (so "include" words resolve
// against its folder, itself included), parsed again from memory at the front of the list,
// and the text form of every parsed slot written. The scene is a small one of a content,
// loaded from a scene file with pictured elements "a", "b" and "c", with an
// inventory bar and the game's built-in functions bound, so that commands act on real
// elements, items and bars. Unless the script may loop or recurse without end, its init
// blocks run and then ten ticks: the script passes, then the scene's tick (the effects and
// motions the commands started step), its draw into a batch that counts, and its pointer.
#include <cstdint>
#include <string>

#include "fuzz/FuzzEngine.h"
#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/VyScriptContext.h"

namespace {

void printSlots(const VyScriptBlock* block, const VyScriptHost* host, int depth) {
    if (!block || depth > 64)
        return;
    for (const VyScriptCommand* command : block->commands) {
        for (int i = 0; i < command->parameterCount(); i++) {
            const EValue& slot = command->parameters[i];
            if (slot.type == vtBlock) {
                printSlots(static_cast<const VyScriptBlock*>(slot.payload.pointer), host, depth + 1);
            } else {
                char text[64] = {};
                EValue::appendText(&slot, text, sizeof(text), host);
            }
        }
    }
}

// The scene the scripts act in: three pictured elements.
const char SCENE[] = "O a:spark.png\nW 40\nH 20\nO b:spark.png\nW 30\nH 30\nO c:spark.png\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static bool started = [] {
        createFallbackArchive();
        setStateFolder(fuzzScratchFolder().c_str());
        registerScriptCommands();
        startFuzzDrawing();
        writeFuzzScratch("spark.png", reinterpret_cast<const std::uint8_t*>("x"), 1);
        writeFuzzScratch("fuzz.scene", reinterpret_cast<const std::uint8_t*>(SCENE), sizeof SCENE - 1);
        return true;
    }();
    (void)started;
    std::string path = writeFuzzScratch("input.script", data, size);
    // A table per input, so that words from earlier inputs do not pile up.
    VyStringTable table;
    table.addBuiltInNames();
    VyStringTable* previous = setStringTable(&table);
    {
        FuzzEngine drawing;
        VyContent content;
        content.particles.fill(VyParticlePools::START_INSTANCES, VyParticlePools::START_PARTICLES);
        VyScene scene(&content);
        scene.localName = internString("fuzz");
        scene.fullName = scene.localName;
        scene.folder = internString(fuzzScratchFolder().c_str());
        content.scenes.append(&scene);
        content.rootScene = content.mainScene = content.activeScene = &scene;
        VyInventoryBar bar(&content);
        content.inventoryBar = &bar;
        scene.loadContent();
        VyScriptContext* context = scene.scriptContext;
        context->loadScriptFile(path.c_str(), &context->topLevelBlock, "fuzz");
        std::string text(reinterpret_cast<const char*>(data), size);
        context->parseText(text.c_str(), &context->topLevelBlock, "fuzz", true);
        context->link();
        content.bindScriptGlobals();
        scene.setUpAfterLoad();
        // Scripts may loop or recurse for as long as they like ("while", "for", "call"):
        // such inputs are parsed and linked but not run.
        bool mayLoop = text.find("while") != std::string::npos || text.find("for") != std::string::npos ||
                       text.find("call") != std::string::npos;
        if (!mayLoop) {
            context->runInitBlocks();
            for (int tick = 0; tick < 10; tick++) {
                context->tickDelayedClosures();
                context->tickSignals();
                context->tickWaitingClosures();
                context->run();
                context->clearFiredSignals();
                scene.tick();
                bar.scroll();
                if (tick % 3 == 0) {
                    scene.draw(1.0f, nullptr, true);
                    content.interaction.pointerX = float(tick * 20);
                    content.interaction.pointerY = float(tick * 10);
                    scene.handlePointer();
                }
            }
            context->flushDelayedClosures();
        }
        printSlots(&context->topLevelBlock, context->host, 0);
        scene.unloadContent();
        content.inventoryBar = nullptr;
        content.rootScene = content.mainScene = content.activeScene = nullptr;
        content.scenes.removeAll();
    }
    setStringTable(previous);
    return 0;
}
