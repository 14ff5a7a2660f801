// The interactive hidden-object scene: objects from "sil_" elements, pieces bound in the scene
// and its child scenes, the centred bar and its slide, the end of the game and the saved state.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/scenes/SceneTypeResolver.h"
#include "source/game/VyMinigameSceneKinds.h"
#include "source/game/hidden_object/VySceneIho.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryIhoItem.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/SceneObjects/SceneTestSupport.h"
#include "tests/support/ScratchFolder.h"

namespace {

class InteractiveHiddenObjectTest : public SceneTest {
protected:
    InteractiveHiddenObjectTest() {
        content()->inventory = new VyInventory(content());
        scene = static_cast<VySceneIho*>(registerScene("iho_workbench"));
    }

    // An element with a picture (pieces without one are counted but not drawn).
    ESceneElement* element(VyScene* owner, const char* name) {
        ESceneElement* e = addElement(owner, name, 100, 100, 40, 20);
        e->picture = &image;
        return e;
    }
    void define(VyScene* owner, const std::string& text) {
        VyScriptContext* context = owner->scriptContext;
        context->parseText(text.c_str(), &context->topLevelBlock, "iho_test", false);
    }
    float var(const char* name) {
        EValue* value = scene->scriptContext->findOrCreateVariable(name)->value;
        return value && value->type == vtNumber ? value->payload.number : -1.0f;
    }
    VyInventoryIhoItem* object(const char* name) {
        return static_cast<VyInventoryIhoItem*>(scene->findInventoryItem(harness.intern(name)));
    }
    // With the scene active and its bar settled, the key made whole (a complete object: the bar
    // places its silhouette where it lies), and the pointer pressed on it on the bar.
    VyInventoryIhoItem* pressOnTheCompleteKey() {
        content()->activeScene = scene;
        for (int i = 0; i < 25; i++)
            scene->stepBar();
        VyInventoryIhoItem* key = object("key");
        for (VyInventoryIhoItem::Piece* piece : key->pieces)
            key->collectPiece(piece->element);
        scene->stepBar();
        scene->refreshAll();
        content()->interaction.pointerX = key->xValue.payload.number;
        content()->interaction.pointerY = key->yValue.payload.number;
        content()->interaction.pressEdge = true;
        scene->stepBar();
        return key;
    }
    // Three objects: the key of three pieces (two here, one in the child scene "drawer"), the
    // gear of one piece named without a number, and the spring.
    VyScene* workbench() {
        for (const char* name : {"sil_key", "sil_gear", "sil_spring", "iho_key_01", "iho_key_02", "iho_gear",
                                 "iho_spring_01", "iho_ghost_01", "lamp"})
            element(scene, name);
        define(scene, "fun iho_finished {\nadd #finished 1\n}\n");
        scene->buildUpdateOrder();
        scene->setUpAfterLoad();
        VyScene* drawer = registerScene("drawer", scene);
        element(drawer, "iho_key_03");
        drawer->buildUpdateOrder();
        drawer->setUpAfterLoad();
        scene->scriptContext->link();
        scene->scriptContext->runInitBlocks();
        scene->afterInit();
        return drawer;
    }
    static int tasksNamed(VyScene* owner, const char* name) {
        int n = 0;
        for (VyScriptTask* task : owner->scriptContext->tasks)
            n += task && task->name && std::string(task->name) == name ? 1 : 0;
        return n;
    }
    // The task definitions of the scene's script that run the task of that name.
    static int definitionsOf(VyScene* owner, const char* name) {
        int n = 0;
        for (VyScriptCommand* command : owner->scriptContext->topLevelBlock.commands) {
            if (!command || command->parameterCount() < 1 || command->parameters[0].type != vtTask)
                continue;
            auto* task = static_cast<VyScriptTask*>(command->parameters[0].payload.pointer);
            n += task && task->name && std::string(task->name) == name ? 1 : 0;
        }
        return n;
    }

    VySceneImage image;
    VySceneIho* scene = nullptr;
};

TEST_F(InteractiveHiddenObjectTest, IhoNamesMakeTheInteractiveSceneWhichKeepsItsMark) {
    registerMinigameSceneKinds();
    for (const char* name : {"iho", "iho_workbench"})
        EXPECT_EQ(SceneTypeResolver::instance()->resolveKind(name), VySceneKind::InteractiveHiddenObject) << name;
    EXPECT_NE(SceneTypeResolver::instance()->resolveKind("ihop"), VySceneKind::InteractiveHiddenObject);
    ASSERT_NE(dynamic_cast<VySceneIho*>(static_cast<VyScene*>(scene)), nullptr);
    // Registration sets the kind flags from the name's class: it must not clear the scene's own.
    EXPECT_TRUE(scene->isInteractiveHiddenObject);
    EXPECT_FALSE(scene->isHiddenObject);
    EXPECT_EQ(scene->inventory, content()->inventory);
}

TEST_F(InteractiveHiddenObjectTest, PieceNamesLoseTheirNumberOnly) {
    const struct {
        const char* element;
        const char* object;
    } cases[] = {{"iho_key_01", "key"},
                 {"iho_key", "key"},
                 {"iho_oil_can_12", "oil_can"},
                 {"iho_key_1", "key_1"},
                 {"iho_key_x1", "key_x1"},
                 {"iho_box12", "box12"},
                 {"sil_key", ""},
                 {"iho_", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(VySceneIho::pieceObjectName(c.element), c.object) << c.element;
}

TEST_F(InteractiveHiddenObjectTest, PiecesOfTheSceneAndItsChildBindWithOneTaskPerObjectAndScene) {
    VyScene* drawer = workbench();
    ASSERT_EQ(scene->objects.count(), 3);
    // Silhouettes are hidden; the objects are their items.
    EXPECT_FALSE(scene->findElementByText("sil_key")->visible);
    VyInventoryIhoItem* key = object("key");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->sourceElement, scene->findElementByText("sil_key"));
    EXPECT_EQ(key->pieceCount(), 3);
    EXPECT_EQ(object("gear")->pieceCount(), 1);
    EXPECT_EQ(object("spring")->pieceCount(), 1);
    ESceneElement* childPiece = drawer->findElementByText("iho_key_03");
    EXPECT_EQ(childPiece->inventoryValue.type, vtInventoryItem);
    EXPECT_EQ(childPiece->inventoryValue.payload.pointer, static_cast<VyInventoryItemBase*>(key));
    // No object, no piece.
    EXPECT_NE(scene->findElementByText("iho_ghost_01")->inventoryValue.type, vtInventoryItem);

    drawer->scriptContext->link();
    EXPECT_EQ(tasksNamed(scene, "iho_key"), 1);
    EXPECT_EQ(tasksNamed(scene, "iho_gear"), 1);
    EXPECT_EQ(tasksNamed(scene, "iho_spring"), 1);
    EXPECT_EQ(tasksNamed(scene, "iho_ghost"), 0);
    EXPECT_EQ(tasksNamed(drawer, "iho_key"), 1);
    EXPECT_EQ(tasksNamed(drawer, "iho_gear"), 0);
    // One definition for the key's two pieces here, not one per piece.
    EXPECT_EQ(definitionsOf(scene, "iho_key"), 1);
    EXPECT_EQ(definitionsOf(drawer, "iho_key"), 1);

    // The objects are in index order, numbered from 0; unknown names find nothing.
    EXPECT_EQ(scene->findInventoryItem(harness.intern("ghost")), nullptr);
    for (int i = 0; i < scene->objects.count(); i++)
        EXPECT_EQ(scene->objects[i]->indexValue.payload.number, float(i));
}

TEST_F(InteractiveHiddenObjectTest, ASceneWithoutSilhouettesFinishesOnItsFirstStep) {
    element(scene, "lamp");
    define(scene, "fun iho_finished {\nadd #finished 1\n}\n");
    scene->setUpAfterLoad();
    scene->scriptContext->link();
    scene->scriptContext->runInitBlocks();
    EXPECT_EQ(var("#finished"), -1.0f);
    scene->stepBar();
    EXPECT_TRUE(scene->finished);
    EXPECT_EQ(var("#finished"), 1.0f);
    scene->stepBar();
    EXPECT_EQ(var("#finished"), 1.0f);
}

TEST_F(InteractiveHiddenObjectTest, TheContentStepsTheBarOfAnInteractiveMainScene) {
    workbench();
    content()->mainScene = scene;
    content()->scrollInventoryBar();
    content()->scrollInventoryBar();
    EXPECT_EQ(scene->barTicks, 2);
    content()->mainScene = nullptr;
    content()->scrollInventoryBar();
    EXPECT_EQ(scene->barTicks, 2);
}

TEST_F(InteractiveHiddenObjectTest, AShortBarIsCentredAndSlidesWhenAnObjectLeaves) {
    workbench();
    // The default bar: half the screen wide, centred, at the bottom; five slots.
    EXPECT_FLOAT_EQ(scene->barWidth, 512.0f);
    EXPECT_FLOAT_EQ(scene->barX, 256.0f);
    EXPECT_FLOAT_EQ(scene->barY, 768.0f - 0.2f * 768.0f);
    const float slot = scene->slotWidth;
    EXPECT_FLOAT_EQ(slot, 512.0f / 5.0f);
    EXPECT_FLOAT_EQ(content()->inventory->ihoSlotWidth, slot);
    EXPECT_FLOAT_EQ(content()->inventory->ihoPadding, 10.0f);

    // Three unused objects of five slots: the offset slides to one slot over 20 ticks.
    scene->stepBar();
    EXPECT_NEAR(scene->centringOffset, slot / 20.0f, 1e-3);
    for (int i = 1; i < 20; i++)
        scene->stepBar();
    EXPECT_NEAR(scene->centringOffset, slot, 1e-3);
    scene->stepBar();
    EXPECT_NEAR(scene->centringOffset, slot, 1e-3);
    // The objects lie side by side from the offset on, their left edges one slot apart.
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(scene->objects[i]->shown);
        EXPECT_NEAR(scene->objects[i]->xValue.payload.number, scene->barX + slot + slot * (float(i) + 0.5f), 1e-2) << i;
    }

    // One used: half a slot more, over the same 20 ticks; the others close up.
    VyInventoryIhoItem* first = scene->objects[0];
    first->used.setNumber(1.0f);
    first->leftAtTick = int(scene->tickCount);
    scene->stepBar();
    EXPECT_NEAR(scene->centringOffset, slot + slot / 40.0f, 1e-3);
    for (int i = 1; i < 25; i++)
        scene->stepBar();
    EXPECT_NEAR(scene->centringOffset, 1.5f * slot, 1e-3);
    EXPECT_FALSE(scene->finished);
    // The used object keeps its index; the others are numbered again from 0.
    EXPECT_EQ(first->indexValue.payload.number, 0.0f);
    EXPECT_EQ(scene->objects[1]->indexValue.payload.number, 0.0f);
    EXPECT_EQ(scene->objects[2]->indexValue.payload.number, 1.0f);

    // The last two used: the game is over.
    scene->objects[1]->used.setNumber(1.0f);
    scene->objects[2]->used.setNumber(1.0f);
    scene->stepBar();
    EXPECT_TRUE(scene->finished);
    EXPECT_EQ(var("#finished"), 1.0f);
}

// The scene comes and goes with its close-ups and zoom zones, also those locked on open, which
// a scene of another kind leaves alone; not with its other child scenes nor with scenes of others.
TEST_F(InteractiveHiddenObjectTest, ActivationTakesTheChildZoomZonesAndCloseUps) {
    VyScene* zoom = registerScene("lens", scene);
    zoom->isGameplay = true;
    zoom->isZoomZone = true;
    VyScene* closeUp = registerScene("chest", scene);
    closeUp->isGameplay = false;
    closeUp->isZoomZone = false;
    VyScene* room = registerScene("loft", scene);
    room->isGameplay = true;
    room->isZoomZone = false;
    VyScene* stranger = registerScene("yard");
    stranger->isGameplay = false;
    for (VyScene* s : {zoom, closeUp, room, stranger}) {
        s->buildUpdateOrder();
        s->setUpAfterLoad();
    }
    for (VyScene* s : {zoom, closeUp})
        s->scriptContext->findOrCreateVariable("#lock_on_open")->value->setNumber(1.0f);
    ASSERT_TRUE(zoom->isLockedOnOpen());
    scene->activate();
    EXPECT_TRUE(scene->active);
    EXPECT_TRUE(zoom->active);
    EXPECT_TRUE(closeUp->active);
    EXPECT_FALSE(room->active);
    EXPECT_FALSE(stranger->active);
    room->activate();
    stranger->activate();
    scene->deactivate();
    EXPECT_FALSE(scene->active);
    EXPECT_FALSE(zoom->active);
    EXPECT_FALSE(closeUp->active);
    EXPECT_TRUE(room->active);
    EXPECT_TRUE(stranger->active);
}

// An unloaded scene's bar has no objects left, which reads as a finished game: the finish event
// of the script that went with the content is not called.
TEST_F(InteractiveHiddenObjectTest, AnUnloadedSceneCallsNoFunctionOfItsOldScript) {
    workbench();
    scene->unloadContent();
    EXPECT_EQ(scene->objects.count(), 0);
    scene->stepBar();
    EXPECT_TRUE(scene->finished);
}

TEST_F(InteractiveHiddenObjectTest, BlockedInputLeavesTheObjectsOnTheBar) {
    workbench();
    scene->scriptContext->findOrCreateVariable("#e_block_iho_inventory_input")->value->setNumber(1.0f);
    VyInventoryIhoItem* key = pressOnTheCompleteKey();
    EXPECT_EQ(content()->interaction.carriedItem, nullptr);
    scene->scriptContext->findOrCreateVariable("#e_block_iho_inventory_input")->value->setNumber(0.0f);
    scene->stepBar();
    EXPECT_EQ(content()->interaction.carriedItem, key);
    // Under the pointer it is the hovered item and grows.
    EXPECT_EQ(content()->inventory->hoveredItem, key);
    EXPECT_GT(key->hoverFactor, 1.0f);
    content()->interaction.carriedItem = nullptr;
    content()->interaction.pressEdge = false;
}

// The root's "on_take_inventory_item" runs inside the bar's walk over the objects; a restart of
// the interactive scene it asks for is refused, and the walk goes on over the objects it has.
TEST_F(InteractiveHiddenObjectTest, ATakeHandlerCannotRestartTheSceneUnderItsBar) {
    workbench();
    harness.load("fun on_take_inventory_item %item {\n goto_clean iho_workbench\n set #after 1\n}\n");
    VyInventoryIhoItem* key = pressOnTheCompleteKey();
    EXPECT_EQ(content()->interaction.carriedItem, key);
    const EValue* after = harness.variable("#after");
    EXPECT_TRUE(after && after->type == vtNumber && after->payload.number == 1.0f);
    EXPECT_TRUE(content()->scriptError);
    EXPECT_EQ(scene->objects.count(), 3);
    content()->interaction.carriedItem = nullptr;
    content()->interaction.pressEdge = false;
}

// The pointer pass marks use targets. In the interactive scene and in its child scenes they come
// from the scene's objects: an unused object's targets are use targets, and targets of a picked
// item too once it is picked; the content's items mark nothing there. In a scene outside it, an
// element bound to an object that still misses pieces is a use target. An object that goes with
// its scene's unloading leaves no element of another scene bound to it.
TEST_F(InteractiveHiddenObjectTest, UseTargetsComeFromTheObjectsInTheSceneAndItsChildren) {
    VyScene* drawer = workbench();
    ESceneElement* lamp = scene->findElementByText("lamp");
    ESceneElement* piece = scene->findElementByText("iho_key_01");
    ESceneElement* childPiece = drawer->findElementByText("iho_key_03");
    VyInventoryIhoItem* key = object("key");
    key->targetElements.append(lamp);
    object("gear")->targetElements.append(childPiece);
    // A content item the player does not hold: outside the interactive scene its targets would
    // be use targets.
    VyInventoryItem coin(harness.intern("coin"));
    coin.count.setNumber(0.0f);
    coin.targetElements.append(piece);
    content()->inventoryItems.append(&coin);

    VyScene* hall = registerScene("hall");
    ESceneElement* shelf = element(hall, "shelf");
    ESceneElement* box = element(hall, "box");
    shelf->inventoryValue.setPointer(vtInventoryItem, static_cast<VyInventoryItemBase*>(key));
    box->inventoryValue.setPointer(vtInventoryItem, static_cast<VyInventoryItemBase*>(&coin));
    hall->buildUpdateOrder();
    hall->setUpAfterLoad();

    auto marks = [](ESceneElement* e) {
        return std::string(e->markUseTarget ? "use" : "-") + (e->markUseTargetOfPicked ? "+picked" : "");
    };
    // The pointer pass of the scene over (100, 100), where every element lies; the use target.
    auto pass = [&](VyScene* owner) {
        VyInteractionState& input = content()->interaction;
        input.hoveredElement = input.useTarget = nullptr;
        input.pointerX = input.pointerY = 100.0f;
        input.pressEdge = false;
        owner->handlePointer();
        return input.useTarget;
    };
    EXPECT_EQ(pass(scene), lamp);
    EXPECT_EQ(marks(lamp), "use");
    EXPECT_EQ(marks(piece), "-");
    EXPECT_EQ(pass(drawer), childPiece);
    EXPECT_EQ(marks(childPiece), "use");
    EXPECT_EQ(marks(piece), "-");
    static_cast<VyInventoryItemBase*>(key)->picked.setNumber(1.0f);
    pass(scene);
    EXPECT_EQ(marks(lamp), "use+picked");
    key->used.setNumber(1.0f);
    EXPECT_EQ(pass(scene), nullptr);
    EXPECT_EQ(marks(lamp), "-");

    // Outside: the key misses its pieces (0 of 3); the coin is no object of pieces.
    key->used.setNumber(0.0f);
    static_cast<VyInventoryItemBase*>(key)->picked.setNumber(0.0f);
    EXPECT_EQ(pass(hall), shelf);
    EXPECT_EQ(marks(shelf), "use");
    EXPECT_EQ(marks(box), "-");
    for (VyInventoryIhoItem::Piece* p : key->pieces)
        key->collectPiece(p->element);
    EXPECT_EQ(pass(hall), nullptr);
    EXPECT_EQ(marks(shelf), "-");
    // Unloaded, the objects are gone: the shelf no longer names one (a pass reading it would
    // read freed memory).
    // (The content empties every item's targets before each pointer pass.)
    key->count.setNumber(1.0f);
    coin.targetElements.removeAll();
    scene->unloadContent();
    EXPECT_NE(shelf->inventoryValue.type, vtInventoryItem);
    EXPECT_EQ(box->inventoryValue.payload.pointer, static_cast<VyInventoryItemBase*>(&coin));
    EXPECT_EQ(pass(hall), nullptr);
    content()->inventoryItems.remove(&coin);
}

class InteractiveSaveTest : public InteractiveHiddenObjectTest {
protected:
    // The scene's own part of a binary save, written and read back; false when the read failed.
    bool roundTrip(const std::string& path, const std::function<void(VySaveStream&)>& corrupt = nullptr) {
        {
            VySaveStream stream(content());
            if (!stream.beginWrite() || !scene->serializeBinary(&stream))
                return false;
            if (corrupt)
                corrupt(stream);
            if (!stream.openWrite(path.c_str()) || !stream.close())
                return false;
        }
        resetObjects();
        VySaveStream stream(content());
        if (!stream.openRead(path.c_str()))
            return false;
        std::uint8_t tag = 0;
        EInternedString name = nullptr;
        const bool read = stream.serializeByte(tag) && stream.serializeString(name) && scene->serializeBinary(&stream);
        stream.close();
        return read;
    }
    void play() {
        VyInventoryIhoItem* key = object("key");
        for (VyInventoryIhoItem::Piece* piece : key->pieces)
            key->collectPiece(piece->element);
        object("gear")->used.setNumber(1.0f);
    }
    void resetObjects() {
        for (VyInventoryIhoItem* item : scene->objects) {
            item->used.setNumber(0.0f);
            item->count.setNumber(0.0f);
            for (VyInventoryIhoItem::Piece* piece : item->pieces)
                piece->picked = false;
        }
    }
    std::string state() {
        std::string text;
        for (VyInventoryIhoItem* item : scene->objects) {
            text += std::string(item->name) + " used " + std::to_string(item->isUsed()) + " count " +
                    std::to_string(int(item->count.type == vtNumber ? item->count.payload.number : -1)) + " pieces";
            for (VyInventoryIhoItem::Piece* piece : item->pieces)
                text += piece->picked ? " 1" : " 0";
            text += "\n";
        }
        return text;
    }
    ScratchFolder folder;
};

TEST_F(InteractiveSaveTest, TheObjectsRoundTripInBothForms) {
    workbench();
    play();
    const std::string expected = state();
    ASSERT_TRUE(roundTrip(folder.at("iho.sav")));
    EXPECT_EQ(state(), expected);

    pugi::xml_document document;
    {
        VySaveArchive archive(content());
        archive.writing = 1;
        archive.currentNode = document;
        archive.serializeScene(*scene);
        archive.currentNode = pugi::xml_node();
    }
    ASSERT_TRUE(document.child("Scene").child("IHO_ITEMS"));
    // An object the scene no longer has is skipped.
    pugi::xml_node stranger = document.child("Scene").child("IHO_ITEMS").append_child("item");
    stranger.append_attribute("name") = "anvil";
    resetObjects();
    ASSERT_NE(state(), expected);
    VySaveArchive reader(content());
    reader.reading = 1;
    reader.currentNode = document.child("Scene");
    EXPECT_TRUE(scene->serializeXml(&reader));
    EXPECT_EQ(state(), expected);
}

// The finish goes with the save: a scene saved finished loads finished and does not report it
// again; one saved before its finish reports it on its first step after the load. The scene
// without objects finishes on its first step.
TEST_F(InteractiveSaveTest, TheFinishGoesWithTheSaveAndIsReportedOnce) {
    element(scene, "lamp");
    // The finish is a change that an XML save writes (it writes only the changed scenes), even
    // when the scene's own script changes nothing then.
    scene->setUpAfterLoad();
    scene->modified = false;
    scene->stepBar();
    ASSERT_TRUE(scene->finished);
    EXPECT_TRUE(scene->modified);

    define(scene, "fun iho_finished {\nadd #finished 1\n}\n");
    scene->setUpAfterLoad();
    scene->scriptContext->link();
    scene->scriptContext->runInitBlocks();
    auto writeBinary = [&](const std::string& path) {
        VySaveStream stream(content());
        return stream.beginWrite() && scene->serializeBinary(&stream) && stream.openWrite(path.c_str()) &&
               stream.close();
    };
    auto writeXml = [&](pugi::xml_document& document) {
        VySaveArchive archive(content());
        archive.writing = 1;
        archive.currentNode = document;
        archive.serializeScene(*scene);
        archive.currentNode = pugi::xml_node();
    };
    const std::string early = folder.at("early.sav");
    const std::string late = folder.at("late.sav");
    pugi::xml_document earlyXml, lateXml;
    ASSERT_TRUE(writeBinary(early));
    writeXml(earlyXml);
    scene->stepBar();
    ASSERT_EQ(var("#finished"), 1.0f);
    ASSERT_TRUE(writeBinary(late));
    writeXml(lateXml);

    const struct {
        const char* what;
        const std::string* path;
        pugi::xml_document* document;
        float reported;
    } cases[] = {{"binary, saved before", &early, nullptr, 1.0f},
                 {"binary, saved finished", &late, nullptr, 1.0f},
                 {"xml, saved before", nullptr, &earlyXml, 1.0f},
                 {"xml, saved finished", nullptr, &lateXml, 1.0f}};
    for (const auto& c : cases) {
        // The scene set up afresh, as a game being loaded has it.
        scene->setUpAfterLoad();
        ASSERT_FALSE(scene->finished) << c.what;
        if (c.path) {
            VySaveStream stream(content());
            ASSERT_TRUE(stream.openRead(c.path->c_str())) << c.what;
            std::uint8_t tag = 0;
            EInternedString name = nullptr;
            EXPECT_TRUE(stream.serializeByte(tag) && stream.serializeString(name) && scene->serializeBinary(&stream))
                << c.what;
            stream.close();
        } else {
            VySaveArchive reader(content());
            reader.reading = 1;
            reader.currentNode = c.document->child("Scene");
            EXPECT_TRUE(scene->serializeXml(&reader)) << c.what;
        }
        scene->stepBar();
        scene->stepBar();
        EXPECT_TRUE(scene->finished) << c.what;
        EXPECT_EQ(var("#finished"), c.reported) << c.what;
    }
}

TEST_F(InteractiveSaveTest, ABinarySaveOfOtherObjectsFailsToLoad) {
    workbench();
    play();
    // The same file read by a scene with one object more: the count differs.
    const std::string path = folder.at("count.sav");
    {
        VySaveStream stream(content());
        ASSERT_TRUE(stream.beginWrite() && scene->serializeBinary(&stream));
        ASSERT_TRUE(stream.openWrite(path.c_str()) && stream.close());
    }
    scene->objects.append(new VyInventoryIhoItem(content()->inventory, scene, element(scene, "sil_file")));
    {
        VySaveStream stream(content());
        ASSERT_TRUE(stream.openRead(path.c_str()));
        std::uint8_t tag = 0;
        EInternedString name = nullptr;
        ASSERT_TRUE(stream.serializeByte(tag) && stream.serializeString(name));
        EXPECT_FALSE(scene->serializeBinary(&stream));
        stream.close();
    }
    // A name the scene has no object of.
    delete scene->objects[3];
    scene->objects.remove(scene->objects[3]);
    const EInternedString original = scene->objects[0]->name;
    scene->objects[0]->name = harness.intern("anvil");
    {
        VySaveStream stream(content());
        ASSERT_TRUE(stream.beginWrite() && scene->serializeBinary(&stream));
        ASSERT_TRUE(stream.openWrite(path.c_str()) && stream.close());
    }
    scene->objects[0]->name = original;
    VySaveStream stream(content());
    ASSERT_TRUE(stream.openRead(path.c_str()));
    std::uint8_t tag = 0;
    EInternedString name = nullptr;
    ASSERT_TRUE(stream.serializeByte(tag) && stream.serializeString(name));
    EXPECT_FALSE(scene->serializeBinary(&stream));
    stream.close();
}

}  // namespace
