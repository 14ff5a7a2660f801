// A fuzzed save loaded into a scene of each kind the game has and played: the location scene
// "fuzz", the hidden-object scene "ho_fuzz", the interactive hidden-object scene "iho_fuzz" and
// the untangle minigame "mg_untangle" of the save fixture's world (FuzzSaveWorld), and the
// minigames set up here as a scene file and its script set them up: the ball chain "zuma", the
// bubble shooter "bubbleshooter", the classic match-three "match3_lamp", the grid match-three
// "arcade_tides", the mahjong "arcade_tiles", the strategy guide "guide" and the credits roll
// "credits" (with a guide and a credits sheet of a few lines each, written to the scratch
// folder). A mahjong keeps nothing in a save: its board takes its size from the hidden-object
// scene under it, so for it the save goes into "ho_fuzz", the main scene, and the mahjong is
// played over it.
// The first byte chooses the scene (its low two bits, then its bits from the fourth up: a byte
// below 8 picks among the first four kinds) and the form (the third bit): set, the rest is the
// scene's saved part as it is; clear, the second byte is the stream's version and the rest a plan
// that a writer turns into well-formed records (ints, bytes, texts, times, the record letters of
// the scene parts and the names of the world and the minigames), so that the reader meets valid
// records with arbitrary numbers in them. Whatever the read took, the scene is then ticked and
// drawn 300 times, as the game would after the load, with the pointer moving and pressing; after
// every tick the minigames' own invariants hold (the ball chain's path and balls, the bubble
// grid's fields and bubbles, the mahjong's tiles and cells), as in their own harnesses.
// With VY_SCENE_SAVES_SEEDS naming a folder, the harness first writes there a seed for each
// minigame: the save the scene itself writes after some ticks of play, in the "as it is" form.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "fuzz/FuzzSceneKinds.h"
#include "compat/win32/Win32.h"
#include "fuzz/FuzzEngine.h"
#include "fuzz/FuzzSaveWorld.h"
#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/minigames/ball_chain/VySceneZuma.h"
#include "source/minigames/bubble_shooter/VySceneBubbleShooter.h"
#include "source/minigames/credits/ESceneCredits.h"
#include "source/minigames/grid_match3/EMatch3.h"
#include "source/minigames/mahjong/VyMahjongBoard.h"
#include "source/minigames/mahjong/VySceneMahjong.h"
#include "source/minigames/match3/VyScenesMatch3.h"
#include "source/minigames/strategy_guide/VySceneStrategyGuide.h"
#include "source/save/VySaveStream.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

namespace {

// The scene kinds, in the order the first byte picks them.
enum Kind {
    LOCATION,
    HIDDEN_OBJECT,
    INTERACTIVE,
    UNTANGLE,
    BALL_CHAIN,
    BUBBLE_SHOOTER,
    MATCH3_CLASSIC,
    MATCH3_GRID,
    MAHJONG,
    GUIDE,
    CREDITS,
    KIND_COUNT
};

Kind kindOf(std::uint8_t first) {
    return Kind(((first >> 3) * 4 + (first & 3)) % KIND_COUNT);
}

std::uint8_t firstByteOf(Kind kind, bool asItIs) {
    return std::uint8_t((int(kind) & 3) | (int(kind) >> 2) << 3 | (asItIs ? 4 : 0));
}

// The names the minigames' saves hold: their scenes, elements and the settings variables they
// read; the plan writer draws from them besides the world's names.
const char* const MINIGAME_WORDS[] = {
    // The ball chain.
    "zuma", "cp_0", "cp_1", "cp_2", "cp_3", "ball_0", "ball_1", "ball_2", "bomb", "slow", "particle", "render",
    "place_00", "place_01", "gun", "$ball", "#zuma_main_points", "#zuma_enable", "#zuma_special_chance",
    "#zuma_bomb_radius", "#zuma_slow_duration", "#zuma_bomb_chanse", "#zuma_slow_chanse", "#zuma_start_speed",
    "#zuma_normal_speed_after", "#zuma_normal_speed", "#zuma_backward_speed", "#zuma_bullet_speed",
    "#zuma_balls_rotate", "#zuma_barriers", "#zuma_special_particle", "#zuma_destroying_particle",
    "#zuma_bomb_particle",
    // The bubble shooter.
    "bubbleshooter", "table", "bubble_00", "bubble_01", "bubble_02", "$bubble", "#_table", "#_combination",
    "#_bullet_speed", "#_drop_speed", "#_sticky_ceiling", "#_new_bubbles_after", "#_minimum_rows",
    "#e_start_with_random_rows", "#e_special_chance", "#e_special_row", "#e_special", "#bubbleshooter_enable",
    "#bubbleshooter_gun_enable", "#_destroying_element",
    // The classic match-three.
    "match3_lamp", "kind_0", "kind_1", "kind_2", "kind_3", "#mg_match3Properties", "#e_ping_pong_speed",
    "#e_ping_pong_offset",
    // The grid match-three.
    "arcade_tides", "match3", "figure_00", "figure_01", "figure_02", "figure_03", "figure_04", "figure_05",
    "selected_figure", "hint_figure", "#e_m3_return",
    // The mahjong.
    "arcade_tiles", "mj_normal_0", "mj_normal_1", "mj_normal_2", "mj_normal_3", "mj_special_0", "selection",
    "selection_glow",
    // The strategy guide.
    "guide", "sg_title", "sg_text", "sg_toc_title", "sg_toc_text", "sg_image_01", "#e_limit_guide_steps",
    "#e_limit_guide_imgs", "#e_sg_current_chapter", "#e_sg_chapter_current_page",
    // The credits roll.
    "credits", "e_credits_target", "e_credits_title", "e_credits_text", "#e_speed", "#e_paused", "#e_vertical_offset",
    "#e_horizontal_offset", "#e_top_limit", "#e_bottom_limit", "#e_end_border"};
constexpr int MINIGAME_WORD_COUNT = int(sizeof(MINIGAME_WORDS) / sizeof(MINIGAME_WORDS[0]));

// Writes the plan's records; stops at the end of the plan.
void writePlan(VySaveStream& stream, const std::uint8_t* data, size_t size) {
    size_t at = 0;
    auto take = [&](void* out, size_t n) {
        std::memset(out, 0, n);
        const size_t got = size - at < n ? size - at : n;
        std::memcpy(out, data + at, got);
        at += got;
    };
    while (at < size) {
        const std::uint8_t op = data[at++];
        switch (op % 6) {
        case 0: {
            std::int32_t value = 0;
            take(&value, 4);
            stream.serializeInt(value);
            break;
        }
        case 1: {
            // A small number: the counts, flags, indexes and value kinds the readers ask for.
            std::int32_t value = static_cast<std::int8_t>(op) / 5;
            stream.serializeInt(value);
            break;
        }
        case 2: {
            std::uint8_t value = 0;
            take(&value, 1);
            stream.serializeByte(value);
            break;
        }
        case 3: {
            std::uint8_t length = 0;
            take(&length, 1);
            char text[256] = {};
            take(text, length);
            EInternedString interned = internString(text);
            stream.serializeString(interned);
            break;
        }
        case 4: {
            EValue value;
            float number = 0.0f;
            take(&number, 4);
            value.setNumber(number);
            stream.serializeValue(value);
            break;
        }
        default: {
            // A record letter of the scene parts, or a name the world knows (picks 11 to 30), or
            // a name of the minigames that the next byte chooses (picks from 31 on).
            static const char* const words[] = {"fuzz",
                                                "a",
                                                "b",
                                                "t",
                                                "crop_a",
                                                "#v",
                                                "ho_cup",
                                                "picked_ho_cup",
                                                "target_ho_cup",
                                                "ho_rope|a",
                                                "ho_rope|b",
                                                "ho_rope",
                                                "iho_fuzz",
                                                "gear",
                                                "iho_gear_01",
                                                "iho_gear_02",
                                                "sil_gear",
                                                "untangle_pin_1",
                                                "untangle_pin_2",
                                                "untangle_pin_3"};
            constexpr int WORDS = sizeof(words) / sizeof(words[0]);
            static const char letters[] = "XERVTPAGHOL";
            constexpr int LETTERS = sizeof(letters) - 1;
            const int pick = op / 6;
            if (pick < LETTERS) {
                std::uint8_t letter = static_cast<std::uint8_t>(letters[pick]);
                stream.serializeByte(letter);
            } else if (pick < LETTERS + WORDS) {
                EInternedString word = internString(words[pick % WORDS]);
                stream.serializeString(word);
            } else {
                std::uint8_t which = 0;
                take(&which, 1);
                EInternedString word = internString(MINIGAME_WORDS[which % MINIGAME_WORD_COUNT]);
                stream.serializeString(word);
            }
            break;
        }
        }
    }
}

void named(VyScene* scene, const char* name) {
    scene->localName = internString(name);
    scene->fullName = scene->localName;
}

// Runs a scene's script as its load does: its text read and linked, its init blocks run.
void runScript(VyScene* scene, const char* text) {
    VyScriptContext* context = scene->scriptContext;
    context->parseText(text, &context->topLevelBlock, scene->localName, false);
    context->link();
    context->runInitBlocks();
}

// A ball chain on a path of four control points, with three ball kinds, bombs and slow-downs.
VyScene* makeBallChain(VyContent* content) {
    auto* scene = new VySceneZuma(content);
    named(scene, "zuma");
    const float points[4][2] = {{100, 100}, {900, 150}, {850, 500}, {150, 600}};
    for (int i = 0; i < 4; i++) {
        const std::string name = "cp_" + std::to_string(i);
        addScriptElement(scene, name.c_str(), points[i][0], points[i][1], 10, 10, false);
    }
    for (int i = 0; i < 3; i++) {
        const std::string name = "ball_" + std::to_string(i);
        addScriptElement(scene, name.c_str(), -100, -100, 24, 24, true);
    }
    addScriptElement(scene, "bomb", -200, -100, 24, 24, true);
    addScriptElement(scene, "slow", -300, -100, 24, 24, true);
    addScriptElement(scene, "particle", -400, -100, 20, 20, false);
    addScriptElement(scene, "render", 512, 384, 1024, 768, true);
    addScriptElement(scene, "place_00", 480, 720, 24, 24, true);
    addScriptElement(scene, "place_01", 540, 720, 24, 24, true);
    addScriptElement(scene, "gun", 512, 700, 40, 40, false);
    scene->buildUpdateOrder();
    scene->setUpAfterLoad();
    runScript(scene,
              "init {\n"
              " set #zuma_main_points[0] $cp_0\n set #zuma_main_points[1] $cp_1\n"
              " set #zuma_main_points[2] $cp_2\n set #zuma_main_points[3] $cp_3\n"
              " set $ball[0] $ball_0\n set $ball[1] $ball_1\n set $ball[2] $ball_2\n"
              " set #zuma_special_particle $particle\n set #zuma_destroying_particle $particle\n"
              " set #zuma_bomb_particle $particle\n set #zuma_enable 1\n}\n"
              "fun onDestroyed %t %k %x %y {\n add #destroyed 1\n}\n");
    return scene;
}

// A bubble shooter: a table, a gun with its two places, three bubble kinds.
VyScene* makeBubbleShooter(VyContent* content) {
    auto* scene = new VySceneBubbleShooter(content);
    named(scene, "bubbleshooter");
    addScriptElement(scene, "table", 512, 300, 420, 400, false);
    addScriptElement(scene, "gun", 512, 450, 40, 40, false);
    addScriptElement(scene, "place_00", 0, 0, 20, 20, false);
    addScriptElement(scene, "place_01", 60, 0, 20, 20, false);
    for (const char* name : {"bubble_00", "bubble_01", "bubble_02"})
        addScriptElement(scene, name, -100, -100, 30, 30, true);
    addScriptElement(scene, "render", 512, 384, 1024, 768, true);
    scene->buildUpdateOrder();
    scene->setUpAfterLoad();
    runScript(scene,
              "init {\n set #_table $table\n set $bubble[0] $bubble_00\n set $bubble[1] $bubble_01\n"
              " set $bubble[2] $bubble_02\n set #bubbleshooter_enable 1\n}\n");
    return scene;
}

// A classic match-three of 6 x 6 cells and four kinds, set up as its script does.
VyScene* makeClassicMatch3(VyContent* content) {
    auto* scene = new VyScenesMatch3(content);
    named(scene, "match3_lamp");
    addScriptElement(scene, "table", 512, 384, 360, 360, false);
    std::string text =
        "init {\n new_object #mg_match3Properties\n set #mg_match3Properties.created 1\n"
        " set #mg_match3Properties.table $table\n set #mg_match3Properties.cols 6\n"
        " set #mg_match3Properties.rows 6\n set #mg_match3Properties.hintTime 100\n"
        " set #mg_match3Properties.movingSpeed 20\n";
    for (int i = 0; i < 4; i++) {
        const std::string name = "kind_" + std::to_string(i);
        addScriptElement(scene, name.c_str(), -100, -100, 60, 60, true);
        const std::string object = "#k" + std::to_string(i);
        text += " new_object " + object + "\n set " + object + ".background $" + name + "\n set " + object +
                ".foreground 0\n set " + object + ".color " + std::to_string(i) + "\n set " + object +
                ".type 0\n set " + object + ".drop_chance 1\n set #mg_match3Properties.figures[" + std::to_string(i) +
                "] " + object + "\n";
    }
    // The fourth row starts empty: the figures above it fall at the first ticks and bounce as they land.
    for (int i = 0; i < 36; i++) {
        const std::string object = "#f" + std::to_string(i);
        const int kind = i / 6 == 3 ? -1 : (i + i / 6) % 4;
        text += " new_object " + object + "\n set " + object + ".figure " + std::to_string(kind) + "\n set " + object +
                ".bottom -1\n set " + object + ".top -1\n set " + object + ".type 0\n" +
                " set #mg_match3Properties.fields[" + std::to_string(i) + "] " + object + "\n";
    }
    text += "}\n";
    scene->buildUpdateOrder();
    runScript(scene, text.c_str());
    return scene;
}

// A grid match-three of one board ("match3") and six figure prototypes, on the board the
// engine gives a level without a level file.
VyScene* makeGridMatch3(VyContent* content) {
    auto* scene = new NSMatch3::EMatch3(content);
    named(scene, "arcade_tides");
    addScriptElement(scene, "match3", 400, 380, 400, 400, false);
    for (int i = 0; i < 6; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "figure_%02d", i);
        addScriptElement(scene, name, 0, 0, 20, 20, true)->indexValue.setNumber(float(i));
    }
    addScriptElement(scene, "selected_figure", 0, 0, 20, 20, true);
    addScriptElement(scene, "hint_figure", 0, 0, 20, 20, true);
    runScript(scene, "fun e_m3_on_match %t %a %b %n {\n add #matches 1\n}\n");
    scene->buildUpdateOrder();
    scene->setUpAfterLoad();
    scene->onContentInit();
    return scene;
}

// A mahjong of four normal faces and a special one, on a table, with a selection mark.
VyScene* makeMahjong(VyContent* content) {
    auto* scene = new VySceneMahjong(content);
    named(scene, "arcade_tiles");
    for (int i = 0; i < 4; i++) {
        const std::string name = "mj_normal_" + std::to_string(i);
        addScriptElement(scene, name.c_str(), -100, -100, 40, 52, true)->indexValue.setNumber(float(i % 2));
    }
    addScriptElement(scene, "mj_special_0", -100, -100, 40, 52, true);
    addScriptElement(scene, "table", 512, 384, 800, 600, false);
    ESceneElement* selection = addScriptElement(scene, "selection", 0, 0, 10, 10, true);
    addScriptElement(scene, "selection_glow", 0, 0, 10, 10, true)->parent = selection;
    runScript(scene, "fun e_mj_on_finish {\n add #finished 1\n}\n");
    scene->buildUpdateOrder();
    scene->setUpAfterLoad();
    return scene;
}

// The guide the strategy guide reads: a contents page and two chapters.
const char GUIDE_TEXT[] = R"(<?xml version="1.0" encoding="utf-8"?>
<xml>
  <toc><h2>Contents</h2><ul><li>Harbour</li><li>Lighthouse</li></ul></toc>
  <guide>
    <chapter><h2>Harbour</h2>
      <page><ul><li>h1</li><li>h2</li><li>h3</li></ul><img src="a.png"/><img src="b.png"/></page>
      <page><ul><li>h4</li><li>h5</li></ul><img src="c.png"/></page>
    </chapter>
    <chapter><h2>Lighthouse</h2>
      <page><ul><li>l1</li><li>l2</li></ul></page>
    </chapter>
  </guide>
</xml>
)";

// The credits sheet: a bold heading, lines in the centre and a row of three.
const char CREDITS_TEXT[] = R"(<?xml version="1.0"?>
<Workbook xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">
 <Styles>
  <Style ss:ID="H"><Font ss:Bold="1"/><Alignment ss:Horizontal="Center"/></Style>
  <Style ss:ID="L"><Alignment ss:Horizontal="Left"/></Style>
 </Styles>
 <Worksheet ss:Name="Credits">
  <Table>
   <Row><Cell ss:StyleID="H"><Data ss:Type="String">Heading</Data></Cell></Row>
   <Row><Cell><Data ss:Type="String">First</Data></Cell></Row>
   <Row/>
   <Row><Cell ss:StyleID="L"><Data ss:Type="String">Left</Data></Cell></Row>
   <Row><Cell><Data ss:Type="String">Second</Data></Cell></Row>
   <Row><Cell><Data ss:Type="String">Third</Data></Cell></Row>
   <Row><Cell ss:StyleID="H"><Data ss:Type="String">End</Data></Cell></Row>
  </Table>
 </Worksheet>
</Workbook>
)";

// The strategy guide with its layout elements, on the guide above.
VyScene* makeGuide(VyContent* content) {
    auto* scene = new VySceneStrategyGuide(content);
    named(scene, "guide");
    for (const char* name : {"sg_title", "sg_text", "sg_toc_title", "sg_toc_text", "sg_image_01", "sg_image_02",
                             "sg_image_03", "sg_image_04", "sg_image_05"})
        addScriptElement(scene, name, 500, 300, 400, 40, false);
    runScript(scene, "init {\n set #e_limit_guide_steps 0\n set #e_limit_guide_imgs 0\n}\n");
    scene->buildUpdateOrder();
    scene->loadContent();
    scene->setUpAfterLoad();
    scene->onContentInit();
    return scene;
}

// The credits roll with its three look elements, on the sheet above.
VyScene* makeCredits(VyContent* content) {
    auto* scene = new ESceneCredits(content);
    named(scene, "credits");
    scene->folder = internString(fuzzScratchFolder().c_str());
    addScriptElement(scene, "e_credits_target", 512, 700, 400, 30, false);
    addScriptElement(scene, "e_credits_title", 512, 0, 400, 30, false);
    addScriptElement(scene, "e_credits_text", 512, 0, 400, 20, false);
    runScript(scene,
              "init {\n set #e_speed 2\n set #e_paused 0\n}\n"
              "fun e_on_text_enter %e %t {\n add #entered 1\n}\n"
              "fun e_on_end_credits {\n add #ended 1\n}\n");
    scene->buildUpdateOrder();
    scene->setUpAfterLoad();
    scene->onContentInit();
    return scene;
}

VyScene* makeMinigame(Kind kind, VyContent* content) {
    switch (kind) {
    case BALL_CHAIN: return makeBallChain(content);
    case BUBBLE_SHOOTER: return makeBubbleShooter(content);
    case MATCH3_CLASSIC: return makeClassicMatch3(content);
    case MATCH3_GRID: return makeGridMatch3(content);
    case MAHJONG: return makeMahjong(content);
    case GUIDE: return makeGuide(content);
    case CREDITS: return makeCredits(content);
    default: return nullptr;
    }
}

// The ball chain: a path angle for each path point, and no hole in the chain.
void checkBallChain(const VySceneZuma& scene) {
    if (scene.pathAngles.size() != scene.pathPoints.size())
        __builtin_trap();
    for (int i = 0; i < scene.chain.count(); i++) {
        if (!scene.chain[i])
            __builtin_trap();
    }
}

// The bubble grid, once set up: every field in its place, every bubble in the field that points
// back to it, of a kind the scene knows, and the grid list holding exactly the placed bubbles.
void checkBubbles(VySceneBubbleShooter& scene) {
    if (scene.started)
        checkBubbleGrid(scene);
}

// A scene of the world or a minigame made for this input; the minigame goes before the world.
struct Played {
    FuzzSaveWorld& world;
    std::unique_ptr<VyScene> minigame;
    VyScene* scene = nullptr;     // the scene ticked and drawn
    VyScene* readInto = nullptr;  // the scene the save goes into

    Played(FuzzSaveWorld& w, Kind kind) : world(w), minigame(makeMinigame(kind, &w.content)) {
        VyScene* const worldKinds[4] = {&world.scene, &world.hidden, &world.interactive, &world.untangle};
        scene = minigame ? minigame.get() : worldKinds[kind];
        if (minigame) {
            minigame->isGameplay = true;
            world.content.scenes.append(minigame.get());
        }
        readInto = kind == MAHJONG ? &world.hidden : scene;
    }
    ~Played() {
        if (minigame)
            world.content.scenes.remove(minigame.get());
    }
    Played(const Played&) = delete;
    Played& operator=(const Played&) = delete;

    // What the game does once the save is read: the scene becomes the one shown (a mahjong
    // opens over its hidden-object scene, which stays the main scene).
    void start() {
        VyContent& content = world.content;
        content.mainScene = readInto;
        content.activeScene = scene;
        readInto->buildUpdateOrder();
        scene->buildUpdateOrder();
        if (auto* mahjong = dynamic_cast<VySceneMahjong*>(scene)) {
            mahjong->enter();
            mahjong->entered();
        } else if (auto* guide = dynamic_cast<VySceneStrategyGuide*>(scene)) {
            // Opened over the scene it was called from: it reads the guide again under the limits.
            guide->open();
        } else if (dynamic_cast<ESceneCredits*>(scene)) {
            scene->enter();
        }
    }

    void play(int tick) {
        VyContent& content = world.content;
        content.interaction.pointerX = float((tick * 37) % 1024);
        content.interaction.pointerY = float((tick * 23) % 768);
        content.interaction.pressEdge = tick % 25 == 0;
        if (auto* match3 = dynamic_cast<VyScenesMatch3*>(scene)) {
            match3->tickWithInput(content.interaction.pointerX, content.interaction.pointerY, tick % 25 < 3);
            match3->stepSceneEffects();
        } else {
            scene->tick();
        }
        if (auto* zuma = dynamic_cast<VySceneZuma*>(scene))
            checkBallChain(*zuma);
        else if (auto* bubbles = dynamic_cast<VySceneBubbleShooter*>(scene))
            checkBubbles(*bubbles);
        else if (auto* mahjong = dynamic_cast<VySceneMahjong*>(scene))
            checkMahjongBoard(mahjong->board);
        scene->draw(1.0f, nullptr, true);
        if (auto* guide = dynamic_cast<VySceneStrategyGuide*>(scene); guide && tick % 20 == 19) {
            // The page buttons, in turn.
            switch (tick / 20 % 4) {
            case 0: guide->nextPage(); break;
            case 1: guide->gotoPage(tick / 80 % 3, tick / 40 % 3); break;
            case 2: guide->previousPage(); break;
            default: guide->gotoContents(); break;
            }
        }
        if (scene == &world.hidden) {
            if (tick % 40 == 39)
                world.hidden.pickNextItem();
            world.hidden.drawItemList();
        } else if (scene == &world.interactive) {
            world.interactive.stepBar();
            world.interactive.drawItems();
        }
        content.interaction.carriedItem = nullptr;
    }

    void finish() {
        VyContent& content = world.content;
        content.interaction.pressEdge = false;
        if (content.inventory)
            content.inventory->hoveredItem = nullptr;
        content.mainScene = content.activeScene = nullptr;
        content.gotoTarget = nullptr;
        content.releaseRunningParticles();
    }
};

// The seed of each minigame: its scene's own save after some ticks of play.
void writeSeeds(const char* folder) {
    for (int k = BALL_CHAIN; k < KIND_COUNT; k++) {
        const Kind kind = Kind(k);
        win32::srand(1);
        FuzzSaveWorld world;
        FuzzEngine drawing;
        world.content.particles.fill(VyParticlePools::START_INSTANCES, VyParticlePools::START_PARTICLES);
        std::size_t length = 0;
        std::string bytes;
        {
            Played played(world, kind);
            played.start();
            for (int tick = 0; tick < 60; tick++)
                played.play(tick);
            VySaveStream writer(&world.content);
            if (!writer.beginWrite(SAVE_STREAM_VERSION) || !played.readInto->serializeBinary(&writer))
                std::abort();
            const std::uint8_t* written = writer.finishedBytes(length);
            bytes.assign(reinterpret_cast<const char*>(written), length);
            played.finish();
        }
        static const char* const NAMES[KIND_COUNT] = {"",
                                                      "",
                                                      "",
                                                      "",
                                                      "ball_chain_played",
                                                      "bubble_shooter_played",
                                                      "match3_classic_played",
                                                      "match3_grid_played",
                                                      "mahjong_over_hidden_object",
                                                      "guide_turned",
                                                      "credits_rolled"};
        const std::string path = std::string(folder) + "/" + NAMES[kind];
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            std::abort();
        const std::uint8_t first = firstByteOf(kind, true);
        std::fwrite(&first, 1, 1, file);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static bool started = [] {
        createFallbackArchive();
        startFuzzDrawing();
        FuzzSaveWorld::useScratchStateFolder();
        // The seed folder as named from where the harness was started.
        const char* seedFolder = std::getenv("VY_SCENE_SAVES_SEEDS");
        const std::string seeds = seedFolder ? std::filesystem::absolute(seedFolder).string() : std::string();
        // Relative data paths (the guide's) are read from the scratch folder.
        if (chdir(fuzzScratchFolder().c_str()) != 0)
            std::abort();
        initSystemServices();
        // The guide and the credits sheet, where the guide and the credits scene look for them.
        std::filesystem::create_directories(fuzzScratchFolder() + "/data/strategy_guide");
        writeFuzzScratch("data/strategy_guide/guide.xml", reinterpret_cast<const std::uint8_t*>(GUIDE_TEXT),
                         sizeof GUIDE_TEXT - 1);
        writeFuzzScratch("credits.xml", reinterpret_cast<const std::uint8_t*>(CREDITS_TEXT), sizeof CREDITS_TEXT - 1);
        if (!seeds.empty())
            writeSeeds(seeds.c_str());
        return true;
    }();
    (void)started;
    if (size == 0)
        return 0;
    // The minigames draw their balls, bubbles and figures at random: the same input plays the same.
    win32::srand(1);
    {
        FuzzSaveWorld world;
        FuzzEngine drawing;
        VyContent& content = world.content;
        content.particles.fill(VyParticlePools::START_INSTANCES, VyParticlePools::START_PARTICLES);
        Played played(world, kindOf(data[0]));
        std::string path;
        if (data[0] & 4) {
            path = writeFuzzScratch("scene.sav", data + 1, size - 1);
        } else {
            path = fuzzScratchFolder() + "/planned.sav";
            VySaveStream writer(&content);
            const std::int32_t version = size > 1 ? data[1] : SAVE_STREAM_VERSION;
            std::size_t length = 0;
            if (writer.beginWrite(version)) {
                writePlan(writer, size > 2 ? data + 2 : data + size, size > 2 ? size - 2 : 0);
                const std::uint8_t* bytes = writer.finishedBytes(length);
                writeFuzzBytes(path, bytes, length);
            } else {
                writeFuzzBytes(path, nullptr, 0);
            }
        }
        {
            VySaveStream stream(&content);
            if (stream.openRead(path.c_str()))
                played.readInto->serializeBinary(&stream);
            stream.close();
        }
        played.start();
        for (int tick = 0; tick < 300; tick++)
            played.play(tick);
        played.finish();
    }
    return 0;
}
