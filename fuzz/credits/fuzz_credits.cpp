// Credits: the input as the "credits.xml" of a credits scene with its three layout elements,
// which is set up, prepared, rolled for 300 ticks, entered again and rolled on. A file that does
// not read leaves no lines and no slots.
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
        for (int i = 0; i < 300; i++)
            scene.tick();
        scene.enter();
        for (int i = 0; i < 100; i++)
            scene.tick();
        if (scene.nextEntry > scene.entries.count())
            __builtin_trap();
    }
    setStringTable(previous);
    return 0;
}
