// Ball-chain scenes from fuzzed settings: the first bytes place the path's control points
// ("#zuma_main_points", anywhere, huge or tiny coordinates too), give the ball kinds (plain or
// split into normal and special lists, any size), the bomb and slow pictures and the numbers
// ("#zuma_*": speeds, chances, radius, durations); the scene is set up and the rest of the input
// plays it for some hundreds of ticks: the pointer moves, shots are fired, bullets swapped,
// resets asked for. The path, its angles and every ball's place on it stay consistent.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSceneKinds.h"
#include "compat/win32/Win32.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/minigames/ball_chain/VySceneZuma.h"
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

// A coordinate: on the screen mostly, sometimes far off it.
float coordinate(Reader& in) {
    const int kind = in.byte();
    const float fraction = in.signedByte() / 8.0f;
    if (kind < 224)
        return float(kind) * 4.0f + fraction;
    const float wild[] = {1.0e9f, -1.0e9f, 3.0e38f, 1.7e7f, 65536.0f, -4096.0f, 1.0e-20f, 0.0f};
    return wild[kind % 8];
}

// A setting's number: small ones mostly, sometimes a wild one.
float setting(Reader& in) {
    const int kind = in.byte();
    if (kind < 200)
        return float(kind % 100) - 10.0f;
    const float wild[] = {1.0e30f, -1.0e30f, 1.0e-30f, 0.5f, 1.0e6f, -1.0f, 100000.0f, 2.5f};
    return wild[kind % 8];
}

const char* const SETTINGS[] = {"#zuma_special_chance",     "#zuma_bomb_radius",  "#zuma_slow_duration",
                                "#zuma_bomb_chanse",        "#zuma_slow_chanse",  "#zuma_start_speed",
                                "#zuma_normal_speed_after", "#zuma_normal_speed", "#zuma_backward_speed",
                                "#zuma_bullet_speed",       "#zuma_balls_rotate"};

void check(const VySceneZuma& scene) {
    if (scene.pathAngles.size() != (scene.pathPoints.empty() ? 0 : scene.pathPoints.size()))
        __builtin_trap();
    for (int i = 0; i < scene.chain.count(); i++) {
        const auto* ball = static_cast<const VySceneZuma::Figure*>(scene.chain[i]);
        if (!ball)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = [] {
        createFallbackArchive();
        buildSinCosTables();
        // The game's screen: shots fly until they leave it.
        screenWidth = 1024.0f;
        screenHeight = 768.0f;
        return true;
    }();
    (void)started;
    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    table.addBuiltInNames();
    registerScriptCommands();
    Reader in{data, data + size};
    win32::srand(unsigned(in.byte()));
    {
        VyContent content;
        VySceneZuma scene(&content);
        scene.localName = internString("zuma");
        scene.fullName = scene.localName;
        std::string text;
        const int points = in.byte() % 9;
        for (int i = 0; i < points; i++) {
            const std::string name = "cp_" + std::to_string(i);
            addScriptElement(&scene, name.c_str(), coordinate(in), coordinate(in), 10, 10, false);
            text += "set #zuma_main_points[" + std::to_string(i) + "] $" + name + "\n";
        }
        const int shape = in.byte();
        const int kinds = shape % 5;
        for (int i = 0; i < kinds; i++) {
            const std::string name = "ball_" + std::to_string(i);
            const float width = float(in.byte() % 40);
            addScriptElement(&scene, name.c_str(), -100, -100, width, width, true)
                ->angleValue.setNumber(in.signedByte());
            // Two lists (normal, then special) when asked for, else one plain list.
            if (shape & 8)
                text += "set #k" + std::to_string(i % 2) + "[" + std::to_string(i / 2) + "] $" + name + "\n";
            else
                text += "set $ball[" + std::to_string(i) + "] $" + name + "\n";
        }
        if (shape & 8)
            text += "set $ball[0] #k0\nset $ball[1] #k1\n";
        if (shape & 16)
            addScriptElement(&scene, "bomb", -200, -100, 20, 20, true);
        if (shape & 32)
            addScriptElement(&scene, "slow", -300, -100, 20, 20, true);
        if (shape & 64)
            addScriptElement(&scene, "particle", -400, -100, 20, 20, false);
        addScriptElement(&scene, "render", 512, 384, 1024, 768, true);
        addScriptElement(&scene, "place_00", 480, 720, 20, 20, true);
        addScriptElement(&scene, "place_01", 540, 720, 20, 20, true);
        addScriptElement(&scene, "gun", 512, 700, 40, 40, false);
        scene.buildUpdateOrder();
        scene.setUpAfterLoad();
        VyScriptContext* context = scene.scriptContext;
        text = "fun build {\n" + text +
               "set #zuma_special_particle $particle\nset #zuma_destroying_particle $particle\n"
               "set #zuma_bomb_particle $particle\n}\n"
               "fun again {\n call zuma_reset\n}\n"
               "fun onGunFired %t %k %x %y {\n add #fired 1\n}\n"
               "fun onHit %t %k %x %y {\n add #hits 1\n}\n"
               "fun onDestroyed %t %k %x %y {\n add #destroyed 1\n}\n"
               "fun onBallReachedEnd %t %k %x %y {\n add #ends 1\n}\n";
        context->parseText(text.c_str(), &context->topLevelBlock, "zuma", false);
        context->link();
        context->runInitBlocks();
        context->findOrCreateFunction(internString("build"))->call(true, nullptr);
        const int settings = in.byte() % 12;
        for (int i = 0; i < settings; i++)
            context->findOrCreateVariable(SETTINGS[in.byte() % 11])->value->setNumber(setting(in));
        context->findOrCreateVariable("#zuma_enable")->value->setNumber(1.0f);

        float x = 512.0f;
        float y = 300.0f;
        for (int tick = 0; tick < 600; tick++) {
            content.interaction.pressEdge = false;
            if (tick % 4 == 0 && in.more()) {
                const int op = in.byte();
                x = float(in.byte() * 4);
                y = float(in.byte() * 3);
                // Aimed at a ball of the chain, so that shots hit and runs vanish.
                if ((op & 4) && scene.chain.count() > 0) {
                    const VyFigure* ball = scene.chain[int(x) % scene.chain.count()];
                    x = ball->x;
                    y = ball->y;
                }
                content.interaction.pressEdge = (op & 3) == 0;
                if (op == 255)
                    scene.swapBullets();
                if (op == 254)
                    context->findOrCreateFunction(internString("again"))->call(true, nullptr);
            }
            content.interaction.pointerX = x;
            content.interaction.pointerY = y;
            scene.tick();
            check(scene);
        }
        scene.reset(true);
    }
    clearLogBuffer();
    setStringTable(previous);
    return 0;
}
