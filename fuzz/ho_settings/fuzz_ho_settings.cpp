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

void setNumber(VyScene& scene, const char* name, float value) {
    if (VyScriptVariable* variable = scene.scriptContext->findOrCreateVariable(name))
        variable->value->setNumber(value);
}

ESceneElement* addElement(VyScene& scene, const char* name, float w, float h) {
    ESceneElement* element = scene.elementPool.produce();
    element->init(&scene, internString(name));
    element->baseWidth = w;
    element->baseHeight = h;
    element->xValue.setNumber(100.0f + 40.0f * float(scene.elements.count()));
    element->yValue.setNumber(300.0f);
    element->updateTransform();
    scene.elements.append(element);
    return element;
}

// The list, then the silhouettes: every few ticks the next object is found.
void playHiddenObjects(VyContent& content, const char* sceneName) {
    VySceneHo scene(&content);
    scene.localName = scene.fullName = internString(sceneName);
    content.scenes.append(&scene);
    content.mainScene = content.activeScene = &scene;
    addElement(scene, "inventory_mho_background", 500.0f, 100.0f);
    for (int i = 1; i <= 7; i++) {
        char name[32];
        std::snprintf(name, sizeof name, i == 7 ? "ho_o%.2d|b" : "ho_o%.2d", i == 7 ? 6 : i);
        ESceneElement* element = addElement(scene, name, 30.0f + float(i), 20.0f);
        element->hoInfo = scene.hoInfoPool.produce();
        element->hoInfo->reset(element);
        if (i == 7)
            continue;
        std::snprintf(name, sizeof name, "sil_o%.2d", i);
        addElement(scene, name, 60.0f, 10.0f * float(i))->visible = false;
    }
    scene.buildUpdateOrder();
    scene.setUpAfterLoad();
    // Every object dealt, a list of four slots: two wait for a place.
    scene.initGame(1, 4, 0, 0);
    int finishedAt = -1;
    for (int tick = 0; tick < 900; tick++) {
        // A little past the end of the game, for the last sand and particles.
        if (scene.finished && finishedAt < 0)
            finishedAt = tick;
        if (finishedAt >= 0 && tick > finishedAt + 60)
            break;
        if (tick == 100)
            setNumber(scene, "#ho_is_siluete", 1.0f);
        if (tick >= 50 && tick % 60 == 50)
            scene.pickNextItem();
        scene.tick();
        if (tick % 50 == 0)
            scene.drawItemList();
    }
    scene.unloadContent();
    content.mainScene = content.activeScene = nullptr;
    content.scenes.removeAll();
}

void playInteractive(VyContent& content) {
    VySceneIho scene(&content);
    scene.localName = scene.fullName = internString("iho_fz");
    scene.inventory = content.inventory;
    content.scenes.append(&scene);
    content.mainScene = content.activeScene = &scene;
    for (const char* name : {"sil_key", "sil_gear", "sil_lamp"})
        addElement(scene, name, 40.0f, 20.0f);
    for (const char* name : {"iho_key_01", "iho_key_02", "iho_gear", "iho_lamp_01", "iho_lamp_02"})
        addElement(scene, name, 10.0f, 10.0f);
    scene.buildUpdateOrder();
    scene.setUpAfterLoad();
    scene.afterInit();
    int used = 0;
    for (int tick = 0; tick < 400 && !scene.finished; tick++) {
        if (tick % 20 == 10) {
            // The next piece, or the next complete object used.
            bool collected = false;
            for (VyInventoryIhoItem* object : scene.objects) {
                for (VyInventoryIhoItem::Piece* piece : object->pieces) {
                    if (!collected && !piece->collected) {
                        object->collectPiece(piece->element);
                        collected = true;
                    }
                }
            }
            if (!collected && used < scene.objects.count())
                scene.objects[used++]->useUp();
        }
        VyInventoryIhoItem* object = scene.objects.isEmpty() ? nullptr : scene.objects[tick % scene.objects.count()];
        if (object) {
            content.interaction.pointerX = object->xValue.type == vtNumber ? object->xValue.payload.number : 0.0f;
            content.interaction.pointerY = object->yValue.type == vtNumber ? object->yValue.payload.number : 0.0f;
        }
        content.interaction.pressEdge = tick % 30 == 0;
        scene.tick();
        scene.stepBar();
        if (content.interaction.carriedItem)
            content.interaction.carriedItem = nullptr;
        if (tick % 40 == 0)
            scene.drawItems();
    }
    content.interaction.pressEdge = false;
    content.inventory->hoveredItem = nullptr;
    scene.unloadContent();
    content.mainScene = content.activeScene = nullptr;
    content.scenes.removeAll();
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
        root.localName = root.fullName = internString("game");
        content.scenes.append(&root);
        content.rootScene = &root;
        content.inventory = new VyInventory(&content);
        playHiddenObjects(content, "ho_fz");
        playHiddenObjects(content, "mho_fz");
        playInteractive(content);
        delete content.inventory;
        content.inventory = nullptr;
        content.rootScene = nullptr;
        content.scenes.removeAll();
        content.releaseRunningParticles();
        game.unload();
    }
    setStringTable(previous);
    return 0;
}
