// game.cfg text used as the hidden-object scenes use it. An ho scene of seven objects (each with
// its silhouette, one of them found twice) is dealt as a list, then played in silhouette mode:
// its list slots, bar, slot sizes, counts, slide speed, refill and disappear settings come from
// the input; objects are found one after another through their disappear animation, strikeout
// and sand until the bar empties page by page. An mho scene plays the same over its
// "inventory_mho_background". An interactive hidden-object scene of three objects (five pieces)
// takes its bar, slots, padding, scroll, upscale and shrink settings from the input: it is set
// up, its pieces are collected, the pointer goes over its objects and clicks, and the objects
// are used and shrink away until the game ends. Every scene draws its list or bar now and then
// into a batch that counts.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "fuzz/FuzzEngine.h"
#include "fuzz/FuzzScratchFile.h"
#include "fuzz/FuzzSceneKinds.h"
#include "platform/resources/KResource.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyConfiguration.h"
#include "source/game/VyContent.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/game/hidden_object/VySceneIho.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryIhoItem.h"
#include "source/script/VyScriptContext.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

// The list, then the silhouettes: every few ticks the next object is found.
void playHiddenObjects(VyContent& content, const char* sceneName) {
    VySceneHo scene(&content);
    showFuzzScene(content, scene, sceneName);
    addHiddenObjects(scene);
    dealHiddenObjects(scene);
    int finishedAt = -1;
    for (int tick = 0; tick < 900; tick++) {
        // A little past the end of the game, for the last sand and particles.
        if (pastTheFinish(scene.finished, tick, finishedAt))
            break;
        findHiddenObjects(scene, tick);
        scene.tick();
        if (tick % 50 == 0)
            scene.drawItemList();
    }
    leaveFuzzScene(content, scene);
}

void playInteractive(VyContent& content) {
    VySceneIho scene(&content);
    scene.inventory = content.inventory;
    showFuzzScene(content, scene, "iho_fz");
    addInteractiveObjects(scene);
    setUpInteractive(scene);
    int used = 0;
    for (int tick = 0; tick < 400 && !scene.finished; tick++) {
        playInteractiveTick(content, scene, tick, used);
        if (tick % 40 == 0)
            scene.drawItems();
    }
    content.interaction.pressEdge = false;
    content.inventory->hoveredItem = nullptr;
    leaveFuzzScene(content, scene);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static bool started = [] {
        createFallbackArchive();
        startFuzzDrawing();
        if (chdir(fuzzScratchFolder().c_str()) != 0)
            std::abort();
        return true;
    }();
    (void)started;
    const std::string path = writeFuzzScratch("game.cfg", data, size);
    // A table per input, so that names from earlier inputs do not pile up.
    VyStringTable table;
    table.addBuiltInNames();
    VyStringTable* previous = setStringTable(&table);
    registerScriptCommands();
    {
        VyConfiguration game(path.c_str());
        game.load();
        FuzzEngine drawing;
        drawing.engine.gameConfiguration = &game;
        VyContent content;
        content.particles.fill(VyParticlePools::START_INSTANCES, VyParticlePools::START_PARTICLES);
        VyScene root(&content);
        startHoGame(content, root);
        playHiddenObjects(content, "ho_fz");
        playHiddenObjects(content, "mho_fz");
        playInteractive(content);
        endHoGame(content);
        game.unload();
    }
    setStringTable(previous);
    return 0;
}
