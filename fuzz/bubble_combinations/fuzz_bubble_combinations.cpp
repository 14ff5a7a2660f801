// Bubble combinations: the input as the script file of a bubble-shooter scene, whose ";###" lines
// are read as combinations and laid out on a fixed grid of 10 x 11 fields: the first byte picks
// the combination, new rows are pushed from it and the grid is checked after each. Bad lines are
// refused; every bubble sits in the field that points back to it, with a kind the scene knows.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/minigames/bubble_shooter/VySceneBubbleShooter.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

ESceneElement* addElement(VyScene* scene, const char* name, float x, float y, float width, float height) {
    ESceneElement* element = scene->elementPool.produce();
    element->init(scene, name);
    element->xValue.setNumber(x);
    element->yValue.setNumber(y);
    element->baseWidth = width;
    element->baseHeight = height;
    scene->elementList().append(element);
    return element;
}

void check(VySceneBubbleShooter& scene) {
    if (scene.fields.count() != scene.rows * scene.columns)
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
    writeFuzzScratch("bubbleshooter.script", data, size);
    {
        VyContent content;
        VySceneBubbleShooter scene(&content);
        scene.localName = internString("bubbleshooter");
        scene.fullName = scene.localName;
        scene.folder = internString(fuzzScratchFolder().c_str());
        ESceneElement* tableElement = addElement(&scene, "table", 105, 100, 210, 200);
        addElement(&scene, "gun", 105, 180, 40, 40);
        addElement(&scene, "place_00", 105, 0, 20, 20);
        addElement(&scene, "place_01", 150, 0, 20, 20);
        for (const char* name : {"bubble_00", "bubble_01", "bubble_02"})
            scene.normalKinds.push_back(addElement(&scene, name, -100, -100, 20, 20));
        scene.specialKinds = scene.normalKinds;
        ESceneElement* render = addElement(&scene, "render", 512, 384, 1024, 768);
        render->picture = VySceneImage::produceFrom(&scene.imagePool);
        scene.buildUpdateOrder();
        VyScriptContext* context = scene.scriptContext;
        context->findOrCreateVariable("#_table")->value->setPointer(vtElement, tableElement);
        context->findOrCreateVariable("#_combination")->value->setNumber(size > 0 ? float(data[0] % 100) : 0.0f);
        scene.tickCount = 2;
        scene.loadCombinations();
        if (scene.combinations.size() != VySceneBubbleShooter::COMBINATION_COUNT)
            __builtin_trap();
        if (scene.trySetUp()) {
            scene.lossIndex = 1 << 30;
            check(scene);
            for (int row = 0; row < 30; row++) {
                scene.pending = 0;
                scene.pushNewRow();
                check(scene);
            }
        }
        scene.releaseState();
        scene.releaseState();
    }
    setStringTable(previous);
    return 0;
}
