// What a game and its scripts set, played through every kind of scene the game has. The input:
// an optional first line of one digit that picks the kind of scene (without it, the ball chain),
// then three texts split by lines "--": a "game.xml", a "game.cfg" and settings lines
// "#name number" (numbers as a script sets them: 1e30, -1e9, nan, inf too; a name with a dot,
// "#mg_match3Properties.hintTime", sets that member of the object as "set" does). The description
// is read and its screen becomes the screen the scenes play on; the configuration is the game's
// while they play; the settings are set in the scene's script context before it is set up and
// again mid-game. The kinds:
//   0 a ball chain on a path across the screen, with shots fired at the chain and a run taken
//     out between two balls of one kind: its balls must stay on their path;
//   1 a location: a scene of elements as the root scene, the HUD's inventory bar of eight items,
//     its message, pointer and pick-up flights from the scene into the bar, the pointer sweeping
//     over the bar and clicking;
//   2 a hidden-object scene dealt as a list, then played in silhouettes, and the same as an "mho"
//     scene over its background;
//   3 an interactive hidden-object scene whose pieces are collected and objects used;
//   4 a bubble shooter of two combinations, shot at;
//   5 a mahjong board dealt, its free pairs taken, shuffled, hinted and dealt again;
//   6 a classic match-three board built by its "#mg_match3Properties", pressed and dragged;
//   7 a grid match-three board of the default table, clicked and dragged;
//   8 an untangle puzzle of five pins joined by strings, dragged about.
// Each is ticked and drawn some hundreds of times; the sizes read from the description must be
// in their range.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "compat/win32/Win32.h"
#include "fuzz/FuzzEngine.h"
#include "fuzz/FuzzScratchFile.h"
#include "fuzz/FuzzSceneKinds.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyGameInfo.h"
#include "source/game/VyContent.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/game/hidden_object/VySceneIho.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/game/hud/VyPickingAnimation.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryIhoItem.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/minigames/ball_chain/VySceneZuma.h"
#include "source/minigames/bubble_shooter/VySceneBubbleShooter.h"
#include "source/minigames/grid_match3/EField.h"
#include "source/minigames/grid_match3/EMatch3.h"
#include "source/minigames/grid_match3/ETable.h"
#include "source/minigames/mahjong/VyMahjongBoard.h"
#include "source/minigames/mahjong/VySceneMahjong.h"
#include "source/minigames/match3/VyScenesMatch3.h"
#include "source/minigames/untangle/VySceneUntangle.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

enum Kind : int {
    BALL_CHAIN = 0,
    LOCATION,
    HIDDEN_OBJECT,
    INTERACTIVE,
    BUBBLE_SHOOTER,
    MAHJONG,
    CLASSIC_MATCH3,
    GRID_MATCH3,
    UNTANGLE,
    KIND_COUNT
};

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

// A member setting's name is a script word: "#object.key", letters, digits, '_', '.', '[', ']'.
bool isMemberName(const std::string& name) {
    if (name.find('.') == std::string::npos || name.size() > 200)
        return false;
    return std::all_of(name.begin() + 1, name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '[' || c == ']';
    });
}

// The script function that sets the member settings from numbered holder variables, as a
// scene script's "set" does; every kind's script holds it.
std::string memberFunction(const std::vector<Setting>& settings) {
    std::string text = "fun settings_members {\n";
    for (std::size_t i = 0; i < settings.size(); i++)
        if (isMemberName(settings[i].name))
            text += " set " + settings[i].name + " #settings_member_" + std::to_string(i) + "\n";
    return text + "}\n";
}

// The scene's script: its own text, then the member settings' function.
void loadScript(VyScene& scene, const std::string& text, const std::vector<Setting>& settings, const char* name) {
    VyScriptContext* context = scene.scriptContext;
    const std::string whole = text + memberFunction(settings);
    context->parseText(whole.c_str(), &context->topLevelBlock, name, false);
    context->link();
    context->runInitBlocks();
}

void applySettings(VyScene& scene, const std::vector<Setting>& settings) {
    VyScriptContext* context = scene.scriptContext;
    bool members = false;
    for (std::size_t i = 0; i < settings.size(); i++) {
        const Setting& setting = settings[i];
        std::string name = setting.name;
        if (isMemberName(name)) {
            name = "#settings_member_" + std::to_string(i);
            members = true;
        } else if (name.find('.') != std::string::npos) {
            continue;
        }
        if (VyScriptVariable* variable = context->findOrCreateVariable(name.c_str()))
            variable->value->setNumber(setting.value);
    }
    if (members)
        context->findOrCreateFunction(internString("settings_members"))->call(true, nullptr);
}

void setNumber(VyScene& scene, const char* name, float value) {
    if (VyScriptVariable* variable = scene.scriptContext->findOrCreateVariable(name))
        variable->value->setNumber(value);
}

// The pointer of a tick: sweeping the screen, pressed every few ticks.
void movePointer(VyContent& content, int tick, int pressEvery) {
    content.interaction.pointerX = float((tick * 37) % std::max(1, int(screenWidth)));
    content.interaction.pointerY = float((tick * 23) % std::max(1, int(screenHeight)));
    content.interaction.pressEdge = tick % pressEvery == 0;
}

// The screen globals as the game sets them from its description (wide, then portrait).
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
    screenOffsetX = screenOffsetY = 0.0f;
    wideScreenWidth = info.wideScreenWidth;
    screenPortrait = info.portraitMode;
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
        addScriptElement(&scene, name.c_str(), points[i][0], points[i][1], 10, 10, false);
        text += "set #zuma_main_points[" + std::to_string(i) + "] $" + name + "\n";
    }
    for (int i = 0; i < 3; i++) {
        const std::string name = "ball_" + std::to_string(i);
        addScriptElement(&scene, name.c_str(), -100, -100, 20, 20, true);
        text += "set $ball[" + std::to_string(i) + "] $" + name + "\n";
    }
    addScriptElement(&scene, "bomb", -200, -100, 20, 20, true);
    addScriptElement(&scene, "slow", -300, -100, 20, 20, true);
    addScriptElement(&scene, "render", screenHalfWidth, screenHalfHeight, screenWidth, screenHeight, true);
    addScriptElement(&scene, "place_00", screenHalfWidth - 30, screenHeight - 40, 20, 20, true);
    addScriptElement(&scene, "place_01", screenHalfWidth + 30, screenHeight - 40, 20, 20, true);
    addScriptElement(&scene, "gun", screenHalfWidth, screenHeight - 60, 40, 40, false);
    scene.buildUpdateOrder();
    scene.setUpAfterLoad();
    VyScriptContext* context = scene.scriptContext;
    loadScript(scene, "fun build {\n" + text + "}\n", settings, "zuma");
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

// A location as the root scene with the HUD: the bar of eight items (five on it, three flown in
// from the scene's elements), its message and pointer, the pointer sweeping over the bar.
void playLocation(VyContent& content, FuzzEngine& drawing, const std::vector<Setting>& settings) {
    VyScene scene(&content);
    scene.localName = scene.fullName = internString("harbour");
    content.engine = &drawing.engine;
    content.scenes.append(&scene);
    content.rootScene = content.mainScene = content.activeScene = &scene;
    content.contentName = internString("main");
    ESceneElement* background = addScriptElement(&scene, "inventory_background", screenHalfWidth, screenHeight - 50.0f,
                                                 screenWidth, 100.0f, true);
    content.inventoryBackground = background;
    content.hudInventoryLeft =
        addScriptElement(&scene, "hud_inventory_left", 30.0f, screenHeight - 50.0f, 30, 60, true);
    content.hudInventoryRight =
        addScriptElement(&scene, "hud_inventory_right", screenWidth - 30.0f, screenHeight - 50.0f, 30, 60, true);
    ESceneElement* things[3];
    const char* const thingNames[3] = {"cup", "rope", "lamp"};
    for (int i = 0; i < 3; i++)
        things[i] = addScriptElement(&scene, thingNames[i], 200.0f + 150.0f * float(i), screenHalfHeight, 40, 40, true);
    loadScript(scene, "fun on_inventory_slidein {\n add #slid 1\n}\n", settings, "harbour");
    scene.buildUpdateOrder();
    scene.setUpAfterLoad();
    content.bindScriptGlobals();
    content.mainScene = content.activeScene = &scene;
    applySettings(scene, settings);

    auto* bar = new VyInventoryBar(&content);
    bar->contentName = content.contentName;
    content.inventoryBar = bar;
    content.inventory = bar;
    content.attachInventoryBar();
    VyInventoryItem* flown[3] = {};
    for (int i = 0; i < 8; i++) {
        const std::string name = i < 3 ? thingNames[i] : "item" + std::to_string(i);
        auto* item = new VyInventoryItem(bar, name.c_str());
        bar->addItem(item);
        if (i < 3) {
            flown[i] = item;
            continue;
        }
        item->VyInventoryItemBase::picked.setNumber(1.0f);
        bar->addToBar(item);
    }
    content.initInventoryBar();
    for (int tick = 0; tick < 400; tick++) {
        if (tick == 200)
            applySettings(scene, settings);
        // Over the bar's band half of the time, so that it slides in and out.
        movePointer(content, tick, 17);
        if ((tick / 50) % 2 == 0)
            content.interaction.pointerY = screenHeight - float(tick % 60);
        if (tick % 100 == 30 && tick / 100 < 3)
            content.startPickAnimation(VyPickingAnimation::TO_SLOT, things[tick / 100], flown[tick / 100], nullptr);
        if (tick % 120 == 60)
            content.hudMessage.show("A message", 150, tick % 240 == 60);
        if (tick % 90 == 45)
            bar->showItemTooltip(bar->bar.isEmpty() ? nullptr : bar->bar[0], 100);
        content.stepInventorySlide();
        if (content.interaction.pressEdge)
            bar->handleInput(nullptr);
        content.interaction.carriedItem = nullptr;
        content.tickHud();
        scene.tick();
        content.scrollInventoryBar();
        content.updateInventoryArrows();
        content.stepPointerLights();
        scene.draw(1.0f, nullptr, true);
        content.drawInventoryCounters();
        content.drawPointer();
        if (bar->state < VyInventoryBar::HIDDEN || bar->state > VyInventoryBar::SLIDING_OUT)
            __builtin_trap();
    }
    content.interaction.pressEdge = false;
    content.interaction.carriedItem = nullptr;
    bar->hoveredItem = nullptr;
    content.pickingAnimations.reset();
    delete content.inventory;
    content.inventory = nullptr;
    content.inventoryBar = nullptr;
    content.inventoryBackground = content.hudInventoryLeft = content.hudInventoryRight = nullptr;
    content.releaseRunningParticles();
    content.rootScene = content.mainScene = content.activeScene = nullptr;
    content.scenes.removeAll();
    content.engine = nullptr;
}

// The list, then the silhouettes: every few ticks the next object is found.
void playHiddenObjects(VyContent& content, const char* sceneName, const std::vector<Setting>& settings) {
    VySceneHo scene(&content);
    showFuzzScene(content, scene, sceneName);
    addHiddenObjects(scene);
    loadScript(scene, "", settings, sceneName);
    applySettings(scene, settings);
    dealHiddenObjects(scene);
    int finishedAt = -1;
    for (int tick = 0; tick < 900; tick++) {
        if (pastTheFinish(scene.finished, tick, finishedAt))
            break;
        // Settings again mid-game (at a tick with no other move).
        if (tick == 200)
            applySettings(scene, settings);
        findHiddenObjects(scene, tick);
        movePointer(content, tick, 30);
        scene.tick();
        if (tick % 25 == 0) {
            scene.draw(1.0f, nullptr, true);
            scene.drawItemList();
        }
    }
    content.interaction.pressEdge = false;
    leaveFuzzScene(content, scene);
}

void playInteractive(VyContent& content, const std::vector<Setting>& settings) {
    VySceneIho scene(&content);
    scene.inventory = content.inventory;
    showFuzzScene(content, scene, "iho_fz");
    addInteractiveObjects(scene);
    loadScript(scene, "", settings, "iho_fz");
    applySettings(scene, settings);
    setUpInteractive(scene);
    int used = 0;
    int finishedAt = -1;
    for (int tick = 0; tick < 400; tick++) {
        // A little past the end of the game, for the last shrinks and the bar.
        if (pastTheFinish(scene.finished, tick, finishedAt))
            break;
        if (tick == 200)
            applySettings(scene, settings);
        playInteractiveTick(content, scene, tick, used);
        if (tick % 20 == 0) {
            scene.draw(1.0f, nullptr, true);
            scene.drawItems();
        }
    }
    content.interaction.pressEdge = false;
    content.inventory->hoveredItem = nullptr;
    leaveFuzzScene(content, scene);
}

// The hidden-object kinds need a root scene and an inventory, as a game has.
void playHiddenObjectKind(VyContent& content, Kind kind, const std::vector<Setting>& settings) {
    content.particles.fill(VyParticlePools::START_INSTANCES, VyParticlePools::START_PARTICLES);
    VyScene root(&content);
    startHoGame(content, root);
    if (kind == HIDDEN_OBJECT) {
        playHiddenObjects(content, "ho_fz", settings);
        content.scenes.append(&root);
        playHiddenObjects(content, "mho_fz", settings);
    } else {
        playInteractive(content, settings);
    }
    endHoGame(content);
}

void playBubbleShooter(VyContent& content, const std::vector<Setting>& settings) {
    const char combinations[] = ";###0|10|12|0|8|1|0|9|2|0|7|3|3|5|0|\n;###1|12|14|1|1|1|2|2|2|\n";
    writeFuzzScratch("bubbleshooter.script", reinterpret_cast<const std::uint8_t*>(combinations),
                     sizeof combinations - 1);
    VySceneBubbleShooter scene(&content);
    scene.localName = scene.fullName = internString("bubbleshooter");
    scene.folder = internString(fuzzScratchFolder().c_str());
    // Ten columns of eleven rows: the first combination (ten by twelve) fills it.
    const float tableWidth = std::min(screenWidth, 200.0f), tableHeight = std::min(screenHeight, 200.0f);
    ESceneElement* table =
        addScriptElement(&scene, "table", screenHalfWidth, tableHeight / 2.0f, tableWidth, tableHeight, false);
    // The gun near the table's foot; the bullet places lie on its line.
    addScriptElement(&scene, "gun", screenHalfWidth, tableHeight - 20.0f, 40, 40, false);
    addScriptElement(&scene, "place_00", screenHalfWidth, 0, 20, 20, false);
    addScriptElement(&scene, "place_01", screenHalfWidth + 45.0f, 0, 20, 20, false);
    std::vector<ESceneElement*> kinds;
    for (const char* name : {"bubble_00", "bubble_01", "bubble_02"})
        kinds.push_back(addScriptElement(&scene, name, -100, -100, 20, 20, true));
    addScriptElement(&scene, "render", screenHalfWidth, screenHalfHeight, screenWidth, screenHeight, true);
    loadScript(scene, "", settings, "bubbleshooter");
    scene.buildUpdateOrder();
    scene.initState();
    scene.normalKinds = scene.specialKinds = kinds;
    scene.scriptContext->findOrCreateVariable("#_table")->value->setPointer(vtElement, table);
    // Random rows unless the settings name a combination.
    setNumber(scene, "#_combination", -1.0f);
    applySettings(scene, settings);
    scene.tickCount = 2;
    for (int tick = 0; tick < 400; tick++) {
        if (tick == 200)
            applySettings(scene, settings);
        movePointer(content, tick, 4);
        content.interaction.pointerY = std::min(content.interaction.pointerY, tableHeight);
        scene.tick();
        if (scene.started)
            checkBubbleGrid(scene);
        if (tick % 20 == 0)
            scene.draw(1.0f, nullptr, true);
    }
    content.interaction.pressEdge = false;
    scene.releaseState();
}

void playMahjong(VyContent& content, const std::vector<Setting>& settings) {
    VySceneMahjong scene(&content);
    scene.localName = scene.fullName = internString("mahjong");
    for (int i = 0; i < 6; i++) {
        const std::string name = "mj_normal_" + std::to_string(i);
        addScriptElement(&scene, name.c_str(), -100, -100, 40, 50, true)->indexValue.setNumber(float(i % 4));
    }
    for (int i = 0; i < 2; i++) {
        const std::string name = "mj_special_" + std::to_string(i);
        addScriptElement(&scene, name.c_str(), -100, -100, 40, 50, true);
    }
    addScriptElement(&scene, "table", screenHalfWidth, screenHalfHeight, screenWidth * 0.8f, screenHeight * 0.8f,
                     false);
    ESceneElement* selection = addScriptElement(&scene, "selection", 0, 0, 10, 10, true);
    addScriptElement(&scene, "selection_glow", 0, 0, 10, 10, true)->parent = selection;
    loadScript(scene,
               "fun e_mj_on_finish {\n add #finished 1\n}\n"
               "fun again {\n call e_mahjong_reset 0\n}\n",
               settings, "mahjong");
    scene.buildUpdateOrder();
    scene.setUpAfterLoad();
    applySettings(scene, settings);
    scene.enter();
    scene.entered();
    checkMahjongBoard(scene.board);
    for (int tick = 0; tick < 400; tick++) {
        if (tick == 200) {
            applySettings(scene, settings);
            scene.scriptContext->findOrCreateFunction(internString("again"))->call(true, nullptr);
        }
        VyMahjongBoard* board = scene.board;
        if (tick % 10 == 5 && board && board->valid && !board->shuffling) {
            EFigure* pair[2] = {};
            if (board->findFreePair(&pair[0], &pair[1]))
                for (EFigure* tile : pair)
                    if (tile->topCell)
                        board->select(tile, board->isFree(tile));
        }
        if (tick % 100 == 55 && board && board->valid && !board->shuffling)
            board->gatherTiles();
        if (tick % 70 == 35) {
            EArray<ESceneElement*> hints(10);
            scene.handleSceneClick(&hints);
        }
        movePointer(content, tick, 13);
        scene.tick();
        content.interaction.pressEdge = false;
        if (tick % 20 == 0)
            scene.draw(1.0f, nullptr, true);
        checkMahjongBoard(scene.board);
    }
    scene.deactivate();
}

void playClassicMatch3(VyContent& content, const std::vector<Setting>& settings) {
    VyScenesMatch3 scene(&content);
    scene.localName = scene.fullName = internString("match3_fz");
    const float size = std::min(screenWidth, screenHeight) * 0.6f;
    addScriptElement(&scene, "table", screenHalfWidth, screenHalfHeight, size, size, false);
    std::string text =
        "fun build_settings {\n new_object #mg_match3Properties\n"
        " set #mg_match3Properties.created 1\n set #mg_match3Properties.table $table\n"
        " set #mg_match3Properties.cols 6\n set #mg_match3Properties.rows 6\n";
    for (int i = 0; i < 5; i++) {
        const std::string kind = "kind_" + std::to_string(i);
        addScriptElement(&scene, kind.c_str(), -100, -100, 30, 30, true);
        text += " new_object #k" + std::to_string(i) + "\n set #k" + std::to_string(i) + ".background $" + kind +
                "\n set #k" + std::to_string(i) + ".foreground 0\n set #k" + std::to_string(i) + ".color " +
                std::to_string(i) + "\n set #k" + std::to_string(i) + ".type 0\n set #k" + std::to_string(i) +
                ".drop_chance 2\n set #mg_match3Properties.figures[" + std::to_string(i) + "] #k" + std::to_string(i) +
                "\n";
    }
    for (int i = 0; i < 36; i++) {
        const std::string field = "#f" + std::to_string(i);
        text += " new_object " + field + "\n set " + field + ".figure " + std::to_string((i * 7 + i / 6) % 5) +
                "\n set " + field + ".bottom -1\n set " + field + ".top -1\n set " + field +
                ".type 0\n set #mg_match3Properties.fields[" + std::to_string(i) + "] " + field + "\n";
    }
    text += " set #mg_match3Properties.effectSelection 4\n set #mg_match3Properties.hintSpecial 3\n}\n";
    loadScript(scene, text, settings, "match3_fz");
    scene.scriptContext->findOrCreateFunction(internString("build_settings"))->call(true, nullptr);
    applySettings(scene, settings);
    bool down = false;
    float x = screenHalfWidth;
    float y = screenHalfHeight;
    for (int tick = 0; tick < 400; tick++) {
        if (tick == 200) {
            applySettings(scene, settings);
            scene.scriptContext->findOrCreateFunction(internString("build_settings"))->call(true, nullptr);
            scene.resetBoard();
        }
        // Presses and drags over the board, one cell at a time.
        if (tick % 3 == 0) {
            x = screenHalfWidth - size / 2.0f + size * float((tick * 7) % 13) / 12.0f;
            y = screenHalfHeight - size / 2.0f + size * float((tick * 5) % 11) / 10.0f;
            down = (tick / 3) % 2 == 0;
        }
        scene.tickWithInput(x, y, down);
        if (tick % 7 == 0)
            scene.stepSceneEffects();
        if (tick % 20 == 0)
            scene.draw(1.0f, nullptr, true);
    }
    scene.findHint();
}

// Every figure on at most one field, and on the field it names.
void checkFigures(const NSMatch3::ETable* board) {
    std::set<const NSMatch3::EFigure*> seen;
    for (const NSMatch3::EField* field : board->fields)
        if (field->figure && (!seen.insert(field->figure).second || field->figure->field != field))
            __builtin_trap();
}

void playGridMatch3(VyContent& content, const std::vector<Setting>& settings) {
    writeFuzzScratch("grid.m3bin", nullptr, 0);
    NSMatch3::EMatch3 scene(&content);
    scene.localName = scene.fullName = internString("grid");
    scene.folder = internString(fuzzScratchFolder().c_str());
    addScriptElement(&scene, "match3", screenHalfWidth, screenHalfHeight, 400, 400, false);
    for (int i = 0; i < 6; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "figure_%02d", i);
        addScriptElement(&scene, name, 0, 0, 20, 20, false)->indexValue.setNumber(float(i));
    }
    addScriptElement(&scene, "selected_figure", 0, 0, 20, 20, false);
    addScriptElement(&scene, "hint_figure", 0, 0, 20, 20, false);
    loadScript(scene,
               "fun e_m3_on_select %t %f {\n set #e_m3_return #ok_select\n}\n"
               "fun e_m3_on_drag %t %f %n {\n set #e_m3_return #ok_drag\n}\n"
               "fun e_m3_on_match %t %a %b %n {\n set #e_m3_return #ok_match\n}\n",
               settings, "grid");
    for (const char* name : {"#ok_select", "#ok_drag", "#ok_match"})
        setNumber(scene, name, 1.0f);
    applySettings(scene, settings);
    scene.buildUpdateOrder();
    scene.setUpAfterLoad();
    scene.onContentInit();
    if (scene.boards.isEmpty())
        return;
    NSMatch3::ETable* board = scene.boards[0];
    for (int tick = 0; tick < 400; tick++) {
        if (tick == 200)
            applySettings(scene, settings);
        if (tick % 5 == 0) {
            NSMatch3::EField* field = board->fieldAt((tick * 7) % 11, (tick * 3) % 9);
            board->selectField(field);
            if (tick % 10 == 0)
                board->requestSwap(board->toFallFrame((tick / 10) & 3));
        }
        scene.tick();
        checkFigures(board);
        if (tick % 20 == 0)
            scene.draw(1.0f, nullptr, true);
    }
}

void playUntangle(VyContent& content, const std::vector<Setting>& settings) {
    VySceneUntangle scene(&content);
    scene.localName = scene.fullName = internString("mg_untangle");
    std::vector<ESceneElement*> pins;
    for (int i = 0; i < 5; i++) {
        const std::string name = "untangle_pin_" + std::to_string(i);
        const float angle = float(i) * 1.2566f;
        pins.push_back(addScriptElement(&scene, name.c_str(), screenHalfWidth + 200.0f * std::cos(angle),
                                        screenHalfHeight + 200.0f * std::sin(angle), 20, 20, false));
    }
    for (const char* name : {"untangle_string", "untangle_string_tangled"}) {
        ESceneElement* base = addScriptElement(&scene, name, 0, 0, 10, 4, true);
        base->zValue.setNumber(5.0f);
    }
    loadScript(scene,
               "fun join {\n new_untangle_string #first #second\n}\n"
               "fun clear {\n clear_untangle_strings\n}\n"
               "fun on_untangle_game_over {\n add #over 1\n}\n",
               settings, "mg_untangle");
    applySettings(scene, settings);
    scene.buildUpdateOrder();
    scene.setUpAfterLoad();
    scene.afterContentLoaded();
    VyScriptContext* context = scene.scriptContext;
    auto join = [&](int first, int second) {
        context->findOrCreateVariable("#first")->value->setPointer(vtElement, pins[std::size_t(first)]);
        context->findOrCreateVariable("#second")->value->setPointer(vtElement, pins[std::size_t(second)]);
        context->findOrCreateFunction(internString("join"))->call(true, nullptr);
    };
    // A star: every string crosses two others.
    for (int i = 0; i < 5; i++)
        join(i, (i + 2) % 5);
    for (int tick = 0; tick < 400; tick++) {
        if (tick == 200) {
            applySettings(scene, settings);
            context->findOrCreateFunction(internString("clear"))->call(true, nullptr);
            for (int i = 0; i < 5; i++)
                join(i, (i + 1) % 5);
        }
        if (tick % 10 == 0) {
            ESceneElement* dragged = pins[std::size_t(tick / 10) % pins.size()];
            dragged->xValue.setNumber(float((tick * 37) % std::max(1, int(screenWidth))));
            dragged->yValue.setNumber(float((tick * 23) % std::max(1, int(screenHeight))));
        }
        scene.tick();
        scene.drawStrings();
    }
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
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Kind kind = BALL_CHAIN;
    if (text.size() >= 2 && text[0] >= '0' && text[0] < char('0' + KIND_COUNT) && text[1] == '\n') {
        kind = Kind(text[0] - '0');
        text.remove_prefix(2);
    }
    const std::vector<std::string> parts = sections(text);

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
        const std::vector<Setting> settings = readSettings(parts[2]);
        switch (kind) {
        case LOCATION: playLocation(content, drawing, settings); break;
        case HIDDEN_OBJECT:
        case INTERACTIVE: playHiddenObjectKind(content, kind, settings); break;
        case BUBBLE_SHOOTER: playBubbleShooter(content, settings); break;
        case MAHJONG: playMahjong(content, settings); break;
        case CLASSIC_MATCH3: playClassicMatch3(content, settings); break;
        case GRID_MATCH3: playGridMatch3(content, settings); break;
        case UNTANGLE: playUntangle(content, settings); break;
        default: playBallChain(content, settings); break;
        }
        game.unload();
    }
    clearLogBuffer();
    setStringTable(previous);
    return 0;
}
