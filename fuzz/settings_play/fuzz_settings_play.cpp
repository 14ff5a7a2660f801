// What a game and its scripts set, played: the input is three texts split by lines "--": a
// "game.xml", a "game.cfg" and settings lines "#name number" (numbers as a script sets them:
// 1e30, -1e9, nan, inf too). The description is read and its screen becomes the screen the
// scenes play on; the configuration is the game's while they play. A ball-chain scene is set
// up on a path across that screen, the settings are set in its script context before play and
// again mid-game, and it is played for some hundreds of ticks with shots fired at the chain and
// a run taken out between two balls of one kind:
// its balls must stay on their path, and the sizes read from the description in their range.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "compat/win32/Win32.h"
#include "fuzz/FuzzEngine.h"
#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyGameInfo.h"
#include "source/game/VyContent.h"
#include "source/minigames/ball_chain/VySceneZuma.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

// The input's three texts; missing ones are empty.
std::vector<std::string> sections(std::string_view text) {
    std::vector<std::string> parts(3);
    std::size_t part = 0;
    std::size_t start = 0;
    while (part < 3) {
        const std::size_t split = text.find("\n--\n", start);
        if (split == std::string_view::npos || part == 2) {
            parts[part] = std::string(text.substr(start));
            break;
        }
        parts[part++] = std::string(text.substr(start, split - start));
        start = split + 4;
    }
    return parts;
}

struct Setting {
    std::string name;
    float value;
};

// "#name number" lines; other lines are skipped.
std::vector<Setting> readSettings(const std::string& text) {
    std::vector<Setting> list;
    std::size_t start = 0;
    while (start < text.size() && list.size() < 64) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t blank = line.find(' ');
        if (line.size() < 2 || line[0] != '#' || blank == std::string::npos)
            continue;
        list.push_back({line.substr(0, blank), std::strtof(line.c_str() + blank + 1, nullptr)});
    }
    return list;
}

void applySettings(VyScene& scene, const std::vector<Setting>& settings) {
    for (const Setting& setting : settings)
        if (VyScriptVariable* variable = scene.scriptContext->findOrCreateVariable(setting.name.c_str()))
            variable->value->setNumber(setting.value);
}

ESceneElement* addElement(VyScene& scene, const char* name, float x, float y, float w, float h, bool pictured) {
    ESceneElement* element = scene.elementPool.produce();
    element->init(&scene, internString(name));
    element->xValue.setNumber(x);
    element->yValue.setNumber(y);
    element->baseWidth = w;
    element->baseHeight = h;
    if (pictured)
        element->picture = VySceneImage::produceFrom(&scene.imagePool);
    scene.elementList().append(element);
    const std::string variable = std::string("$") + name;
    scene.scriptContext->findOrCreateVariable(variable.c_str())->value->setPointer(vtElement, element);
    return element;
}

// The screen as the game makes it from its description (wide, then portrait).
void takeScreen(const VyGameInfo& info) {
    auto inRange = [](float size) {
        return size >= VyGameInfo::SCREEN_SIZE_MIN && size <= VyGameInfo::SCREEN_SIZE_MAX;
    };
    if (!inRange(info.screenWidth) || !inRange(info.screenHeight) || !inRange(info.wideScreenWidth))
        __builtin_trap();
    float w = info.wideScreen ? info.wideScreenWidth : info.screenWidth;
    float h = info.screenHeight;
    if (info.portraitMode)
        std::swap(w, h);
    screenWidth = w;
    screenHeight = h;
    screenHalfWidth = w / 2.0f;
    screenHalfHeight = h / 2.0f;
}

// A ball chain across the screen, played with the settings.
void playBallChain(VyContent& content, const std::vector<Setting>& settings) {
    VySceneZuma scene(&content);
    scene.localName = scene.fullName = internString("zuma");
    std::string text;
    const float y = screenHalfHeight;
    const float points[3][2] = {{0.0f, y}, {screenWidth * 0.5f, y * 0.5f}, {screenWidth, y}};
    for (int i = 0; i < 3; i++) {
        const std::string name = "cp_" + std::to_string(i);
        addElement(scene, name.c_str(), points[i][0], points[i][1], 10, 10, false);
        text += "set #zuma_main_points[" + std::to_string(i) + "] $" + name + "\n";
    }
    for (int i = 0; i < 3; i++) {
        const std::string name = "ball_" + std::to_string(i);
        addElement(scene, name.c_str(), -100, -100, 20, 20, true);
        text += "set $ball[" + std::to_string(i) + "] $" + name + "\n";
    }
    addElement(scene, "bomb", -200, -100, 20, 20, true);
    addElement(scene, "slow", -300, -100, 20, 20, true);
    addElement(scene, "render", screenHalfWidth, screenHalfHeight, screenWidth, screenHeight, true);
    addElement(scene, "place_00", screenHalfWidth - 30, screenHeight - 40, 20, 20, true);
    addElement(scene, "place_01", screenHalfWidth + 30, screenHeight - 40, 20, 20, true);
    addElement(scene, "gun", screenHalfWidth, screenHeight - 60, 40, 40, false);
    scene.buildUpdateOrder();
    scene.setUpAfterLoad();
    VyScriptContext* context = scene.scriptContext;
    text = "fun build {\n" + text + "}\n";
    context->parseText(text.c_str(), &context->topLevelBlock, "zuma", false);
    context->link();
    context->runInitBlocks();
    context->findOrCreateFunction(internString("build"))->call(true, nullptr);
    context->findOrCreateVariable("#zuma_enable")->value->setNumber(1.0f);
    applySettings(scene, settings);

    // The most a tick can move a ball: the chain's speeds and the slide back, as far as the
    // scene lets them reach.
    int step = 40 + 1 + 5;
    for (const Setting& setting : settings)
        if (setting.name == "#zuma_start_speed" || setting.name == "#zuma_normal_speed" ||
            setting.name == "#zuma_backward_speed")
            step += std::isnan(setting.value) ? 40 : int(std::min(std::fabs(setting.value), VySceneZuma::SPEED_LIMIT));
    for (int tick = 0; tick < 400; tick++) {
        if (tick == 200)
            applySettings(scene, settings);
        content.interaction.pressEdge = tick % 25 == 0;
        if (scene.chainCount() > 0) {
            const VyFigure* ball = scene.chainBall(tick % scene.chainCount());
            content.interaction.pointerX = ball->x;
            content.interaction.pointerY = ball->y;
        }
        // A run vanishes between two balls of one kind, as a good shot leaves it: the far side
        // then slides back to close the gap.
        if (tick == 150 && scene.chainCount() >= 7 && !scene.shot) {
            const int kind = scene.chainBall(2)->kindIndex;
            if (kind >= 0) {
                for (int i = 3; i <= 5; i++)
                    scene.chainBall(i)->kindIndex = (kind + 1) % 3;
                scene.chainBall(6)->kindIndex = kind;
                scene.checkMatches(4);
            }
        }
        scene.tick();
        scene.drawBalls(1.0f);
        // Every ball is on its path, give or take a tick's moves: none drifts past either end.
        const int reach = scene.pathLength() + VySceneZuma::SPAWN_POSITION + 200 + step;
        for (int i = 0; i < scene.chainCount(); i++) {
            const int position = scene.chainBall(i)->pathPos;
            if (position < -reach || position > reach)
                __builtin_trap();
        }
    }
    scene.reset(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = [] {
        startFuzzDrawing();
        createFallbackArchive();
        if (chdir(fuzzScratchFolder().c_str()) != 0)
            std::abort();
        return true;
    }();
    (void)started;
    const std::vector<std::string> parts = sections(std::string_view(reinterpret_cast<const char*>(data), size));

    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    table.addBuiltInNames();
    registerScriptCommands();
    win32::srand(1);
    {
        VyGameInfo info;
        info.setStartValues();
        info.readXml(parts[0].data(), parts[0].size());
        takeScreen(info);

        const std::string path =
            writeFuzzScratch("game.cfg", reinterpret_cast<const std::uint8_t*>(parts[1].data()), parts[1].size());
        VyConfiguration game(path.c_str());
        game.load();
        FuzzEngine drawing;
        drawing.engine.gameConfiguration = &game;
        VyContent content;
        playBallChain(content, readSettings(parts[2]));
    }
    clearLogBuffer();
    setStringTable(previous);
    return 0;
}
