// Credits: the input as the "credits.xml" of a credits scene with its three layout elements,
// which is set up, prepared and rolled to its end, then entered again and rolled to its end once
// more, with the line events defined. A file that does not read leaves no lines and no slots; a
// roll ends only after its last line.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/minigames/credits/ESceneCredits.h"
#include "source/script/VyScriptContext.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

ESceneElement* addElement(VyScene* scene, const char* name, float width, float height) {
    ESceneElement* element = scene->elementPool.produce();
    element->init(scene, name);
    element->baseWidth = width;
    element->baseHeight = height;
    element->cxValue.setNumber(512.0f);
    element->cyValue.setNumber(700.0f);
    scene->elementList().append(element);
    return element;
}

// Ticks a roll is given to reach its end (a file may space its lines as far apart as it likes).
constexpr int ROLL_TICK_LIMIT = 5000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = [] {
        createFallbackArchive();
        return true;
    }();
    (void)started;
    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    table.addBuiltInNames();
    registerScriptCommands();
    writeFuzzScratch("credits.xml", data, size);
    {
        VyContent content;
        ESceneCredits scene(&content);
        scene.localName = internString("credits");
        scene.fullName = scene.localName;
        scene.folder = internString(fuzzScratchFolder().c_str());
        addElement(&scene, "e_credits_target", 10, 10);
        addElement(&scene, "e_credits_title", 600, 30);
        addElement(&scene, "e_credits_text", 400, 20);
        scene.scriptContext->parseText(
            "fun e_on_end_credits {\n set #ended 1\n}\n"
            "fun e_on_text_enter %e {\n add #entered 1\n}\n"
            "fun e_on_text_leave %e {\n add #left 1\n}\n",
            &scene.scriptContext->topLevelBlock, "credits", false);
        scene.scriptContext->link();
        scene.scriptContext->runInitBlocks();
        // Fast, with a small split, so long files roll through and runs are split.
        scene.scriptContext->findOrCreateVariable("#e_speed")->value->setNumber(40.0f);
        scene.scriptContext->findOrCreateVariable("#e_split_num")->value->setNumber(3.0f);
        scene.buildUpdateOrder();
        scene.setUpAfterLoad();
        scene.onContentInit();
        const bool read = scene.slots != nullptr;
        if (!read && scene.entries.count() > 0 && scene.slotCount > 0)
            __builtin_trap();
        if (read && (scene.slotCount < 1 || scene.slotCount > ESceneCredits::SLOT_LIMIT))
            __builtin_trap();
        // Rolled to its end (the end event), twice: from the set-up and from an entry.
        VyScriptContext* context = scene.scriptContext;
        EValue* ended = context->findOrCreateVariable("#ended")->value;
        for (int roll = 0; roll < 2; roll++) {
            ended->setNumber(0.0f);
            int ticks = 0;
            for (; ticks < ROLL_TICK_LIMIT && ended->payload.number == 0.0f; ticks++)
                scene.tick();
            if (scene.nextEntry > scene.entries.count())
                __builtin_trap();
            // A roll ends only once all its lines have been shown.
            if (ended->payload.number != 0.0f && scene.nextEntry != scene.entries.count())
                __builtin_trap();
            scene.enter();
        }
    }
    setStringTable(previous);
    return 0;
}
