// Script-object stores: the input is a store file, loaded into a script object of a scene
// (XMLDataStore::load, the decoding of entries, nested stores and "name.N" array runs, the
// deprecation call), then written back into a store, dumped and reset; the same text is also
// read as a snapshot in memory.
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
        XMLDataStoreSnapshot snapshot;
        object->writeEntries(snapshot);
        XMLDataStore back("back", "", 1);
        back.clear();
        back.fill(snapshot);
        std::string text = back.documentText();
        // What was written reads again.
        XMLDataStore again("again", "", 1);
        again.loadText(text.data(), text.size());
        XMLDataStore raw("raw", "", 2);
        raw.loadText(reinterpret_cast<const char*>(data), size);
        VyScriptObject::reset(object);
        content.scenes.removeAll();
    }
    setStringTable(previous);
    return 0;
}
