// Untangle scenes from fuzzed settings: the first bytes place the pins (anywhere, far off the
// screen too), size the two base string elements, set "#UNTANGLE_LOW_ANGLE",
// "#UNTANGLE_KEEP_STRINGS", "#UNTANGLE_STRETCH_STRINGS" and "#UNTANGLE_BLOCK_CHECK", and join
// pins by strings through "new_untangle_string"; the rest of the input plays: pins are dragged,
// strings cleared and joined again, and every step is ticked (crossings, angles, game over) and
// drawn.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/minigames/untangle/VySceneUntangle.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

struct Reader {
    const std::uint8_t* at;
    const std::uint8_t* end;
    bool more() const { return at < end; }
    int byte() { return at < end ? *at++ : 0; }
    float signedByte() { return float(std::int8_t(byte())); }
};

ESceneElement* addElement(VyScene* scene, const char* name, float x, float y, float w, float h) {
    ESceneElement* element = scene->elementPool.produce();
    element->init(scene, name);
    element->xValue.setNumber(x);
    element->yValue.setNumber(y);
    element->baseWidth = w;
    element->baseHeight = h;
    scene->elementList().append(element);
    const std::string variable = std::string("$") + name;
    scene->scriptContext->findOrCreateVariable(variable.c_str())->value->setPointer(vtElement, element);
    return element;
}

// A coordinate: on the screen mostly, sometimes far off it.
float coordinate(Reader& in) {
    const int kind = in.byte();
    const float fraction = in.signedByte() / 8.0f;
    if (kind < 232)
        return float(kind) * 4.0f + fraction;
    const float wild[] = {1.0e9f, -1.0e9f, 3.0e38f, 1.7e7f, 100000.0f, -4096.0f, 1.0e-20f, 0.0f};
    return wild[kind % 8];
}

void set(VyScene& scene, const char* name, float value) {
    scene.scriptContext->findOrCreateVariable(name)->value->setNumber(value);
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
    Reader in{data, data + size};
    {
        VyContent content;
        VySceneUntangle scene(&content);
        scene.localName = internString("mg_untangle");
        scene.fullName = scene.localName;
        const int pins = in.byte() % 10;
        std::vector<ESceneElement*> pin;
        for (int i = 0; i < pins; i++) {
            const std::string name = "untangle_pin_" + std::to_string(i);
            pin.push_back(addElement(&scene, name.c_str(), coordinate(in), coordinate(in), 20, 20));
        }
        const int bases = in.byte();
        for (const char* name : {"untangle_string", "untangle_string_tangled"}) {
            if (bases & (name[15] ? 2 : 1))
                continue;
            ESceneElement* base = addElement(&scene, name, 0, 0, float(in.byte() % 40), 4);
            base->sxValue.setNumber(in.signedByte() / 16.0f);
            base->zValue.setNumber(5.0f);
        }
        if (bases & 4)
            set(scene, "#UNTANGLE_LOW_ANGLE", in.signedByte());
        if (bases & 8)
            set(scene, "#UNTANGLE_KEEP_STRINGS", 1.0f);
        if (bases & 16)
            set(scene, "#UNTANGLE_STRETCH_STRINGS", 1.0f);
        if (bases & 32)
            set(scene, "#UNTANGLE_BLOCK_CHECK", 1.0f);
        scene.buildUpdateOrder();
        scene.setUpAfterLoad();
        scene.afterContentLoaded();
        VyScriptContext* context = scene.scriptContext;
        std::string text =
            "fun join {\n new_untangle_string #first #second\n}\n"
            "fun clear {\n clear_untangle_strings\n}\n"
            "fun on_untangle_game_over {\n add #over 1\n}\n";
        context->parseText(text.c_str(), &context->topLevelBlock, "mg_untangle", false);
        context->link();
        context->runInitBlocks();
        auto join = [&](int first, int second) {
            context->findOrCreateVariable("#first")->value->setPointer(vtElement, pin[std::size_t(first)]);
            context->findOrCreateVariable("#second")->value->setPointer(vtElement, pin[std::size_t(second)]);
            context->findOrCreateFunction(internString("join"))->call(true, nullptr);
        };
        const int strings = in.byte() % 16;
        for (int i = 0; i < strings && pins > 0; i++)
            join(in.byte() % pins, in.byte() % pins);

        for (int step = 0; step < 100 && in.more(); step++) {
            const int op = in.byte() % 4;
            if (op == 0 && pins > 0) {  // a pin dragged
                ESceneElement* dragged = pin[std::size_t(in.byte() % pins)];
                dragged->xValue.setNumber(coordinate(in));
                dragged->yValue.setNumber(coordinate(in));
            } else if (op == 1 && pins > 0) {
                join(in.byte() % pins, in.byte() % pins);
            } else if (op == 2 && in.byte() % 8 == 0) {
                context->findOrCreateFunction(internString("clear"))->call(true, nullptr);
            }
            scene.tick();
            scene.drawStrings();
        }
        scene.tick();
        scene.drawStrings();
    }
    clearLogBuffer();
    setStringTable(previous);
    return 0;
}
