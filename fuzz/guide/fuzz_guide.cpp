// Strategy guide: the input as the "guide.xml" of a guide scene with its nine layout elements:
// read (with a steps and a pictures limit for inputs of odd length), limited, shown and paged
// through forwards, backwards, to pages in and out of range and to the contents. A file that
// does not read leaves no pages.
#include <cstddef>
#include <cstdint>

#include "platform/resources/KResource.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/minigames/strategy_guide/VySceneStrategyGuide.h"
#include "source/script/VyScriptContext.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

void addElement(VyScene* scene, const char* name) {
    ESceneElement* element = scene->elementPool.produce();
    element->init(scene, name);
    element->baseWidth = 300;
    element->baseHeight = 40;
    scene->elementList().append(element);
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
    {
        VyContent content;
        VySceneStrategyGuide scene(&content);
        scene.localName = internString("guide");
        scene.fullName = scene.localName;
        for (const char* name : {"sg_title", "sg_text", "sg_toc_title", "sg_toc_text", "sg_image_01", "sg_image_02",
                                 "sg_image_03", "sg_image_04", "sg_image_05"})
            addElement(&scene, name);
        if (size % 2) {
            scene.scriptContext->findOrCreateVariable("#e_limit_guide_steps")->value->setNumber(7.0f);
            scene.scriptContext->findOrCreateVariable("#e_limit_guide_imgs")->value->setNumber(3.0f);
        }
        scene.buildUpdateOrder();
        scene.setUpAfterLoad();
        const bool read = scene.readGuide(data, size);
        if (!read && (scene.chapters.count() > 0 || scene.contents))
            __builtin_trap();
        scene.onContentInit();
        int steps = 0;
        for (const StrategyGuideChapter* chapter : scene.chapters) {
            if (chapter->pages.count() == 0)
                __builtin_trap();
            for (const StrategyGuidePage* page : chapter->pages)
                steps += page->steps.count();
        }
        if (size % 2 && steps > 7)
            __builtin_trap();
        scene.enter();
        for (int i = 0; i < 40; i++)
            scene.nextPage();
        for (int i = 0; i < 45; i++)
            scene.previousPage();
        scene.gotoPage(1, 2);
        scene.gotoPage(0, 1000000);
        scene.gotoPage(-1, 0);
        scene.gotoContents();
        scene.nextPage();
        scene.leave();
    }
    setStringTable(previous);
    return 0;
}
