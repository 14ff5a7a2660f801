// Script-object stores: the input is a store file, loaded into a script object of a scene
// (XMLDataStore::load, the decoding of entries, nested stores and "name.N" array runs, the
// deprecation call, a damaged file set aside), then written back as the game writes a store:
// that store must load into a new object, and loaded and written again it must come out the
// same. The object is then reset; the same text is also read as a store in memory.
#include <cstdint>
#include <string>

#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/save/XMLDataStore.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptObjectSaveManager.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

// The store text the game writes for the object.
std::string storeText(const VyScriptObject* object) {
    XMLDataStoreSnapshot snapshot;
    object->writeEntries(snapshot);
    XMLDataStore store("back", "", 1);
    store.clear();
    store.fill(snapshot);
    return store.documentText();
}

// The text as the store of that name, loaded into a new object of the context, which must load
// it; the store text the game writes for that object.
std::string reload(VyScriptContext* context, const char* name, const std::string& text) {
    writeFuzzScratch((std::string(name) + "_store.xml").c_str(), reinterpret_cast<const std::uint8_t*>(text.data()),
                     text.size());
    VyScriptObject* object = context->findOrCreateObject(name);
    if (!object || !VyScriptObject::loadFromStore(object, name, VyStoreLocation{}))
        __builtin_trap();
    return storeText(object);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static bool started = [] {
        createFallbackArchive();
        setStateFolder(fuzzScratchFolder().c_str());
        registerScriptCommands();
        return true;
    }();
    (void)started;
    writeFuzzScratch("fuzz_store.xml", data, size);
    VyStringTable table;
    table.addBuiltInNames();
    VyStringTable* previous = setStringTable(&table);
    {
        VyContent content;
        VyScene scene(&content);
        scene.localName = internString("fuzz");
        scene.fullName = scene.localName;
        content.scenes.append(&scene);
        content.rootScene = &scene;
        VyScriptContext* context = scene.scriptContext;
        context->parseText("fun deprecated_save %a %b %c {\n set #seen %a\n}\n", &context->topLevelBlock, "fuzz",
                           false);
        context->link();
        context->runInitBlocks();

        VyScriptObject* object = context->findOrCreateObject("box");
        VyScriptObject::loadFromStore(object, "fuzz", VyStoreLocation{});
        // The game writes the object it read; that store loads into a new object, and loaded
        // and written again it comes out the same.
        const std::string second = reload(context, "again", storeText(object));
        if (reload(context, "third", second) != second)
            __builtin_trap();
        // The store's own write of what it read grows with what it read, not faster: a tab per
        // level of nesting on every line below it makes a few kilobytes of nesting print as
        // megabytes, unless the reader refuses what no game writes.
        XMLDataStore raw("raw", "", 2);
        if (raw.loadText(reinterpret_cast<const char*>(data), size) && raw.documentText().size() > 256 * size + 4096)
            __builtin_trap();
        VyScriptObject::reset(object);
        content.scenes.removeAll();
    }
    setStringTable(previous);
    return 0;
}
