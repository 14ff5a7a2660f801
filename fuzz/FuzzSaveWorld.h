// What the save readers' harnesses read into: a fresh string table, a content whose root
// scene "fuzz" holds the elements "a" and "b", the group "crop_a" of them, and the task "t" of
// its script, and an inventory with an item of every kind: "key" (a pieces item of three),
// "lens" (apparatus), "rope" (group), "lantern" (plus, its close-up the scene "fuzz") and "gem"
// (interactive, made from "sil_gem" with the pieces "iho_gem_01" and "iho_gem_02"); and an
// untangle scene "mg_untangle" with the pins "untangle_pin_1" to "untangle_pin_3" and its two
// base string elements, so that its strings read from saves; a hidden-object scene "ho_fuzz"
// with the objects "ho_cup" (its twin "picked_ho_cup" and its drop place "target_ho_cup") and
// "ho_rope|a", "ho_rope|b"; and an interactive hidden-object scene "iho_fuzz" with the object
// "gear" (from "sil_gear", the pieces "iho_gear_01" and "iho_gear_02"). The root scene runs a
// small script: the tasks "t" (on "a") and "quest" (on "b"), the action "look", a function,
// a signal, and variables with the numbered aliases "#list_01", "#list_02" of "#list", so that a
// scene's saved records meet the script objects a game's scene has.
#pragma once

#include <string>

#include "fuzz/FuzzScratchFile.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/game/hidden_object/VySceneIho.h"
#include "source/game/inventory/VyAparatusInventoryItem.h"
#include "source/game/inventory/VyGroupInventoryItem.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryIhoItem.h"
#include "source/game/inventory/VyPlusInventoryItem.h"
#include "source/minigames/untangle/VySceneUntangle.h"
#include "source/script/VyScriptContext.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

class FuzzSaveWorld {
public:
    // Saves go to the harness's scratch folder; set once per process.
    static void useScratchStateFolder() {
        static const bool set = [] {
            setStateFolder(fuzzScratchFolder().c_str());
            registerScriptCommands();
            return true;
        }();
        (void)set;
    }

    FuzzSaveWorld() : m_previous(installTable(m_table)), scene(&content) {
        scene.localName = internString("fuzz");
        scene.fullName = scene.localName;
        content.scenes.append(&scene);
        content.rootScene = &scene;
        first.init(&scene, internString("a"));
        second.init(&scene, internString("b"));
        scene.elements.append(&first);
        scene.elements.append(&second);
        VyScriptContext* context = scene.scriptContext;
        // What a scene file's load makes: a "$" variable for each element.
        for (ESceneElement* element : {&first, &second}) {
            const std::string name = std::string("$") + element->name;
            if (VyScriptVariable* variable = context->findOrCreateVariable(name.c_str()))
                variable->value->setPointer(vtElement, element);
        }
        context->parseText(SCRIPT, &context->topLevelBlock, "fuzz", false);
        context->link();
        context->runInitBlocks();
        task = context->findOrCreateTask(internString("t"));
        ESceneGroup* group = scene.groupPool.produce();
        group->init(&scene, internString("crop_a"));
        group->members.append(&first);
        group->members.append(&second);
        scene.groups.append(group);

        for (ESceneElement* element : {&silhouette, &gemFirst, &gemSecond})
            scene.elements.append(element);
        silhouette.init(&scene, internString("sil_gem"));
        gemFirst.init(&scene, internString("iho_gem_01"));
        gemSecond.init(&scene, internString("iho_gem_02"));
        gemFirst.picture = silhouette.picture = gemSecond.picture = nullptr;
        content.inventory = new VyInventory(&content);
        VyInventory* inventory = content.inventory;
        auto* key = new VyInventoryItem(inventory, "key");
        key->totalCount.setNumber(3.0f);
        key->hasPieces = true;
        inventory->addItem(key);
        inventory->addItem(new VyAparatusInventoryItem(inventory, "lens"));
        inventory->addItem(new VyGroupInventoryItem(inventory, "rope"));
        auto* lantern = new VyPlusInventoryItem(inventory, "lantern");
        lantern->closeUpScene = &scene;
        lantern->addState(1);
        inventory->addItem(lantern);
        gem = new VyInventoryIhoItem(inventory, &scene, &silhouette);
        gem->pieces.append(new VyInventoryIhoItem::Piece{&gemFirst, &gemFirst, gemFirst.name, false, false});
        gem->pieces.append(new VyInventoryIhoItem::Piece{&gemSecond, &gemSecond, gemSecond.name, false, false});
        inventory->addItem(gem);

        // The scenes besides the root are gameplay scenes, which a game state saves.
        untangle.isGameplay = hidden.isGameplay = interactive.isGameplay = true;
        untangle.localName = internString("mg_untangle");
        untangle.fullName = untangle.localName;
        content.scenes.append(&untangle);
        const char* const untangleNames[5] = {"untangle_string", "untangle_string_tangled", "untangle_pin_1",
                                              "untangle_pin_2", "untangle_pin_3"};
        for (int i = 0; i < 5; i++) {
            untangleElements[i].init(&untangle, internString(untangleNames[i]));
            untangle.elements.append(&untangleElements[i]);
        }
        untangle.afterContentLoaded();

        hidden.localName = internString("ho_fuzz");
        hidden.fullName = hidden.localName;
        content.scenes.append(&hidden);
        const char* const hiddenNames[HIDDEN_ELEMENTS] = {"ho_cup", "picked_ho_cup", "target_ho_cup", "ho_rope|a",
                                                          "ho_rope|b"};
        for (int i = 0; i < HIDDEN_ELEMENTS; i++) {
            hiddenElements[i].init(&hidden, internString(hiddenNames[i]));
            hiddenElements[i].hoInfo = hidden.hoInfoPool.produce();
            hiddenElements[i].hoInfo->reset(&hiddenElements[i]);
            hidden.elements.append(&hiddenElements[i]);
        }
        hidden.initGame(1, 12, 0, 0);

        interactive.localName = internString("iho_fuzz");
        interactive.fullName = interactive.localName;
        interactive.inventory = inventory;
        content.scenes.append(&interactive);
        const char* const interactiveNames[3] = {"sil_gear", "iho_gear_01", "iho_gear_02"};
        for (int i = 0; i < 3; i++) {
            interactiveElements[i].init(&interactive, internString(interactiveNames[i]));
            interactiveElements[i].picture = nullptr;
            interactive.elements.append(&interactiveElements[i]);
        }
        auto* gear = new VyInventoryIhoItem(inventory, &interactive, &interactiveElements[0]);
        gear->pieces.append(new VyInventoryIhoItem::Piece{&interactiveElements[1], &interactiveElements[1],
                                                          interactiveElements[1].name, false, false});
        gear->pieces.append(new VyInventoryIhoItem::Piece{&interactiveElements[2], &interactiveElements[2],
                                                          interactiveElements[2].name, false, false});
        interactive.objects.append(gear);
    }
    ~FuzzSaveWorld() {
        // The interactive scene's objects are items of the inventory: they go first.
        for (VyInventoryIhoItem* object : interactive.objects)
            delete object;
        interactive.objects.removeAll();
        interactive.inventory = nullptr;
        interactive.elements.removeAll();
        hidden.clearObjects();
        hidden.elements.removeAll();
        untangle.strings.deleteAll();
        untangle.elements.removeAll();
        delete content.inventory;
        content.inventory = nullptr;
        content.currentTask = nullptr;
        scene.elements.removeAll();
        content.scenes.removeAll();
    }
    FuzzSaveWorld(const FuzzSaveWorld&) = delete;
    FuzzSaveWorld& operator=(const FuzzSaveWorld&) = delete;

private:
    static constexpr const char* SCRIPT =
        "task t $a {\n}\n"
        "task quest $b {\n}\n"
        "action look $a {\n}\n"
        "fun helper %x {\n set #v %x\n}\n"
        "init {\n set #v 1\n set #list_01 2\n set #list_02 3\n set #name lamp\n}\n";

    static VyStringTable* installTable(VyStringTable& table) {
        table.addBuiltInNames();
        return setStringTable(&table);
    }

    // A table per input, so that names from earlier inputs do not pile up; the previous one
    // comes back after everything made with this one is gone.
    struct TableRestore {
        explicit TableRestore(VyStringTable* table) : previous(table) {}
        ~TableRestore() { setStringTable(previous); }
        VyStringTable* previous;
    };
    VyStringTable m_table;
    TableRestore m_previous;

public:
    VyContent content;
    VyScene scene;
    ESceneElement first;
    ESceneElement second;
    ESceneElement silhouette;
    ESceneElement gemFirst;
    ESceneElement gemSecond;
    VyScriptTask* task = nullptr;
    VyInventoryIhoItem* gem = nullptr;
    static constexpr int HIDDEN_ELEMENTS = 5;
    // The hidden-object scenes before their elements, which go first.
    VySceneHo hidden{&content};
    VySceneIho interactive{&content};
    ESceneElement hiddenElements[HIDDEN_ELEMENTS];
    ESceneElement interactiveElements[3];
    // Before the scene: its strings' figures look at them while they go.
    ESceneElement untangleElements[5];
    VySceneUntangle untangle{&content};
};
