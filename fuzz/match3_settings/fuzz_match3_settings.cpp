// Classic match-three settings: the input decoded into script statements that build
// "#mg_match3Properties" (keys, kinds of values, numbers, arrays of kind and field objects) in a
// classic board scene, which is then ticked a few hundred times under presses, drags and
// releases the input also gives. Settings that do not read leave the scene unconfigured.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "compat/win32/Win32.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/minigames/match3/VyScenesMatch3.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool more() const { return m_at < m_size; }
    int byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    int number() { return std::int16_t(std::uint16_t(byte() | (byte() << 8))); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

const char* const SETTING_KEYS[] = {
    "created",         "table",       "cols",      "rows",      "hintTime",          "movingSpeed",
    "matched2",        "matched7",    "figures",   "fields",    "effectThunderbolt", "effectSelection",
    "effectExplosion", "hintSpecial", "tutorial1", "tutorial2", "tutorial3"};
const char* const KIND_KEYS[] = {"background", "foreground", "color", "type", "drop_chance"};
const char* const FIELD_KEYS[] = {"figure", "bottom", "top", "type"};
constexpr int SETTING_KEY_COUNT = int(sizeof SETTING_KEYS / sizeof SETTING_KEYS[0]);

// A value of some kind for a key: a number, the table element, a text or an empty object.
std::string value(Reader& in, int& objects, std::string& before) {
    switch (in.byte() % 5) {
    case 0: return "$table";
    case 1: return "text" + std::to_string(in.byte());
    case 2: {
        const std::string name = "#o" + std::to_string(objects++);
        before += "new_object " + name + "\n";
        return name;
    }
    case 3: return std::to_string(in.byte() % 12 - 2);
    default: return std::to_string(in.number());
    }
}

std::string decode(Reader& in) {
    std::string text = "new_object #mg_match3Properties\n";
    int objects = 0;
    for (int statement = 0; statement < 400 && in.more(); statement++) {
        std::string before;
        switch (in.byte() % 6) {
        case 0: {
            const char* key = SETTING_KEYS[in.byte() % SETTING_KEY_COUNT];
            const std::string v = value(in, objects, before);
            text += before + "set #mg_match3Properties." + key + " " + v + "\n";
            break;
        }
        case 1:
        case 2: {
            // A kind (1) or a field (2) object with some of its keys, into its array.
            const bool kind = statement % 2 == 0;
            const std::string name = "#o" + std::to_string(objects++);
            text += "new_object " + name + "\n";
            const int keys = in.byte();
            const int keyCount = kind ? 5 : 4;
            for (int k = 0; k < keyCount; k++) {
                if (keys & (1 << k))
                    continue;
                const std::string v = value(in, objects, before);
                text += before + "set " + name + "." + (kind ? KIND_KEYS[k] : FIELD_KEYS[k]) + " " + v + "\n";
                before.clear();
            }
            text += std::string("set #mg_match3Properties.") + (kind ? "figures[" : "fields[") +
                    std::to_string(in.byte() + (kind ? 0 : in.byte())) + "] " + name + "\n";
            break;
        }
        case 3: {
            // A run of well-formed fields: a board of the size given so far is likelier to read.
            const int start = in.byte() * 4;
            const int count = in.byte();
            for (int i = 0; i < count; i++) {
                const std::string name = "#o" + std::to_string(objects++);
                text += "new_object " + name + "\nset " + name + ".figure " + std::to_string(in.byte() % 7 - 1) +
                        "\nset " + name + ".bottom -1\nset " + name + ".top -1\nset " + name + ".type " +
                        std::to_string(in.byte() % 8) + "\nset #mg_match3Properties.fields[" +
                        std::to_string(start + i) + "] " + name + "\n";
            }
            break;
        }
        case 4: {
            // Well-formed kinds.
            const int count = in.byte() % 8;
            for (int i = 0; i < count; i++) {
                const std::string name = "#o" + std::to_string(objects++);
                text += "new_object " + name + "\nset " + name + ".background $table\nset " + name +
                        ".foreground 0\nset " + name + ".color " + std::to_string(in.byte() % 5) + "\nset " + name +
                        ".type " + std::to_string(in.number()) + "\nset " + name + ".drop_chance " +
                        std::to_string(in.byte() % 4) + "\nset #mg_match3Properties.figures[" + std::to_string(i) +
                        "] " + name + "\n";
            }
            break;
        }
        default: return text;
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    table.addBuiltInNames();
    registerScriptCommands();
    Reader in(data, size);
    win32::srand(unsigned(in.byte()));
    const std::string script = "fun build_settings {\n" + decode(in) + "}\n";
    {
        VyContent content;
        VyScenesMatch3 scene(&content);
        scene.localName = internString("match3_fuzz");
        scene.fullName = scene.localName;
        ESceneElement* board = scene.elementPool.produce();
        board->init(&scene, "table");
        board->xValue.setNumber(300.0f);
        board->yValue.setNumber(300.0f);
        board->baseWidth = 400.0f;
        board->baseHeight = 400.0f;
        scene.elementList().append(board);
        VyScriptContext* context = scene.scriptContext;
        context->findOrCreateVariable("$table")->value->setPointer(vtElement, board);
        context->parseText(script.c_str(), &context->topLevelBlock, "match3_fuzz", false);
        context->link();
        context->runInitBlocks();
        context->findOrCreateFunction(internString("build_settings"))->call(true, nullptr);
        // Presses, drags and releases over the board from what is left of the input.
        float x = 300.0f;
        float y = 300.0f;
        bool down = false;
        for (int tick = 0; tick < 300; tick++) {
            if (tick % 3 == 0 && in.more()) {
                const int action = in.byte();
                x = 80.0f + float(in.byte()) * 1.8f;
                y = 80.0f + float(in.byte()) * 1.8f;
                down = (action & 1) != 0;
            }
            scene.tickWithInput(x, y, down);
            if (tick % 7 == 0)
                scene.stepSceneEffects();
        }
        // Asks the functions the scene defines as a script would.
        scene.findHint();
    }
    setStringTable(previous);
    return 0;
}
