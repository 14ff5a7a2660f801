// XML saves: the zip document loader and the archive's readers. The first byte chooses the
// form of the rest: odd, a zip file loaded as a save document; even, the document's XML text.
// Every top-level node of the document is then read: "Scene" nodes as the scene's saved state
// (its elements, variables, tasks, signals and groups; one named "mg_untangle" as the untangle
// scene's, with its strings; "ho_fuzz" and "iho_fuzz" as the hidden-object scenes', "Element" nodes as an element's,
// "Task" nodes as a task's saved state, "var" nodes as variables, "item" nodes as the state of
// the item named by their "name" attribute (every kind; an unknown name reads into a stand-in
// item), anything else as a value, an
// array of 16 entries and each typed item, in a content with a scene "fuzz" holding the
// elements "a" and "b", the task "t" and the group "crop_a". What was read is then saved as a game
// saves it (every scene, item, the task and the variable), loaded into a fresh world and saved,
// twice: the last two saves must be the same text.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSaveWorld.h"
#include "fuzz/FuzzScratchFile.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/save/VySaveArchive.h"
#include "source/script/VyScriptContext.h"

namespace {

void readNode(VySaveArchive& archive, FuzzSaveWorld& world) {
    VyScene& scene = world.scene;
    VyScriptTask* task = world.task;
    VyInventory* inventory = world.content.inventory;
    const pugi::xml_node node = archive.currentNode.xml();
    const std::string name = node.name();
    if (name == "item") {
        EInternedString itemName = internString(node.attribute("name").value());
        if (VyInventoryItem* item = inventory ? inventory->findItem(itemName) : nullptr) {
            item->serializeXml(&archive);
        } else {
            VyInventoryItem standIn(itemName);
            standIn.serializeXml(&archive);
        }
        return;
    }
    const std::string sceneName = node.attribute("name").value();
    if (name == "Scene" && sceneName == "mg_untangle") {
        // The untangle scene's state, its strings ("MG_UNTANGLE") after it.
        world.untangle.serializeXml(&archive);
        return;
    }
    if (name == "Scene" && sceneName == "ho_fuzz") {
        // A hidden-object game: its round, objects and element records after the scene's state.
        world.hidden.serializeXml(&archive);
        return;
    }
    if (name == "Scene" && sceneName == "iho_fuzz") {
        // An interactive hidden-object scene: its objects ("IHO_ITEMS") after the scene's state.
        world.interactive.serializeXml(&archive);
        return;
    }
    if (name == "Scene") {
        scene.serializeXml(&archive);
        return;
    }
    if (name == "Element") {
        scene.elements[0]->serializeXml(&archive);
        return;
    }
    if (name == "Task") {
        archive.serializeTask(*task);
        return;
    }
    if (name == "var") {
        VyScriptVariable* variable = scene.scriptContext->findOrCreateVariable("#fuzz");
        if (variable)
            archive.serializeVariable(*variable);
        return;
    }
    EValue value;
    archive.serializeValue(value);
    EValue* pointer = nullptr;
    archive.serializeValueRef(pointer);
    EArray<EValue*> array(10);
    archive.currentNode = node.first_child();
    archive.serializeArray(array, 16);
    archive.currentNode = node;
    std::int8_t small = 0;
    bool flag = false;
    std::int32_t number = 0;
    float real = 0;
    std::int64_t time = 0;
    EInternedString text = nullptr;
    ESceneElement* element = nullptr;
    ESceneGroup* group = nullptr;
    VyScene* sceneRef = nullptr;
    VyScriptFunction* function = nullptr;
    VyScriptTask* taskRef = nullptr;
    VyScriptSignal* signal = nullptr;
    archive.serializeChar(small);
    archive.serializeBool(flag);
    archive.serializeInt(number);
    archive.serializeFloat(real);
    archive.serializeTime(time);
    archive.serializeString(text);
    archive.serializeElementRef(element);
    archive.serializeGroupRef(group);
    archive.serializeSceneRef(sceneRef);
    archive.serializeFunctionRef(function);
    archive.serializeTaskRef(taskRef);
    archive.serializeSignalRef(signal);
}

// Saves what the world holds as the save's nodes: each scene, every item with its name, the task
// "t" and the variable "#fuzz"; the document's text.
std::string writeWorld(FuzzSaveWorld& world) {
    VySaveArchive archive(&world.content);
    archive.writing = 1;
    archive.reading = 0;
    pugi::xml_document document;
    for (VyScene* scene : {&world.scene, static_cast<VyScene*>(&world.untangle), static_cast<VyScene*>(&world.hidden),
                           static_cast<VyScene*>(&world.interactive)}) {
        archive.currentNode = document;
        archive.serializeScene(*scene);
    }
    if (VyInventory* inventory = world.content.inventory) {
        for (VyInventoryItem* item : inventory->items) {
            pugi::xml_node node = document.append_child("item");
            node.append_attribute("name") = item->name ? item->name : "";
            archive.currentNode = node;
            item->serializeXml(&archive);
        }
    }
    archive.currentNode = document;
    archive.serializeTask(*world.task);
    if (VyScriptVariable* variable = world.scene.scriptContext->findVariable(internString("#fuzz"))) {
        archive.currentNode = document;
        archive.serializeVariable(*variable);
    }
    return VySaveArchive::printDocument(document);
}

// Reads every top-level node of the document into the world (at most 64).
void readDocument(VySaveArchive& archive, FuzzSaveWorld& world) {
    archive.reading = 1;
    int nodes = 0;
    for (pugi::xml_node node = archive.globalDocument.first_child(); node && nodes < 64;
         node = node.next_sibling(), nodes++) {
        archive.currentNode = node;
        readNode(archive, world);
    }
}

// The saved text read into a fresh world and saved again; the text that save writes.
std::string reload(const std::string& text) {
    FuzzSaveWorld world;
    VySaveArchive archive(&world.content);
    // What the game wrote always parses.
    if (!VySaveArchive::parseDocument(&archive.globalDocument, text.data(), text.size()))
        __builtin_trap();
    readDocument(archive, world);
    return writeWorld(world);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzSaveWorld::useScratchStateFolder();
    if (size == 0)
        return 0;
    {
        FuzzSaveWorld world;
        VyContent& content = world.content;
        VySaveArchive archive(&content);
        if (data[0] & 1) {
            const std::string path = writeFuzzScratch("input.sav", data + 1, size - 1);
            VySaveArchive::loadZipDocument(&archive.globalDocument, path.c_str());
        } else {
            VySaveArchive::parseDocument(&archive.globalDocument, data + 1, size - 1);
        }
        readDocument(archive, world);
        // The game saves what it read, and a save loaded and saved again comes out the same
        // (the first load may settle what the input left, as a load does).
        const std::string second = reload(writeWorld(world));
        if (reload(second) != second)
            __builtin_trap();
    }
    return 0;
}
