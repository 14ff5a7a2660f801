// The scenes the play harnesses build, one kind at a time, and the checks their boards must pass:
// elements placed as a scene file places them (with or without the "$" variable its load gives
// each), the hidden-object scene of seven objects and their silhouettes, the interactive
// hidden-object scene of three objects in five pieces and the moves that play it, and the
// invariants of a bubble-shooter grid and a mahjong board. Every harness that plays one of these
// kinds builds it here, so that the kinds stay the same from one harness to the next.
#pragma once

#include <cstdio>
#include <string>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/game/hidden_object/VySceneIho.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryIhoItem.h"
#include "source/minigames/bubble_shooter/VySceneBubbleShooter.h"
#include "source/minigames/mahjong/VyMahjongBoard.h"
#include "source/script/VyScriptContext.h"

// An element at (x, y) of the given size, appended to the scene's elements; `pictured` gives it
// a picture from the scene's image pool.
inline ESceneElement* addFuzzElement(VyScene* scene, const char* name, float x, float y, float width, float height,
                                     bool pictured) {
    ESceneElement* element = scene->elementPool.produce();
    element->init(scene, name);
    element->xValue.setNumber(x);
    element->yValue.setNumber(y);
    element->baseWidth = width;
    element->baseHeight = height;
    if (pictured)
        element->picture = VySceneImage::produceFrom(&scene->imagePool);
    scene->elementList().append(element);
    return element;
}

// The same, with the "$" variable a loaded scene makes for each of its elements.
inline ESceneElement* addScriptElement(VyScene* scene, const char* name, float x, float y, float width, float height,
                                       bool pictured) {
    ESceneElement* element = addFuzzElement(scene, name, x, y, width, height, pictured);
    const std::string variable = std::string("$") + name;
    scene->scriptContext->findOrCreateVariable(variable.c_str())->value->setPointer(vtElement, element);
    return element;
}

// An element of a hidden-object scene: in a row at y 300, each 40 to the right of the one before.
inline ESceneElement* addHoElement(VyScene& scene, const char* name, float width, float height) {
    ESceneElement* element = scene.elementPool.produce();
    element->init(&scene, internString(name));
    element->baseWidth = width;
    element->baseHeight = height;
    element->xValue.setNumber(100.0f + 40.0f * float(scene.elements.count()));
    element->yValue.setNumber(300.0f);
    element->updateTransform();
    scene.elements.append(element);
    return element;
}

// The scene named, in the content's scenes, and the one shown.
inline void showFuzzScene(VyContent& content, VyScene& scene, const char* name) {
    scene.localName = scene.fullName = internString(name);
    content.scenes.append(&scene);
    content.mainScene = content.activeScene = &scene;
}

// The scene's content unloaded and no scene shown or held any more.
inline void leaveFuzzScene(VyContent& content, VyScene& scene) {
    scene.unloadContent();
    content.mainScene = content.activeScene = nullptr;
    content.scenes.removeAll();
}

// What a game has around its hidden-object scenes: the root scene, named "game", and the
// inventory. The caller fills the particle pools before it makes the root scene.
inline void startHoGame(VyContent& content, VyScene& root) {
    root.localName = root.fullName = internString("game");
    content.scenes.append(&root);
    content.rootScene = &root;
    content.inventory = new VyInventory(&content);
}

// The inventory, the root scene and the particles still running let go.
inline void endHoGame(VyContent& content) {
    delete content.inventory;
    content.inventory = nullptr;
    content.rootScene = nullptr;
    content.scenes.removeAll();
    content.releaseRunningParticles();
}

// A hidden-object scene's elements: the "mho" background, the objects "ho_o01" to "ho_o06" with
// their hidden silhouettes "sil_o01" to "sil_o06", and "ho_o06|b", the sixth found a second time.
inline void addHiddenObjects(VySceneHo& scene) {
    addHoElement(scene, "inventory_mho_background", 500.0f, 100.0f);
    for (int i = 1; i <= 7; i++) {
        char name[32];
        std::snprintf(name, sizeof name, i == 7 ? "ho_o%.2d|b" : "ho_o%.2d", i == 7 ? 6 : i);
        ESceneElement* element = addHoElement(scene, name, 30.0f + float(i), 20.0f);
        element->hoInfo = scene.hoInfoPool.produce();
        element->hoInfo->reset(element);
        if (i == 7)
            continue;
        std::snprintf(name, sizeof name, "sil_o%.2d", i);
        addHoElement(scene, name, 60.0f, 10.0f * float(i))->visible = false;
    }
}

// A hidden-object scene set up and every object dealt into a list of four slots: two wait for a
// place.
inline void dealHiddenObjects(VySceneHo& scene) {
    scene.buildUpdateOrder();
    scene.setUpAfterLoad();
    scene.initGame(1, 4, 0, 0);
}

// One tick's moves of a hidden-object game: silhouettes from tick 100, and every sixty ticks
// from tick 50 the next object found.
inline void findHiddenObjects(VySceneHo& scene, int tick) {
    if (tick == 100) {
        if (VyScriptVariable* variable = scene.scriptContext->findOrCreateVariable("#ho_is_siluete"))
            variable->value->setNumber(1.0f);
    }
    if (tick >= 50 && tick % 60 == 50)
        scene.pickNextItem();
}

// An interactive hidden-object scene's elements: the silhouettes of a key, a gear and a lamp,
// and their five pieces (the key and the lamp in two).
inline void addInteractiveObjects(VySceneIho& scene) {
    for (const char* name : {"sil_key", "sil_gear", "sil_lamp"})
        addHoElement(scene, name, 40.0f, 20.0f);
    for (const char* name : {"iho_key_01", "iho_key_02", "iho_gear", "iho_lamp_01", "iho_lamp_02"})
        addHoElement(scene, name, 10.0f, 10.0f);
}

// One move of an interactive hidden-object game: the next piece not yet collected, or, with all
// collected, the next complete object used (`used` counts those).
inline void collectOrUseNext(VySceneIho& scene, int& used) {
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

// The pointer over one of the scene's objects, a different one each tick.
inline void pointAtObject(VyContent& content, VySceneIho& scene, int tick) {
    VyInventoryIhoItem* object = scene.objects.isEmpty() ? nullptr : scene.objects[tick % scene.objects.count()];
    if (object) {
        content.interaction.pointerX = object->xValue.type == vtNumber ? object->xValue.payload.number : 0.0f;
        content.interaction.pointerY = object->yValue.type == vtNumber ? object->yValue.payload.number : 0.0f;
    }
}

// An interactive hidden-object scene set up as a loaded one is.
inline void setUpInteractive(VySceneIho& scene) {
    scene.buildUpdateOrder();
    scene.setUpAfterLoad();
    scene.afterInit();
}

// One tick of an interactive hidden-object game: every twenty ticks (from tick 10) the next
// piece or object, the pointer over an object and pressed every thirty ticks, the scene and its
// bar stepped, and what the pointer picked up let go.
inline void playInteractiveTick(VyContent& content, VySceneIho& scene, int tick, int& used) {
    if (tick % 20 == 10)
        collectOrUseNext(scene, used);
    pointAtObject(content, scene, tick);
    content.interaction.pressEdge = tick % 30 == 0;
    scene.tick();
    scene.stepBar();
    if (content.interaction.carriedItem)
        content.interaction.carriedItem = nullptr;
}

// Whether a game's play is over: sixty ticks past the tick it finished at (kept in `finishedAt`,
// -1 until then), for its last animations.
inline bool pastTheFinish(bool finished, int tick, int& finishedAt) {
    if (finished && finishedAt < 0)
        finishedAt = tick;
    return finishedAt >= 0 && tick > finishedAt + 60;
}

// A bubble-shooter grid: no more fields than the scene may have, every field in its place, every
// bubble in the field that points back to it, of a kind the scene knows, and the grid list
// holding exactly the placed bubbles.
inline void checkBubbleGrid(VySceneBubbleShooter& scene) {
    if (scene.fields.count() != scene.rows * scene.columns || scene.fields.count() > VySceneBubbleShooter::MAX_FIELDS)
        __builtin_trap();
    int placed = 0;
    for (int i = 0; i < scene.fields.count(); i++) {
        VySceneBubbleShooter::Field* field = scene.fields[i];
        if (field->row != i / scene.columns || field->column != i % scene.columns)
            __builtin_trap();
        if (field->bubble) {
            placed++;
            if (field->bubble->field != field || field->bubble->kindIndex < 0 ||
                field->bubble->kindIndex >= scene.kindCount())
                __builtin_trap();
        }
    }
    if (placed != scene.grid.count())
        __builtin_trap();
}

// A mahjong board: at most TILE_LIMIT tiles, each holding two cells of its own layer that hold
// it; every cell holding a tile holds one of the board.
inline void checkMahjongBoard(VyMahjongBoard* board) {
    if (!board || !board->bottom)
        return;
    if (board->tileCount() > VyMahjongBoard::TILE_LIMIT)
        __builtin_trap();
    const EArray<EFigure*>& tiles = *board->bottom->boardTiles;
    for (EFigure* tile : tiles) {
        if (!tile->topCell || !tile->bottomCell || tile->topCell->tile != tile || tile->bottomCell->tile != tile)
            __builtin_trap();
        if (!tile->layer || tile->layer->tiles.indexOf(tile) < 0)
            __builtin_trap();
    }
    for (VyMahjongLayer* layer = board->bottom; layer; layer = layer->above) {
        for (const VyMahjongCell& cell : layer->cells) {
            if (cell.tile && (tiles.indexOf(cell.tile) < 0 || cell.tile->layer != layer))
                __builtin_trap();
        }
    }
}
