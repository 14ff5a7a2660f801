// Script text: the input is loaded as a script file of a scene (so "include" words resolve
// against its folder, itself included), parsed again from memory at the front of the list,
// its init blocks and three ticks of script passes run, and the text form of every parsed
// slot written.
#include <cstdint>
#include <string>

#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static bool started = [] {
        createFallbackArchive();
        setStateFolder(fuzzScratchFolder().c_str());
        registerScriptCommands();
        return true;
    }();
    (void)started;
    std::string path = writeFuzzScratch("input.script", data, size);
    // A table per input, so that words from earlier inputs do not pile up.
    VyStringTable table;
    table.addBuiltInNames();
    VyStringTable* previous = setStringTable(&table);
    {
        VyContent content;
        VyScene scene(&content);
        scene.localName = internString("fuzz");
        scene.fullName = scene.localName;
        content.scenes.append(&scene);
        VyScriptContext* context = scene.scriptContext;
        context->loadScriptFile(path.c_str(), &context->topLevelBlock, "fuzz");
        std::string text(reinterpret_cast<const char*>(data), size);
        context->parseText(text.c_str(), &context->topLevelBlock, "fuzz", true);
        context->link();
        // Scripts may loop or recurse for as long as they like ("while", "for", "call"):
        // such inputs are parsed and linked but not run.
        bool mayLoop = text.find("while") != std::string::npos || text.find("for") != std::string::npos ||
                       text.find("call") != std::string::npos;
        if (!mayLoop) {
            context->runInitBlocks();
            for (int tick = 0; tick < 3; tick++) {
                context->tickDelayedClosures();
                context->tickSignals();
                context->tickWaitingClosures();
                context->run();
                context->clearFiredSignals();
            }
            context->flushDelayedClosures();
        }
        printSlots(&context->topLevelBlock, context->host, 0);
        content.scenes.removeAll();
    }
    setStringTable(previous);
    return 0;
}
